/*
 * Accepts connections on one thread and runs the handler for each on another. The accept loop and
 * stop share the list of workers under a mutex; finished workers are joined when a later
 * connection arrives, the rest at stop. Stopping does not interrupt a handler, so a handler needs
 * its own way to notice that it must return.
 */
#include "sim/tcp_server.hpp"

namespace zx::sim {

Result<std::unique_ptr<TcpServer>> TcpServer::start(std::uint16_t port, Handler handler) {
    auto listener = net::listen_loopback(port);
    if (!listener) return std::unexpected(listener.error());
    std::unique_ptr<TcpServer> server(new TcpServer(std::move(*listener), std::move(handler)));
    server->acceptor_ = std::thread([s = server.get()] { s->accept_loop(); });
    return server;
}

TcpServer::TcpServer(net::Socket listener, Handler handler)
    : listener_(std::move(listener)),
      port_(net::local_port(listener_)),
      handler_(std::move(handler)) {}

TcpServer::~TcpServer() {
    stop();
}

void TcpServer::stop() {
    stopping_.store(true);
    listener_.shutdown();
    // The acceptor is joined before the last reap, so no worker can be added after it.
    if (acceptor_.joinable()) acceptor_.join();
    reap(true);
}

void TcpServer::accept_loop() {
    while (!stopping_.load()) {
        auto conn = net::accept(listener_);
        if (!conn) {
            if (stopping_.load()) return;
            // The pause keeps a lasting accept error from spinning the loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        reap(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(workers_mutex_);
        workers_.push_back(Worker{
            std::thread([this, done, sock = std::make_shared<net::Socket>(std::move(*conn))] {
                handler_(*sock);
                sock->close();
                done->store(true);
            }),
            done});
    }
}

void TcpServer::reap(bool all) {
    std::list<Worker> finished;
    {
        std::lock_guard lock(workers_mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || it->done->load()) {
                finished.push_back(std::move(*it));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, so a handler that is slow to return does not hold the mutex
    // meanwhile.
    for (auto& w : finished)
        w.thread.join();
}

}  // namespace zx::sim
