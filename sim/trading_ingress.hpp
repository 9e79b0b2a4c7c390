#pragma once
// The simulator's trading ingress, one per book: checks a TradingLogin against the sessions
// the admin service granted, answers snapshot requests with the demo account's resting
// orders on the book, and cancels them. Flags make it misbehave the ways tests need.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client-api/trading/server_wire.hpp"
#include "common/error.hpp"
#include "sim/demo_account.hpp"
#include "sim/directory.hpp"
#include "sim/tcp_server.hpp"

namespace zx::sim {

// Reject codes and reasons of the ingress's RequestRejection.
inline constexpr std::uint8_t kCancelRefusedCode = 1;
inline constexpr std::uint8_t kUnknownOrderCode = 2;
inline constexpr std::uint8_t kCancelRefusedReason = 11;
inline constexpr std::uint8_t kUnknownOrderReason = 12;

struct IngressFlags {
    bool reject_cancels = false;       // every cancel gets a RequestRejection
    bool answer_first_cancel = false;  // per connection, later cancels are done but unanswered
    bool close_mid_batch = false;      // a cancel's answer stops after its first report
    bool foreign_report = false;       // a cancel is answered with another user's order report
    std::chrono::milliseconds answer_delay{0};    // a slow server: each cancel answered this late
    std::chrono::milliseconds snapshot_delay{0};  // … and each order-list request
};

struct IngressConfig {
    std::uint16_t port = 0;  // on 127.0.0.1; 0 picks a free port
    std::uint64_t runtime_id = 0;
    std::uint64_t book_id = 0;
    IngressFlags flags;
    std::chrono::milliseconds login_timeout{5000};
};

// Why a login may not trade on this ingress at `now_ns`; nullopt when it may.
std::optional<std::string> ingress_login_refusal(const Directory& directory,
                                                 const IngressConfig& config,
                                                 const api::trading::LoginRequest& login,
                                                 std::uint64_t now_ns);

class TradingIngress {
  public:
    using LogFn = std::function<void(const std::string&)>;

    static Result<std::unique_ptr<TradingIngress>> start(const IngressConfig& config,
                                                         std::shared_ptr<Directory> directory,
                                                         std::shared_ptr<DemoAccounts> accounts,
                                                         LogFn log);
    ~TradingIngress();
    TradingIngress(const TradingIngress&) = delete;
    TradingIngress& operator=(const TradingIngress&) = delete;

    std::uint16_t port() const { return server_ ? server_->port() : 0; }
    std::uint64_t book_id() const { return config_.book_id; }
    void stop();

  private:
    TradingIngress(const IngressConfig& config, std::shared_ptr<Directory> directory,
                   std::shared_ptr<DemoAccounts> accounts, LogFn log);
    void serve(net::Socket& sock);

    IngressConfig config_;
    std::shared_ptr<Directory> directory_;
    std::shared_ptr<DemoAccounts> accounts_;
    LogFn log_;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<TcpServer> server_;
};

// One ingress for every book of every runtime, on the port its endpoint advertises.
Result<std::vector<std::unique_ptr<TradingIngress>>> start_trading_ingresses(
    std::shared_ptr<Directory> directory, std::shared_ptr<DemoAccounts> accounts,
    const IngressFlags& flags, TradingIngress::LogFn log);

}  // namespace zx::sim
