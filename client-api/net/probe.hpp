#pragma once
// Reachability probes of login servers: one TCP connect to each admin endpoint, a few at a
// time.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.hpp"
#include "common/error.hpp"

namespace zx::api {

// True when a TCP connection to the first address "host:port" (optional "tcp://") resolves
// to could be established within `timeout`; the connection is closed at once.
bool probe_endpoint(std::string_view endpoint,
                    std::chrono::milliseconds timeout = std::chrono::seconds(2));

// One server's answer: its index in the list the pool was given.
struct ProbeResult {
    std::size_t index = 0;
    bool reachable = false;
};

using ProbeFn = std::function<bool(std::string_view endpoint)>;

// How many probes run at once. A list of any length costs these threads and no more; most
// probes answer within a round trip, so a long list still settles quickly.
inline constexpr std::size_t kProbeThreads = 4;

// Probes every endpoint (with `probe`, `probe_endpoint` when empty) on at most `threads`
// detached threads named "tui-probe", taking endpoints in list order, and sends each answer
// to `results` as it comes. The threads end when the list is done or the receiver is gone,
// so dropping the receiver stops the pool without waiting for a probe under way (a blocked
// name lookup cannot be interrupted). Fails only when not one thread could start; fewer
// threads than asked for still probe the whole list.
Result<void> start_probe_pool(std::vector<std::string> endpoints, chan::Sender<ProbeResult> results,
                              std::size_t threads = kProbeThreads, ProbeFn probe = {});

}  // namespace zx::api
