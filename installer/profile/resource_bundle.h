// The installer's carried files read from the RCDATA resources of a module: resource 1 is the index
// ("<resource id> <path>" per line), every other file the resource of its id
// (installer/bundle.cmake writes both).
#pragma once

#include <windows.h>

#include <memory>

#include "installer/profile/bundle.h"

namespace dx {

class ResourceBundle : public Bundle {
  public:
    // Reads the index of `module`; a module without one is an empty bundle. The module must stay
    // loaded as long as the bundle lives.
    explicit ResourceBundle(HMODULE module);
    std::optional<std::span<const uint8_t>> find(std::string_view path) const override;
    std::vector<std::string> paths() const override;

  private:
    HMODULE module_;
    std::map<std::string, WORD, std::less<>> ids_;
};

// The bundle of the running program.
std::shared_ptr<const Bundle> programBundle();

}  // namespace dx
