#pragma once
// An authenticated trading connection to one book's ingress, and the handle its opener keeps:
// admission of commands, result queues, the mirror, and closing on destruction.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "client-api/net/poller.hpp"
#include "client-api/net/tcp.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-api/trading/gate.hpp"
#include "client-api/trading/mirror.hpp"
#include "client-api/trading/results.hpp"
#include "client-api/trading/scope.hpp"
#include "client-api/trading/wire.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

inline constexpr std::chrono::seconds kConnectTimeout{5};
inline constexpr std::chrono::seconds kHandshakeTimeout{5};

class TradingConnection {
  public:
    struct Impl;
    explicit TradingConnection(std::unique_ptr<Impl> impl);
    TradingConnection(TradingConnection&&) noexcept;
    TradingConnection& operator=(TradingConnection&&) noexcept;
    // Closing: stops the connection, wakes its I/O thread and waits for it to end.
    ~TradingConnection();

    std::uint64_t book_id() const { return scope().book_id; }
    const ConnectionScope& scope() const;

    Result<RequestKey> admit(const Command& command);

    bool stopped() const;
    std::optional<std::string> stop_reason() const;
    GateCounts gate_counts() const;
    MirrorView mirror() const;
    std::uint64_t receipt_bytes_held() const;

    // The holder marks a queue subscribed before it waits on it.
    void subscribe(ResultQueue queue, bool on);
    ResultReceivers& results();

  private:
    std::unique_ptr<Impl> impl_;
};

// Opens a connection to the ingress of the session's book for `asset_id`. With an
// `interrupt`, the connect and the handshake give up (net::kAbandoned) when it says so;
// nothing has been sent on the connection then but the login.
Result<TradingConnection> open_trading_connection(const RuntimeSession& session,
                                                  std::uint64_t asset_id,
                                                  const net::Interrupt* interrupt = nullptr);

// Writes the login and reads exactly one TradingReady before `deadline`. The socket is
// non-blocking and registered with `poller` for reading and writing under kSocketToken;
// when the login is out, the interest becomes reading only.
Result<ReadyBytes> run_handshake(const net::Socket& socket, net::Poller& poller,
                                 std::span<const std::byte> login,
                                 std::chrono::steady_clock::time_point deadline,
                                 const net::Interrupt* interrupt = nullptr);

}  // namespace zx::api::trading
