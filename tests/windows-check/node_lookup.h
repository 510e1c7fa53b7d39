// Node.js on this machine, for the kit's test of the installer's own window (tests/e2e, run by
// node's test runner): found on PATH as node.exe, with its version.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dx::check {

struct NodeJs {
    std::filesystem::path program;
    std::string version;  // "v20.11.1"
    int major = 0;
};

// None when no node.exe is on PATH or it does not tell its version.
std::optional<NodeJs> findNode(const std::filesystem::path& scratchFolder);

}  // namespace dx::check
