// Settings files that are not what their names say: whatever sits where a `.env` or a
// Config.toml is looked for, start-up neither dies, nor blocks, nor reads without bound. A `.env`
// that cannot be read is skipped; such a Config.toml is one warning. Each row then puts a proper
// file in the same place, which is read as usual.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "client-api/config/client_config.hpp"
#include "client-api/config/dotenv.hpp"
#include "tests/client-api/config/temp_dir.hpp"

namespace zx::fault {
namespace {

namespace fs = std::filesystem;

enum class Kind { Directory, Fifo, Socket, Device, Huge };

// The scenario's name in the fault matrix, after the file it is about.
std::string kind_name(Kind k) {
    switch (k) {
        case Kind::Directory:
            return "is_a_directory";
        case Kind::Fifo:
            return "is_a_fifo_nobody_writes_to";
        case Kind::Socket:
            return "is_a_socket";
        case Kind::Device:
            return "is_an_endless_device";
        case Kind::Huge:
            return "is_8_GiB";
    }
    return "?";
}

// Makes `where` the odd entry; false when this machine cannot.
bool make(Kind kind, const fs::path& where) {
    switch (kind) {
        case Kind::Directory:
            return fs::create_directories(where / "bin");
        case Kind::Fifo:
            return ::mkfifo(where.c_str(), 0600) == 0;
        case Kind::Socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (where.string().size() >= sizeof addr.sun_path) return false;
            std::strcpy(addr.sun_path, where.c_str());
            const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            return ok;
        }
        case Kind::Device:
            // Endless: a reader without a bound never finishes.
            fs::create_symlink("/dev/zero", where);
            return true;
        case Kind::Huge: {
            // Sparse, so no disk is spent on it.
            std::ofstream(where) << "ZENTRIVOX_FAULT_PROBE=huge\n";
            fs::resize_file(where, std::uintmax_t{8} << 30);
            return true;
        }
    }
    return false;
}

void replace_with_file(const fs::path& where, const std::string& text) {
    fs::remove_all(where);
    std::ofstream(where) << text;
}

// The process environment for the length of a test.
class Env {
  public:
    Env(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~Env() { ::unsetenv(name_); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

  private:
    const char* name_;
};

class OddDotenv : public ::testing::TestWithParam<Kind> {};
class OddConfigToml : public ::testing::TestWithParam<Kind> {};

TEST_P(OddDotenv, IsSkipped) {
    test_support::TempDir dir;
    const fs::path env_file = dir.path() / ".env";
    ASSERT_TRUE(make(GetParam(), env_file));
    Env config_dir("ZENTRIVOX_CONFIG_DIR", dir.path().string());
    ::unsetenv("ZENTRIVOX_FAULT_PROBE");

    api::load_dotenv_files();
    EXPECT_EQ(std::getenv("ZENTRIVOX_FAULT_PROBE"), nullptr);

    replace_with_file(env_file, "ZENTRIVOX_FAULT_PROBE=read\n");
    api::load_dotenv_files();
    ASSERT_NE(std::getenv("ZENTRIVOX_FAULT_PROBE"), nullptr);
    EXPECT_STREQ(std::getenv("ZENTRIVOX_FAULT_PROBE"), "read");
    ::unsetenv("ZENTRIVOX_FAULT_PROBE");
}

TEST_P(OddConfigToml, IsOneWarning) {
    test_support::TempDir dir;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named by ZENTRIVOX_CONFIG" : "in the configuration directory");
        const fs::path toml = dir.path() / (named ? "named.toml" : "Config.toml");
        ASSERT_TRUE(make(GetParam(), toml));
        Env config_dir("ZENTRIVOX_CONFIG_DIR", dir.path().string());
        std::optional<Env> config;
        if (named) config.emplace("ZENTRIVOX_CONFIG", toml.string());

        const auto loaded = api::load_client_config(api::process_env);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().message(),
                  named ? "ZENTRIVOX_CONFIG=" + toml.string() : "read " + toml.string());

        replace_with_file(toml, "[connection]\nusername = \"ann\"\n");
        const auto good = api::load_client_config(api::process_env);
        ASSERT_TRUE(good.has_value()) << good.error().to_string();
        ASSERT_TRUE(good->has_value());
        EXPECT_EQ((*good)->connection->username, "ann");
        fs::remove(toml);
    }
}

const auto kKinds =
    ::testing::Values(Kind::Directory, Kind::Fifo, Kind::Socket, Kind::Device, Kind::Huge);
INSTANTIATE_TEST_SUITE_P(SettingsFaults, OddDotenv, kKinds,
                         [](const auto& info) { return "dotenv_" + kind_name(info.param); });
INSTANTIATE_TEST_SUITE_P(SettingsFaults, OddConfigToml, kKinds,
                         [](const auto& info) { return "Config_toml_" + kind_name(info.param); });

}  // namespace
}  // namespace zx::fault
