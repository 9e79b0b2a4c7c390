#include "client-api/json/reader.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <locale.h>
#include <stdlib.h>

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

    // `quoted_numbers`: which string values (counted from 0, keys not counted) are numbers
    // beyond a double's range that a second reading put in quotes (see below).
    TreeBuilder(std::size_t max_depth, std::span<const std::string_view> free_form,
                std::span<const std::size_t> quoted_numbers = {})
        : max_depth_(max_depth), free_form_(free_form), quoted_numbers_(quoted_numbers) {}

    bool null() { return skipping_ > 0 || put(Value::null()); }
    bool boolean(bool b) { return skipping_ > 0 || put(Value::boolean(b)); }
    bool number_integer(number_integer_t n) { return skipping_ > 0 || put(Value::sint(n)); }
    bool number_unsigned(number_unsigned_t n) { return skipping_ > 0 || put(Value::uint(n)); }
    // Only integers that overflow 64 bits and real numbers get here; `text` is their exact token.
    bool number_float(number_float_t, const string_t& text) {
        return skipping_ > 0 || put(Value::raw_number(text));
    }
    bool string(string_t& s) {
        const bool number = !quoted_numbers_.empty() && quoted_numbers_.front() == strings_;
        if (number) quoted_numbers_ = quoted_numbers_.subspan(1);
        ++strings_;
        if (skipping_ > 0) return true;
        if (!number) return put(Value::string(std::move(s)));
        // Kept as received where any JSON may stand; refused where a number is read.
        if (free_base_ != 0) return put(Value::raw_number(s));
        return fail(fmt::format("number overflow parsing '{}'", s));
    }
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
        if (ex.id == kNumberOverflow) number_overflow_ = true;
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
    // The library refuses a number beyond a double's range, which only it cares about.
    bool number_overflow() const { return number_overflow_; }

  private:
    static constexpr int kNumberOverflow = 406;  // the library's error id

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
    bool number_overflow_ = false;
    std::span<const std::size_t> quoted_numbers_;
    std::size_t strings_ = 0;  // string values seen so far
};

}  // namespace

namespace {

bool is_finite_number(const std::string& token) {
    // In the C locale, as the library reads numbers, whatever locale the program runs in.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return std::isfinite(::strtod_l(token.c_str(), nullptr, c_locale));
}

// The library refuses a whole document for one number beyond a double's range, though free-form
// values keep numbers as text. So such numbers are put in quotes, and the builder told which
// string values they became, by their order among string values.
struct QuotedNumbers {
    std::string text;
    std::vector<std::size_t> ordinals;
};

QuotedNumbers quote_overflowing_numbers(std::string_view text) {
    QuotedNumbers out;
    out.text.reserve(text.size() + 16);
    std::size_t strings = 0;
    const auto is_key = [&](std::size_t after) {
        while (after < text.size() &&
               std::string_view(" \t\r\n").find(text[after]) != std::string_view::npos) {
            ++after;
        }
        return after < text.size() && text[after] == ':';
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            if (!is_key(end)) ++strings;
            out.text.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < text.size() &&
                   ((text[end] >= '0' && text[end] <= '9') ||
                    std::string_view("+-.eE").find(text[end]) != std::string_view::npos)) {
                ++end;
            }
            const std::string token(text.substr(i, end - i));
            if (is_finite_number(token)) {
                out.text += token;
            } else {
                out.ordinals.push_back(strings++);
                out.text += '"' + token + '"';
            }
            i = end;
            continue;
        }
        out.text += c;
        ++i;
    }
    return out;
}

Result<Value> read_once(std::string_view text, std::size_t max_depth,
                        std::span<const std::string_view> free_form,
                        std::span<const std::size_t> quoted_numbers, bool& number_overflow) {
    TreeBuilder builder(max_depth, free_form, quoted_numbers);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& ex) {
        return fail(fmt::format("JSON reader failed: {}", ex.what()));
    }
    number_overflow = builder.number_overflow();
    if (!ok || !builder.root()) {
        return fail(builder.error().value_or("invalid JSON"));
    }
    return std::move(*builder.root());
}

Result<Value> read(std::string_view text, std::size_t max_depth,
                   std::span<const std::string_view> free_form) {
    // nlohmann treats a NUL byte as the end of input and would accept whatever preceded it.
    if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size())) {
        auto offset = static_cast<const char*>(nul) - text.data();
        return fail(fmt::format("NUL byte at offset {}", offset));
    }
    bool number_overflow = false;
    auto value = read_once(text, max_depth, free_form, {}, number_overflow);
    // Rare, so paid for only when it happens, and only where free-form values could hold one.
    if (!value && number_overflow && !free_form.empty()) {
        const QuotedNumbers quoted = quote_overflowing_numbers(text);
        return read_once(quoted.text, max_depth, free_form, quoted.ordinals, number_overflow);
    }
    return value;
}

}  // namespace

Result<Value> parse(std::string_view text, std::size_t max_depth) {
    return read(text, max_depth, {});
}

Result<Value> parse(std::string_view text, std::span<const std::string_view> free_form_members) {
    return read(text, kMaxDepth, free_form_members);
}

}  // namespace zx::json
