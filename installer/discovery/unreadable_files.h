// The store files the search found but could not read, and why. The store readers skip such a
// file and go on with the others; while an UnreadableFiles scope is open on the thread, they also
// note it here, so that the installer's log and the support summary can say why a store whose
// files are there found nothing. A file that is not there is no such file: it is "not found".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"

namespace dx {

struct UnreadableFile {
    std::string file;
    std::string why;  // the reading or parsing error's text
};

// Collects the notes of this thread while it exists (scopes nest: the innermost collects).
class UnreadableFiles {
  public:
    UnreadableFiles();
    ~UnreadableFiles();
    UnreadableFiles(const UnreadableFiles&) = delete;
    UnreadableFiles& operator=(const UnreadableFiles&) = delete;

    const std::vector<UnreadableFile>& files() const { return files_; }

  private:
    friend void noteUnreadableFile(std::string_view file, const Error& why);
    std::vector<UnreadableFile> files_;
    UnreadableFiles* outer_;
};

// Notes that `file` could not be read because of `why`, unless `why` says the file or its folder
// does not exist; nothing when no scope is open.
void noteUnreadableFile(std::string_view file, const Error& why);

}  // namespace dx
