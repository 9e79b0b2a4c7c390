#pragma once
// The simulator's observer service: checks the 88-byte login against the sessions the admin
// service granted, then streams the user's fills, holdings and order acknowledgements from the
// shared demo accounts.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client-api/observer/obs_protocol.hpp"
#include "common/error.hpp"
#include "sim/demo_account.hpp"
#include "sim/directory.hpp"
#include "sim/tcp_server.hpp"

namespace zx::sim {

struct ObserverConfig {
    std::uint16_t port = 0;  // on 127.0.0.1; 0 picks a free port
    std::uint64_t runtime_id = 0;
    // An arena runtime's stream carries arena assets only, an exchange's everything else.
    bool arena = false;
    std::chrono::milliseconds login_timeout{5000};
};

class ObserverService {
  public:
    using LogFn = std::function<void(const std::string&)>;

    static Result<std::unique_ptr<ObserverService>> start(const ObserverConfig& config,
                                                          std::shared_ptr<Directory> directory,
                                                          std::shared_ptr<DemoAccounts> accounts,
                                                          LogFn log);
    ~ObserverService();
    ObserverService(const ObserverService&) = delete;
    ObserverService& operator=(const ObserverService&) = delete;

    std::uint16_t port() const { return server_ ? server_->port() : 0; }
    const std::shared_ptr<DemoAccounts>& accounts() const { return accounts_; }
    void stop();

  private:
    ObserverService(const ObserverConfig& config, std::shared_ptr<Directory> directory,
                    std::shared_ptr<DemoAccounts> accounts, LogFn log);
    void serve(net::Socket& sock);

    ObserverConfig config_;
    std::shared_ptr<Directory> directory_;
    std::shared_ptr<DemoAccounts> accounts_;
    LogFn log_;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<TcpServer> server_;
};

// Whether a login may open this runtime's stream: a session the directory granted, for this
// runtime and user, not expired at `now_ns`.
bool login_allowed(const Directory& directory, std::uint64_t runtime_id,
                   const api::ObserverLogin& login, std::uint64_t now_ns);

}  // namespace zx::sim
