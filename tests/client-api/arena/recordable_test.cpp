#include <gtest/gtest.h>

#include <string>

#include "client-api/arena/client.hpp"

namespace zx::api {
namespace {

// What lets its holder into an arena never reaches a recording: the credentials' tokens and
// the invite codes, in every answer that carries them.
TEST(RecordableResponse, KeepsNoCredentialTokenAndNoInviteCode) {
    constexpr json::U128 kSecretToken = (json::U128{0x5EC2E7} << 64) | 0x1234'5678'9ABC'DEF0ULL;
    ArenaCredential cred;
    cred.username = "bob";
    cred.user_id = 7;
    cred.token = kSecretToken;
    ArenaCreatedReport report;
    report.arena_id = 3;
    report.runtime.runtime_id = 9;
    report.runtime.boot_epoch[0] = 1;
    report.invite_code = "INVITE-SECRET-1";
    report.credentials = {cred, cred};
    ArenaStatusReport status;
    status.arena_id = 3;
    status.invite_code = "INVITE-SECRET-2";
    ArenaMembership membership;
    membership.runtime = report.runtime;
    membership.credentials = {cred};

    const ArenaServiceResponse answers[] = {
        arena::Info{report},
        arena::Created{report},
        arena::ArenaList{{status, status}},
        arena::Joined{membership},
        arena::MyCredentials{membership},
    };
    const std::string secret_digits = json::u128_to_string(kSecretToken);
    for (const auto& a : answers) {
        const std::string live = serialize_response(a);
        const std::string kept = recordable_response(a);
        EXPECT_NE(live, kept);
        EXPECT_EQ(kept.find("INVITE-SECRET"), std::string::npos) << kept;
        EXPECT_EQ(kept.find(secret_digits), std::string::npos) << kept;
        // Still an answer of the same kind, which a replay reads like a live one.
        const auto back = parse_response(kept);
        ASSERT_TRUE(back) << kept;
        EXPECT_EQ(back->index(), a.index());
    }
}

}  // namespace
}  // namespace zx::api
