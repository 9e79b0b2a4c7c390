#include "client-api/record/recorder.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zx::api::rec {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/zx-recorder-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::vector<std::byte> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* b = reinterpret_cast<const std::byte*>(chars.data());
    return std::vector<std::byte>(b, b + chars.size());
}

std::vector<std::byte> payload(std::size_t n, std::uint8_t fill) {
    return std::vector<std::byte>(n, std::byte{fill});
}

const Header kHeader{kFormatVersion, "0.1.0", "ann", "127.0.0.1:1", 5};

TEST(Recorder, WritesEveryRecordInOrderAndNeverOverwritesAFile) {
    TempDir dir;
    const fs::path file = dir.path / "a.zxrec";
    {
        auto r = Recorder::start(file, kHeader, {.flush_every = 5ms});
        ASSERT_TRUE(r) << r.error().to_string();
        for (std::uint8_t i = 0; i < 100; ++i) {
            (*r)->offer(Source::RelayFrame, payload(i, i), 1000 + i);
            if (i % 10 == 0) std::this_thread::sleep_for(2ms);  // several blocks
        }
        (*r)->stop();
        EXPECT_EQ((*r)->recorded(), 100u);
        EXPECT_EQ((*r)->dropped(), 0u);
    }
    const auto bytes = slurp(file);
    const auto opened = open_recording(bytes);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->header.user, "ann");
    const Walk w = read_blocks(bytes, opened->blocks_at);
    EXPECT_EQ(w.ending, Ending::Complete);
    EXPECT_GT(w.blocks, 1u);
    ASSERT_EQ(w.records.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(w.records[i].time_unix_ns, 1000 + i);
        ASSERT_EQ(w.records[i].bytes.size(), i);
        if (i > 0) {
            EXPECT_EQ(w.records[i].bytes[0], std::byte(i));
        }
    }

    auto again = Recorder::start(file, kHeader);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().to_string().find("File exists"), std::string::npos);
    EXPECT_EQ(slurp(file), bytes);
}

// A writer that falls behind never holds up the feed: past the buffer's bound each record is
// dropped and counted, and what was taken is written by the stop.
TEST(Recorder, AWriterBehindDropsAndCountsInsteadOfBlocking) {
    TempDir dir;
    const fs::path file = dir.path / "b.zxrec";
    auto r = Recorder::start(
        file, kHeader,
        {.queue_bytes = 10 * (kRecordPrefix + 100), .flush_every = std::chrono::hours(1)});
    ASSERT_TRUE(r);
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
        (*r)->offer(Source::ObserverMessage, payload(100, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    // The writer takes the buffer once it is half full, so how many it saved depends on when it
    // ran; a thousand offers in a row always outrun a buffer of ten, and nothing goes uncounted.
    (*r)->stop();
    EXPECT_GT((*r)->dropped(), 0u);
    EXPECT_EQ((*r)->dropped() + (*r)->recorded(), 1000u);
    const auto bytes = slurp(file);
    EXPECT_EQ(read_blocks(bytes, open_recording(bytes)->blocks_at).records.size(),
              (*r)->recorded());
}

// A file size limit stands for a full disk: the recording stops growing, says why, counts what
// it could not keep, and the file still replays up to its last whole block.
TEST(Recorder, AFullDiskEndsTheFileCleanlyAndIsReported) {
    TempDir dir;
    const fs::path file = dir.path / "c.zxrec";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{16 * 1024, 16 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        auto r = Recorder::start(file, kHeader, {.flush_every = 1ms});
        if (!r) ::_exit(11);
        for (int i = 0; i < 400; ++i) {
            (*r)->offer(Source::RelayFrame, payload(500, 7));
            std::this_thread::sleep_for(200us);
        }
        (*r)->stop();
        const auto why = (*r)->failure();
        if (!why) ::_exit(12);
        std::fprintf(stderr, "failure: %s\n", why->c_str());
        if ((*r)->dropped() == 0 || (*r)->recorded() + (*r)->dropped() != 400) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const auto bytes = slurp(file);
    EXPECT_LE(bytes.size(), 16u * 1024);
    const Walk w = read_blocks(bytes, open_recording(bytes)->blocks_at);
    EXPECT_GT(w.records.size(), 0u);
    EXPECT_LT(w.records.size(), 400u);
}

// A kill -9 loses only what the writer had not taken yet: records handed over more than one
// flush period before the kill are in the file, as whole blocks.
TEST(Recorder, AKilledProcessLosesAtMostTheLastFlushPeriod) {
    TempDir dir;
    const fs::path file = dir.path / "d.zxrec";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto r = Recorder::start(file, kHeader, {.flush_every = 250ms});
        if (!r) ::_exit(11);
        for (int i = 0; i < 100; ++i)
            (*r)->offer(Source::RelayFrame, payload(50, 1));
        std::this_thread::sleep_for(600ms);
        for (int i = 0; i < 100; ++i)
            (*r)->offer(Source::RelayFrame, payload(50, 2));
        ::kill(::getpid(), SIGKILL);
        ::_exit(12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto bytes = slurp(file);
    const Walk w = read_blocks(bytes, open_recording(bytes)->blocks_at);
    EXPECT_EQ(w.ending, Ending::Complete);
    ASSERT_GE(w.records.size(), 100u);
    EXPECT_EQ(w.records[99].bytes[0], std::byte{1});
}

}  // namespace
}  // namespace zx::api::rec
