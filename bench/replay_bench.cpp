// Recording and replay: what recording costs a feed at 1,000 snapshots/s, how fast a replay
// rebuilds the dashboard without drawing (against the aggregator applying the same books),
// and how long a jump takes to reach the end of a one-hour recording at 1,000 snapshots/s.
//
// ZX_BENCH_REPLAY_SECONDS shortens the long recording (default 3600 s).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired.hpp"
#include "client-api/feed/encode.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/record/format.hpp"
#include "client-api/record/recorder.hpp"
#include "client-api/wire/layout.hpp"
#include "client-tui/data/recorded.hpp"
#include "client-tui/data/replay.hpp"
#include "tests/client-api/admin/fixtures.hpp"

namespace {

using namespace zx;
using namespace zx::tui;
namespace rec = zx::api::rec;
using Bytes = std::vector<std::byte>;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kStart = 1'700'000'000'000'000'000;
constexpr std::uint64_t kAssets = 40;
constexpr std::uint64_t kPerSecond = 1000;

double cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

Bytes book_frame(std::uint64_t i) {
    api::BookSnapshot s;
    s.asset_id = 1 + i % kAssets;
    const std::uint64_t mid = 1'000'000 + (i * 7919) % 5'000;
    for (std::uint64_t l = 0; l < 10; ++l) {
        s.bids[l] = {mid - 50 - 100 * l, 1 + (i + l) % 500};
        s.asks[l] = {mid + 50 + 100 * l, 1 + (i + 3 * l) % 500};
    }
    s.volume_a = i;
    s.trades_a = i / 3;
    s.session_state = 4;
    Bytes frame;
    api::append_frame(frame, s);
    return Bytes(frame.begin() + 4, frame.end());  // as the relay receiver hands it over
}

// The login's answer a recording starts with: the fixture user with the benchmark's assets.
std::string login_answer() {
    std::vector<std::string> assets;
    for (std::uint64_t a = 1; a <= kAssets; ++a)
        assets.push_back(zx::testing::asset(a));
    const zx::testing::Desc runtime;
    return zx::testing::envelope(
        "Ready", fmt::format(R"({{"runtime":{},"user_id":42,"token":{},"expires_at_unix_ns":1,)"
                             R"("permissions":7,"arena_quota":3,"max_traders":8,"assets":[{}]}})",
                             runtime.json(), zx::testing::kToken, fmt::join(assets, ",")));
}

// `seconds` of 1,000 book frames per second, in blocks of a quarter second as the recorder
// writes them.
Bytes recording(std::uint64_t seconds) {
    Bytes file = rec::encode_header({rec::kFormatVersion, "bench", "bench", "h:1", kStart});
    rec::BlockWriter w;
    const std::string login = login_answer();
    w.add(kStart, rec::Source::Discovery, std::as_bytes(std::span(login)));
    const std::uint64_t n = seconds * kPerSecond;
    for (std::uint64_t i = 0; i < n; ++i) {
        w.add(kStart + i * (1'000'000'000 / kPerSecond), rec::Source::RelayFrame, book_frame(i));
        if (i % (kPerSecond / 4) == 0) w.finish(file);
    }
    w.finish(file);
    return file;
}

// The recorder's whole cost for one second of the feed (1,000 frames handed over, then the
// writer's blocks written and the thread ended), in process CPU time, against the market
// path's own work on the same frames (route, decode, book record, apply).
void BM_RecordingCpu(benchmark::State& st) {
    std::vector<Bytes> frames;
    for (std::uint64_t i = 0; i < kPerSecond; ++i)
        frames.push_back(book_frame(i));
    const auto dir = std::filesystem::temp_directory_path();
    std::shared_ptr<rec::Recorder> recorder;
    DashboardData d;
    std::vector<double> base;
    std::vector<double> subject;
    int n = 0;
    for (auto _ : st) {
        const auto path = dir / fmt::format("zx-bench-{}-{}.zxrec", ::getpid(), n++);
        recorder = *rec::Recorder::start(path, {rec::kFormatVersion, "b", "b", "h", kStart});
        const double c0 = cpu_ns();
        for (const auto& f : frames) {
            const auto routed = api::route_relay_message(f);
            (void)apply_event(d,
                              ev::Book{BookRecord::from_snapshot(
                                  api::wire::decode_at<api::BookSnapshot>(routed.record.data()))});
        }
        const double c1 = cpu_ns();
        for (const auto& f : frames)
            recorder->offer(rec::Source::RelayFrame, f);
        recorder->stop();
        const double c2 = cpu_ns();
        base.push_back(c1 - c0);
        subject.push_back(c2 - c1);
        st.SetIterationTime((c2 - c1) * 1e-9);
        recorder.reset();
        std::filesystem::remove(path);
    }
    const double b = bench::median(base);
    const double s = bench::median(subject);
    st.counters["subject_us"] = s * 1e-3;
    st.counters["baseline_us"] = b * 1e-3;
    st.counters["ratio"] = b > 0 ? s / b : 0.0;
    // At 1,000 snapshots/s one iteration is one second of the feed.
    st.counters["cpu_percent_of_core"] = s * 1e-9 * 100.0;
}
BENCHMARK(BM_RecordingCpu)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// Replay without drawing, records per second, against the aggregator applying the same
// books already decoded (its own rate).
void BM_ReplayRate(benchmark::State& st) {
    static const Bytes file = recording(200);
    const auto opened = Recording::over(file);
    if (!opened) return st.SkipWithError(opened.error().to_string().c_str());
    const auto r = *opened;
    const ReplayClock clock(r->start_ns(), r->end_ns(), Clock::now());
    std::vector<DataEvent> events;
    {
        ReplayDecoder dec(r->session(), [](std::uint64_t, std::uint64_t) { return false; });
        for (const auto& v : r->records())
            dec.decode(v, events);
    }
    std::vector<DataEvent> copy;
    DashboardData d;
    bench::paired(
        st,
        [&] {
            copy = events;
            d = DashboardData{};
        },
        [&] {
            for (auto& e : copy)
                (void)apply_event(d, std::move(e));
        },
        [&] { rebuild_state(d, *r, r->records().size(), clock); });
    const double n = static_cast<double>(r->records().size());
    st.counters["replay_records_per_s"] = n / (st.counters["subject_us"] * 1e-6);
    st.counters["aggregator_events_per_s"] = n / (st.counters["baseline_us"] * 1e-6);
}
BENCHMARK(BM_ReplayRate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A jump back in a one-hour recording at 1,000 snapshots/s replays from the start to the
// end, the farthest point (goal: within 2 s). Opening the file is not part of a jump.
void BM_JumpToEndOfAnHour(benchmark::State& st) {
    const char* env = std::getenv("ZX_BENCH_REPLAY_SECONDS");
    const std::uint64_t seconds = env != nullptr ? std::strtoull(env, nullptr, 10) : 3600;
    static const Bytes file = recording(seconds);
    const auto opened = Recording::over(file);
    if (!opened) return st.SkipWithError(opened.error().to_string().c_str());
    const auto r = *opened;
    const ReplayClock clock(r->start_ns(), r->end_ns(), Clock::now());
    std::vector<double> took;
    for (auto _ : st) {
        DashboardData d;
        const auto t0 = Clock::now();
        rebuild_state(d, *r, r->records().size(), clock);
        const auto t1 = Clock::now();
        took.push_back(std::chrono::duration<double>(t1 - t0).count());
        st.SetIterationTime(took.back());
    }
    st.counters["seconds"] = bench::median(took);
    st.counters["records"] = static_cast<double>(r->records().size());
    st.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_JumpToEndOfAnHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
