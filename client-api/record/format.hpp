#pragma once
// The recording file: a header, then checksummed blocks of length-prefixed records, each the
// bytes the client received with their receive time. Writer and reader take and give bytes;
// opening, mapping and appending to files is the recorder's and the replay's business.
// docs/recording.md describes the layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace zx::api::rec {

inline constexpr std::array<std::byte, 8> kMagic = {
    std::byte{'Z'}, std::byte{'X'},  std::byte{'R'},  std::byte{'E'},
    std::byte{'C'}, std::byte{'\r'}, std::byte{'\n'}, std::byte{0x1A}};
inline constexpr std::uint32_t kFormatVersion = 1;
// A block is cut long before this; a larger announced length means a damaged length field.
inline constexpr std::size_t kMaxBlockPayload = 4u << 20;
// The per-record prefix: body length, receive time, source.
inline constexpr std::size_t kRecordPrefix = 4 + 8 + 1;
inline constexpr std::size_t kBlockPrefix = 4 + 4;

// Where a record came from; the replay sends each through that source's decoder.
enum class Source : std::uint8_t {
    RelayFrame = 1,       // one relay frame without its length prefix
    ObserverMessage = 2,  // one observer message, header and payload
    ArenaAnswer = 3,      // the arena service's JSON answer to one request
    OrderList = 4,        // a trading connection's validated list of the user's open orders
    KillSwitch = 5,       // a kill switch's outcome as the cancel handler reported it
    Discovery = 6,        // the login's discovery answer, without the session token
};

struct Header {
    std::uint32_t version = kFormatVersion;
    std::string client_version;
    std::string user;
    std::string server;
    std::uint64_t start_unix_ns = 0;
};

struct RecordView {
    std::uint64_t time_unix_ns = 0;
    Source source{};
    std::span<const std::byte> bytes;
};

std::uint32_t crc32(std::span<const std::byte> bytes);

std::vector<std::byte> encode_header(const Header& h);

// Collects records into one block; `finish` appends the block to `out` and starts a new one.
class BlockWriter {
  public:
    void add(std::uint64_t time_unix_ns, Source source, std::span<const std::byte> bytes);
    bool empty() const { return payload_.empty(); }
    std::size_t size() const { return payload_.size(); }
    std::uint64_t records() const { return records_; }
    void finish(std::vector<std::byte>& out);

  private:
    std::vector<std::byte> payload_;
    std::uint64_t records_ = 0;
};

// How the walk over the blocks ended.
enum class Ending { Complete, Truncated, Damaged };

struct Opened {
    Header header;
    std::size_t blocks_at = 0;  // offset of the first block
};

// The header, or why these bytes cannot be replayed: not a recording, or a version this
// client does not read.
Result<Opened> open_recording(std::span<const std::byte> file);

enum class Step { Block, End, Truncated, Damaged };

// Reads the block at `offset` into `out` (views into `file`) and moves `offset` past it. A
// block is taken whole or not at all: a block whose checksum or records do not hold is
// Damaged, one that the bytes end inside is Truncated.
Step next_block(std::span<const std::byte> file, std::size_t& offset, std::vector<RecordView>& out);

// Every record of the whole blocks, in order, with how the walk ended.
struct Walk {
    std::vector<RecordView> records;
    std::size_t blocks = 0;
    Ending ending = Ending::Complete;
};
Walk read_blocks(std::span<const std::byte> file, std::size_t blocks_at);

// One line for a walk that did not reach a clean end; empty when it did.
std::string describe_ending(Ending ending, std::size_t whole_blocks);

}  // namespace zx::api::rec
