/*
 * Writes and reads the recording format: a checksummed header, then blocks that each carry a
 * length, a checksum and a run of records. Writing appends to byte vectors. Reading starts with
 * open_recording, whose blocks_at is where read_blocks begins, and next_block then moves an offset
 * forward one verified block at a time. A block counts only as a whole, so a cut or damaged tail
 * still leaves the earlier blocks usable.
 */
#include "client-api/record/format.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "client-api/wire/bytes.hpp"

namespace zx::api::rec {
namespace {

// Builds the byte-wise table for the reflected CRC-32. Entry 128, for example, shifts down to 1 in
// seven steps and the eighth turns it into 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kCrcTable = make_crc_table();

template <class T>
void put(std::vector<std::byte>& out, T v) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    wire::store<T>(out.data(), at, v);
}

// The bytes must not lie inside out, because the resize may move its storage before the copy.
void put_bytes(std::vector<std::byte>& out, std::span<const std::byte> bytes) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (bytes.empty()) return;
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

void put_text(std::vector<std::byte>& out, std::string_view s) {
    // The length field has 16 bits, so a 70000-byte text is cut to 65535 and the stored length
    // matches what follows.
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), 0xFFFF));
    put<std::uint16_t>(out, n);
    put_bytes(out, std::as_bytes(std::span(s.data(), n)));
}

// Reads forward through a span; every read checks the room first.
class Cursor {
  public:
    explicit Cursor(std::span<const std::byte> b) : b_(b) {}
    template <class T>
    bool get(T& v) {
        // at_ never passes the end, so the subtraction cannot wrap. A failed read leaves the
        // position where it was.
        if (b_.size() - at_ < sizeof(T)) return false;
        v = wire::load<T>(b_.data(), at_);
        at_ += sizeof(T);
        return true;
    }
    bool text(std::string& s) {
        std::uint16_t n = 0;
        // If the text itself is short, the cursor has already moved past the length, so a caller
        // should stop at the first false.
        if (!get(n) || b_.size() - at_ < n) return false;
        s.assign(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        return true;
    }
    bool done() const { return at_ == b_.size(); }

  private:
    std::span<const std::byte> b_;
    std::size_t at_ = 0;
};

// A number outside this range makes next_block report the whole block as Damaged, so a new Source
// value needs the range widened.
bool known_source(std::uint8_t s) {
    return s >= 1 && s <= 6;
}

}  // namespace

// The register starts and ends inverted; empty input gives 0.
std::uint32_t crc32(std::span<const std::byte> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::byte b : bytes)
        c = kCrcTable[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::byte> encode_header(const Header& h) {
    // The body is built apart because its length goes in front of it. The checksum covers the body
    // only, not the magic, version or length.
    std::vector<std::byte> body;
    put<std::uint64_t>(body, h.start_unix_ns);
    put_text(body, h.client_version);
    put_text(body, h.user);
    put_text(body, h.server);
    std::vector<std::byte> out;
    put_bytes(out, kMagic);
    put<std::uint32_t>(out, h.version);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(body.size()));
    put_bytes(out, body);
    put<std::uint32_t>(out, crc32(body));
    return out;
}

void BlockWriter::add(std::uint64_t time_unix_ns, Source source, std::span<const std::byte> bytes) {
    // The length leaves out its own four bytes: a 3-byte message stores 12 and takes 16 bytes in
    // the block.
    put<std::uint32_t>(payload_, static_cast<std::uint32_t>(8 + 1 + bytes.size()));
    put<std::uint64_t>(payload_, time_unix_ns);
    put<std::uint8_t>(payload_, static_cast<std::uint8_t>(source));
    put_bytes(payload_, bytes);
    ++records_;
}

// Appends to out and empties the writer for the next block. next_block refuses a payload above
// kMaxBlockPayload, so the caller must finish a block before it grows that large.
void BlockWriter::finish(std::vector<std::byte>& out) {
    // A block of length zero would read back as Damaged, so nothing is written for it.
    if (payload_.empty()) return;
    put<std::uint32_t>(out, static_cast<std::uint32_t>(payload_.size()));
    put<std::uint32_t>(out, crc32(payload_));
    put_bytes(out, payload_);
    payload_.clear();
    records_ = 0;
}

Result<Opened> open_recording(std::span<const std::byte> file) {
    if (file.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), file.begin())) {
        return fail("not a recording");
    }
    Cursor c(file.subspan(kMagic.size()));
    Opened o;
    std::uint32_t body_len = 0;
    if (!c.get(o.header.version)) return fail("not a recording", "header cut short");
    // Checked before the length is read, since another version need not lay out the rest the same
    // way.
    if (o.header.version != kFormatVersion) {
        return fail(fmt::format("unsupported recording format version {} (this client reads {})",
                                o.header.version, kFormatVersion));
    }
    if (!c.get(body_len)) return fail("not a recording", "header cut short");
    const std::size_t body_at = kMagic.size() + 8;
    // Both reads succeeded, so the file reaches at least body_at. Widening body_len keeps the sum
    // from wrapping: in 32 bits 0xFFFFFFFC + 4 would be 0 and pass.
    if (file.size() - body_at < std::size_t{body_len} + 4) {
        return fail("not a recording", "header cut short");
    }
    const auto body = file.subspan(body_at, body_len);
    const auto stored = wire::load<std::uint32_t>(file.data(), body_at + body_len);
    if (crc32(body) != stored) return fail("not a recording", "header checksum does not match");
    Cursor b(body);
    if (!b.get(o.header.start_unix_ns) || !b.text(o.header.client_version) ||
        !b.text(o.header.user) || !b.text(o.header.server)) {
        return fail("not a recording", "header fields cut short");
    }
    o.blocks_at = body_at + body_len + 4;
    return o;
}

// Moves offset and keeps new records only when it returns Step::Block; on any other result both
// are as the caller left them.
Step next_block(std::span<const std::byte> file, std::size_t& offset,
                std::vector<RecordView>& out) {
    if (offset >= file.size()) return Step::End;
    const std::size_t left = file.size() - offset;
    if (left < kBlockPrefix) return Step::Truncated;
    const auto len = wire::load<std::uint32_t>(file.data(), offset);
    const auto crc = wire::load<std::uint32_t>(file.data(), offset + 4);
    // Tested before the remaining size, so an impossible length is reported as damage and not as a
    // file cut short.
    if (len == 0 || len > kMaxBlockPayload) return Step::Damaged;
    if (left - kBlockPrefix < len) return Step::Truncated;
    const auto payload = file.subspan(offset + kBlockPrefix, len);
    if (crc32(payload) != crc) return Step::Damaged;
    const std::size_t first = out.size();
    for (std::size_t at = 0; at < payload.size();) {
        if (payload.size() - at < kRecordPrefix) break;
        const auto body = wire::load<std::uint32_t>(payload.data(), at);
        // The body must hold at least the time and the source, and must end inside the payload.
        // The prefix check above keeps the subtraction from wrapping.
        if (body < kRecordPrefix - 4 || body > payload.size() - at - 4) break;
        const auto source = wire::load<std::uint8_t>(payload.data(), at + 12);
        if (!known_source(source)) break;
        out.push_back({wire::load<std::uint64_t>(payload.data(), at + 4),
                       static_cast<Source>(source),
                       payload.subspan(at + kRecordPrefix, body - (kRecordPrefix - 4))});
        at += 4 + std::size_t{body};
        // The only way to succeed is for the last record to end exactly at the payload's end. With
        // 16-byte records, a 32-byte payload passes, while a 35-byte one fails on its last 3
        // bytes.
        if (at == payload.size()) {
            offset += kBlockPrefix + len;
            return Step::Block;
        }
    }
    // The checksum held over records that do not: the writer never makes such a block.
    out.resize(first);
    return Step::Damaged;
}

// Each whole block moves the offset forward, so the loop ends. It stops at the first bad block
// without searching for a later one, and keeps the records gathered before it.
Walk read_blocks(std::span<const std::byte> file, std::size_t blocks_at) {
    Walk w;
    std::size_t offset = blocks_at;
    for (;;) {
        switch (next_block(file, offset, w.records)) {
            case Step::Block:
                ++w.blocks;
                continue;
            case Step::End:
                w.ending = Ending::Complete;
                return w;
            case Step::Truncated:
                w.ending = Ending::Truncated;
                return w;
            case Step::Damaged:
                w.ending = Ending::Damaged;
                return w;
        }
    }
}

std::string describe_ending(Ending ending, std::size_t whole_blocks) {
    switch (ending) {
        case Ending::Complete:
            // An empty text means there is nothing to report.
            return {};
        case Ending::Truncated:
            return fmt::format("recording cut short: replaying its {} whole blocks", whole_blocks);
        case Ending::Damaged:
            // The count doubles as a block number: if the fourth block is bad, three were whole
            // and the text says "after block 3".
            return fmt::format("recording damaged after block {}: replaying the blocks before it",
                               whole_blocks);
    }
    return {};
}

}  // namespace zx::api::rec
