#pragma once
// The records a connection's holder and its I/O thread share.

#include <memory>

#include "client-api/trading/gate.hpp"
#include "client-api/trading/mirror.hpp"
#include "client-api/trading/results.hpp"
#include "client-api/trading/scope.hpp"

namespace zx::api::trading {

struct ConnectionShared {
    explicit ConnectionShared(const ConnectionScope& s) : scope(s), mirror(s) {}

    const ConnectionScope scope;
    CommandGate gate;
    OrderMirror mirror;
    std::shared_ptr<ReceiptBudget> budget = std::make_shared<ReceiptBudget>();
    Subscriptions subscribed;
};

}  // namespace zx::api::trading
