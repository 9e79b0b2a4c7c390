#include "client-api/config/dotenv.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zx::api {
namespace {

using A = DotenvAssignment;

// A literal with embedded NULs, whole.
template <std::size_t N>
std::string bytes(const char (&s)[N]) {
    return std::string(s, N - 1);
}

EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(DecodeText, ByteOrderMarksAndInvalidSequences) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFZENTRIVOX_A=1", "ZENTRIVOX_A=1"},
        // UTF-16 little and big endian, with "é" and a surrogate pair (U+1F600).
        {bytes("\xFF\xFE"
               "A\0\xE9\0=\0"),
         "A\xC3\xA9="},
        {bytes("\xFE\xFF\0A\xD8\x3D\xDE\x00"), "A\xF0\x9F\x98\x80"},
        // An unpaired surrogate and an odd trailing byte each become U+FFFD.
        {bytes("\xFF\xFE\x00\xD8"
               "A\0"
               "B"),
         "\xEF\xBF\xBD"
         "A\xEF\xBF\xBD"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        // A truncated sequence is one replacement; an overlong one is replaced byte by byte.
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBDx"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Encoded surrogates are not UTF-8.
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_text(c.in), c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(ParseDotenv, Lines) {
    struct Case {
        std::string in;
        std::vector<A> out;
    };
    const std::vector<Case> cases = {
        {"ZENTRIVOX_USER=alice", {{"ZENTRIVOX_USER", "alice"}}},
        {"export ZENTRIVOX_USER=\"alice\"", {{"ZENTRIVOX_USER", "alice"}}},
        {"ZENTRIVOX_USER=\"alice\"", {{"ZENTRIVOX_USER", "alice"}}},
        {"ZENTRIVOX_USER='al ice'", {{"ZENTRIVOX_USER", "al ice"}}},
        // Quotes come off only in matching pairs, and a lone quote stays.
        {"ZENTRIVOX_A=\"x'\nZENTRIVOX_B=\"\nZENTRIVOX_C=\"\"",
         {{"ZENTRIVOX_A", "\"x'"}, {"ZENTRIVOX_B", "\""}, {"ZENTRIVOX_C", ""}}},
        // No escapes, no expansion, no comments after the value.
        {"ZENTRIVOX_P=a\\nb $HOME # not a comment",
         {{"ZENTRIVOX_P", "a\\nb $HOME # not a comment"}}},
        {"  ZENTRIVOX_K  =  v = w  \r\n", {{"ZENTRIVOX_K", "v = w"}}},
        // Unicode white space (no-break space, ideographic space) is trimmed too.
        {"\xC2\xA0ZENTRIVOX_K=v\xE3\x80\x80", {{"ZENTRIVOX_K", "v"}}},
        {"# ZENTRIVOX_X=1\n\n   \nZENTRIVOX_Y=2", {{"ZENTRIVOX_Y", "2"}}},
        {"ZENTRIVOX_EMPTY=", {{"ZENTRIVOX_EMPTY", ""}}},
        {"ZENTRIVOX_=bare prefix", {{"ZENTRIVOX_", "bare prefix"}}},
        // Keys that cannot be set from a file, and lines that are not assignments.
        {"HOME=/tmp\nPATH=/x\nzentrivox_user=a\nZENTRIVOX=a\nZENTRIVOX_A-B=1\nZENTRIVOX_É=1", {}},
        {"ZENTRIVOX_USER alice\nexport\nexport  ZENTRIVOX_Q=1", {{"ZENTRIVOX_Q", "1"}}},
        {"Export ZENTRIVOX_Q=1\nexport\tZENTRIVOX_R=1", {}},
        {bytes("ZENTRIVOX_NUL=a\0b\nZENTRIVOX_OK=1"), {{"ZENTRIVOX_OK", "1"}}},
        {bytes("\xFF\xFE"
               "Z\0E\0N\0T\0R\0I\0V\0O\0X\0_\0U\0=\0b\0\r\0\n\0"),
         {{"ZENTRIVOX_U", "b"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_dotenv(c.in), c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(SelectAssignments, EnvironmentWinsThenFirstFile) {
    const std::vector<std::string> files = {
        "ZENTRIVOX_A=first\nZENTRIVOX_B=first\nZENTRIVOX_A=again",
        "ZENTRIVOX_A=second\nZENTRIVOX_C=second\nZENTRIVOX_SET=second",
    };
    const auto env = env_of({{"ZENTRIVOX_SET", "env"}});
    EXPECT_EQ(select_assignments(files, env),
              (std::vector<A>{
                  {"ZENTRIVOX_A", "first"}, {"ZENTRIVOX_B", "first"}, {"ZENTRIVOX_C", "second"}}));
}

TEST(SelectAssignments, VariableSetToEmptyStillCountsAsPresent) {
    EXPECT_TRUE(
        select_assignments({"ZENTRIVOX_USER=bob"}, env_of({{"ZENTRIVOX_USER", ""}})).empty());
}

}  // namespace
}  // namespace zx::api
