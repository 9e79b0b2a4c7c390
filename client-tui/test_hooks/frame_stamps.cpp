/*
 * Collects in memory which book sequences each frame showed and writes them to a file at the end.
 * For each frame before_draw must come first and written after it, since written closes the range
 * of `shown_` that before_draw opened.
 */
#include "client-tui/test_hooks/frame_stamps.hpp"

#include <chrono>
#include <cstdio>

#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {

FrameStamps::~FrameStamps() {
    (void)save();
}

void FrameStamps::before_draw(const DashboardState& state) {
    // Start of this frame's range; a frame that is never written leaves its entries outside all
    // saved ranges.
    pending_ = shown_.size();
    auto lock = state.read_lock();
    for (const auto& [asset, book] : state.data().books)
        shown_.emplace_back(asset, book.opaque_0);
}

void FrameStamps::written(std::uint64_t bytes) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // If `shown_` held 10 entries before the draw and 13 now, the frame gets first 10 and count 3.
    frames_.push_back({static_cast<std::uint64_t>(std::chrono::nanoseconds(now).count()), bytes,
                       pending_, shown_.size() - pending_});
}

bool FrameStamps::save() const {
    std::FILE* f = std::fopen(path_.c_str(), "w");
    if (f == nullptr) return false;
    for (const auto& fr : frames_) {
        std::fprintf(f, "%llu %llu", static_cast<unsigned long long>(fr.write_ns),
                     static_cast<unsigned long long>(fr.bytes));
        for (std::size_t i = fr.first; i < fr.first + fr.count; ++i) {
            std::fprintf(f, " %llu:%llu", static_cast<unsigned long long>(shown_[i].first),
                         static_cast<unsigned long long>(shown_[i].second));
        }
        std::fputc('\n', f);
    }
    // Buffered output may fail only on closing, so the result of fclose counts.
    return std::fclose(f) == 0;
}

}  // namespace zx::tui
