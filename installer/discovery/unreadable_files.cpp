/*
 * Keeps the open scopes of a thread as a chain through g_scope and outer_, so they must close in
 * reverse order of opening.
 */
#include "installer/discovery/unreadable_files.h"

namespace dx {
namespace {

thread_local UnreadableFiles* g_scope = nullptr;

}  // namespace

UnreadableFiles::UnreadableFiles() : outer_(g_scope) {
    g_scope = this;
}

UnreadableFiles::~UnreadableFiles() {
    g_scope = outer_;
}

void noteUnreadableFile(std::string_view file, const Error& why) {
    if (g_scope != nullptr && !isNotExist(why))
        g_scope->files_.push_back({std::string(file), why.text()});
}

}  // namespace dx
