// A misbehaving trading ingress against the cancel handler thread and its trading I/O: the
// first connection misbehaves once, the handler reports it and drops that connection, the
// next request reconnects and finishes the job, and no cancel ever reaches the server twice.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client-api/feed/header.hpp"
#include "client-api/trading/server_wire.hpp"
#include "client-tui/data/cancel_handler.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

using namespace api::trading;
using Bytes = std::vector<std::byte>;

constexpr std::uint64_t kUser = 42;
constexpr std::uint64_t kIngressBook = 7;

api::RuntimeSession session_for(std::uint16_t port) {
    api::RuntimeSession s;
    s.runtime.target.runtime_id = 9;
    s.runtime.target.boot_epoch.fill(0xA5);
    s.runtime.wire_schema = 3;
    s.runtime.capabilities.tcp = true;
    api::BookEndpoints b;
    b.book_id = kIngressBook;
    b.ingress = "127.0.0.1:" + std::to_string(port);
    s.runtime.books.push_back(b);
    s.token.fill(0x5A);
    s.user_id = kUser;
    s.expires_at_unix_ns = UINT64_MAX;
    return s;
}

Bytes batch(std::uint64_t batch_id, const std::vector<ReportBody>& bodies, std::uint64_t request_id,
            std::uint64_t account_slot) {
    Bytes out;
    const auto count = static_cast<std::uint32_t>(bodies.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        append_report(out, ReportEntry{ReportMetadata{request_id, account_slot, batch_id, i, count},
                                       bodies[i]});
    }
    return out;
}

OrderReport cancelled(std::uint64_t order_id, std::uint64_t slot) {
    OrderReport r;
    r.order_id = order_id;
    r.user_id = kUser;
    r.asset_id = kIngressBook;
    r.price = 990'000;
    r.status = order_status::kCancelled;
    r.account_slot = slot;
    return r;
}

AccountState account() {
    AccountState a;
    a.user_id = kUser;
    a.asset_id = kIngressBook;
    a.cash = 1'000'000;
    return a;
}

enum class IngressFault {
    CloseMidBatch,   // a cancel's answer stops after its first report, then an orderly close
    ResetMidBatch,   // the same ended by a reset
    CloseMidReport,  // the answer stops inside its first report
    ForeignReport,   // a cancel is answered with another user's report
    SilentCancel,    // a cancel is carried out and never answered
    SilentSnapshot,  // the snapshot request is never answered
    GarbageReport,   // the snapshot request is answered with bytes that are no report
    SilentLogin,     // the login is never answered
    CloseAtAccept,   // the connection is closed before the login is read
};

// The user's resting orders on one book, shared by every connection, and every command the
// ingress was sent. The first connection misbehaves as told; later ones behave.
class ScriptedIngress {
  public:
    explicit ScriptedIngress(IngressFault fault)
        : fault_(fault), server_([this](Conn& c, int i) { serve(c, i); }) {}

    std::uint16_t port() const { return server_.port(); }
    int accepted() const { return server_.accepted(); }
    std::size_t commands_seen() const {
        std::lock_guard lk(mu_);
        return commands_.size();
    }

    std::map<std::uint64_t, int> cancels_per_order() const {
        std::lock_guard lk(mu_);
        std::map<std::uint64_t, int> out;
        for (const auto& [conn, cmd] : commands_)
            if (cmd.kind == kind_of<CancelOrder>) ++out[cmd.order_id];
        return out;
    }
    // Request ids that one connection received more than once.
    std::vector<std::uint64_t> repeated_request_ids() const {
        std::lock_guard lk(mu_);
        std::set<std::pair<int, std::uint64_t>> seen;
        std::vector<std::uint64_t> out;
        for (const auto& [conn, cmd] : commands_)
            if (!seen.insert({conn, cmd.request_id}).second) out.push_back(cmd.request_id);
        return out;
    }

  private:
    void serve(Conn& c, int index) {
        const bool misbehave = index == 0;
        if (misbehave && fault_ == IngressFault::CloseAtAccept) return c.end(Ending::Close);
        Bytes login_bytes(kTradingLoginSize);
        if (!c.read(login_bytes)) return;
        const auto login = decode_login(login_bytes);
        if (!login) return;
        if (misbehave && fault_ == IngressFault::SilentLogin) {
            return hold_until_peer_closes(c.socket(), 60s);
        }
        if (!c.send(encode_ready(*login))) return;

        std::uint64_t batch_id = 1;
        bool first_cancel = true;
        for (;;) {
            Bytes head(api::kFeedHeaderSize);
            if (!c.read(head, 60s)) return;
            const std::uint32_t len = net::get_u32_le(head.data() + 4);
            if (len > 64) return;
            Bytes payload(len);
            if (len > 0 && !c.read(payload)) return;
            head.insert(head.end(), payload.begin(), payload.end());
            const auto cmd = decode_command(head);
            if (!cmd) return;
            std::vector<SnapshotOrder> resting;
            {
                std::lock_guard lk(mu_);
                commands_.emplace_back(index, *cmd);
                if (cmd->kind == kind_of<CancelOrder>) std::erase(orders_, cmd->order_id);
                for (auto id : orders_) {
                    SnapshotOrder o;
                    o.order_id = id;
                    o.user_id = kUser;
                    o.asset_id = kIngressBook;
                    o.price = 1'010'000;
                    o.leaves_quantity = 3;
                    o.account_slot = id % 3;
                    resting.push_back(o);
                }
            }
            if (cmd->kind == kind_of<SnapshotRequest>) {
                if (misbehave && fault_ == IngressFault::SilentSnapshot) continue;
                if (misbehave && fault_ == IngressFault::GarbageReport) {
                    if (!c.send(Bytes(api::kFeedHeaderSize, std::byte{0xAB}))) return;
                    continue;
                }
                SnapshotHeader h;
                h.user_id = kUser;
                h.asset_id = kIngressBook;
                h.request_id = cmd->request_id;
                h.order_count = static_cast<std::uint32_t>(resting.size());
                std::vector<ReportBody> bodies{h};
                for (const auto& o : resting)
                    bodies.emplace_back(o);
                if (!c.send(batch(batch_id++, bodies, cmd->request_id, 0))) return;
                continue;
            }
            OrderReport done = cancelled(cmd->order_id, cmd->account_slot);
            const bool fault_now = misbehave && std::exchange(first_cancel, false);
            if (fault_now && fault_ == IngressFault::SilentCancel) continue;
            if (fault_now && fault_ == IngressFault::ForeignReport) done.user_id = kUser + 1;
            const Bytes answer =
                batch(batch_id++, {done, account()}, cmd->request_id, cmd->account_slot);
            const std::size_t one_report = answer.size() / 2;
            if (fault_now &&
                (fault_ == IngressFault::CloseMidBatch || fault_ == IngressFault::ResetMidBatch)) {
                (void)c.send(std::span(answer).first(one_report));
                return c.end(fault_ == IngressFault::ResetMidBatch ? Ending::Reset : Ending::Close);
            }
            if (fault_now && fault_ == IngressFault::CloseMidReport) {
                (void)c.send(std::span(answer).first(one_report / 2));
                return c.end(Ending::Close);
            }
            if (!c.send(answer)) return;
        }
    }

    IngressFault fault_;
    mutable std::mutex mu_;
    std::vector<std::uint64_t> orders_{11, 12, 13};
    std::vector<std::pair<int, ClientCommand>> commands_;
    LoopbackServer server_;  // last: its scripts use the members above
};

// The cancel handler thread as the data hub starts it.
struct HandlerUnderTest {
    std::shared_ptr<DashboardState> state = std::make_shared<DashboardState>();
    EventTap tap{state};
    chan::Sender<tui::CancelRequest> requests;
    std::unique_ptr<Worker> worker;

    explicit HandlerUnderTest(const api::RuntimeSession& session,
                              std::shared_ptr<tui::OrderWatch> watch = {}) {
        auto [tx, rx] = chan::bounded<tui::CancelRequest>(32);
        requests = std::move(tx);
        worker = std::make_unique<Worker>(
            [session, events = state->sender(), watch,
             rx = std::make_shared<chan::Receiver<tui::CancelRequest>>(std::move(rx))](
                chan::Receiver<std::monostate> stop) mutable {
                tui::run_cancel_handler(std::move(stop), std::move(*rx), session, std::move(events),
                                        std::move(watch));
            });
    }

    // Asks for one kill switch and waits for its outcome, the one status line it ends with
    // (a failure is logged as well; counting that line too would race with the next request).
    std::string kill() {
        const std::size_t before = tap.statuses().size();
        EXPECT_TRUE(requests.send(tui::CancelRequest{kIngressBook}));
        EXPECT_TRUE(eventually([&] { return tap.statuses().size() > before; }));
        const auto all = tap.statuses();
        return all.size() > before ? all[before] : std::string();
    }
};

const std::string kStopped = "Cancellation stopped; inspect unconfirmed outcomes: ";
const std::string kEof =
    "result queue closed: trading EOF; incomplete/unobserved results remain unknown";

struct IngressRow {
    std::string name;
    IngressFault fault;
    std::string first;   // the first request's outcome (its beginning)
    std::string second;  // the next request's, on a new connection
};
void PrintTo(const IngressRow& r, std::ostream* os) {
    *os << r.name;
}

class Ingress : public ::testing::TestWithParam<IngressRow> {};

TEST_P(Ingress, OneMisbehavingConnectionThenARecovery) {
    const IngressRow& r = GetParam();
    ScriptedIngress ingress(r.fault);
    HandlerUnderTest handler(session_for(ingress.port()));
    EXPECT_TRUE(handler.kill().starts_with(r.first));
    EXPECT_EQ(handler.kill(), r.second);
    EXPECT_FALSE(handler.worker->returned()) << "the cancel handler runs until stopped";
    EXPECT_TRUE(handler.worker->stop());
    handler.tap.finish();
    EXPECT_EQ(ingress.accepted(), 2) << "a new connection for the second request only";
    EXPECT_EQ(ingress.cancels_per_order(),
              (std::map<std::uint64_t, int>{{11, 1}, {12, 1}, {13, 1}}))
        << "every order asked to be cancelled exactly once";
    EXPECT_TRUE(ingress.repeated_request_ids().empty());
}

INSTANTIATE_TEST_SUITE_P(
    IngressFaults, Ingress,
    ::testing::Values(
        IngressRow{"close_inside_a_batch", IngressFault::CloseMidBatch,
                   kStopped + "0 confirmed; cancel 11 unconfirmed: " + kEof,
                   "2 cancellations confirmed (asset 7)"},
        IngressRow{"reset_inside_a_batch", IngressFault::ResetMidBatch,
                   kStopped + "0 confirmed; cancel 11 unconfirmed: result queue closed: ",
                   "2 cancellations confirmed (asset 7)"},
        IngressRow{"close_inside_a_report", IngressFault::CloseMidReport,
                   kStopped + "0 confirmed; cancel 11 unconfirmed: " + kEof,
                   "2 cancellations confirmed (asset 7)"},
        IngressRow{"report_of_another_user", IngressFault::ForeignReport,
                   kStopped +
                       "0 confirmed; cancel 11 unconfirmed: result queue closed: private report "
                       "escaped connection scope",
                   "2 cancellations confirmed (asset 7)"},
        IngressRow{"cancel_never_answered", IngressFault::SilentCancel,
                   kStopped + "0 confirmed; cancel 11 unconfirmed: timed out",
                   "2 cancellations confirmed (asset 7)"},
        IngressRow{"snapshot_never_answered", IngressFault::SilentSnapshot,
                   kStopped + "snapshot unconfirmed: timed out",
                   "3 cancellations confirmed (asset 7)"},
        IngressRow{"garbage_instead_of_a_report", IngressFault::GarbageReport,
                   kStopped + "snapshot unconfirmed: result queue closed: ",
                   "3 cancellations confirmed (asset 7)"},
        IngressRow{"login_never_answered", IngressFault::SilentLogin,
                   "Cancel connection failed (asset 7): TradingReady deadline",
                   "3 cancellations confirmed (asset 7)"},
        IngressRow{"close_before_the_login", IngressFault::CloseAtAccept,
                   // EOF or a hang-up, whichever the handshake sees first.
                   "Cancel connection failed (asset 7): ", "3 cancellations confirmed (asset 7)"}),
    [](const auto& info) { return info.param.name; });

// The order list on screen waits on a server that never answers it: a kill switch pressed
// meanwhile ends that read and goes at once, with its outcome as soon as it would have
// without the read (3 s for the unanswered snapshot, not the list's 3 s before it).
TEST(IngressFaults, AKillSwitchDuringASilentOrderListReadGoesFirst) {
    ScriptedIngress ingress(IngressFault::SilentSnapshot);
    auto watch = std::make_shared<tui::OrderWatch>();
    HandlerUnderTest handler(session_for(ingress.port()), watch);
    watch->show(kIngressBook);
    ASSERT_TRUE(eventually([&] { return ingress.commands_seen() >= 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(handler.kill(), kStopped + "snapshot unconfirmed: timed out");
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, 4500ms) << "waited " << took / 1ms << " ms: behind the list read";
    watch->show(0);
    EXPECT_EQ(handler.kill(), "3 cancellations confirmed (asset 7)");
    EXPECT_TRUE(handler.worker->stop());
    handler.tap.finish();
    EXPECT_EQ(ingress.cancels_per_order(),
              (std::map<std::uint64_t, int>{{11, 1}, {12, 1}, {13, 1}}));
    EXPECT_TRUE(ingress.repeated_request_ids().empty());
}

}  // namespace
}  // namespace zx::fault
