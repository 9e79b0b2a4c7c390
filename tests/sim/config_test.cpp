/*
 * Checks how the simulator's settings are read: the users file, the completion of the account
 * list, and the command line. Parsing the file yields names and passwords, finishing the list
 * assigns user ids or makes up a demo account, and the command line result carries either a config
 * or an exit code.
 */
#include "sim/config.hpp"

#include <gtest/gtest.h>

namespace zx::sim {
namespace {

TEST(SimConfig, UsersFile) {
    // The input mixes a comment, a CRLF line ending, a blank line and a password with colons in
    // it. Only the first colon separates, so bob's password is a:b:c.
    auto users = parse_users_file("# accounts\nann:pw\r\n\nbob:a:b:c\n");
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 2u);
    EXPECT_EQ((*users)[0].password, "pw");
    EXPECT_EQ((*users)[1].password, "a:b:c");

    // A missing colon, an empty name, and a bad line after a good one: a single bad line fails the
    // whole file, and the error gives its number counted from 1.
    for (auto bad : {"ann\n", ":pw\n", "ok:1\nnocolon"}) {
        auto r = parse_users_file(bad);
        EXPECT_FALSE(r) << bad;
    }
    EXPECT_EQ(parse_users_file("ok:1\nnocolon").error().message(),
              "users file line 2: expected name:password");
}

TEST(SimConfig, AccountsAreNumberedAndNeverDefaultToAFixedPassword) {
    bool generated = false;
    // Ids passed in as 0 are assigned in list order from 1001; a name that occurs twice is
    // refused.
    auto users = finish_users({{"ann", "x", 0}, {"bob", "y", 0}}, &generated);
    ASSERT_TRUE(users);
    EXPECT_FALSE(generated);
    EXPECT_EQ(users->at(0).user_id, 1001u);
    EXPECT_EQ(users->at(1).user_id, 1002u);
    EXPECT_FALSE(finish_users({{"ann", "x", 0}, {"ann", "y", 0}}, &generated));

    auto first = finish_users({}, &generated);
    ASSERT_TRUE(first);
    EXPECT_TRUE(generated);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->at(0).name, "demo");
    EXPECT_EQ(first->at(0).password.size(), 16u);
    // Each call makes a new password, so two generated demo accounts must differ.
    auto second = finish_users({}, &generated);
    EXPECT_NE(first->at(0).password, second->at(0).password);
}

TEST(SimConfig, CommandLine) {
    const char* defaults[] = {"zentrivox-sim"};
    auto d = parse_command_line(1, defaults);
    ASSERT_TRUE(d.config);
    EXPECT_EQ(d.config->admin_port, 11001);
    EXPECT_FALSE(d.config->arena);
    EXPECT_TRUE(d.config->generated_demo);

    const char* given[] = {"zentrivox-sim", "--arena", "--admin-port", "12001", "--user", "ann:pw"};
    auto g = parse_command_line(6, given);
    ASSERT_TRUE(g.config);
    EXPECT_TRUE(g.config->arena);
    EXPECT_EQ(g.config->admin_port, 12001);
    ASSERT_EQ(g.config->users.size(), 1u);
    EXPECT_EQ(g.config->users[0].name, "ann");
    EXPECT_FALSE(g.config->generated_demo);

    // 65400 is within the 16-bit port range and is still refused as an admin port.
    const char* bad_port[] = {"zentrivox-sim", "--admin-port", "65400"};
    auto p = parse_command_line(3, bad_port);
    EXPECT_FALSE(p.config);
    EXPECT_EQ(p.exit_code, 2);
    const char* unknown[] = {"zentrivox-sim", "--no-such-option"};
    EXPECT_EQ(parse_command_line(2, unknown).exit_code, 2);
    const char* help[] = {"zentrivox-sim", "--help"};
    // Help yields no config either, so the exit code of 0 is what tells it from the errors, which
    // give 2.
    auto h = parse_command_line(2, help);
    EXPECT_FALSE(h.config);
    EXPECT_EQ(h.exit_code, 0);
    const char* bad_user[] = {"zentrivox-sim", "--user", "ann"};
    auto b = parse_command_line(3, bad_user);
    EXPECT_FALSE(b.config);
    EXPECT_EQ(b.exit_code, 2);
}

}  // namespace
}  // namespace zx::sim
