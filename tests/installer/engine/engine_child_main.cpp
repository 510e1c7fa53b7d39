// Runs one install or removal of the built installer's profile on a game folder, and ends the
// process the way a crash or a power cut would (no clean-up of any kind) right after its k-th
// change to the file system.
//
//   dx-engine-child install|uninstall <game root> <k>
//
// Exit status: 0 the operation finished (it made fewer than k changes), 1 it failed, 2 bad
// arguments, 3 stopped after the k-th change.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/utf.h"
#include "installer/engine/install_ownership.h"
#include "installer/engine/patch_install.h"
#include "installer/engine/patch_removal.h"
#include "tests/installer/engine/engine_fixture.h"

namespace {

constexpr UINT kStopped = 3;
long changesLeft = 0;

void countChange() {
    if (--changesLeft == 0)
        TerminateProcess(GetCurrentProcess(), kStopped);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4)
        return 2;
    const std::wstring operation = argv[1];
    const std::string root = dx::fromWide(argv[2]);
    changesLeft = std::wcstol(argv[3], nullptr, 10);
    const dx::GameManifest& profile = dx::test::builtProfile();
    if (changesLeft == 0)
        TerminateProcess(GetCurrentProcess(), kStopped);
    dx::setFileChangeObserver(countChange);
    dx::Status status;
    if (operation == L"install")
        status = dx::installPatch(profile, root, true, true, true, nullptr);
    else if (operation == L"uninstall")
        status = dx::uninstallPatch(profile, root, nullptr);
    else
        return 2;
    if (!status) {
        std::fprintf(stderr, "%s\n", status.error().text().c_str());
        return 1;
    }
    return 0;
}
