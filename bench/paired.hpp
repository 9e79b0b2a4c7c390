#pragma once
// Times a benchmark's subject against its baseline in the same iteration, so load on a shared
// machine slows both alike, and reports the ratio of their medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Each iteration runs `prepare` (untimed), `baseline`, then `subject`. Counters:
// subject_us and baseline_us (medians), ratio (subject / baseline). The
// benchmark's own time is the subject's, so it needs UseManualTime().
template <class Prepare, class Baseline, class Subject>
void paired(benchmark::State& st, Prepare prepare, Baseline baseline, Subject subject) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> base_ns;
    std::vector<double> subject_ns;
    for (auto _ : st) {
        prepare();
        const auto t0 = Clock::now();
        baseline();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        subject();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        base_ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        subject_ns.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        st.SetIterationTime(subject_ns.back() * 1e-9);
    }
    const double b = median(base_ns);
    const double s = median(subject_ns);
    st.counters["subject_us"] = s * 1e-3;
    st.counters["baseline_us"] = b * 1e-3;
    st.counters["ratio"] = b > 0 ? s / b : 0.0;
}

}  // namespace bench
