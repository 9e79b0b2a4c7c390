#pragma once
// The body of a connection's "trading-io" thread: non-blocking reads of private reports and
// writes of admitted commands, in bounded passes over one readiness poller.

#include <chrono>
#include <cstdint>
#include <memory>

#include "client-api/net/poller.hpp"
#include "client-api/net/tcp.hpp"
#include "client-api/trading/gate.hpp"
#include "client-api/trading/results.hpp"
#include "client-api/trading/shared.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

inline constexpr std::size_t kReceiveBufferSize = 65'536;
inline constexpr std::size_t kReadChunk = 8'192;
inline constexpr std::size_t kMessagesPerPass = 64;
inline constexpr std::size_t kWriteCallsPerPass = 64;
inline constexpr std::size_t kWriteBytesPerPass = 65'536;
inline constexpr std::chrono::seconds kIncompleteDeadline{5};
inline constexpr std::chrono::milliseconds kBusyWindow{2};
inline constexpr std::chrono::milliseconds kIdleWait{100};

// The poller token of the connection's socket.
inline constexpr std::uint64_t kSocketToken = 1;

struct IoParts {
    net::Socket socket;  // non-blocking, registered with `poller` under kSocketToken
    net::Poller poller;
    net::Interest interest;  // as registered now
    std::shared_ptr<ConnectionShared> shared;
    chan::Receiver<CommandBytes> commands;
    ResultSenders results;
};

// Runs until the gate is stopped or the connection fails, then records the outcome in the
// gate, clears the mirror and drops the result queues' sending ends.
void run_trading_io(IoParts parts);

}  // namespace zx::api::trading
