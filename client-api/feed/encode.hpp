#pragma once
// Writers of feed messages, for the simulator and for tests; records are encoded from their
// layouts (`encode`, in records.hpp).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"

namespace zx::api {

// Appends one message: the header, then the payload.
void append_message(std::vector<std::byte>& out, std::uint16_t kind,
                    std::span<const std::byte> payload, std::uint16_t version = kFeedVersion);

// Appends one relay frame: the 4-byte length, then the message.
void append_frame(std::vector<std::byte>& out, std::uint16_t kind,
                  std::span<const std::byte> payload, std::uint16_t version = kFeedVersion);

// The same for one record, under the kind its layout names.
template <wire::HasKind T>
void append_message(std::vector<std::byte>& out, const T& record,
                    std::uint16_t version = kFeedVersion) {
    append_message(out, kind_of<T>, encode(record), version);
}
template <wire::HasKind T>
void append_frame(std::vector<std::byte>& out, const T& record,
                  std::uint16_t version = kFeedVersion) {
    append_frame(out, kind_of<T>, encode(record), version);
}

}  // namespace zx::api
