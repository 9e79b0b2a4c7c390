#pragma once
// A loopback TCP listener that serves each connection on a thread of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "client-api/net/tcp.hpp"
#include "common/error.hpp"

namespace zx::sim {

class TcpServer {
  public:
    // Runs on the connection's thread; the socket closes when it returns.
    using Handler = std::function<void(net::Socket&)>;

    // Listens on 127.0.0.1:port (0 picks a free port).
    static Result<std::unique_ptr<TcpServer>> start(std::uint16_t port, Handler handler);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Stops accepting and waits for the connections being served.
    void stop();

  private:
    TcpServer(net::Socket listener, Handler handler);
    void accept_loop();
    void reap(bool all);

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    net::Socket listener_;
    std::uint16_t port_ = 0;
    Handler handler_;
    std::atomic<bool> stopping_{false};
    std::mutex workers_mutex_;
    std::list<Worker> workers_;
    std::thread acceptor_;
};

}  // namespace zx::sim
