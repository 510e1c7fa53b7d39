// What a developer needs to know of the machine to read a failure: Windows version and build, the
// web-view runtime, the monitors' display scale, real-time virus scanning, free space, the user's
// locale. Each fact is read without administrator rights; one that cannot be read says "unknown".
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dx::check {

// (fact, value) in the order the report shows them.
using MachineFacts = std::vector<std::pair<std::string, std::string>>;

// `kitFolder` is where the free space is measured (with the system temp folder's drive).
MachineFacts readMachineFacts(const std::filesystem::path& kitFolder);

// Whether this process runs under Wine (its ntdll exports wine_get_version).
bool underWine();

}  // namespace dx::check
