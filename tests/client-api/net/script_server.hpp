#pragma once
// A TCP server on 127.0.0.1 (ephemeral port) that plays one scripted step per connection and
// records the bytes each connection sent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client-api/net/tcp.hpp"

namespace zx::testing {

struct Conn {
    net::Socket& sock;
    std::string received;  // everything read from the client, length prefixes included
};

class ScriptServer {
  public:
    using Step = std::function<void(Conn&)>;

    explicit ScriptServer(std::vector<Step> steps);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    // Waits for the script to end, then returns what each connection sent, in order.
    const std::vector<std::string>& received();

  private:
    void run(std::vector<Step> steps);

    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::vector<std::string> received_;
    std::thread thread_;
};

// Little-endian length prefix followed by `body`.
std::string frame(std::string_view body);
std::string u32_le(std::uint32_t n);

// Reads one length-prefixed frame (any size) into conn.received; false on EOF or timeout.
bool read_frame(Conn& conn);
void send_bytes(Conn& conn, std::string_view bytes);

// Common steps.
ScriptServer::Step reply(std::string body);       // read a frame, answer with frame(body)
ScriptServer::Step reply_raw(std::string bytes);  // read a frame, answer with exact bytes
ScriptServer::Step read_then_close();             // read a frame, close without answering
ScriptServer::Step read_then_hold(std::chrono::milliseconds d);  // read a frame, stay silent
ScriptServer::Step close_at_once();                              // accept and close
// A slow link: read a frame, answer with frame(body) in `pieces` parts, `gap` apart.
ScriptServer::Step reply_in_pieces(std::string body, std::size_t pieces,
                                   std::chrono::milliseconds gap);
// A slow reader: read the first `slow_bytes` of the frame `chunk` bytes per `gap`, the rest at
// once, then answer with frame(body).
ScriptServer::Step read_slowly_then_reply(std::string body, std::size_t slow_bytes,
                                          std::size_t chunk, std::chrono::milliseconds gap);

}  // namespace zx::testing
