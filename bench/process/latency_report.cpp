// Joins the simulator's send stamps with the client's frame stamps: each snapshot's latency
// is the write time of the first frame that showed its sequence number (or a later one) for
// its asset, minus the time it was handed to the relay connection. Prints one line of
// key=value figures per load phase.
//
//   bench_latency_report STAMPS FRAMES [ASSET]
//
// STAMPS: "asset sequence send_ns phase" lines. FRAMES: "write_ns bytes asset:sequence ..."
// lines in write order. With ASSET, only that asset's snapshots count (the one on screen).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sent {
    std::uint64_t seq = 0;
    std::uint64_t send_ns = 0;
    unsigned phase = 0;
    std::int64_t latency_ns = -1;  // -1: never shown
};

double ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

double percentile(std::vector<std::int64_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return ms(v[std::min(i, v.size() - 1)]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s STAMPS FRAMES [ASSET]\n", argv[0]);
        return 2;
    }
    const std::uint64_t only = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;

    std::map<std::uint64_t, std::vector<Sent>> sent;  // by asset, in sequence order
    {
        std::ifstream in(argv[1]);
        std::uint64_t asset = 0;
        Sent s;
        while (in >> asset >> s.seq >> s.send_ns >> s.phase) {
            if (only == 0 || asset == only) sent[asset].push_back(s);
        }
    }
    std::map<std::uint64_t, std::size_t> next;  // first snapshot of the asset not yet shown
    std::uint64_t frames = 0;
    std::uint64_t last_write = 0;
    {
        std::ifstream in(argv[2]);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::uint64_t write_ns = 0;
            std::uint64_t bytes = 0;
            if (!(fields >> write_ns >> bytes)) continue;
            ++frames;
            last_write = write_ns;
            std::string pair;
            while (fields >> pair) {
                const auto colon = pair.find(':');
                const std::uint64_t asset = std::strtoull(pair.c_str(), nullptr, 10);
                const std::uint64_t seq = std::strtoull(pair.c_str() + colon + 1, nullptr, 10);
                auto it = sent.find(asset);
                if (it == sent.end()) continue;
                auto& list = it->second;
                auto& i = next[asset];
                for (; i < list.size() && list[i].seq <= seq; ++i) {
                    list[i].latency_ns = static_cast<std::int64_t>(write_ns) -
                                         static_cast<std::int64_t>(list[i].send_ns);
                }
            }
        }
    }

    // Per phase: all latencies, and per second of sending time, to see a backlog build up.
    std::map<unsigned, std::vector<std::int64_t>> by_phase;
    std::map<unsigned, std::map<std::uint64_t, std::vector<std::int64_t>>> by_second;
    std::map<unsigned, std::uint64_t> unshown;
    std::map<unsigned, std::uint64_t> phase_start;
    for (const auto& [asset, list] : sent) {
        for (const auto& s : list) {
            auto& start = phase_start[s.phase];
            if (start == 0 || s.send_ns < start) start = s.send_ns;
        }
    }
    for (const auto& [asset, list] : sent) {
        for (const auto& s : list) {
            if (s.latency_ns < 0) {
                ++unshown[s.phase];
                continue;
            }
            by_phase[s.phase].push_back(s.latency_ns);
            by_second[s.phase][(s.send_ns - phase_start[s.phase]) / 1'000'000'000].push_back(
                s.latency_ns);
        }
    }
    std::printf("frames=%llu last_write_ns=%llu\n", static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(last_write));
    for (const auto& [phase, lat] : by_phase) {
        const auto& secs = by_second[phase];
        std::string series;
        for (const auto& [sec, v] : secs) {
            if (!series.empty()) series += ',';
            series += std::to_string(percentile(v, 0.99)).substr(0, 6);
        }
        const double first = secs.empty() ? 0 : percentile(secs.begin()->second, 0.99);
        const double last = secs.empty() ? 0 : percentile(secs.rbegin()->second, 0.99);
        std::printf(
            "phase=%u shown=%zu unshown=%llu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f "
            "first_s_p99_ms=%.2f last_s_p99_ms=%.2f p99_per_s=%s\n",
            phase, lat.size(), static_cast<unsigned long long>(unshown[phase]),
            percentile(lat, 0.5), percentile(lat, 0.99), percentile(lat, 1.0), first, last,
            series.c_str());
    }
    return 0;
}
