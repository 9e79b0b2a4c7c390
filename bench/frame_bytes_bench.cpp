// Bytes sent to the terminal per frame at 200 x 50 for scripted dashboard changes, drawn by
// the real frame through the terminal's diff and encoder onto /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "bench/dashboard_fixture.hpp"
#include "client-tui/ui/frame.hpp"
#include "term/buffer.hpp"
#include "term/terminal.hpp"

namespace {

using namespace bench;

// The console's place taken by /dev/null: real write(2) calls, counted.
class NullBackend final : public term::Backend {
  public:
    NullBackend() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
    ~NullBackend() override { ::close(fd_); }
    // Copying is deleted because the destructor closes the descriptor, and a second owner would
    // close the same number again.
    NullBackend(const NullBackend&) = delete;
    NullBackend& operator=(const NullBackend&) = delete;

    zx::Result<term::Rect> size() override { return kScreen; }
    // Counts one write and the full length per call, before any byte goes out, so a short write(2)
    // that needs another pass of the loop still counts once. A result of zero or less ends the
    // call with an error, with the counts already raised.
    zx::Result<void> write(std::string_view bytes) override {
        ++writes_;
        bytes_ += bytes.size();
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n <= 0) return std::unexpected(zx::Error("write to /dev/null failed"));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }
    // Returns success with no event at once and ignores the timeout, so the terminal never sees
    // input here.
    zx::Result<std::optional<term::Event>> poll_event(int) override {
        return std::optional<term::Event>{};
    }

    std::uint64_t writes() const { return writes_; }
    std::uint64_t bytes() const { return bytes_; }

  private:
    int fd_;
    std::uint64_t writes_ = 0;
    std::uint64_t bytes_ = 0;
};

// Appends only the SGR parameters of one colour; the caller supplies the escape, the separators
// and the final m. The base is 30 for the foreground and 40 for the background, so Reset gives 39
// or 49.
void append_color(std::string& out, const term::Color& c, unsigned base) {
    switch (c.kind) {
        case term::Color::Kind::Reset:
            out += std::to_string(base + 9);
            break;
        case term::Color::Kind::Named: {
            // Only the low four bits select the colour. With base 30, 1 gives 31, while 9 is in
            // the bright range and gives 30 + 60 + 9 - 8 = 91.
            const unsigned n = c.r & 0x0F;
            out += std::to_string(n < 8 ? base + n : base + 60 + n - 8);
            break;
        }
        case term::Color::Kind::Rgb:
            out += std::to_string(base + 8) + ";2;" + std::to_string(c.r) + ";" +
                   std::to_string(c.g) + ";" + std::to_string(c.b);
            break;
    }
}

// The naive repaint: every row from its first column, and every cell with its
// modifiers and both colours in one SGR, whether or not they changed.
std::string naive_repaint(const term::Buffer& buf) {
    static constexpr std::pair<std::uint8_t, const char*> mods[] = {{term::mod::bold, ";1"},
                                                                    {term::mod::dim, ";2"},
                                                                    {term::mod::italic, ";3"},
                                                                    {term::mod::underline, ";4"},
                                                                    {term::mod::reversed, ";7"}};
    std::string out;
    const term::Rect a = buf.area();
    for (std::uint16_t y = a.y; y < a.bottom(); ++y) {
        // Cursor positions count from 1, so buffer row 0 is addressed as row 1.
        out += "\x1b[" + std::to_string(y + 1) + ";1H";
        for (std::uint16_t x = a.x; x < a.right(); ++x) {
            const term::Cell& c = buf.at(x, y);
            if (c.width == 0) continue;
            // The leading 0 clears what the previous cell set, so each sequence is complete by
            // itself. A bold cell with a Reset foreground and named background 1 becomes
            // 0;1;39;41.
            out += "\x1b[0";
            for (const auto& [bit, code] : mods)
                if (c.modifiers & bit) out += code;
            out += ';';
            append_color(out, c.fg, 30);
            out += ';';
            append_color(out, c.bg, 40);
            out += 'm';
            // A cell without a symbol still prints a space, otherwise the cells after it would
            // land one column too far left.
            out += c.symbol_len == 0 ? std::string_view(" ") : c.sym();
        }
    }
    out += "\x1b[0m";
    return out;
}

struct Sent {
    std::uint64_t bytes = 0;
    std::uint64_t writes = 0;
    std::size_t rows = 0;  // rows with at least one changed cell
};

// One frame through the terminal: what it wrote and how many rows differed.
Sent draw(term::Terminal& terminal, NullBackend& backend, App& app,
          const std::function<void(term::Buffer&)>& after = {}) {
    // Held by value, because the draw below replaces the terminal's last frame and the row count
    // needs both.
    const term::Buffer before = terminal.last_frame();
    // The backend's counters run for its whole life, so this frame's share is the difference from
    // these starting values.
    const std::uint64_t bytes = backend.bytes();
    const std::uint64_t writes = backend.writes();
    const auto drawn = terminal.draw([&](term::Frame& f) {
        draw_frame(f.buffer(), app);
        if (after) after(f.buffer());
    });
    if (!drawn) throw std::runtime_error(drawn.error().message());
    // The diff lists cells, and the set makes several changed cells in one row count once.
    std::set<std::uint16_t> rows;
    for (const auto& u : term::diff(before, terminal.last_frame()))
        rows.insert(u.y);
    return {backend.bytes() - bytes, backend.writes() - writes, rows.size()};
}

void report(benchmark::State& st, const Sent& s, double baseline) {
    st.counters["bytes"] = static_cast<double>(s.bytes);
    st.counters["baseline_bytes"] = baseline;
    // A baseline of zero gives a ratio of 0 instead of a division by zero.
    st.counters["ratio"] = baseline > 0 ? static_cast<double>(s.bytes) / baseline : 0.0;
    st.counters["writes"] = static_cast<double>(s.writes);
    st.counters["rows"] = static_cast<double>(s.rows);
}

// The first frame of a screen; baseline: the naive repaint of the same cells.
void BM_FullRepaint(benchmark::State& st, Screen screen) {
    for (auto _ : st) {
        App app = dashboard(screen);
        fill_history(app, 12'000);
        // Declared before the terminal that writes to it, so it is destroyed after it.
        NullBackend backend;
        term::Terminal terminal(backend);
        const Sent full = draw(terminal, backend, app);
        report(st, full, static_cast<double>(naive_repaint(terminal.last_frame()).size()));
    }
}
BENCHMARK_CAPTURE(BM_FullRepaint, market, Screen::Market)->Iterations(1);
BENCHMARK_CAPTURE(BM_FullRepaint, asset, Screen::AssetDetail)->Iterations(1);

// A change after the first frame of `screen`; baseline: that first frame.
void run_change(benchmark::State& st, Screen screen, const std::function<void(App&)>& change,
                const std::function<void(term::Buffer&)>& after = {}) {
    for (auto _ : st) {
        App app = dashboard(screen);
        fill_history(app, 12'000);
        NullBackend backend;
        term::Terminal terminal(backend);
        // This draw gives the terminal a previous frame to compare with. The change must come
        // after it, or the second draw would have nothing new to send.
        const Sent full = draw(terminal, backend, app);
        change(app);
        report(st, draw(terminal, backend, app, after), static_cast<double>(full.bytes));
    }
}

void BM_NothingChanged(benchmark::State& st) {
    // The state is left alone, so this shows what a second draw of the same screen still sends.
    run_change(st, Screen::Market, [](App&) {});
}
BENCHMARK(BM_NothingChanged)->Iterations(1);

void BM_OneRowChanged(benchmark::State& st) {
    run_change(st, Screen::Market, [](App& app) { tick_quiet_asset(app, 1); });
}
BENCHMARK(BM_OneRowChanged)->Iterations(1);

void BM_OrderBookChanged(benchmark::State& st) {
    run_change(st, Screen::AssetDetail, [](App& app) { churn_detail_book(app, 1); });
}
BENCHMARK(BM_OrderBookChanged)->Iterations(1);

// One cell in twenty, spread over the screen by a fixed generator, gets a new
// character; every other one also a new colour.
void BM_ScatteredFivePercent(benchmark::State& st) {
    // The application state stays as it is; the edits go straight into the buffer after the frame
    // is drawn, and so reach the diff like drawn cells.
    run_change(
        st, Screen::Market, [](App&) {},
        [](term::Buffer& buf) {
            const term::Rect a = buf.area();
            const std::size_t cells = a.area();
            // The seed is set anew on each call, so every run picks the same cells.
            std::uint64_t s = 12345;
            for (std::size_t k = 0; k < cells / 20; ++k) {
                s = s * 6364136223846793005ULL + 1442695040888963407ULL;
                // The low bits of such a generator repeat with short periods, so the upper 31 are
                // used. At 200 columns, i = 437 is column 37 of row 2. Picks may repeat, so the
                // 500 draws over 10,000 cells can touch fewer distinct cells.
                const std::size_t i = (s >> 33) % cells;
                term::Cell& c = buf.at(static_cast<std::uint16_t>(a.x + i % a.width),
                                       static_cast<std::uint16_t>(a.y + i / a.width));
                // The new characters are one column wide, so they replace only cells of that
                // width. A skipped pick isn't drawn again.
                if (c.width != 1) continue;
                // A cell already showing 7 gets 3, so that each pick really alters the symbol.
                c.set_symbol(c.sym() == "7" ? "3" : "7", 1);
                if (k % 2) c.fg = term::Color::hex(0xA6E3A1);
            }
        });
}
BENCHMARK(BM_ScatteredFivePercent)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
