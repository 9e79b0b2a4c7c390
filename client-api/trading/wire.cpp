/*
 * Builds the client's login and command bytes and checks the server's ready answer. check_ready
 * compares that answer with the scope the login was encoded from. encode_command returns the bytes
 * together with the key that identifies the request in later reports.
 */
#include "client-api/trading/wire.hpp"

namespace zx::api::trading {

LoginBytes encode_login(const ConnectionScope& scope, const Bytes16& token) {
    return encode_message(
        LoginRequest{scope.runtime_id, scope.boot_epoch, scope.book_id, scope.user_id, token});
}

Result<void> check_ready(std::span<const std::byte, kTradingReadySize> ready,
                         const ConnectionScope& login) {
    if (!has_header<TradingReady>(ready)) {
        return fail("invalid TradingReady header");
    }
    const TradingReady got = wire::View<TradingReady>(ready.data()).decode();
    // All four fields must match; connection_id takes no part, as the login does not carry it.
    if (got != TradingReady{login.runtime_id, login.boot_epoch, login.book_id, login.user_id}) {
        return fail("TradingReady scope mismatch");
    }
    return {};
}

EncodedCommand encode_command(const Command& command, std::uint64_t request_id) {
    EncodedCommand out;
    out.bytes.reserve(128);
    auto put = [&](const auto& bytes) { out.bytes.assign(bytes.begin(), bytes.end()); };
    if (const auto* cancel = std::get_if<CancelOrder>(&command)) {
        // The command is const, so a copy takes the given id, replacing any request_id already
        // set.
        CancelOrder c = *cancel;
        c.request_id = request_id;
        put(encode_message(c));
        out.keys.push_back(RequestKey{request_id, c.account_slot});
    } else {
        // A snapshot covers the whole account: its slot is always 0.
        put(encode_message(SnapshotRequest{0, request_id}));
        out.keys.push_back(RequestKey{request_id, 0});
    }
    return out;
}

}  // namespace zx::api::trading
