/*
 * Decides from the build row and the packaging whether the splash applies, and starts it only from
 * a file that matches the size and digest embedded in the loader. The packaging and family name
 * that currentPackaging reports are the inputs shouldStartSplash expects. startSplashProgram does
 * the file work on its own and gives an empty handle on failure, so the caller has one case to
 * test.
 */
#include "loader/splash_start.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/sha256.h"
#include "loader/resources.h"

// The package family name query of kernel32 (no declaration in the mingw-w64 headers).
extern "C" __declspec(dllimport) LONG WINAPI
    GetCurrentPackageFamilyName(UINT32* length, PWSTR name);

namespace dx::loader {

namespace {

constexpr wchar_t kSplashName[] = L"Dorvex-MW19-Splash.exe";

// Whether the open file has the expected size and SHA-256.
bool fileMatches(HANDLE file, uint32_t expectedSize, const unsigned char* expectedDigest) {
    LARGE_INTEGER size{};
    // The size is compared before mapping: it rejects a wrong file without hashing it and ensures
    // that the view covers the expectedSize bytes read below.
    if (expectedSize == 0 || !GetFileSizeEx(file, &size) || size.QuadPart != expectedSize)
        return false;
    const ScopedHandle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid())
        return false;
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
        return false;
    const auto digest =
        sha256(std::span<const uint8_t>(static_cast<const uint8_t*>(view), expectedSize));
    // The view has no owning object, unlike the mapping handle, so no return may come between
    // mapping it and this call.
    UnmapViewOfFile(view);
    return digest && std::memcmp(digest->data(), expectedDigest, 32) == 0;
}

}  // namespace

Packaging currentPackaging(std::wstring& familyName) {
    wchar_t name[41] = {};
    UINT32 length = 41;
    const LONG result = GetCurrentPackageFamilyName(&length, name);
    if (result == ERROR_SUCCESS) {
        familyName.assign(name, wcsnlen(name, 41));
        return Packaging::Packaged;
    }
    // Other errors, such as a name too long for the 41 characters, become Unknown, for which
    // shouldStartSplash answers false.
    return result == APPMODEL_ERROR_NO_PACKAGE ? Packaging::Unpackaged : Packaging::Unknown;
}

bool shouldStartSplash(const BuildProfile& row, Packaging packaging, std::wstring_view familyName) {
    if (packaging == Packaging::Unpackaged)
        return startsSplashUnpackaged(row);
    return packaging == Packaging::Packaged && startsSplashAsXboxPackage(row) &&
           familyName == kXboxPackageFamily;
}

ScopedHandle startSplashProgram(HMODULE module) {
    const auto identity = findResource(module, kSplashIdentityResource);
    // The resource is a 4-byte size followed by a 32-byte SHA-256, hence exactly 36 bytes.
    if (identity.size() != 36)
        return {};
    uint32_t expectedSize = 0;
    std::memcpy(&expectedSize, identity.data(), 4);
    const auto* expectedDigest = reinterpret_cast<const unsigned char*>(identity.data()) + 4;

    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A truncated path is reported as a length equal to the buffer size, so MAX_PATH itself counts
    // as failure.
    if (length == 0 || length >= MAX_PATH)
        return {};
    wchar_t* slash = std::wcsrchr(path, L'\\');
    // std::size counts the terminating zero: the name needs 23 characters, so the folder with its
    // backslash may take at most 237 of the 260.
    if (slash == nullptr ||
        static_cast<size_t>(path + MAX_PATH - (slash + 1)) < std::size(kSplashName))
        return {};
    std::wmemcpy(slash + 1, kSplashName, std::size(kSplashName));

    // Held open, shared for reading only, so the file cannot change between check and start.
    const ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || !fileMatches(file.get(), expectedSize, expectedDigest))
        return {};

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    static_assert(sizeof(STARTUPINFOW) == 104);
    PROCESS_INFORMATION process{};
    // The path goes in as the application name, so spaces in it are not parsed as argument
    // separators.
    if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        const DWORD error = GetLastError();
        char text[96];
        std::snprintf(text, sizeof(text), "Dorvex MW19 splash: CreateProcessW failed (%lu)\n",
                      error);
        OutputDebugStringA(text);
        return {};
    }
    // Closes the thread handle on return, which does not affect the running thread; the caller
    // owns the process handle.
    const ScopedHandle thread(process.hThread);
    return ScopedHandle(process.hProcess);
}

}  // namespace dx::loader
