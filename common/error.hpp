#pragma once
// Errors as values: a message and the chain of causes that led to it.

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace zx {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, std::string cause) : message_(std::move(message)) {
        causes_.push_back(std::move(cause));
    }

    const std::string& message() const { return message_; }
    const std::vector<std::string>& causes() const { return causes_; }

    // A new error whose message is `outer` and whose first cause is this error.
    Error context(std::string outer) const& {
        Error e(std::move(outer));
        e.causes_.reserve(causes_.size() + 1);
        e.causes_.push_back(message_);
        e.causes_.insert(e.causes_.end(), causes_.begin(), causes_.end());
        return e;
    }

    Error& with_cause(std::string cause) & {
        causes_.push_back(std::move(cause));
        return *this;
    }
    Error&& with_cause(std::string cause) && {
        causes_.push_back(std::move(cause));
        return std::move(*this);
    }

    // "message: cause: cause"
    std::string to_string() const {
        std::string out = message_;
        for (const auto& c : causes_) {
            out += ": ";
            out += c;
        }
        return out;
    }

    bool operator==(const Error&) const = default;

private:
    std::string message_;
    std::vector<std::string> causes_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(std::string message, std::string cause) {
    return std::unexpected(Error(std::move(message), std::move(cause)));
}

}  // namespace zx
