#include "installer/platform/reveal_file.h"

#include <windows.h>

#include <shlobj.h>

#include "common/utf.h"
#include "installer/platform/winerror.h"

namespace dx {

Status revealFile(std::string_view path) {
    // The shell's folder view may need COM on this thread; an apartment set up before is fine.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT hr = SHParseDisplayName(toWide(path).c_str(), nullptr, &item, 0, nullptr);
    if (SUCCEEDED(hr)) {
        hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    if (FAILED(hr))
        return fail(systemError(static_cast<uint32_t>(hr), "SHOpenFolderAndSelectItems", path));
    return {};
}

}  // namespace dx
