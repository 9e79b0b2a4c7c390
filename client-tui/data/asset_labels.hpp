#pragma once
// How event lines name an asset: by its symbol and its id ("AUR #1"), or by the id alone
// ("#100007") for one the session does not list.

#include <cstdint>
#include <map>
#include <string>

#include <fmt/format.h>

#include "client-api/session/runtime_session.hpp"

namespace zx::tui {

class AssetLabels {
  public:
    AssetLabels() = default;
    explicit AssetLabels(const api::RuntimeSession& session) {
        for (const auto& a : session.assets)
            symbols_.emplace(a.asset_id, a.symbol);
    }
    std::string operator()(std::uint64_t id) const {
        const auto it = symbols_.find(id);
        if (it == symbols_.end() || it->second.empty()) return fmt::format("#{}", id);
        return fmt::format("{} #{}", it->second, id);
    }

  private:
    std::map<std::uint64_t, std::string> symbols_;
};

}  // namespace zx::tui
