/*
 * A byte stream is fed to the reader in pieces and frames are taken out with next(), the framing
 * passed in deciding where each one ends and which headers are refused. The first tests cut the
 * same streams at every offset and expect the same frames or the same refusal; the others cover
 * deadlines, block ownership and dropped bytes. A frame is a view into the reader's block, so it
 * has to be copied, or its block held, before more is fed.
 */
#include "client-api/net/frame_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/server_wire.hpp"

namespace zx::net {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::byte>;
// The reader is given the time with each feed and each late() call, so deadlines are tested
// without waiting.
const Clock::time_point t0{};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes relay_frame(std::uint16_t kind, std::size_t payload, std::uint8_t fill) {
    Bytes out;
    api::append_frame(out, kind, Bytes(payload, std::byte{fill}));
    return out;
}
Bytes message(std::uint16_t kind, std::size_t payload, std::uint8_t fill) {
    Bytes out;
    api::append_message(out, kind, Bytes(payload, std::byte{fill}));
    return out;
}
Bytes report(std::uint64_t batch, std::uint32_t index, std::uint32_t count) {
    api::trading::AccountState a;
    a.user_id = 7;
    // Gives each report its own contents: batch 3, index 1 becomes 301, so swapped or repeated
    // reports would show.
    a.cash = static_cast<std::int64_t>(batch * 100 + index);
    Bytes out;
    api::trading::append_report(out, {{0, 0, batch, index, count}, a});
    return out;
}

// Feeds `stream` cut at `cuts` (ascending offsets), taking every whole frame after each
// piece; the frames, or the framing's refusal as the last element's text.
template <Framing F>
std::vector<Bytes> frames_of(const F& framing, const Bytes& stream, std::vector<std::size_t> cuts,
                             std::string* refusal = nullptr, FrameReaderOptions options = {}) {
    FrameReader reader(options);
    std::vector<Bytes> out;
    // The end of the stream is the last cut, so the remainder is fed too. With no cuts given, the
    // whole stream goes in at once.
    cuts.push_back(stream.size());
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        reader.feed(std::span(stream).subspan(at, cut - at), t0);
        at = cut;
        for (;;) {
            // There are three outcomes: an error means the framing refused a header and ends the
            // run with the frames so far, an empty optional means more bytes are needed, and
            // otherwise there is a frame and another may follow from the same piece.
            auto frame = reader.next(framing);
            if (!frame) {
                if (refusal) *refusal = frame.error().to_string();
                return out;
            }
            if (!*frame) break;
            // Copied, because a later feed may write over the block the view points into.
            out.emplace_back((*frame)->begin(), (*frame)->end());
        }
    }
    return out;
}

template <Framing F>
void expect_same_at_every_cut(const F& framing, const Bytes& stream,
                              const std::vector<Bytes>& want, const char* name,
                              FrameReaderOptions options = {}) {
    EXPECT_EQ(frames_of(framing, stream, {}, nullptr, options), want) << name << ": whole";
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        EXPECT_EQ(frames_of(framing, stream, {cut}, nullptr, options), want)
            << name << ": cut at " << cut;
    }
    // Every offset becomes a cut, so the reader gets one byte per feed and has to put each header
    // together from single bytes.
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < stream.size(); ++i)
        every.push_back(i);
    EXPECT_EQ(frames_of(framing, stream, every, nullptr, options), want)
        << name << ": byte by byte";
}

// However a stream is cut into receives, the same frames come out, whole and in order; the
// relay's length prefix is not handed on.
TEST(FrameReader, EveryCutGivesTheSameFrames) {
    const Bytes a = relay_frame(202, 56, 0x11), b = relay_frame(200, 496, 0x22),
                c = relay_frame(999, 0, 0x33);
    expect_same_at_every_cut(api::RelayFraming{}, cat({a, b, c}),
                             {Bytes(a.begin() + 4, a.end()), Bytes(b.begin() + 4, b.end()),
                              Bytes(c.begin() + 4, c.end())},
                             "relay");

    const Bytes r0 = report(3, 0, 2), r1 = report(3, 1, 2), r2 = report(4, 0, 1);
    expect_same_at_every_cut(api::trading::ReportFraming{}, cat({r0, r1, r2}), {r0, r1, r2},
                             "reports");

    const Bytes fill = message(201, 96, 0x44), empty = message(202, 0, 0x55);
    Bytes bad_magic = message(201, 96, 0x66);
    bad_magic[0] = std::byte{0};
    std::vector<Bytes> observed{fill};
    // Skipped bytes are handed on as 24-byte frames. The payload holds only 0x66, so skipping goes
    // on until the next real message, which starts on a 24-byte step. The slices need the message
    // length to be a multiple of 24, or the last would pass its end.
    for (std::size_t at = 0; at < bad_magic.size(); at += 24)  // no resynchronisation
        observed.emplace_back(bad_magic.begin() + at, bad_magic.begin() + at + 24);
    observed.push_back(empty);
    expect_same_at_every_cut(api::ObserverFraming{}, cat({fill, bad_magic, empty}), observed,
                             "observer, a bad magic skips 24 bytes at a time");

    // Blocks smaller than a frame: each frame still comes out whole.
    FrameReaderOptions small;
    // The second frame has 496 payload bytes and cannot fit in 64, so the reader has to provide
    // larger storage for it.
    small.capacity = 64;
    small.min_room = 16;
    expect_same_at_every_cut(api::RelayFraming{}, cat({a, b}),
                             {Bytes(a.begin() + 4, a.end()), Bytes(b.begin() + 4, b.end())},
                             "relay, frames over the block size", small);
}

// A refused header stops the reader where it is, at every cut, after the good frames.
TEST(FrameReader, RefusedHeadersStopTheStream) {
    struct Row {
        const char* name;
        Bytes stream;
        std::size_t good;
        std::string refusal;
    };
    // Four zero bytes are read as a length of 0; 65537 is one more than 64 * 1024.
    Bytes zero_length(4), over_64k(4);
    api::wire::store<std::uint32_t>(over_64k.data(), 0, 65537);
    Bytes oversized = report(1, 0, 1);
    api::wire::store<std::uint32_t>(oversized.data(), 4, 489);
    Bytes unknown_command = message(102, 16, 0);
    // The number in each row counts the frames ahead of the bad header. In the second row a valid
    // frame follows the refused length and must not come out, so the count is 0.
    const Row rows[] = {
        {"relay length 0", cat({relay_frame(202, 56, 1), zero_length}), 1,
         "invalid frame length"},
        {"relay length 65537", cat({over_64k, relay_frame(202, 56, 1)}), 0,
         "invalid frame length"},
        {"oversized report", cat({report(1, 0, 1), oversized}), 1,
         "invalid/oversized private frame"},
        {"command of another kind", unknown_command, 0, "unsupported command kind 102"},
    };
    for (const Row& r : rows) {
        for (std::size_t cut = 1; cut < r.stream.size(); ++cut) {
            std::string refusal;
            std::vector<Bytes> got;
            // Framings are distinct types, so the row's expected text picks one. A new row has to
            // match one of the two prefixes or it is run with ReportFraming, as
            // "invalid/oversized" is, since it does not start with "invalid frame".
            if (r.refusal.starts_with("unsupported")) {
                got = frames_of(api::trading::CommandFraming{}, r.stream, {cut}, &refusal);
            } else if (r.refusal.starts_with("invalid frame")) {
                got = frames_of(api::RelayFraming{}, r.stream, {cut}, &refusal);
            } else {
                got = frames_of(api::trading::ReportFraming{}, r.stream, {cut}, &refusal);
            }
            EXPECT_EQ(got.size(), r.good) << r.name << " cut at " << cut;
            EXPECT_EQ(refusal, r.refusal) << r.name << " cut at " << cut;
        }
    }
}

// The deadline runs from the first byte of an unfinished frame, or for the relay afresh from
// the first byte after the length; a reader with nothing pending is never late.
TEST(FrameReader, PartialFramesHaveTheirDeadline) {
    const Bytes frame = relay_frame(202, 56, 1);
    struct Row {
        const char* name;
        DeadlineFrom from;
        std::size_t first, second;  // bytes fed at t0 and at t0 + 3 s
        Clock::duration late_at;    // from t0; zero: never
    };
    // With EachPart the 4 length bytes arrive at t0 and the first message bytes at 3 s, so the
    // frame is late at 3 + 5 = 8 s. Under Frame the same bytes are late at 5 s, and so is EachPart
    // when length and message bytes arrive together at t0.
    const Row rows[] = {
        {"nothing pending", DeadlineFrom::Frame, 0, 0, 0s},
        {"half a length", DeadlineFrom::Frame, 2, 0, 5s},
        {"length, then part of the message later", DeadlineFrom::Frame, 4, 10, 5s},
        {"each part: the message has its own", DeadlineFrom::EachPart, 4, 10, 8s},
        {"each part: a stalled length", DeadlineFrom::EachPart, 3, 0, 5s},
        {"each part: length and message bytes at once", DeadlineFrom::EachPart, 10, 0, 5s},
        {"a whole frame, taken", DeadlineFrom::Frame, frame.size(), 0, 0s},
    };
    for (const Row& r : rows) {
        FrameReaderOptions o;
        o.deadline = 5s;
        o.deadline_from = r.from;
        FrameReader reader(o);
        // Ends on an empty optional or on a refusal. It runs between the two feeds, so the reader
        // has dealt with a complete length before the later bytes arrive.
        auto take = [&] {
            while (auto f = reader.next(api::RelayFraming{})) {
                if (!*f) break;
            }
        };
        // Either count may be 0, and feeding an empty span must not start a deadline.
        reader.feed(std::span(frame).first(r.first), t0);
        take();
        reader.feed(std::span(frame).subspan(r.first, r.second), t0 + 3s);
        take();
        if (r.late_at == 0s) {
            EXPECT_FALSE(reader.late(t0 + 1h)) << r.name;
            continue;
        }
        // The limit is inclusive: one millisecond before it the frame is still in time, at the
        // exact instant it is late.
        EXPECT_FALSE(reader.late(t0 + r.late_at - 1ms)) << r.name;
        EXPECT_TRUE(reader.late(t0 + r.late_at)) << r.name;
    }
}

// Frames stay valid while their block is held, however much is read after them; a block that
// nobody holds is reused in place.
TEST(FrameReader, HeldFramesAreNeverWrittenOver) {
    FrameReaderOptions o;
    o.capacity = 256;
    o.min_room = 64;
    FrameReader reader(o);
    const Bytes first = relay_frame(202, 56, 0xA1);
    reader.feed(first, t0);
    auto frame = reader.next(api::RelayFraming{});
    ASSERT_TRUE(frame && *frame);
    const std::span<const std::byte> kept = **frame;
    // The span only points into the block; the hold is what stops the reader from reusing that
    // memory, so it has to be taken before the next feed.
    BlockHold hold(reader.block());
    // 20 frames with 56 payload bytes each come to more than 1100 bytes, several times the
    // 256-byte block. Their fill bytes run from 0 to 19, so a write over the 0xA1 frame would
    // show.
    for (std::uint8_t i = 0; i < 20; ++i) {
        reader.feed(relay_frame(202, 56, i), t0);
        while (auto f = reader.next(api::RelayFraming{})) {
            if (!*f) break;
        }
    }
    EXPECT_EQ(Bytes(kept.begin(), kept.end()), Bytes(first.begin() + 4, first.end()));
    EXPECT_NE(&reader.block(), hold.get()) << "the reader moved on to a fresh block";

    ByteBlock* current = &reader.block();
    for (std::uint8_t i = 0; i < 20; ++i) {
        reader.feed(relay_frame(202, 56, i), t0);
        while (auto f = reader.next(api::RelayFraming{})) {
            if (!*f) break;
        }
    }
    EXPECT_EQ(&reader.block(), current) << "unheld, the same block is used again";
}

// With a pool, a block comes back to it when the last holder lets go, and is the next one
// the reader takes; a held block stays readable once its reader is gone and nothing else
// keeps the pool.
TEST(FrameReader, PooledBlocksAreTakenAgainOnceLetGo) {
    auto pool = std::make_shared<BlockPool>(256);
    FrameReaderOptions o;
    o.capacity = 256;
    o.min_room = 64;
    o.pool = pool;
    // Optional, so that the reader can be destroyed while one of its blocks is still held.
    std::optional<FrameReader> reader(std::in_place, o);
    const Bytes frame = relay_frame(202, 56, 0x5A);
    const auto read_one = [&] {
        reader->feed(frame, t0);
        while (auto f = reader->next(api::RelayFraming{})) {
            if (!*f) break;
        }
    };

    read_one();
    ByteBlock* first = &reader->block();
    std::optional<BlockHold> hold(std::in_place, *first);
    // Reads until the reader changes blocks. The hold is what ends this loop, since an unheld
    // block would be used again in place and the address would stay the same.
    while (&reader->block() == first)
        read_one();
    EXPECT_EQ(pool->in_use(), 2u) << "a held block is not taken again";
    hold.reset();
    EXPECT_EQ(pool->in_use(), 1u);

    ByteBlock* second = &reader->block();
    // Holding the second block forces another change while the first is free again.
    const BlockHold kept(*second);
    while (&reader->block() == second)
        read_one();
    EXPECT_EQ(&reader->block(), first) << "the block given back is the next one taken";

    reader.reset();
    pool.reset();
    // The block keeps the stream as it was received, so the comparison includes the 4-byte length
    // prefix that next() leaves out.
    EXPECT_EQ(Bytes(second->data(), second->data() + frame.size()), frame);
}

// What a receive that times out inside a header does on the observer stream.
TEST(FrameReader, DroppingPendingBytesForgetsTheUnfinishedFrame) {
    FrameReader reader;
    const Bytes fill = message(201, 96, 0x44);
    reader.feed(std::span(fill).first(10), t0);
    // 10 bytes do not complete the header: there is no frame and no refusal, and expected() has
    // nothing to give yet.
    ASSERT_TRUE(reader.next(api::ObserverFraming{}).value() == std::nullopt);
    EXPECT_EQ(reader.pending().size(), 10u);
    EXPECT_FALSE(reader.expected());
    // Without this the 10 old bytes would stand in front of the next message and its header would
    // be read from the wrong place. The deadline they started goes as well.
    reader.drop_pending();
    EXPECT_FALSE(reader.late(t0 + 1h));
    reader.feed(fill, t0);
    auto frame = reader.next(api::ObserverFraming{});
    ASSERT_TRUE(frame && *frame);
    EXPECT_EQ(Bytes((*frame)->begin(), (*frame)->end()), fill);
}

}  // namespace
}  // namespace zx::net
