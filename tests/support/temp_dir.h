// A fresh folder for one test, under the system temp folder. It is deleted when the test passes
// and kept (its path printed) when the test fails, so the files can be looked at afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dx::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path, or a path below it, as UTF-8 text in the platform's own form.
    std::string str(std::string_view relative = {}) const;
    // Writes a file below the folder (creating its folders) and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const;
    // Reads a whole file below the folder; empty when it cannot be read.
    std::string read(std::string_view relative) const;

  private:
    std::filesystem::path path_;
};

// UTF-8 path text of a std::filesystem::path (u8string as std::string).
std::string utf8(const std::filesystem::path& path);
// A std::filesystem::path from UTF-8 text.
std::filesystem::path fromUtf8(std::string_view text);

// Writes a whole file (creating its folders); a failure is a test failure.
void writeFileBytes(const std::filesystem::path& file, std::string_view bytes);
// The bytes of a whole file; none when it cannot be opened.
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

}  // namespace dx::test
