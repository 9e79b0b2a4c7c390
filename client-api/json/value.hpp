#pragma once
// An owned JSON document that keeps member order and the exact text of every number.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zx::json {

// Credential tokens are unsigned 128-bit integers written as plain JSON numbers.
__extension__ typedef unsigned __int128 U128;

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

// A number as it was written ("12", "-3", "1.5e3"); integers from any source are plain decimal.
struct Number {
    std::string text;
    bool is_integer() const;
    bool operator==(const Number&) const = default;
};

class Value {
  public:
    Value() = default;  // null
    // Defined below, where Member is complete: clang instantiates them eagerly.
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    static Value null();
    static Value boolean(bool b);
    static Value uint(std::uint64_t n);
    static Value sint(std::int64_t n);
    static Value u128(U128 n);
    static Value raw_number(std::string text);
    static Value string(std::string s);
    static Value array();
    static Value array(Array items);
    static Value object();
    static Value object(Object members);

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    bool is_bool() const { return std::holds_alternative<bool>(data_); }
    bool is_number() const { return std::holds_alternative<Number>(data_); }
    bool is_string() const { return std::holds_alternative<std::string>(data_); }
    bool is_array() const { return std::holds_alternative<Array>(data_); }
    bool is_object() const { return std::holds_alternative<Object>(data_); }

    const bool* if_bool() const { return std::get_if<bool>(&data_); }
    const Number* if_number() const { return std::get_if<Number>(&data_); }
    const std::string* if_string() const { return std::get_if<std::string>(&data_); }
    const Array* if_array() const { return std::get_if<Array>(&data_); }
    const Object* if_object() const { return std::get_if<Object>(&data_); }
    Array* if_array() { return std::get_if<Array>(&data_); }
    Object* if_object() { return std::get_if<Object>(&data_); }

    // The first member named `key`, or null when this is not an object or has no such member.
    const Value* find(std::string_view key) const;
    // The string member `key`, or null when absent or not a string.
    const std::string* find_string(std::string_view key) const;

    // Builders: append a member (objects) or an element (arrays); return *this for chaining.
    Value& add(std::string key, Value v);
    Value& push(Value v);

    bool operator==(const Value& other) const;

  private:
    std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

struct Member {
    std::string key;
    Value value;
    bool operator==(const Member&) const = default;
};

inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;
inline Value Value::null() {
    return Value();
}
inline Value Value::array() {
    return array(Array{});
}
inline Value Value::object() {
    return object(Object{});
}

std::string u128_to_string(U128 n);

// Appends `s` as a quoted JSON string: quote, backslash and control characters are escaped.
template <class Sink>
void append_escaped(Sink& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0;  // start of the run of bytes that need no escape
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.insert(out.end(), s.data() + plain, s.data() + i);
        plain = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                for (char e : {'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]})
                    out.push_back(e);
        }
    }
    out.insert(out.end(), s.data() + plain, s.data() + s.size());
    out.push_back('"');
}

// Compact text: no whitespace, members in stored order.
void write(std::string& out, const Value& v);
std::string write(const Value& v);

}  // namespace zx::json
