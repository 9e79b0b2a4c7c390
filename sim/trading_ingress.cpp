/*
 * Serves a book's order list and cancels to logged-in users, one connection per thread. A
 * connection moves through login, a ready reply and then a loop that reads one command, acts on
 * the shared demo accounts and writes one batch of reports before reading the next. A refused
 * login or malformed input is logged and ends the connection without a reply, while a cancel that
 * can't be done gets a rejection and the connection goes on. Stopping works by polling: reads wake
 * regularly to look at the running flag. The last function starts an ingress for each book the
 * directory lists.
 */
#include "sim/trading_ingress.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client-api/net/frame_reader.hpp"
#include "client-api/net/host_port.hpp"
#include "client-api/net/recv_some.hpp"
#include "common/wall_clock.hpp"

namespace zx::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a quiet connection waits in one receive before it looks at the running flag again.
constexpr std::chrono::milliseconds kPollPeriod{100};
constexpr std::chrono::seconds kWriteTimeout{5};

// The next whole frame from a socket with a short receive timeout, so that a stopping ingress
// is noticed; nullopt on end of stream, a stalled frame, a refused one, an error, a stop or
// when `until` passes first. A refusal's reason goes to `refused`.
template <net::Framing F>
std::optional<std::span<const std::byte>> read_frame(const net::Socket& s, net::FrameReader& in,
                                                     const F& framing,
                                                     const std::atomic<bool>& running,
                                                     std::optional<Clock::time_point> until,
                                                     std::string& refused) {
    // Frames already buffered are handed out before the socket is read, so commands that arrived
    // together are answered one after another without waiting. The flag and the deadlines are
    // looked at only when no whole frame is left.
    for (;;) {
        auto frame = in.next(framing);
        if (!frame) {
            refused = frame.error().to_string();
            return std::nullopt;
        }
        if (*frame) return *frame;
        const auto now = Clock::now();
        if (!running.load() || in.late(now) || (until && now >= *until)) return std::nullopt;
        auto got = net::recv_some(s, in.space());
        if (!got || got->end()) return std::nullopt;
        // A receive that timed out brings no bytes; the loop then just goes round to the checks
        // above.
        if (got->bytes()) in.commit(got->count, Clock::now());
    }
}

// Clamps at zero: -5 becomes 0, and 7 stays 7.
std::int64_t not_negative(std::int64_t v) {
    return std::max<std::int64_t>(v, 0);
}

// The reports of one connection, each batch under the next id.
class ReportWriter {
  public:
    ReportWriter(net::Socket& s, std::uint64_t user, std::uint64_t book)
        : s_(s), user_(user), book_(book) {}

    // Numbers the reports of one answer so that the client can tell when it is complete: each
    // carries the batch id, its index from 0 and the total. A first answer with two bodies gives
    // batch 1 with index 0 of 2 and index 1 of 2. The request id and account slot are echoed from
    // the command.
    std::vector<std::byte> encode(const std::vector<api::trading::ReportBody>& bodies,
                                  const api::trading::ClientCommand& answering) {
        const std::uint64_t id = ++batch_id_;
        const auto count = static_cast<std::uint32_t>(bodies.size());
        std::vector<std::byte> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            api::trading::append_report(
                out, api::trading::ReportEntry{
                         {answering.request_id, answering.account_slot, id, i, count}, bodies[i]});
        }
        return out;
    }
    // False means the write failed or ran out of time. Callers then drop the connection, since
    // part of a report may already be on the wire.
    bool send(std::span<const std::byte> bytes) {
        return net::write_all(s_, bytes, net::deadline_in(kWriteTimeout)).has_value();
    }

    // Reads the user's holdings afresh on each call. A user with no holding in this book still
    // gets a state with both ids set and the amounts left at their defaults.
    api::trading::AccountState account(DemoAccounts& accounts) const {
        api::trading::AccountState a;
        a.user_id = user_;
        a.asset_id = book_;
        for (const auto& h : accounts.holdings(user_)) {
            if (h.asset_id != book_) continue;
            a.cash = h.cash;
            a.frozen_cash = h.frozen_cash;
            a.inventory = h.inventory;
            a.frozen_inventory = h.frozen_inventory;
        }
        return a;
    }

  private:
    net::Socket& s_;
    std::uint64_t user_;
    std::uint64_t book_;
    std::uint64_t batch_id_ = 0;
};

// Port 0 is refused along with text that doesn't parse: the listener would take it as a request
// for a free port, and clients following the advertised endpoint wouldn't find it.
std::optional<std::uint16_t> endpoint_port(std::string_view endpoint) {
    const auto parsed = net::parse_host_port(endpoint);
    if (!parsed || parsed->port == 0) return std::nullopt;
    return parsed->port;
}

}  // namespace

// The checks run in order and the first failure gives the reason. The token finds the session, and
// the login's own claims are then held against that session and this ingress.
std::optional<std::string> ingress_login_refusal(const Directory& directory,
                                                 const IngressConfig& config,
                                                 const api::trading::LoginRequest& login,
                                                 std::uint64_t now_ns) {
    const auto session = directory.session(login.token);
    if (!session) return "no session holds this token";
    // Both sides must name this runtime, so a session granted for another runtime doesn't pass
    // even when the login itself claims the right one.
    if (login.runtime_id != config.runtime_id || session->runtime_id != config.runtime_id) {
        return fmt::format("runtime {} is not this ingress's runtime {}", login.runtime_id,
                           config.runtime_id);
    }
    const SimRuntime* runtime = directory.runtime(config.runtime_id);
    // The boot epoch ties a login to one run of the runtime, so one built from an earlier run's
    // descriptor is refused. A runtime the directory doesn't know gives the same answer.
    if (runtime == nullptr || runtime->descriptor.target.boot_epoch != login.boot_epoch) {
        return std::string("boot epoch of another run");
    }
    if (login.book_id != config.book_id) {
        return fmt::format("book {} is not this ingress's book {}", login.book_id, config.book_id);
    }
    if (login.user_id != session->user_id) {
        return fmt::format("user {} does not own the session", login.user_id);
    }
    // The expiry instant itself is already too late: with expiry at 1000, a login at 999 passes
    // and one at 1000 doesn't.
    if (now_ns >= session->expires_at_unix_ns) return std::string("session expired");
    return std::nullopt;
}

Result<std::unique_ptr<TradingIngress>> TradingIngress::start(
    const IngressConfig& config, std::shared_ptr<Directory> directory,
    std::shared_ptr<DemoAccounts> accounts, LogFn log) {
    std::unique_ptr<TradingIngress> ingress(
        new TradingIngress(config, std::move(directory), std::move(accounts), std::move(log)));
    // The handler keeps a raw pointer, which stays valid when the unique_ptr moves because the
    // ingress lives on the heap. Connections can arrive before server_ is set below, so serve must
    // not touch server_.
    auto server =
        TcpServer::start(config.port, [raw = ingress.get()](net::Socket& s) { raw->serve(s); });
    if (!server) return std::unexpected(server.error());
    ingress->server_ = std::move(*server);
    return ingress;
}

TradingIngress::TradingIngress(const IngressConfig& config, std::shared_ptr<Directory> directory,
                               std::shared_ptr<DemoAccounts> accounts, LogFn log)
    : config_(config),
      directory_(std::move(directory)),
      accounts_(std::move(accounts)),
      log_(std::move(log)) {}

TradingIngress::~TradingIngress() {
    stop();
}

void TradingIngress::stop() {
    // Must come before the server's stop, which waits for the connection threads: a thread with a
    // quiet client returns only once it sees this flag.
    running_->store(false);
    if (server_) server_->stop();
}

void TradingIngress::serve(net::Socket& sock) {
    (void)net::set_nodelay(sock);
    // The short receive timeout is what lets read_frame come back to check the flag and the login
    // deadline. Without it a silent client would hold its thread, and with it a stop, so the
    // connection is given up if it can't be set.
    if (!net::set_timeouts(sock, kPollPeriod, std::chrono::milliseconds(kWriteTimeout))) return;
    // A command that starts arriving has 5 s to arrive whole.
    net::FrameReader in({.capacity = 4096,
                         .min_room = 1024,
                         .deadline = std::chrono::seconds(5),
                         .deadline_from = net::DeadlineFrom::EachPart,
                         .pool = nullptr});
    std::string refused;

    // The login deadline is a fixed point in time, so a client can't extend it by sending a few
    // bytes now and then.
    const auto login_bytes =
        read_frame(sock, in, net::FixedFraming<api::trading::kTradingLoginSize>{}, *running_,
                   Clock::now() + config_.login_timeout, refused);
    if (!login_bytes) return;
    const auto login = api::trading::decode_login(*login_bytes);
    if (!login) {
        log_(fmt::format("ingress of book {}: malformed TradingLogin", config_.book_id));
        return;
    }
    if (auto why = ingress_login_refusal(*directory_, config_, *login, wall_clock_ns())) {
        log_(fmt::format("ingress of book {}: login refused: {}", config_.book_id, *why));
        return;
    }
    const std::uint64_t user = login->user_id;
    const std::uint64_t book = config_.book_id;
    // One writer per connection, so batch ids start again at 1 after a reconnect.
    ReportWriter out(sock, user, book);
    if (!out.send(api::trading::encode_ready(*login))) return;

    std::uint64_t cancels = 0;
    for (;;) {
        const auto message =
            read_frame(sock, in, api::trading::CommandFraming{}, *running_, std::nullopt, refused);
        if (!message) {
            // The reason is empty when the client hung up, stalled or the ingress is stopping;
            // only a frame the framing refused is logged.
            if (!refused.empty()) log_(fmt::format("ingress of book {}: {}", book, refused));
            return;
        }
        const auto cmd = api::trading::decode_command(*message);
        if (!cmd) {
            log_(fmt::format("ingress of book {}: malformed command", book));
            return;
        }

        // Any other decoded kind falls through to the cancel handling below.
        if (cmd->kind == api::trading::kind_of<api::trading::SnapshotRequest>) {
            if (config_.flags.snapshot_delay.count() > 0) {
                // This sleep, like the one before a cancel, doesn't watch the running flag, so a
                // stop waits until it is over.
                std::this_thread::sleep_for(config_.flags.snapshot_delay);
            }
            const auto resting = accounts_->resting_orders(user, book);
            const auto account = out.account(*accounts_);
            api::trading::SnapshotHeader head;
            head.user_id = user;
            head.asset_id = book;
            head.request_id = cmd->request_id;
            // The list is cut at the protocol's maximum, and the same count bounds the loop below,
            // so the header always agrees with the orders that follow it.
            head.order_count = static_cast<std::uint32_t>(
                std::min<std::size_t>(resting.size(), api::trading::kMaxSnapshotOrders));
            // The robot never spends what it does not hold; a snapshot stays valid regardless.
            head.cash = not_negative(account.cash);
            head.frozen_cash = not_negative(account.frozen_cash);
            head.inventory = not_negative(account.inventory);
            head.frozen_inventory = not_negative(account.frozen_inventory);
            // The header is report 0 and the orders come after it in one batch: three resting
            // orders make four reports, indexes 0 to 3, each with count 4.
            std::vector<api::trading::ReportBody> bodies{head};
            for (std::size_t i = 0; i < head.order_count; ++i) {
                const RestingOrder& o = resting[i];
                api::trading::SnapshotOrder so;
                so.order_id = o.order_id;
                so.user_id = user;
                so.asset_id = book;
                so.price = o.price;
                so.leaves_quantity = o.quantity;
                so.side = o.side;
                so.ts_ns = o.placed_ns;
                so.cum_quantity = o.filled;
                bodies.emplace_back(so);
            }
            if (!out.send(out.encode(bodies, *cmd))) return;
            continue;
        }

        // The delay comes before the order is looked up, so the order goes on resting during it
        // and the answer reflects the book as it is afterwards.
        if (config_.flags.answer_delay.count() > 0) {
            std::this_thread::sleep_for(config_.flags.answer_delay);
        }
        // Sends a rejection as a batch of one. It returns whether the write succeeded, and callers
        // end the connection when it didn't.
        auto refuse = [&](std::uint8_t code, std::uint8_t reason) {
            api::trading::RequestRejection r;
            r.request_id = cmd->request_id;
            r.account_slot = cmd->account_slot;
            r.user_id = user;
            r.asset_id = book;
            r.code = code;
            r.reason = reason;
            return out.send(out.encode({r}, *cmd));
        };
        // Decided before the accounts are touched, so the order stays on the book and a later
        // snapshot still lists it.
        if (config_.flags.reject_cancels) {
            if (!refuse(kCancelRefusedCode, kCancelRefusedReason)) return;
            continue;
        }
        const auto resting = accounts_->resting_orders(user, book);
        // The cancel call takes no book, so this check keeps a client from cancelling, through
        // this ingress, an order it has resting on another one.
        const bool on_book = std::ranges::any_of(
            resting, [&](const RestingOrder& o) { return o.order_id == cmd->order_id; });
        // The order may go between the lookup and the cancel; an empty result then gets the same
        // unknown-order rejection as an id that was never there.
        const auto cancelled = on_book ? accounts_->cancel(user, cmd->order_id) : std::nullopt;
        if (!cancelled) {
            if (!refuse(kUnknownOrderCode, kUnknownOrderReason)) return;
            continue;
        }
        // Counts cancels that went through, not requests: a rejected cancel before the first
        // success doesn't use up the one answer.
        ++cancels;
        if (config_.flags.answer_first_cancel && cancels > 1) continue;

        api::trading::OrderReport report;
        report.order_id = cancelled->order_id;
        // Just this report gets the neighbouring id: for user 7 it says 8, while the account state
        // in the same batch still says 7.
        report.user_id = config_.flags.foreign_report ? user + 1 : user;
        report.asset_id = book;
        report.price = cancelled->price;
        report.status = api::trading::order_status::kCancelled;
        report.side = cancelled->side;
        report.ts_ns = wall_clock_ns();
        report.account_slot = cmd->account_slot;
        // The account is read after the cancel, so the state sent is the one the cancel left
        // behind. The batch holds the order report at index 0 and the account state at index 1.
        const auto bytes = out.encode({report, out.account(*accounts_)}, *cmd);
        if (config_.flags.close_mid_batch) {
            // Sends the first report whole, using its own encoded size as the cut. The client has
            // index 0 of a count of 2 and then sees the stream end.
            out.send(std::span(bytes).first(api::trading::ReportView(bytes.data()).size()));
            return;
        }
        if (!out.send(bytes)) return;
    }
}

// All or nothing: the first book that fails returns an error, and destroying the list stops the
// ingresses started before it. On success the list follows the directory's order, runtime by
// runtime and book by book.
Result<std::vector<std::unique_ptr<TradingIngress>>> start_trading_ingresses(
    std::shared_ptr<Directory> directory, std::shared_ptr<DemoAccounts> accounts,
    const IngressFlags& flags, TradingIngress::LogFn log) {
    std::vector<std::unique_ptr<TradingIngress>> out;
    for (const auto& rt : directory->runtimes()) {
        for (const auto& book : rt.descriptor.books) {
            const auto port = endpoint_port(book.ingress);
            if (!port)
                return fail("book " + std::to_string(book.book_id) + " ingress " + book.ingress,
                            "no port");
            IngressConfig cfg;
            cfg.port = *port;
            cfg.runtime_id = rt.descriptor.target.runtime_id;
            cfg.book_id = book.book_id;
            cfg.flags = flags;
            // The shared pointers are copied, not moved, because each later book needs them too;
            // all ingresses thus work on the same sessions and accounts.
            auto ingress = TradingIngress::start(cfg, directory, accounts, log);
            if (!ingress) {
                return std::unexpected(ingress.error().context(
                    fmt::format("trading ingress of book {}", book.book_id)));
            }
            out.push_back(std::move(*ingress));
        }
    }
    return out;
}

}  // namespace zx::sim
