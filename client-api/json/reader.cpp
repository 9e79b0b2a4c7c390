#include "client-api/json/reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace zx::json {
namespace {

// Builds our own tree from nlohmann's events. The library's own DOM is never used: it loses the
// text of numbers beyond 64 bits, keeps only one of two equal keys, and recurses without limit.
class TreeBuilder {
  public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    TreeBuilder(std::size_t max_depth, std::span<const std::string_view> free_form)
        : max_depth_(max_depth), free_form_(free_form) {}

    bool null() { return skipping_ > 0 || put(Value::null()); }
    bool boolean(bool b) { return skipping_ > 0 || put(Value::boolean(b)); }
    bool number_integer(number_integer_t n) { return skipping_ > 0 || put(Value::sint(n)); }
    bool number_unsigned(number_unsigned_t n) { return skipping_ > 0 || put(Value::uint(n)); }
    // Only integers that overflow 64 bits and real numbers get here; `text` is their exact token.
    bool number_float(number_float_t, const string_t& text) {
        return skipping_ > 0 || put(Value::raw_number(text));
    }
    bool string(string_t& s) { return skipping_ > 0 || put(Value::string(std::move(s))); }
    bool binary(binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Value::object()); }
    bool key(string_t& k) {
        if (skipping_ > 0) return true;
        if (free_base_ == 0 &&
            std::find(free_form_.begin(), free_form_.end(), k) != free_form_.end()) {
            free_base_ = stack_.size();
        }
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() {
        if (skipping_ > 0) return end_skipped();
        if (!in_free_form()) {
            if (auto dup = duplicate_key(*stack_.back().value.if_object())) {
                return fail(fmt::format("duplicate field `{}`", *dup));
            }
        }
        return close();
    }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_array() {
        if (skipping_ > 0) return end_skipped();
        return close();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        if (!error_) {
            std::string_view what = ex.what();
            // Drop the library's "[json.exception.parse_error.101] " tag.
            if (!what.empty() && what.front() == '[') {
                auto end = what.find("] ");
                if (end != std::string_view::npos) what.remove_prefix(end + 2);
            }
            error_ = std::string(what);
        }
        return false;
    }

    std::optional<Value>& root() { return root_; }
    const std::optional<std::string>& error() const { return error_; }

  private:
    struct Open {
        Value value;
        std::string key;
    };

    bool fail(std::string why) {
        if (!error_) error_ = std::move(why);
        return false;
    }

    // Inside the value of a free-form member (the member's own object excluded).
    bool in_free_form() const { return free_base_ != 0 && stack_.size() > free_base_; }

    bool open(Value container) {
        if (skipping_ > 0) return ++skipping_, true;
        if (stack_.size() >= max_depth_) {
            if (free_base_ == 0) {
                return fail(fmt::format("nesting deeper than {} levels", max_depth_));
            }
            // Too deep to keep: skipped, and the free-form value as a whole reads as null.
            skipping_ = 1;
            truncated_ = true;
            return true;
        }
        stack_.push_back(Open{std::move(container), {}});
        return true;
    }

    bool end_skipped() {
        // The free-form value itself was the container too deep to keep.
        if (--skipping_ == 0 && stack_.size() == free_base_) return put(Value::null());
        return true;
    }

    bool close() {
        Value done = std::move(stack_.back().value);
        stack_.pop_back();
        if (stack_.size() == free_base_ && truncated_) done = Value::null();
        return put(std::move(done));
    }

    bool put(Value v) {
        // The free-form value is whole once it is put into the object that holds it.
        if (free_base_ != 0 && stack_.size() == free_base_) {
            free_base_ = 0;
            truncated_ = false;
        }
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        auto& top = stack_.back();
        if (auto* arr = top.value.if_array()) {
            arr->push_back(std::move(v));
        } else {
            top.value.if_object()->push_back(Member{std::move(top.key), std::move(v)});
        }
        return true;
    }

    // Sorting keeps a huge object with many keys at n log n.
    static std::optional<std::string> duplicate_key(const Object& obj) {
        if (obj.size() < 2) return std::nullopt;
        std::vector<const std::string*> keys;
        keys.reserve(obj.size());
        for (const auto& m : obj)
            keys.push_back(&m.key);
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
        for (std::size_t i = 1; i < keys.size(); ++i) {
            if (*keys[i] == *keys[i - 1]) return *keys[i];
        }
        return std::nullopt;
    }

    std::size_t max_depth_;
    std::span<const std::string_view> free_form_;
    // The depth of the object holding the free-form member being read (0: none), how many
    // levels too deep to keep are being skipped, and whether any were.
    std::size_t free_base_ = 0;
    std::size_t skipping_ = 0;
    bool truncated_ = false;
    std::vector<Open> stack_;
    std::optional<Value> root_;
    std::optional<std::string> error_;
};

}  // namespace

namespace {

Result<Value> read(std::string_view text, std::size_t max_depth,
                   std::span<const std::string_view> free_form) {
    // nlohmann treats a NUL byte as the end of input and would accept whatever preceded it.
    if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size())) {
        auto offset = static_cast<const char*>(nul) - text.data();
        return fail(fmt::format("NUL byte at offset {}", offset));
    }
    TreeBuilder builder(max_depth, free_form);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& ex) {
        return fail(fmt::format("JSON reader failed: {}", ex.what()));
    }
    if (!ok || !builder.root()) {
        return fail(builder.error().value_or("invalid JSON"));
    }
    return std::move(*builder.root());
}

}  // namespace

Result<Value> parse(std::string_view text, std::size_t max_depth) {
    return read(text, max_depth, {});
}

Result<Value> parse(std::string_view text, std::span<const std::string_view> free_form_members) {
    return read(text, kMaxDepth, free_form_members);
}

}  // namespace zx::json
