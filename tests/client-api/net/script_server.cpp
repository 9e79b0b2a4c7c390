/*
 * Serves scripted connections one after another on a background thread. The constructor opens the
 * listener and starts run, which accepts a client, hands its socket to the next step and stores
 * the bytes that step recorded. The step factories build closures from read_frame and send_bytes,
 * using frames made of a 4-byte little-endian length and a body. Results are shared without a
 * lock, so received() joins the thread before reading them.
 */
#include "tests/client-api/net/script_server.hpp"

#include <sys/socket.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace zx::testing {

ScriptServer::ScriptServer(std::vector<Step> steps) {
    auto l = net::listen_loopback(0);
    if (!l) throw std::runtime_error(l.error().to_string());
    listener_ = std::move(*l);
    port_ = net::local_port(listener_);
    // The thread starts last because run uses listener_, which must be in place by then.
    thread_ = std::thread([this, s = std::move(steps)]() mutable { run(std::move(s)); });
}

ScriptServer::~ScriptServer() {
    // Shutting the listener down releases an accept that is still waiting, so the join ends even
    // if fewer clients came than there are steps. A step already running is waited for.
    listener_.shutdown();
    if (thread_.joinable()) thread_.join();
}

void ScriptServer::run(std::vector<Step> steps) {
    for (auto& step : steps) {
        auto sock = net::accept(listener_);
        if (!sock) return;
        // Conn refers to the socket of this iteration, so a step must not keep it after returning.
        Conn conn{*sock, {}};
        step(conn);
        received_.push_back(std::move(conn.received));
    }
}

const std::vector<std::string>& ScriptServer::received() {
    // This blocks until each step has had its connection or accept has failed. Later calls find
    // the thread joined and return at once.
    if (thread_.joinable()) thread_.join();
    return received_;
}

std::string u32_le(std::uint32_t n) {
    std::string out(4, '\0');
    // The lowest byte goes first: 258 is 0x102 and becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    return out;
}

std::string frame(std::string_view body) {
    return u32_le(static_cast<std::uint32_t>(body.size())) + std::string(body);
}

bool read_frame(Conn& conn) {
    // One deadline covers prefix and body together. If the body fails, conn.received keeps the
    // prefix alone.
    auto deadline = net::deadline_in(std::chrono::seconds(5));
    std::array<std::byte, 4> len{};
    if (!net::read_exact(conn.sock, len, deadline)) return false;
    conn.received.append(reinterpret_cast<const char*>(len.data()), 4);
    std::string body(net::get_u32_le(len.data()), '\0');
    if (!net::read_exact(conn.sock, std::as_writable_bytes(std::span(body)), deadline)) {
        return false;
    }
    conn.received += body;
    return true;
}

// A failed write is ignored, so a step may answer a client that has already left.
void send_bytes(Conn& conn, std::string_view bytes) {
    (void)net::write_all(conn.sock, std::as_bytes(std::span(bytes)),
                         net::deadline_in(std::chrono::seconds(5)));
}

ScriptServer::Step reply(std::string body) {
    return reply_raw(frame(body));
}

ScriptServer::Step reply_raw(std::string bytes) {
    return [bytes = std::move(bytes)](Conn& c) {
        if (read_frame(c)) send_bytes(c, bytes);
    };
}

ScriptServer::Step read_then_close() {
    return [](Conn& c) { read_frame(c); };
}

ScriptServer::Step read_then_hold(std::chrono::milliseconds d) {
    return [d](Conn& c) {
        read_frame(c);
        std::this_thread::sleep_for(d);
    };
}

ScriptServer::Step close_at_once() {
    return [](Conn&) {};
}

ScriptServer::Step reply_in_pieces(std::string body, std::size_t pieces,
                                   std::chrono::milliseconds gap) {
    return [bytes = frame(body), pieces, gap](Conn& c) {
        if (!read_frame(c)) return;
        // Rounding up keeps the step above zero and the part count within `pieces`, which must not
        // be 0. Ten bytes in 3 pieces go out as 4, 4 and 2.
        const std::size_t step = (bytes.size() + pieces - 1) / pieces;
        for (std::size_t off = 0; off < bytes.size(); off += step) {
            if (off > 0) std::this_thread::sleep_for(gap);
            send_bytes(c, std::string_view(bytes).substr(off, step));
        }
    };
}

ScriptServer::Step read_slowly_then_reply(std::string body, std::size_t slow_bytes,
                                          std::size_t chunk, std::chrono::milliseconds gap) {
    return [reply = frame(body), slow_bytes, chunk, gap](Conn& c) {
        std::vector<char> buf(chunk);
        while (c.received.size() < slow_bytes) {
            std::this_thread::sleep_for(gap);
            const ssize_t n = ::recv(c.sock.fd(), buf.data(), buf.size(), 0);
            if (n <= 0) return;
            c.received.append(buf.data(), static_cast<std::size_t>(n));
        }
        std::array<std::byte, 4> len{};
        std::memcpy(len.data(), c.received.data(), 4);
        // The prefix must be complete here, so slow_bytes has to be at least 4, and the client
        // must not send beyond its frame or the subtraction wraps. With a 100-byte body and 60
        // bytes received, 44 remain.
        std::string rest(4 + net::get_u32_le(len.data()) - c.received.size(), '\0');
        if (!net::read_exact(c.sock, std::as_writable_bytes(std::span(rest)),
                             net::deadline_in(std::chrono::seconds(5)))) {
            return;
        }
        c.received += rest;
        send_bytes(c, reply);
    };
}

}  // namespace zx::testing
