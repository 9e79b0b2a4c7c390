#include "client-api/net/probe.hpp"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "client-api/log/logger.hpp"
#include "client-api/net/tcp.hpp"

namespace zx::api {

bool probe_endpoint(std::string_view endpoint, std::chrono::milliseconds timeout) {
    // Exactly the way a login reaches the server: what the probe marks reachable, the login
    // can reach.
    const auto addr = net::resolve(net::strip_tcp_prefix(endpoint));
    return addr && net::connect(*addr, timeout).has_value();
}

namespace {

// What the pool's threads share; the last one to end frees it, and with it the sender, so
// the receiver then sees the list is done.
struct ProbeQueue {
    std::vector<std::string> endpoints;
    chan::Sender<ProbeResult> results;
    ProbeFn probe;
    std::atomic<std::size_t> next{0};
};

void probe_in_turn(const std::shared_ptr<ProbeQueue>& q) {
    pthread_setname_np(pthread_self(), "tui-probe");
    while (q->results.is_connected()) {
        const std::size_t i = q->next.fetch_add(1);
        if (i >= q->endpoints.size()) return;
        const bool reachable = q->probe(q->endpoints[i]);
        if (q->results.try_send(ProbeResult{i, reachable}) == chan::SendError::Disconnected) return;
    }
}

}  // namespace

Result<void> start_probe_pool(std::vector<std::string> endpoints, chan::Sender<ProbeResult> results,
                              std::size_t threads, ProbeFn probe) {
    auto q = std::make_shared<ProbeQueue>();
    q->endpoints = std::move(endpoints);
    q->results = std::move(results);
    q->probe =
        probe ? std::move(probe) : ProbeFn([](std::string_view e) { return probe_endpoint(e); });
    const std::size_t wanted = std::min(threads, q->endpoints.size());
    std::size_t started = 0;
    for (; started < wanted; ++started) {
        try {
            std::thread([q] { probe_in_turn(q); }).detach();
        } catch (const std::system_error& e) {
            if (started == 0) return fail("failed to spawn thread", e.what());
            log::warn("zentrivox_tui::probe", "Probing with {} of {} threads: {}", started, wanted,
                      e.what());
            break;
        }
    }
    return {};
}

}  // namespace zx::api
