#include "sim/trading_ingress.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <span>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client-api/feed/header.hpp"

namespace zx::sim {
namespace {

namespace trading = api::trading;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollPeriod{100};
constexpr std::chrono::seconds kWriteTimeout{5};

std::uint64_t wall_ns() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// Reads from a socket with a short receive timeout so that a stopping ingress is noticed.
class Reader {
  public:
    Reader(net::Socket& s, const std::atomic<bool>& running) : s_(s), running_(running) {}

    // Makes `n` bytes available from the front; false on end of stream, error, stop or
    // when `deadline` passes first.
    bool fill(std::size_t n, std::optional<Clock::time_point> deadline) {
        while (buf_.size() < n) {
            if (!running_.load()) return false;
            if (deadline && Clock::now() >= *deadline) return false;
            std::byte chunk[4096];
            const ssize_t got = ::recv(s_.fd(), chunk, sizeof chunk, 0);
            if (got > 0) {
                buf_.insert(buf_.end(), chunk, chunk + got);
                continue;
            }
            if (got == 0) return false;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        }
        return true;
    }
    std::span<const std::byte> front(std::size_t n) const { return std::span(buf_).first(n); }
    void consume(std::size_t n) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    }

  private:
    net::Socket& s_;
    const std::atomic<bool>& running_;
    std::vector<std::byte> buf_;
};

std::int64_t not_negative(std::int64_t v) {
    return std::max<std::int64_t>(v, 0);
}

// The reports of one connection, each batch under the next id.
class ReportWriter {
  public:
    ReportWriter(net::Socket& s, std::uint64_t user, std::uint64_t book)
        : s_(s), user_(user), book_(book) {}

    std::vector<std::byte> encode(const std::vector<trading::ReportBody>& bodies,
                                  const trading::ClientCommand& answering) {
        const std::uint64_t id = ++batch_id_;
        const auto count = static_cast<std::uint32_t>(bodies.size());
        std::vector<std::byte> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            trading::append_report(
                out, trading::ReportEntry{
                         {answering.request_id, answering.account_slot, id, i, count}, bodies[i]});
        }
        return out;
    }
    bool send(std::span<const std::byte> bytes) {
        return net::write_all(s_, bytes, net::deadline_in(kWriteTimeout)).has_value();
    }

    trading::AccountState account(DemoAccounts& accounts) const {
        trading::AccountState a;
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

std::optional<std::uint16_t> endpoint_port(std::string_view endpoint) {
    const auto colon = endpoint.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::uint16_t port = 0;
    const auto digits = endpoint.substr(colon + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || end != digits.data() + digits.size() || port == 0) return std::nullopt;
    return port;
}

}  // namespace

std::optional<std::string> ingress_login_refusal(const Directory& directory,
                                                 const IngressConfig& config,
                                                 const trading::LoginRequest& login,
                                                 std::uint64_t now_ns) {
    const auto session = directory.session(login.token);
    if (!session) return "no session holds this token";
    if (login.runtime_id != config.runtime_id || session->runtime_id != config.runtime_id) {
        return fmt::format("runtime {} is not this ingress's runtime {}", login.runtime_id,
                           config.runtime_id);
    }
    const SimRuntime* runtime = directory.runtime(config.runtime_id);
    if (runtime == nullptr || runtime->descriptor.target.boot_epoch != login.boot_epoch) {
        return std::string("boot epoch of another run");
    }
    if (login.book_id != config.book_id) {
        return fmt::format("book {} is not this ingress's book {}", login.book_id, config.book_id);
    }
    if (login.user_id != session->user_id) {
        return fmt::format("user {} does not own the session", login.user_id);
    }
    if (now_ns >= session->expires_at_unix_ns) return std::string("session expired");
    return std::nullopt;
}

Result<std::unique_ptr<TradingIngress>> TradingIngress::start(
    const IngressConfig& config, std::shared_ptr<Directory> directory,
    std::shared_ptr<DemoAccounts> accounts, LogFn log) {
    std::unique_ptr<TradingIngress> ingress(
        new TradingIngress(config, std::move(directory), std::move(accounts), std::move(log)));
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
    running_->store(false);
    if (server_) server_->stop();
}

void TradingIngress::serve(net::Socket& sock) {
    (void)net::set_nodelay(sock);
    if (!net::set_timeouts(sock, kPollPeriod, std::chrono::milliseconds(kWriteTimeout))) return;
    Reader in(sock, *running_);

    if (!in.fill(trading::kTradingLoginSize, Clock::now() + config_.login_timeout)) return;
    const auto login = trading::decode_login(in.front(trading::kTradingLoginSize));
    in.consume(trading::kTradingLoginSize);
    if (!login) {
        log_(fmt::format("ingress of book {}: malformed TradingLogin", config_.book_id));
        return;
    }
    if (auto why = ingress_login_refusal(*directory_, config_, *login, wall_ns())) {
        log_(fmt::format("ingress of book {}: login refused: {}", config_.book_id, *why));
        return;
    }
    const std::uint64_t user = login->user_id;
    const std::uint64_t book = config_.book_id;
    ReportWriter out(sock, user, book);
    if (!out.send(trading::encode_ready(*login))) return;

    std::uint64_t cancels = 0;
    for (;;) {
        if (!in.fill(api::kFeedHeaderSize, std::nullopt)) return;
        const auto header = in.front(api::kFeedHeaderSize);
        const auto k = api::wire::load<std::uint16_t>(header.data(), 2);
        const auto payload = trading::command_payload_size(k);
        if (!payload) {
            log_(fmt::format("ingress of book {}: unsupported command kind {}", book, k));
            return;
        }
        if (!in.fill(api::kFeedHeaderSize + *payload, Clock::now() + std::chrono::seconds(5))) {
            return;
        }
        const auto cmd = trading::decode_command(in.front(api::kFeedHeaderSize + *payload));
        in.consume(api::kFeedHeaderSize + *payload);
        if (!cmd) {
            log_(fmt::format("ingress of book {}: malformed command", book));
            return;
        }

        if (cmd->kind == trading::kind::kSnapshotRequest) {
            const auto resting = accounts_->resting_orders(user, book);
            const auto account = out.account(*accounts_);
            trading::SnapshotHeader head;
            head.user_id = user;
            head.asset_id = book;
            head.request_id = cmd->request_id;
            head.order_count = static_cast<std::uint32_t>(
                std::min<std::size_t>(resting.size(), trading::kMaxSnapshotOrders));
            // The robot never spends what it does not hold; a snapshot stays valid regardless.
            head.cash = not_negative(account.cash);
            head.frozen_cash = not_negative(account.frozen_cash);
            head.inventory = not_negative(account.inventory);
            head.frozen_inventory = not_negative(account.frozen_inventory);
            std::vector<trading::ReportBody> bodies{head};
            for (std::size_t i = 0; i < head.order_count; ++i) {
                const RestingOrder& o = resting[i];
                trading::SnapshotOrder so;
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

        if (config_.flags.answer_delay.count() > 0) {
            std::this_thread::sleep_for(config_.flags.answer_delay);
        }
        auto refuse = [&](std::uint8_t code, std::uint8_t reason) {
            trading::RequestRejection r;
            r.request_id = cmd->request_id;
            r.account_slot = cmd->account_slot;
            r.user_id = user;
            r.asset_id = book;
            r.code = code;
            r.reason = reason;
            return out.send(out.encode({r}, *cmd));
        };
        if (config_.flags.reject_cancels) {
            if (!refuse(kCancelRefusedCode, kCancelRefusedReason)) return;
            continue;
        }
        const auto resting = accounts_->resting_orders(user, book);
        const bool on_book = std::ranges::any_of(
            resting, [&](const RestingOrder& o) { return o.order_id == cmd->order_id; });
        const auto cancelled = on_book ? accounts_->cancel(user, cmd->order_id) : std::nullopt;
        if (!cancelled) {
            if (!refuse(kUnknownOrderCode, kUnknownOrderReason)) return;
            continue;
        }
        ++cancels;
        if (config_.flags.answer_first_cancel && cancels > 1) continue;

        trading::OrderReport report;
        report.order_id = cancelled->order_id;
        report.user_id = config_.flags.foreign_report ? user + 1 : user;
        report.asset_id = book;
        report.price = cancelled->price;
        report.status = trading::order_status::kCancelled;
        report.side = cancelled->side;
        report.ts_ns = wall_ns();
        report.account_slot = cmd->account_slot;
        const auto bytes = out.encode({report, out.account(*accounts_)}, *cmd);
        if (config_.flags.close_mid_batch) {
            const std::size_t first =
                api::kFeedHeaderSize + api::wire::load<std::uint32_t>(bytes.data(), 4);
            out.send(std::span(bytes).first(first));
            return;
        }
        if (!out.send(bytes)) return;
    }
}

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
