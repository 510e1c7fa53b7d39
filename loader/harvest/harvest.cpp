/*
 * Collects game texts that the translation catalog does not cover and saves them as a gettext
 * template. The entry points take keys without a record, entries whose text matches no variant,
 * and untranslated speaker labels; each one drops what does not qualify and hands the rest to
 * keep(), which adds it to one shared HarvestSet. Saving is a separate path: it compares the set's
 * version with the last one written and rewrites the whole file only when they differ. One lock
 * guards the set and the save state on both paths.
 */
#include "loader/harvest/harvest.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/fnv1a.h"
#include "common/utf.h"
#include "loader/guarded_memory.h"
#include "loader/harvest/harvest_set.h"
#include "loader/known_form.h"
#include "loader/log.h"
#include "loader/scan/key_family.h"

namespace dx::loader {

namespace {

constexpr size_t kKeyRoom = 129;            // up to 128 key bytes and the zero byte
constexpr size_t kLongestText = 64 * 1024;  // longer texts are not recorded
constexpr size_t kPageSize = 4096;
constexpr ULONGLONG kSaveIntervalMs = 30'000;
constexpr size_t kHeaderCapacity = 2048;

// Guards the variables below and the set's contents. A save holds it through the whole file write,
// so a thread with a text to add waits until the file is replaced.
SRWLOCK g_lock = SRWLOCK_INIT;
HarvestSet* g_set = nullptr;  // made on first use; never freed (the process may end at any time)
// The set's version at the last successful write. A new set also has version 0, so an empty
// harvest produces no file; the first entry raises it to 1.
uint64_t g_savedVersion = 0;
ULONGLONG g_savedAt = 0;
bool g_fullLogged = false;

class ExclusiveLock {
  public:
    ExclusiveLock() { AcquireSRWLockExclusive(&g_lock); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&g_lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
};

bool isFamilyByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isNameByte(char c) {
    return isFamilyByte(c) || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '/';
}

// A localization key as the game writes them: "family/name".
bool readsAsKey(std::string_view text) {
    // For "menu/play/title" the slash index is 4: "menu" must consist of family bytes and the
    // rest, later slashes included, of name bytes. "/title" and "menu/" fail here because one side
    // is empty.
    const size_t slash = text.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == text.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i < slash ? !isFamilyByte(text[i]) : !isNameByte(text[i]))
            return false;
    }
    return true;
}

// The zero-terminated text at `address`, read in pieces that never cross a page so that a zero
// byte just before an unreadable page still ends it. False when no zero byte lies within
// `available` bytes (and the longest recorded text), or a read faults.
bool readText(uint64_t address, size_t available, std::string& text) {
    text.clear();
    const size_t limit = available < kLongestText ? available : kLongestText;
    char piece[kPageSize];
    while (text.size() < limit) {
        const uint64_t at = address + text.size();
        // At an address ending in 0xff0 the first piece is 4096 - 4080 = 16 bytes; later pieces
        // start on a page boundary and are whole pages unless the limit cuts them.
        size_t size = kPageSize - static_cast<size_t>(at % kPageSize);
        if (size > limit - text.size())
            size = limit - text.size();
        if (!guardedCopy(piece, reinterpret_cast<const void*>(static_cast<uintptr_t>(at)), size))
            return false;
        if (const void* zero = std::memchr(piece, 0, size)) {
            text.append(piece, static_cast<size_t>(static_cast<const char*>(zero) - piece));
            // An empty text counts as a failure, so callers may read text[0] after a true result.
            return !text.empty();
        }
        text.append(piece, size);
    }
    return false;
}

void keep(std::string_view key, std::string_view text, KeyFamily family, bool stale) {
    bool justFilled = false;
    size_t entries = 0;
    {
        const ExclusiveLock lock;
        if (g_set == nullptr)
            g_set = new HarvestSet();
        if (g_set->add(key, text, family, stale) == HarvestSet::Added::Full && !g_fullLogged) {
            g_fullLogged = true;
            justFilled = true;
            entries = g_set->size();
        }
    }
    // Logged after the lock is released, since logEvent opens and writes a file while other
    // threads may be waiting to add texts.
    if (justFilled) {
        char detail[96];
        // The limits are spelled out in this text and must be kept equal to the defaults of
        // HarvestLimits, with which the set is made.
        std::snprintf(detail, sizeof detail, "entries=%zu limit=200000 entries or 64 MiB", entries);
        logEvent(kLogTag, "harvest_full", detail);
    }
}

// The harvest file's path and its temporary file's, in the log folder (made when missing).
bool harvestPaths(wchar_t (&path)[MAX_PATH], wchar_t (&temporary)[MAX_PATH]) {
    wchar_t folder[MAX_PATH] = {};
    const DWORD base = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    if (base == 0 || base >= MAX_PATH)
        return false;
    size_t length = base;
    // Each turn adds one part and creates that folder, because CreateDirectoryW makes only the
    // last level of a path: the parent has to exist before the tag's folder.
    for (const wchar_t* part : {L"\\Dorvex\\", kLogTag}) {
        const int added = _snwprintf(folder + length, MAX_PATH - length, L"%ls", part);
        // _snwprintf gives a negative result for a cut text and may omit the zero when the text
        // fills the room exactly, so both cases fail.
        if (added < 0 || static_cast<size_t>(added) >= MAX_PATH - length)
            return false;
        length += static_cast<size_t>(added);
        if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    const int pathLength = _snwprintf(path, MAX_PATH, L"%ls\\harvest.pot", folder);
    const int temporaryLength = _snwprintf(temporary, MAX_PATH, L"%ls\\harvest.pot.tmp", folder);
    return pathLength > 0 && pathLength < static_cast<int>(MAX_PATH) && temporaryLength > 0 &&
           temporaryLength < static_cast<int>(MAX_PATH);
}

// Writes the template beside the file and replaces it, so that a reader (or a game killed while
// writing) sees either the old file or the new one, whole. Allocates nothing.
bool writeHarvest(const HarvestSet& set) {
    wchar_t path[MAX_PATH] = {};
    wchar_t temporary[MAX_PATH] = {};
    if (!harvestPaths(path, temporary))
        return false;
    SYSTEMTIME now;
    GetSystemTime(&now);
    char date[32];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u+0000", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute);
    char header[kHeaderCapacity];
    const size_t headerLength = set.header(date, header, sizeof header);
    if (headerLength == 0)
        return false;
    HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool written = WriteFile(file, header, static_cast<DWORD>(headerLength), &done, nullptr) &&
                   done == headerLength;
    const std::string& body = set.body();
    written = written &&
              WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &done, nullptr) &&
              done == body.size();
    // Flushed before the rename, so that the data is on disk before the file takes the old one's
    // name.
    written = written && FlushFileBuffers(file);
    CloseHandle(file);
    if (!written ||
        !MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary);
        return false;
    }
    return true;
}

}  // namespace

void harvestUnknownKey(uint64_t key, uint64_t value, size_t available) {
    if (available == 0)
        return;
    char keyBytes[kKeyRoom];
    if (!guardedCopy(keyBytes, reinterpret_cast<const void*>(static_cast<uintptr_t>(key)),
                     sizeof keyBytes))
        return;
    const void* zero = std::memchr(keyBytes, 0, sizeof keyBytes);
    if (zero == nullptr)
        return;
    const std::string_view keyText(keyBytes,
                                   static_cast<size_t>(static_cast<const char*>(zero) - keyBytes));
    if (!readsAsKey(keyText) || keyText.starts_with("runtime/") || keyText.starts_with("draw/"))
        return;
    std::string text;
    if (!readText(value, available, text))
        return;
    // A text is UTF-8 or a header form; a value that reads as a key is a list of keys, not an
    // entry.
    const bool headerForm = isHeaderByte(static_cast<unsigned char>(text[0])) && text.size() > 3;
    if ((!headerForm && !isValidUtf8(text)) || readsAsKey(text))
        return;
    keep(keyText, text, keyFamily(keyText), false);
}

void harvestUnmatchedEntry(const CatalogRecord& record, uint64_t value, size_t available) {
    std::string text;
    if (value == 0 || available == 0 || !readText(value, available, text))
        return;
    // Takes the game's address and not the copy in `text`: knownFormOf also recognises a
    // translation already in place by comparing pointers, which a copy could not match.
    if (knownFormOf(record, reinterpret_cast<const void*>(static_cast<uintptr_t>(value)),
                    available) != nullptr)
        return;
    keep(record.keyText(), text, keyFamily(record.keyText()), true);
}

void harvestSpeakerLabel(const char* label, size_t length) {
    if (length == 0)
        return;
    const std::string_view text(label, length);
    // Room for the 10 characters of the prefix, up to 16 hexadecimal digits and the zero, 27 in
    // all. The digits are not padded: a hash of 0xab gives "runtime/0xab".
    char key[32];
    std::snprintf(key, sizeof key, "runtime/0x%llx",
                  static_cast<unsigned long long>(fnv1a64(text)));
    keep(key, text, KeyFamily::Speaker, false);
}

void saveHarvestNow() {
    const ExclusiveLock lock;
    const ULONGLONG now = GetTickCount64();
    if (g_set == nullptr || g_set->version() == g_savedVersion ||
        (g_savedAt != 0 && now - g_savedAt < kSaveIntervalMs))
        return;
    // Both values change only after a successful write, so a failed one is tried again at the next
    // call and not after another interval.
    if (writeHarvest(*g_set)) {
        g_savedVersion = g_set->version();
        g_savedAt = now;
    }
}

void saveHarvestAtExit() {
    // ExclusiveLock would wait, so the lock is tried and released by hand; a return added in
    // between must release it too. The save interval does not apply here.
    if (!TryAcquireSRWLockExclusive(&g_lock))
        return;
    if (g_set != nullptr && g_set->version() != g_savedVersion && writeHarvest(*g_set))
        g_savedVersion = g_set->version();
    ReleaseSRWLockExclusive(&g_lock);
}

void logHarvestBuild() {
    logEvent(kLogTag, "harvest_build",
             "harvest.pot in this folder: game texts the catalog cannot serve");
}

}  // namespace dx::loader
