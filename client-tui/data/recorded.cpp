/*
 * Turns a session, a list of open orders or an outcome line into bytes for a recording and back
 * again. Each decoder rebuilds exactly the layout its encoder writes, so the two halves of a pair
 * must change together. No state is shared and calls may come in any order. Input of the wrong
 * shape comes back as an error for a session and as an empty optional for the other two.
 */
#include "client-tui/data/recorded.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "client-api/admin/response.hpp"

#include "client-api/wire/bytes.hpp"
#include "client-api/wire/layout.hpp"

namespace zx::tui {
namespace {

// The stride of one encoded order. No count is stored, so the decoder derives it from the buffer's
// length and this size.
constexpr std::size_t kOrderSize = api::wire::size_of<api::trading::SnapshotOrder>;
// These numbers are the first byte of an encoded outcome: renumbering them would make existing
// bytes decode as another kind or not at all.
enum class OutcomeKind : std::uint8_t { Status = 0, Log = 1 };

// Layout: kind, level, then the text up to the end of the buffer, without length or terminator. A
// Log of level 2 with text "ab" gives the four bytes 1, 2, 'a', 'b'.
std::vector<std::byte> outcome_bytes(OutcomeKind kind, std::uint8_t level,
                                     const std::string& text) {
    std::vector<std::byte> out(2 + text.size());
    out[0] = std::byte{static_cast<std::uint8_t>(kind)};
    out[1] = std::byte{level};
    if (!text.empty()) std::memcpy(out.data() + 2, text.data(), text.size());
    return out;
}

// Not a token any service hands out; a replay never sends it anywhere.
constexpr api::Bytes16 kPlaceholderToken = {1};

}  // namespace

// The session's kind is not written separately, because decode_discovery takes it from the
// runtime.
std::string encode_discovery(const api::RuntimeSession& s) {
    api::ReadySession r;
    r.runtime = s.runtime;
    r.user_id = s.user_id;
    r.token = kPlaceholderToken;
    r.expires_at_unix_ns = s.expires_at_unix_ns;
    r.arena_quota = s.arena_quota;
    r.max_traders = s.max_traders;
    r.assets = s.assets;
    r.bank_asset_id = s.bank_asset_id;
    return api::serialize_admin_response(api::AdminSessionResponse{std::move(r)});
}

Result<api::RuntimeSession> decode_discovery(std::span<const std::byte> bytes) {
    auto parsed = api::parse_admin_response(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!parsed) return std::unexpected(parsed.error());
    // The parser also accepts answers that carry no session, so a successful parse is not enough.
    auto* r = std::get_if<api::ReadySession>(&*parsed);
    if (r == nullptr) return fail("the recorded login answer is not a session");
    api::RuntimeSession s;
    s.runtime = std::move(r->runtime);
    s.token = r->token;
    s.assets = std::move(r->assets);
    s.bank_asset_id = r->bank_asset_id;
    // Read from s.runtime, since r->runtime has already been moved from.
    s.kind = s.runtime.kind;
    s.arena_quota = static_cast<std::uint8_t>(r->arena_quota);
    s.max_traders = static_cast<std::uint8_t>(r->max_traders);
    s.user_id = r->user_id;
    s.expires_at_unix_ns = r->expires_at_unix_ns;
    return s;
}

ev::OrderSnapshot order_snapshot(std::uint64_t asset_id,
                                 std::span<const api::trading::SnapshotOrder> orders,
                                 std::uint64_t wall_ns) {
    ev::OrderSnapshot e;
    e.asset_id = asset_id;
    e.taken_wall_ns = wall_ns;
    e.orders.reserve(orders.size());
    for (const auto& o : orders) {
        e.orders.push_back(OwnOrder{.order_id = o.order_id,
                                    .side = o.side,
                                    .price = o.price,
                                    .open = o.leaves_quantity,
                                    .filled = o.cum_quantity,
                                    .placed_ns = o.ts_ns});
    }
    return e;
}

std::vector<std::byte> encode_order_list(std::uint64_t asset_id,
                                         std::span<const api::trading::SnapshotOrder> orders) {
    std::vector<std::byte> out(8 + orders.size() * kOrderSize);
    api::wire::store<std::uint64_t>(out.data(), 0, asset_id);
    for (std::size_t i = 0; i < orders.size(); ++i)
        api::wire::encode_at(orders[i], out.data() + 8 + i * kOrderSize);
    return out;
}

std::optional<OrderList> decode_order_list(std::span<const std::byte> bytes) {
    // The length test comes first because the unsigned subtraction would wrap below 8. Exactly 8
    // bytes is a valid, empty list; a partial order at the end rejects the whole buffer.
    if (bytes.size() < 8 || (bytes.size() - 8) % kOrderSize != 0) return std::nullopt;
    OrderList l;
    l.asset_id = api::wire::load<std::uint64_t>(bytes.data(), 0);
    const std::size_t n = (bytes.size() - 8) / kOrderSize;
    l.orders.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        l.orders.push_back(
            api::wire::decode_at<api::trading::SnapshotOrder>(bytes.data() + 8 + i * kOrderSize));
    return l;
}

std::vector<std::byte> encode_outcome(const DataEvent& e) {
    if (const auto* s = std::get_if<ev::Status>(&e)) {
        return outcome_bytes(OutcomeKind::Status, static_cast<std::uint8_t>(s->tone), s->text);
    }
    if (const auto* l = std::get_if<ev::Log>(&e)) {
        return outcome_bytes(OutcomeKind::Log, static_cast<std::uint8_t>(l->level), l->text);
    }
    // decode_outcome rejects this empty result, as it needs at least two bytes.
    return {};
}

std::optional<DataEvent> decode_outcome(std::span<const std::byte> bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const auto kind = static_cast<std::uint8_t>(bytes[0]);
    const auto level = static_cast<std::uint8_t>(bytes[1]);
    std::string text(reinterpret_cast<const char*>(bytes.data() + 2), bytes.size() - 2);
    // The bound keeps the cast within the known tones, so a Status with level 2 yields nothing. A
    // new tone or log level needs its bound raised here or below.
    if (kind == static_cast<std::uint8_t>(OutcomeKind::Status) && level <= 1) {
        return ev::Status{std::move(text), static_cast<Tone>(level)};
    }
    if (kind == static_cast<std::uint8_t>(OutcomeKind::Log) && level <= 2) {
        return ev::Log{static_cast<LogLevel>(level), std::move(text)};
    }
    return std::nullopt;
}

}  // namespace zx::tui
