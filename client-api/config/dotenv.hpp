#pragma once
// `.env` files: decoding, parsing into ZENTRIVOX_ assignments, and loading into the environment.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/config/directories.hpp"

namespace zx::api {

struct DotenvAssignment {
    std::string key;
    std::string value;

    bool operator==(const DotenvAssignment&) const = default;
};

// Bytes to UTF-8: a UTF-8 byte order mark is dropped, a UTF-16 one (either order) selects
// UTF-16; every invalid sequence becomes U+FFFD.
std::string decode_text(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The valid assignments of one file, in file order; malformed lines are skipped.
std::vector<DotenvAssignment> parse_dotenv(std::string_view bytes);

// The files one pass reads, in order of precedence: the configuration directory's `.env`,
// then the nearest `.env` found upwards from the working directory.
std::vector<std::filesystem::path> dotenv_candidates(const EnvLookup& env);

// What one pass sets, given each candidate's contents in order: variables already in the
// environment keep their values and the first file to assign a key wins.
std::vector<DotenvAssignment> select_assignments(const std::vector<std::string>& files,
                                                 const EnvLookup& env);

// One loading pass over the process environment. Never fails; unreadable files are skipped.
void load_dotenv_files();

}  // namespace zx::api
