#pragma once
// The validated result of a login: what every worker thread gets a copy of.
// (Filled in by the runtime discovery and login unit.)

#include <cstdint>
#include <string>

namespace zx::api {

struct RuntimeSession {
    std::string username;
};

}  // namespace zx::api
