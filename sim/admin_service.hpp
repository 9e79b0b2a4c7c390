#pragma once
// The simulator's admin service: lists its runtimes and logs users in to them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client-api/admin/response.hpp"
#include "sim/directory.hpp"
#include "sim/tcp_server.hpp"

namespace zx::sim {

using LogFn = std::function<void(const std::string&)>;

// Answers one request body. Bad credentials and malformed requests get "Rejected".
api::AdminSessionResponse handle_admin_request(Directory& directory, std::string_view body,
                                               const LogFn& log);

// One framed request and response per connection, like the platform's own service.
Result<std::unique_ptr<TcpServer>> start_admin_service(std::shared_ptr<Directory> directory,
                                                       std::uint16_t port, LogFn log);

}  // namespace zx::sim
