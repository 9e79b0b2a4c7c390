// Writes the seed corpora: valid inputs made by the project's own encoders and the literal
// examples of the unit tests. Usage: make_seeds <corpus dir>.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "client-api/admin/response.hpp"
#include "client-api/feed/encode.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-api/record/format.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/server_wire.hpp"
#include "tests/client-api/admin/fixtures.hpp"
#include "tests/client-api/arena/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zx::api;
using Bytes = std::vector<std::byte>;
using namespace std::literals;

// Set once by main before the seed functions run; put builds its paths under it.
fs::path g_root;

// Binary mode matters: seeds hold "\r\n", bare "\n" and NUL bytes that must reach the disk
// unchanged. An existing file of the same name is replaced, so names must differ within one
// harness directory.
void put(std::string_view harness, std::string_view name, std::string_view bytes) {
    const fs::path dir = g_root / harness;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), bytes.size());
}

void put(std::string_view harness, std::string_view name, const Bytes& bytes) {
    put(harness, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The fixed-size encoders return arrays; a vector is what concat and the Bytes overload of put
// take.
template <std::size_t N>
Bytes to_bytes(const std::array<std::byte, N>& a) {
    return Bytes(a.begin(), a.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A harness input: its control byte, then the stream.
Bytes with_control(std::uint8_t control, const Bytes& stream) {
    // Braces make a vector holding this one byte. Bytes(56) with parentheses, used below, is
    // instead 56 zero bytes.
    return concat({Bytes{std::byte{control}}, stream});
}

// Ten levels a side that do not cross: bids fall from 1,000,000 to 999,100 and asks rise from
// 1,000,100 to 1,001,000.
BookSnapshot sample_book() {
    BookSnapshot s;
    s.asset_id = 1;
    s.session_state = 2;
    for (std::size_t i = 0; i < 10; ++i) {
        s.bids[i] = {1'000'000 - 100 * i, 10 + i};
        s.asks[i] = {1'000'100 + 100 * i, 20 + i};
    }
    s.amount_a = 5'000'000;
    s.volume_a = 50;
    s.trades_a = 3;
    return s;
}

// This and the samples below fill their records by position, so reordering fields of compatible
// types would still compile and silently change the seeds.
FillReport sample_fill() {
    return {7, 1, 0, 1, 5, 1'000'000, 1'700'000'000'000'000'000, 0};
}
TradePrint sample_trade() {
    return {1'000'000, 5, 1, 1'700'000'000'000'000'000, 1};
}
PortfolioUpdate sample_portfolio() {
    return {7, 1, 10'000'000, 0, 50, 0};
}
OrderAck sample_ack() {
    return {99, 1, 4, 2};
}

// Control bytes: the relay harness receives (c % 97) + 1 bytes at a time; the observer
// harness (c & 63) + 1, and with the top bits set it also has receives that give nothing.
constexpr std::uint8_t kWholeReads = 96;
// Gives 7 bytes a receive in both harnesses, with no quiet receives in the observer one.
// kWholeReads does not carry over: 96 has bit 6 set, which there means silence after every second
// receive.
constexpr std::uint8_t kSmallReads = 6;

void relay_seeds() {
    constexpr std::string_view h = "fuzz_relay_frames";
    auto frame = [](std::uint16_t k, const auto& payload, std::uint16_t version = kFeedVersion) {
        Bytes out;
        append_frame(out, k, payload, version);
        return out;
    };
    const Bytes book = frame(kind_of<BookSnapshot>, encode(sample_book()));
    const Bytes fill = frame(kind_of<FillReport>, encode(sample_fill()));
    const Bytes trade = frame(kind_of<TradePrint>, encode(sample_trade()), 3);
    const Bytes portfolio = frame(kind_of<PortfolioUpdate>, encode(sample_portfolio()));
    // Every record the relay routes, at its widest values: a record added to the list is seeded.
    Bytes saturated;
    RelayRecords::for_each(
        [&]<class T>(std::type_identity<T>) { append_frame(saturated, wire::saturated<T>()); });
    put(h, "book_snapshot", with_control(kWholeReads, book));
    put(h, "fill_report", with_control(kWholeReads, fill));
    put(h, "trade_print_v3", with_control(kWholeReads, trade));
    put(h, "portfolio_update", with_control(kWholeReads, portfolio));
    // At 7 bytes a receive the frames arrive in pieces, so the reader has to join them across
    // receives.
    put(h, "all_kinds", with_control(kSmallReads, concat({book, fill, trade, portfolio})));
    put(h, "saturated_records", with_control(kWholeReads, saturated));
    put(h, "unused_kind_then_trade",
        with_control(kWholeReads, concat({frame(kind::kUnused204, Bytes(56)), trade})));
    // The payload is 95 zero bytes under the fill kind, not an encoded fill.
    put(h, "short_payload", with_control(kWholeReads, frame(kind_of<FillReport>, Bytes(95))));
    put(h, "zero_length", with_control(kWholeReads, Bytes(4)));
    // A length prefix with no body behind it. In either byte order the four bytes read as more
    // than 65,536.
    Bytes too_long{std::byte{0x01}, std::byte{0x00}, std::byte{0x01}, std::byte{0x00}};
    put(h, "over_limit_length", with_control(kWholeReads, too_long));
}

Bytes observer_message(std::uint16_t k, const Bytes& payload) {
    Bytes out;
    append_message(out, k, payload);
    return out;
}

void observer_seeds() {
    constexpr std::string_view h = "fuzz_observer_stream";
    // The low six bits give 7 + 1 = 8 bytes a receive; the top two bits are 1, so quiet_every is 2
    // and a silent receive follows each 16 bytes.
    constexpr std::uint8_t kQuietEverySecond = 0x40 | 7;
    Bytes16 token{};
    for (std::size_t i = 0; i < token.size(); ++i)
        token[i] = static_cast<std::uint8_t>(i + 1);
    // No control byte goes in front: the harness hands its whole input, first byte included, to
    // the login decoder, so the login must start at offset 0.
    put(h, "login", to_bytes(encode_observer_login({token, 7, 1'700'000'000'000'000'000})));
    const Bytes fill = observer_message(kind_of<FillReport>, to_bytes(encode(sample_fill())));
    const Bytes holding =
        observer_message(kind_of<PortfolioUpdate>, to_bytes(encode(sample_portfolio())));
    const Bytes ack = observer_message(kind_of<OrderAck>, to_bytes(encode(sample_ack())));
    // 63 means receives of 64 bytes and, with the top two bits clear, no quiet ones.
    put(h, "fill_holding_ack", with_control(63, concat({fill, holding, ack})));
    // Four records of one kind go to queues made with size 2 that the harness never reads, which
    // exercises the full-queue path.
    put(h, "many_fills", with_control(kSmallReads, concat({fill, fill, fill, fill})));
    put(h, "quiet_inside_messages", with_control(kQuietEverySecond, concat({fill, holding})));
    Bytes saturated;
    ObserverRecords::for_each(
        [&]<class T>(std::type_identity<T>) { append_message(saturated, wire::saturated<T>()); });
    put(h, "saturated_records", with_control(63, saturated));
    put(h, "unknown_kind_then_ack",
        with_control(63, concat({observer_message(300, Bytes(8)), ack})));
    // Only the first byte is overwritten; the rest is still the good message, and an intact one
    // follows it.
    Bytes bad_magic = fill;
    bad_magic[0] = std::byte{0};
    put(h, "bad_magic_then_fill", with_control(63, concat({bad_magic, fill})));
    // Built with an empty payload, then the four bytes at offset 4 are overwritten with the
    // smallest value over the limit. The overwrite must come after append_message has written the
    // header.
    Bytes too_large = observer_message(kind_of<FillReport>, {});
    wire::store<std::uint32_t>(too_large.data(), 4, kMaxObserverPayload + 1);
    put(h, "too_large", with_control(63, too_large));
}

void trading_seeds() {
    using namespace zx::api::trading;
    constexpr std::string_view h = "fuzz_trading_reports";
    // These two must equal the constants of the same names in the trading harness, which builds
    // its connection scope and batch assembler from them.
    constexpr std::uint64_t kUser = 7;
    constexpr std::uint64_t kBook = 1;
    auto meta = [](std::uint64_t request, std::uint64_t batch, std::uint32_t index,
                   std::uint32_t count) {
        return ReportMetadata{request, 3, batch, index, count};
    };
    // Bit q of the first byte subscribes result queue q: 0x7f sets the low seven, 0x20 bit 5 alone
    // and 0x40 bit 6 alone.
    auto stream = [](std::uint8_t subscriptions, const std::vector<ReportEntry>& entries) {
        Bytes out{std::byte{subscriptions}};
        for (const auto& e : entries)
            append_report(out, e);
        return out;
    };

    // The counts must agree: order_count is 2, and the batch count in each report's metadata is 3,
    // the header plus those two orders. Adding an order means changing both.
    SnapshotHeader head;
    head.user_id = kUser;
    head.asset_id = kBook;
    head.request_id = 11;
    head.order_count = 2;
    head.cash = 10'000'000;
    head.inventory = 50;
    std::vector<ReportEntry> snapshot{{meta(11, 1, 0, 3), head}};
    for (std::uint64_t id : {101, 102}) {
        SnapshotOrder o;
        o.order_id = id;
        o.user_id = kUser;
        o.asset_id = kBook;
        o.price = 1'000'000;
        o.leaves_quantity = 5;
        // Order 101 gets side 1 and order 102 side 0; the cancellation of 102 below repeats that
        // 0.
        o.side = id % 2;
        // The size before the push is the report's index: the header holds 0, so the orders get 1
        // and 2.
        snapshot.push_back({meta(11, 1, static_cast<std::uint32_t>(snapshot.size()), 3), o});
    }

    // Fills order 101 completely: its 5 left in the snapshot equal both the quantity and the
    // cumulative quantity here.
    ExecutionReport fill;
    fill.order_id = 101;
    fill.user_id = kUser;
    fill.asset_id = kBook;
    fill.status = order_status::kFilled;
    fill.quantity = 5;
    fill.price = 1'000'000;
    fill.cum_quantity = 5;
    // Follows from the snapshot and the fill: 5 at 1,000,000 takes cash from 10,000,000 to
    // 5,000,000 and inventory from 50 to 55.
    AccountState account;
    account.user_id = kUser;
    account.asset_id = kBook;
    account.cash = 5'000'000;
    account.inventory = 55;
    const std::vector<ReportEntry> activity{{meta(0, 2, 0, 2), fill}, {meta(0, 2, 1, 2), account}};

    OrderReport cancelled;
    cancelled.order_id = 102;
    cancelled.user_id = kUser;
    cancelled.asset_id = kBook;
    cancelled.price = 1'000'000;
    cancelled.status = order_status::kCancelled;
    cancelled.side = 0;
    // Sends the same account state again, since cancelling 102 trades nothing.
    const std::vector<ReportEntry> cancel{{meta(12, 3, 0, 2), cancelled},
                                          {meta(12, 3, 1, 2), account}};

    // The request id appears twice, in the body and in the metadata, and both must say 13.
    RequestRejection rejection;
    rejection.request_id = 13;
    rejection.account_slot = 3;
    rejection.user_id = kUser;
    rejection.asset_id = kBook;
    rejection.code = 2;
    const std::vector<ReportEntry> rejected{{meta(13, 4, 0, 1), rejection}};

    // Joined in batch order, 1 to 4, so the session reads as one story: the snapshot's orders
    // exist before one is filled and the other cancelled.
    std::vector<ReportEntry> all = snapshot;
    all.insert(all.end(), activity.begin(), activity.end());
    all.insert(all.end(), cancel.begin(), cancel.end());
    all.insert(all.end(), rejected.begin(), rejected.end());
    put(h, "snapshot_all_queues", stream(0x7f, snapshot));
    put(h, "activity_no_queues", stream(0x00, activity));
    put(h, "session_all_queues", stream(0x7f, all));
    put(h, "session_receipts_only", stream(0x40, all));
    put(h, "rejection", stream(0x20, rejected));

    // Every kind of the list at its extremes, a batch each, in the connection's scope: a kind
    // added to the list is seeded without a line here.
    std::vector<ReportEntry> every;
    // The extreme values would also land in user_id and asset_id, so both are put back to the
    // harness's connection. A kind without these two fields does not compile here.
    Reports::for_each([&]<class T>(std::type_identity<T>) {
        T body = zx::api::wire::saturated<T>();
        body.user_id = kUser;
        body.asset_id = kBook;
        // Taken before the push, so batches run 20, 21, 22 and so on without repeats.
        const auto batch = static_cast<std::uint64_t>(every.size() + 20);
        every.push_back({meta(0, batch, 0, 1), body});
    });
    put(h, "every_kind_saturated", stream(0x7f, every));
}

void admin_seeds() {
    using namespace zx::testing;
    constexpr std::string_view h = "fuzz_admin_response";
    put(h, "runtimes", runtimes({Desc{}, Desc::arena(2)}));
    put(h, "ready", envelope("Ready", Ready{}.json()));
    // The tag and payload as a two-element array, a different shape from the object form with
    // named members.
    put(h, "message_array", R"(["Message","hello"])");
    put(h, "rejected", envelope("Rejected", R"("bad password")"));
    put(h, "unknown", envelope("Unknown", R"("try later")"));
    // kEpoch is spliced in as raw text here and in the next seed, so it has to be a complete JSON
    // value by itself.
    put(h, "registered",
        envelope(
            "Registered",
            R"({"user_id":5,"funding":{"target":{"runtime_id":1,"boot_epoch":)" + kEpoch +
                R"(},"request_id":9,"result":{"outcome":"Completed","detail":[{"deposit":{"symbol":"X","amount":1,"resource_class":"cash"},"outcome":"ok"}]}}})"));
    put(h, "password_reset",
        envelope(
            "PasswordReset",
            R"({"user_id":5,"revocations":[{"runtime_id":1,"target":{"runtime_id":1,"boot_epoch":)" +
                kEpoch + R"(},"outcome":{"outcome":"Revoked"}}]})"));
    // A request, not a response: the harness also runs the request decoder on each document that
    // parses. The runtime id is the largest 64-bit unsigned value, which a double cannot hold
    // exactly.
    put(h, "login_request",
        R"({"type":"Login","payload":{"username":"ann","password":"pw","runtime_id":18446744073709551615}})");
}

void arena_seeds() {
    using namespace zx::testing;
    constexpr std::string_view h = "fuzz_arena_response";
    put(h, "destroyed", R"({"status":"Destroyed","data":{"arena_id":3}})");
    put(h, "left_array", R"(["Left",{"arena_id":3}])");
    put(h, "transition", arena_reply("TransitionAck", R"({"arena_id":3,"lifecycle":"Auction"})"));
    put(h, "quota",
        arena_reply("Quota", R"({"max_arenas":255,"max_traders":8,"current_arenas":0})"));
    put(h, "list",
        arena_reply("ArenaList",
                    fmt::format("[{},{}]", status_report(1), status_report(2, "", ""))));
    put(h, "created", arena_reply("Created", created_report()));
    put(h, "error", arena_reply("Error", R"("no such arena")"));
    // These last two are for the request decoder: one is an object keyed by the request name, the
    // other a bare string.
    put(h, "request_get_info", R"({"GetInfo":{"arena_id":7}})");
    put(h, "request_list_mine", R"("ListMine")");
}

void dotenv_seeds() {
    constexpr std::string_view h = "fuzz_dotenv";
    // OTHER=1 must be filtered out, because the harness traps on a key without the ZENTRIVOX_
    // prefix. The last line has no equals sign.
    put(h, "plain",
        "# comment\nZENTRIVOX_HOST=10.0.0.1\nexport ZENTRIVOX_USER=\"ann\"\n"
        "ZENTRIVOX_PASSWORD='p w'\nOTHER=1\n  ZENTRIVOX_EMPTY=  \nbroken line\n");
    // Starts with the UTF-8 byte order mark and ends its lines with CRLF; the second value is a
    // two-byte character.
    put(h, "bom_crlf", "\xEF\xBB\xBFZENTRIVOX_A=1\r\nZENTRIVOX_B=\xC3\xA9\r\n");
    // The sv suffix keeps the embedded NULs; as a plain literal the text would end at the first
    // one. The same holds for the other sv seeds.
    put(h, "utf16le", "\xFF\xFEZ\0=\0x\0\n\0"sv);
    // After the big-endian mark, the surrogate pair D83D DE00 must join into one character:
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    put(h, "utf16be_surrogates", "\xFE\xFF\0Z\xD8\x3D\xDE\x00\0\n"sv);
    // One case of each kind of bad UTF-8: C0 AF is overlong, ED A0 80 encodes a surrogate, F4 90
    // 80 80 lies above U+10FFFF, and the last 80 is a continuation byte with no lead. The harness
    // traps if a value still comes out invalid.
    put(h, "invalid_utf8", "ZENTRIVOX_X=\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\nZENTRIVOX_Y=\x80");
    put(h, "nul_value", "ZENTRIVOX_N=a\0b\nZENTRIVOX_M=ok\n"sv);
}

void config_seeds() {
    constexpr std::string_view h = "fuzz_client_config";
    // Also covers a key outside the known tables, a profile with no fields and 65535, the highest
    // port.
    put(h, "full", R"(future = "ignored"
[connection]
username = "alice"
auth_endpoint = "tcp://10.0.0.1:11001"
[connection.ports]
auth = 11001
fill_pub = 65535
[[connection.profiles]]
name = "Lab"
host = "lab.local"
auth = "lab.local:12000"
[[connection.profiles]]
[storage]
runs_dir = "/runs"
[logging]
level = "debug"
)");
    put(h, "wrong_type", "[connection]\nusername = 5\n");
    // One above the largest 16-bit port.
    put(h, "port_range", "[connection.ports]\narena = 65536\n");
    put(h, "inline_tables", "connection = { profiles = [ { name = \"a\" } ], ports = {} }\n");
}

void endpoint_seeds() {
    constexpr std::string_view h = "fuzz_endpoint_validation";
    // The leading zero byte is even and picks the bare endpoint check. The literal is split
    // because an octal escape takes up to three digits: "\0127" would be a newline followed by 7.
    // The multicast seed is split for the same reason.
    put(h, "ipv4",
        "\0"
        "127.0.0.1:9001"sv);
    put(h, "ipv6", "\0[::1]:80"sv);
    put(h, "name", "\0relay.example:9003"sv);
    put(h, "port_zero", "\0host:0"sv);
    put(h, "multicast",
        "\0"
        "239.1.1.1:5001"sv);
    // The odd first byte selects the descriptor path, which parses the rest as JSON.
    put(h, "descriptor_exchange", "\x01" + zx::testing::Desc{}.json());
    put(h, "descriptor_arena", "\x01" + zx::testing::Desc::arena(2).json());
}

void input_seeds() {
    constexpr std::string_view h = "fuzz_input_decoder";
    // The zero control byte in this and the following unsplit seeds asks for no splits, so the
    // terminal bytes arrive in one read.
    put(h, "letters", "\0ab 1\r\t\x7f\x03"sv);
    put(h, "utf8", "\0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x80x\xc0\xaf"sv);
    put(h, "keys", "\0\x1b[A\x1bOD\x1b[1;5C\x1b[15~\x1bOP\x1b[2~\x1b[Z"sv);
    // Ends inside an escape sequence, which leaves input for the harness's closing pending check
    // and flush.
    put(h, "alt_and_esc", "\0\x1bx\x1b\x1b\x1b\x7f\x1b["sv);
    put(h, "paste", "\0\x1b[200~hello\nworld\x1b[201~q"sv);
    // A click, its release, a double click's second press, the wheel, a drag, among keys.
    put(h, "mouse",
        "\0\x1b[<0;12;5M\x1b[<0;12;5mk\x1b[<0;12;5M\x1b[<64;3;9M\x1b[<65;300;200M"
        "\x1b[<32;4;4M\x1b[<2;1;1m\x1b[<0;0;1M\x1b[<0;99999;1M"sv);
    // Two splits, of 3 and 5 bytes: the reads are ESC [ <, then 0;12; and then the rest, so the
    // first mouse report is cut twice.
    put(h, "split_mouse", "\x02\x03\x05\x1b[<0;12;5M\x1b[<65;1;1M"sv);
    // Three reads of 1, 2 and 3 bytes, then the rest.
    put(h, "split_keys", "\x03\x01\x02\x03\x1b[1;5C\xc3\xa9\x1b[200~x\x1b[201~"sv);
    // An 80-digit parameter, then a plain letter to show how decoding goes on after such a
    // sequence.
    put(h, "long_csi", std::string("\0\x1b["sv) + std::string(80, '1') + "~a");
}

void recording_seeds() {
    constexpr std::string_view h = "fuzz_recording";
    namespace rec = zx::api::rec;
    const Bytes header = rec::encode_header(
        {rec::kFormatVersion, "0.1.0", "alice", "127.0.0.1:11001", 1'700'000'000'000'000'000});
    Bytes one = header;
    rec::BlockWriter w;
    Bytes book;
    append_frame(book, sample_book());
    // Frames are kept without their length prefix.
    w.add(1'700'000'000'000'000'000, rec::Source::RelayFrame, std::span(book).subspan(4));
    // Unlike the relay frame above, the observer message is stored whole, header included. Its
    // time is 1 ms later.
    w.add(1'700'000'000'001'000'000, rec::Source::ObserverMessage,
          observer_message(kind_of<FillReport>, to_bytes(encode(sample_fill()))));
    w.finish(one);
    put(h, "header_only", header);
    put(h, "one_block", one);
    // The copy already carries the header and the first block, so the second finish has just the
    // new block to append.
    Bytes two = one;
    const std::string answer = R"({"Arenas":[]})";
    w.add(1'700'000'000'002'000'000, rec::Source::ArenaAnswer,
          std::as_bytes(std::span(answer.data(), answer.size())));
    w.finish(two);
    put(h, "two_blocks", two);
    // Dropping the last 3 bytes leaves the first block whole and the second one incomplete.
    put(h, "cut_in_block", Bytes(two.begin(), two.end() - 3));
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before anything is written, so a wrong call leaves no files behind.
    if (argc != 2) {
        std::fputs("usage: make_seeds <corpus dir>\n", stderr);
        return 2;
    }
    g_root = argv[1];
    relay_seeds();
    observer_seeds();
    trading_seeds();
    admin_seeds();
    arena_seeds();
    dotenv_seeds();
    config_seeds();
    endpoint_seeds();
    input_seeds();
    recording_seeds();
    return 0;
}
