/*
 * Builds the list of runtimes the simulator advertises, with the endpoints, books and assets of
 * each. PortPlan::from_admin turns one admin port into the whole set of service ports, and
 * build_runtimes writes those ports into endpoint strings and book entries. The exchange comes
 * first in the result, and the arena runtime follows when it is asked for. Nothing is bound or
 * opened here; the result is only data.
 */
#include "sim/runtimes.hpp"

#include <sys/random.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "client-api/feed/records.hpp"
#include "sim/asset_catalog.hpp"

namespace zx::sim {
namespace {

using api::AssetDescription;
using api::BookEndpoints;
using api::RuntimeDescriptor;

std::string local(std::uint16_t port) {
    return fmt::format("127.0.0.1:{}", port);
}

api::Bytes16 fresh_epoch() {
    api::Bytes16 b{};
    // The buffer starts as zeros, so the body runs at least once, and it repeats if the random
    // bytes are themselves all zero. A failed or short read sets the first byte to 1, which ends
    // the loop, so the epoch returned is never all zero.
    while (std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; })) {
        if (::getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) b[0] = 1;
    }
    return b;
}

}  // namespace

PortPlan PortPlan::from_admin(std::uint16_t admin) {
    // The sum is cut to 16 bits, so an admin port too near 65535 would wrap to low ports without
    // an error. For admin 7000, exchange control is 7001, its first book 7010, arena control 7021,
    // and market data starts at 7100.
    auto at = [admin](unsigned offset) { return static_cast<std::uint16_t>(admin + offset); };
    return PortPlan{.admin = admin,
                    .exchange_control = at(1),
                    .exchange_observer = at(2),
                    .exchange_relay = at(3),
                    .exchange_ingress_base = at(10),
                    .arena_control = at(21),
                    .arena_observer = at(22),
                    .arena_relay = at(23),
                    .arena_service = at(24),
                    .arena_ingress = at(25),
                    .arena_book_ingress_base = at(26),
                    .market_data_base = at(100)};
}

std::vector<SimRuntime> build_runtimes(const PortPlan& ports, bool with_arena) {
    std::vector<SimRuntime> out;

    SimRuntime exchange;
    RuntimeDescriptor& d = exchange.descriptor;
    d.target = {kExchangeRuntimeId, fresh_epoch()};
    d.kind = api::RuntimeKind::Exchange;
    d.wire_schema = 3;
    d.capabilities = {.tcp = true, .shm = false};
    d.endpoints.control = local(ports.exchange_control);
    d.endpoints.observer = local(ports.exchange_observer);
    d.endpoints.market_relay = local(ports.exchange_relay);
    std::uint64_t asset_id = 1;
    for (const auto& listed : exchange_catalog()) {
        // Asset ids count from 1 and port offsets from 0. With admin 7000, asset 2 has i = 1:
        // ingress 7011, market data port 7101 and a multicast group ending in 2. Offsets 10 to 20
        // hold eleven ingress ports before the arena control port at 21.
        auto i = static_cast<std::uint16_t>(asset_id - 1);
        auto ingress_port = static_cast<std::uint16_t>(ports.exchange_ingress_base + i);
        auto md_port = static_cast<std::uint16_t>(ports.market_data_base + i);
        BookEndpoints book;
        book.book_id = asset_id;
        book.ingress = local(ingress_port);
        book.market_data =
            *api::parse_socket_address(fmt::format("239.255.42.{}:{}", i + 1, md_port));
        d.books.push_back(book);

        AssetDescription a;
        a.asset_id = asset_id;
        a.symbol = listed.symbol;
        a.port = md_port;
        a.ingress_port = ingress_port;
        a.spec = asset_spec(listed);
        a.description = asset_description(listed);
        exchange.assets.push_back(std::move(a));
        ++asset_id;
    }
    exchange.bank_asset_id = kBankAssetId;
    // d refers into exchange, so it must not be used after this move.
    out.push_back(std::move(exchange));

    if (with_arena) {
        SimRuntime arena;
        RuntimeDescriptor& r = arena.descriptor;
        r.target = {kArenaRuntimeId, fresh_epoch()};
        r.kind = api::RuntimeKind::Arena;
        r.wire_schema = 3;
        r.capabilities = {.tcp = true, .shm = false};
        r.endpoints.control = local(ports.arena_control);
        r.endpoints.observer = local(ports.arena_observer);
        r.endpoints.market_relay = local(ports.arena_relay);
        r.endpoints.arena_service = local(ports.arena_service);
        r.endpoints.arena_ingress = local(ports.arena_ingress);
        for (std::uint64_t arena_id = 1; arena_id <= kDemoArenaCount; ++arena_id) {
            auto i = static_cast<std::uint16_t>(arena_id - 1);
            BookEndpoints book;
            // Arena ids start at 1, so the first book id is one above kArenaAssetIdMin. The market
            // data port adds the id, not i: with admin 7000, arena 1 gets 7100 + 50 + 1 = 7151,
            // while its ingress is 7026.
            book.book_id = api::kArenaAssetIdMin + arena_id;
            book.ingress = local(static_cast<std::uint16_t>(ports.arena_book_ingress_base + i));
            book.market_data = *api::parse_socket_address(
                fmt::format("239.255.43.{}:{}", i + 1, ports.market_data_base + 50 + arena_id));
            r.books.push_back(book);
        }
        out.push_back(std::move(arena));
    }
    return out;
}

}  // namespace zx::sim
