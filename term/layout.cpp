/*
 * Divides one axis of a rectangle among constraints and returns one Rect for each, in order and
 * edge to edge, even where the size is 0. Length, Min and Percentage are settled first and cut
 * back if they do not fit. What is left goes to Max, then to Fill, or to Min when there is no
 * Fill. The sizes never add up to more than the total.
 */
#include "term/layout.hpp"

#include <algorithm>
#include <cstdint>

namespace term {

namespace {

using Kind = Constraint::Kind;

// Shares `total` among `weights` in proportion, rounding on the running sum so
// the shares add up to `total` exactly.
void share(std::uint64_t total, std::span<const std::size_t> members,
           std::span<const std::uint64_t> weights, std::vector<std::uint64_t>& sizes) {
    std::uint64_t weight_sum = 0;
    for (auto w : weights)
        weight_sum += w;
    if (weight_sum == 0) return;
    std::uint64_t acc = 0;
    std::uint64_t given = 0;
    for (std::size_t k = 0; k < members.size(); ++k) {
        acc += weights[k];
        // Example: 10 among weights 1, 1, 1 gives running sums 3, 6, 10, so shares of 3, 3 and 4.
        // Rounding each share alone would lose a cell.
        const std::uint64_t upto = total * acc / weight_sum;
        sizes[members[k]] += upto - given;
        given = upto;
    }
}

}  // namespace

std::vector<Rect> split(Rect area, Direction dir, std::span<const Constraint> constraints) {
    const bool horizontal = dir == Direction::Horizontal;
    // right()/bottom() saturate, so no rectangle can run past coordinate 65535.
    const std::uint64_t total = horizontal ? area.right() - area.x : area.bottom() - area.y;
    const std::size_t n = constraints.size();
    std::vector<std::uint64_t> sizes(n, 0);

    std::uint64_t pct_acc = 0;
    std::uint64_t pct_given = 0;
    std::uint64_t demand = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& c = constraints[i];
        switch (c.kind) {
            case Kind::Length:
            case Kind::Min:
                sizes[i] = c.value;
                break;
            case Kind::Percentage: {
                // Rounded on the running sum as in share(): 50% and 50% of 5 give 2 and 3, not 2
                // and 2.
                pct_acc += total * c.value;
                const std::uint64_t upto = pct_acc / 100;
                sizes[i] = upto - pct_given;
                pct_given = upto;
                break;
            }
            case Kind::Max:
            case Kind::Fill:
                break;
        }
        demand += sizes[i];
    }

    if (demand > total) {
        std::uint64_t excess = demand - total;
        // Later entries give way first, and Min is cut like the others: lengths 6 and 6 in 10
        // become 6 and 4.
        for (std::size_t i = n; i-- > 0 && excess > 0;) {
            const std::uint64_t cut = std::min(sizes[i], excess);
            sizes[i] -= cut;
            excess -= cut;
        }
        demand = total;
    }

    std::uint64_t left = total - demand;
    for (std::size_t i = 0; i < n && left > 0; ++i) {
        // Earlier Max entries are served first: with 10 left, Max 6 and Max 6 get 6 and 4.
        if (constraints[i].kind != Kind::Max) continue;
        const std::uint64_t take = std::min<std::uint64_t>(constraints[i].value, left);
        sizes[i] += take;
        left -= take;
    }

    if (left > 0) {
        std::vector<std::size_t> members;
        std::vector<std::uint64_t> weights;
        bool any_weight = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (constraints[i].kind != Kind::Fill) continue;
            members.push_back(i);
            weights.push_back(constraints[i].value);
            any_weight = any_weight || constraints[i].value > 0;
        }
        // Fill entries that all have weight 0 share equally; beside a positive weight, a 0 gets
        // nothing.
        if (!members.empty() && !any_weight) std::fill(weights.begin(), weights.end(), 1);
        // Min grows beyond its value only when there is no Fill. With neither, share() returns at
        // once and the space stays empty at the end.
        if (members.empty()) {
            for (std::size_t i = 0; i < n; ++i) {
                if (constraints[i].kind != Kind::Min) continue;
                members.push_back(i);
                weights.push_back(1);
            }
        }
        share(left, members, weights, sizes);
    }

    std::vector<Rect> out;
    out.reserve(n);
    std::uint64_t pos = horizontal ? area.x : area.y;
    for (std::size_t i = 0; i < n; ++i) {
        // The casts lose nothing: pos starts at the area's edge and the sizes sum to at most
        // total, so it stays within 65535.
        const auto start = static_cast<std::uint16_t>(pos);
        const auto len = static_cast<std::uint16_t>(sizes[i]);
        out.push_back(horizontal ? Rect{start, area.y, len, area.height}
                                 : Rect{area.x, start, area.width, len});
        pos += sizes[i];
    }
    return out;
}

}  // namespace term
