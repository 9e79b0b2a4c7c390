#pragma once
// Writers of the feed layouts, for the simulator and for tests: unread fields are zero.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "client-api/feed/book_snapshot.hpp"
#include "client-api/feed/fill_report.hpp"
#include "client-api/feed/header.hpp"
#include "client-api/feed/order_ack.hpp"
#include "client-api/feed/portfolio_update.hpp"
#include "client-api/feed/records.hpp"
#include "client-api/feed/trade_print.hpp"

namespace zx::api {

BookSnapshotBytes encode(const BookSnapshot& s);
FillReportBytes encode(const FillReport& f);
TradePrintBytes encode(const TradePrint& t);
PortfolioUpdateBytes encode(const PortfolioUpdate& p);
OrderAckBytes encode(const OrderAck& a);

// Appends one relay frame: the 4-byte length, the header, then the payload.
void append_frame(std::vector<std::byte>& out, std::uint16_t kind,
                  std::span<const std::byte> payload, std::uint16_t version = kFeedVersion);

}  // namespace zx::api
