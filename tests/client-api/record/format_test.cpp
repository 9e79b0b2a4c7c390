/*
 * Builds recordings in memory with the header encoder and the block writer, then reads them back
 * through open_recording and the block walk. The tests on whole, cut and damaged files share one
 * sample, whose block boundaries are found by walking it rather than by fixed sizes. A file has to
 * be opened before its blocks are walked, because opening yields the offset where they begin.
 */
#include "client-api/record/format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::api::rec {
namespace {

using Bytes = std::vector<std::byte>;

Bytes text_bytes(std::string_view s) {
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    return Bytes(p, p + s.size());
}

// The length is passed explicitly, so an empty body gives "" and a zero byte inside a body does
// not end the text.
std::string as_text(std::span<const std::byte> b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

Header sample_header() {
    return {kFormatVersion, "0.1.0", "alice", "127.0.0.1:11001", 1'700'000'000'000'000'000};
}

// A file of three blocks holding two, one and three records.
Bytes sample_file() {
    Bytes f = encode_header(sample_header());
    // One writer serves the three blocks: finish appends what was added since the previous finish,
    // and the next block starts empty.
    BlockWriter w;
    w.add(1, Source::RelayFrame, text_bytes("book-1"));
    w.add(2, Source::ObserverMessage, text_bytes("fill"));
    w.finish(f);
    w.add(3, Source::ArenaAnswer, text_bytes("{\"Arenas\":[]}"));
    w.finish(f);
    // An empty body is still a record and has to keep its place and time between its neighbours.
    w.add(4, Source::RelayFrame, text_bytes(""));
    w.add(5, Source::OrderList, text_bytes("orders"));
    w.add(6, Source::Discovery, text_bytes("{}"));
    w.finish(f);
    return f;
}

// Gives the offset where block `index`, counted from 0, begins. next_block moves `at` past one
// block per call, so the start of block 1 is also the end of block 0.
std::size_t block_offset(const Bytes& f, std::size_t index) {
    std::size_t at = open_recording(f)->blocks_at;
    std::vector<RecordView> ignored;
    for (std::size_t i = 0; i < index; ++i)
        EXPECT_EQ(next_block(f, at, ignored), Step::Block);
    return at;
}

TEST(RecordingFormat, RoundTripsHeaderAndRecordsInOrder) {
    const Bytes f = sample_file();
    const auto opened = open_recording(f);
    ASSERT_TRUE(opened) << opened.error().to_string();
    EXPECT_EQ(opened->header.client_version, "0.1.0");
    EXPECT_EQ(opened->header.user, "alice");
    EXPECT_EQ(opened->header.server, "127.0.0.1:11001");
    EXPECT_EQ(opened->header.start_unix_ns, 1'700'000'000'000'000'000u);

    const Walk w = read_blocks(f, opened->blocks_at);
    EXPECT_EQ(w.ending, Ending::Complete);
    EXPECT_EQ(w.blocks, 3u);
    ASSERT_EQ(w.records.size(), 6u);
    const std::vector<std::string> bodies = {"book-1", "fill",   "{\"Arenas\":[]}",
                                             "",       "orders", "{}"};
    for (std::size_t i = 0; i < w.records.size(); ++i) {
        EXPECT_EQ(w.records[i].time_unix_ns, i + 1);
        EXPECT_EQ(as_text(w.records[i].bytes), bodies[i]);
    }
    EXPECT_EQ(w.records[2].source, Source::ArenaAnswer);
    EXPECT_EQ(w.records[5].source, Source::Discovery);
}

TEST(RecordingFormat, AFileCutAnywhereKeepsEveryWholeBlockBeforeTheCut) {
    const Bytes f = sample_file();
    const std::size_t blocks_at = open_recording(f)->blocks_at;
    // ends[i] is the offset just past block i. The last block has no successor to ask for, so the
    // file size stands for its end.
    const std::vector<std::size_t> ends = {block_offset(f, 1), block_offset(f, 2), f.size()};
    for (std::size_t cut = blocks_at; cut < f.size(); ++cut) {
        const Bytes part(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(cut));
        const Walk w = read_blocks(part, blocks_at);
        std::size_t whole = 0;
        // Counts the blocks that end at or before the cut. With ends of 100, 150 and 230, a cut at
        // 150 keeps two blocks and a cut at 149 keeps one.
        while (whole < ends.size() && ends[whole] <= cut)
            ++whole;
        EXPECT_EQ(w.blocks, whole) << "cut at " << cut;
        // A cut exactly between blocks leaves a well-formed shorter file, which the reader cannot
        // tell from a finished one. The test on `whole` keeps ends[whole - 1] from indexing before
        // the array.
        const bool on_boundary = cut == blocks_at || (whole > 0 && ends[whole - 1] == cut);
        EXPECT_EQ(w.ending, on_boundary ? Ending::Complete : Ending::Truncated) << "cut at " << cut;
    }
}

TEST(RecordingFormat, AFlippedByteStopsTheWalkBeforeItsBlock) {
    const Bytes f = sample_file();
    const std::size_t second = block_offset(f, 1);
    const std::size_t third = block_offset(f, 2);
    for (std::size_t at = second; at < third; ++at) {
        Bytes bad = f;
        bad[at] ^= std::byte{0x10};
        const Walk w = read_blocks(bad, open_recording(bad)->blocks_at);
        // A flip in the length may also make the block look longer than the file.
        EXPECT_NE(w.ending, Ending::Complete) << "flip at " << at;
        // The third block is intact but follows the damage, so it is not replayed either.
        EXPECT_EQ(w.blocks, 1u) << "flip at " << at;
        EXPECT_EQ(w.records.size(), 2u) << "flip at " << at;
    }
    EXPECT_EQ(describe_ending(Ending::Damaged, 1),
              "recording damaged after block 1: replaying the blocks before it");
    EXPECT_EQ(describe_ending(Ending::Truncated, 2),
              "recording cut short: replaying its 2 whole blocks");
}

TEST(RecordingFormat, RefusesWhatItCannotReplayWithOneLine) {
    Header future = sample_header();
    // The header is encoded with this version in place, so its checksum matches and the version is
    // what gets refused.
    future.version = 2;
    Bytes header_flip = encode_header(sample_header());
    header_flip[20] ^= std::byte{1};
    const Bytes good = encode_header(sample_header());
    // Text without the magic is plainly not a recording, while the magic alone, or a header one
    // byte short, is recognised and reported as cut short.
    const struct {
        const char* name;
        Bytes file;
        std::string line;
    } cases[] = {
        {"empty", {}, "not a recording"},
        {"text", text_bytes("hello, this is not a recording at all"), "not a recording"},
        {"magic only", Bytes(kMagic.begin(), kMagic.end()), "not a recording: header cut short"},
        {"header cut", Bytes(good.begin(), good.end() - 1), "not a recording: header cut short"},
        {"header flipped", header_flip, "not a recording: header checksum does not match"},
        {"future version", encode_header(future),
         "unsupported recording format version 2 (this client reads 1)"},
    };
    for (const auto& c : cases) {
        const auto opened = open_recording(c.file);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().to_string(), c.line) << c.name;
    }
}

TEST(RecordingFormat, AHeaderWithNoBlocksIsAnEmptyCompleteRecording) {
    const Bytes f = encode_header(sample_header());
    const Walk w = read_blocks(f, open_recording(f)->blocks_at);
    EXPECT_EQ(w.ending, Ending::Complete);
    EXPECT_TRUE(w.records.empty());
}

TEST(RecordingFormat, Crc32MatchesTheStandardCheckValue) {
    // Ties crc32 to the common CRC-32 used by zlib; another polynomial or bit order would give a
    // different value.
    EXPECT_EQ(crc32(text_bytes("123456789")), 0xCBF43926u);
}

}  // namespace
}  // namespace zx::api::rec
