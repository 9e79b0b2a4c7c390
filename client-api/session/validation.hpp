#pragma once
// The checks a runtime descriptor must pass before the client trusts its endpoints.

#include <string_view>

#include "client-api/admin/records.hpp"
#include "common/error.hpp"

namespace zx::api {

// An advertised "host:port": a non-zero port, a well-formed host name or a unicast IP literal.
// Names are not resolved.
Result<void> validate_endpoint(std::string_view host_port);

// Wire schema, TCP support, every endpoint, the arena services that match the kind, and every
// book (unique ids, valid ingress, multicast market data). The first failing rule decides.
Result<void> validate_descriptor(const RuntimeDescriptor& d);

}  // namespace zx::api
