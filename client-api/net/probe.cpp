#include "client-api/net/probe.hpp"

#include "client-api/net/tcp.hpp"

namespace zx::api {

bool probe_endpoint(std::string_view endpoint, std::chrono::milliseconds timeout) {
    // Exactly the way a login reaches the server: what the probe marks reachable, the login
    // can reach.
    const auto addr = net::resolve(net::strip_tcp_prefix(endpoint));
    return addr && net::connect(*addr, timeout).has_value();
}

void run_probe(std::string endpoint, chan::Sender<bool> result) {
    result.try_send(probe_endpoint(endpoint));
}

}  // namespace zx::api
