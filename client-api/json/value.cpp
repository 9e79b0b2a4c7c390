/*
 * Builds, searches, compares and prints JSON trees held in a single variant. The integer factories
 * all go through `raw_number`, so a number exists only as text and `write` emits that text
 * unchanged. Strings are held unescaped and escaped while printing. `write` calls itself for each
 * nested value, so its stack use grows with the depth of the document.
 */
#include "client-api/json/value.hpp"

#include <algorithm>
#include <utility>

namespace zx::json {

// Judges the text alone, after dropping one minus: "-3" passes, "-" and "" fail because no digit
// is left, "1.0" and "1e3" fail on '.' and 'e'. Range is not checked, so a passing number may
// still overflow a 64-bit type.
bool Number::is_integer() const {
    std::string_view t = text;
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Value Value::boolean(bool b) {
    Value v;
    v.data_ = b;
    return v;
}

Value Value::uint(std::uint64_t n) {
    return raw_number(std::to_string(n));
}
Value Value::sint(std::int64_t n) {
    return raw_number(std::to_string(n));
}
Value Value::u128(U128 n) {
    return raw_number(u128_to_string(n));
}

Value Value::raw_number(std::string text) {
    Value v;
    v.data_ = Number{std::move(text)};
    return v;
}

Value Value::string(std::string s) {
    Value v;
    v.data_ = std::move(s);
    return v;
}

Value Value::array(Array items) {
    Value v;
    v.data_ = std::move(items);
    return v;
}

Value Value::object(Object members) {
    Value v;
    v.data_ = std::move(members);
    return v;
}

// With repeated keys the first one wins. The pointer leads into this object's vector, so a later
// `add` may invalidate it.
const Value* Value::find(std::string_view key) const {
    const auto* obj = if_object();
    if (obj == nullptr) return nullptr;
    for (const auto& m : *obj) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

const std::string* Value::find_string(std::string_view key) const {
    const auto* v = find(key);
    return v == nullptr ? nullptr : v->if_string();
}

Value& Value::add(std::string key, Value v) {
    // Anything that is not an object, null included, is discarded and replaced by an empty one.
    if (!is_object()) data_ = Object{};
    std::get<Object>(data_).push_back(Member{std::move(key), std::move(v)});
    return *this;
}

Value& Value::push(Value v) {
    if (!is_array()) data_ = Array{};
    std::get<Array>(data_).push_back(std::move(v));
    return *this;
}

// Numbers compare by text, so "1" and "1.0" differ, and member order counts.
bool Value::operator==(const Value& other) const {
    return data_ == other.data_;
}

std::string u128_to_string(U128 n) {
    if (n == 0) return "0";
    std::string digits;
    while (n != 0) {
        // Digits come out lowest first: 120 gives "021", reversed below. Zero would never enter
        // this loop, hence its early return.
        digits.push_back(static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

void write(std::string& out, const Value& v) {
    if (v.is_null()) {
        out += "null";
    } else if (const auto* b = v.if_bool()) {
        out += *b ? "true" : "false";
    } else if (const auto* n = v.if_number()) {
        out += n->text;
    } else if (const auto* s = v.if_string()) {
        append_escaped(out, *s);
    } else if (const auto* a = v.if_array()) {
        out.push_back('[');
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (i != 0) out.push_back(',');
            write(out, (*a)[i]);
        }
        out.push_back(']');
    } else if (const auto* o = v.if_object()) {
        out.push_back('{');
        for (std::size_t i = 0; i < o->size(); ++i) {
            if (i != 0) out.push_back(',');
            append_escaped(out, (*o)[i].key);
            out.push_back(':');
            write(out, (*o)[i].value);
        }
        out.push_back('}');
    }
}

std::string write(const Value& v) {
    std::string out;
    write(out, v);
    return out;
}

}  // namespace zx::json
