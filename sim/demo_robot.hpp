#pragma once
// The thread that trades the demo accounts: it watches the simulator's own market relays as
// any client would, feeds their books and trades to the accounts, and gives the accounts a
// turn at a steady pace.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "sim/demo_account.hpp"

namespace zx::sim {

class DemoRobot {
  public:
    // `relays` are "host:port" texts; they need not be up yet (the receivers keep retrying).
    static Result<std::unique_ptr<DemoRobot>> start(std::shared_ptr<DemoAccounts> accounts,
                                                    const std::vector<std::string>& relays,
                                                    std::chrono::milliseconds period);
    ~DemoRobot();
    DemoRobot(const DemoRobot&) = delete;
    DemoRobot& operator=(const DemoRobot&) = delete;

    void stop();

  private:
    explicit DemoRobot(std::shared_ptr<DemoAccounts> accounts) : accounts_(std::move(accounts)) {}

    std::shared_ptr<DemoAccounts> accounts_;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<std::thread> receivers_;
    std::thread stepper_;
};

}  // namespace zx::sim
