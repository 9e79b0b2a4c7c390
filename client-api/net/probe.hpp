#pragma once
// Reachability probe of a login server: one TCP connect to its admin endpoint.

#include <chrono>
#include <string>
#include <string_view>

#include "common/channel.hpp"

namespace zx::api {

// True when a TCP connection to the first address "host:port" (optional "tcp://") resolves
// to could be established within `timeout`; the connection is closed at once.
bool probe_endpoint(std::string_view endpoint,
                    std::chrono::milliseconds timeout = std::chrono::seconds(2));

// Thread body: probes and sends the answer; a receiver that is gone is not an error.
void run_probe(std::string endpoint, chan::Sender<bool> result);

}  // namespace zx::api
