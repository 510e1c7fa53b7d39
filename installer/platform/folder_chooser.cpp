/*
 * Shows the system's folder dialog and turns the picked shell item into a path string. COM is set
 * up first and given up last; in between the dialog is created, configured and shown. A failing
 * HRESULT ends the call at once as an Error that names the step.
 */
#include "installer/platform/folder_chooser.h"

#include <objbase.h>
#include <shobjidl.h>

#include "common/com_ptr.h"
#include "common/utf.h"

namespace dx {
namespace {

// For example, E_ACCESSDENIED from Show reads "folder chooser: Show failed (0x80070005)".
Error comError(const char* operation, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof text, "folder chooser: %s failed (0x%08lX)", operation,
                  static_cast<unsigned long>(hr));
    return Error(text);
}

}  // namespace

Result<std::string> showFolderChooser(HWND owner, const std::string& title) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // S_FALSE: already initialised on this thread; RPC_E_CHANGED_MODE: initialised as a
    // multithreaded apartment, where the dialog still works.
    const bool uninit = SUCCEEDED(init);
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; a failed one
    // must have none. The guard is declared before the COM pointers, so every return destroys it
    // after them.
    struct Uninit {
        bool active;
        ~Uninit() {
            if (active)
                CoUninitialize();
        }
    } guard{uninit};

    ComPtr<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.out()));
    if (FAILED(hr))
        return fail(comError("CoCreateInstance", hr));
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(hr = dialog->GetOptions(&options)))
        return fail(comError("GetOptions", hr));
    // Added to the options already set, which a plain assignment would drop.
    if (FAILED(hr = dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)))
        return fail(comError("SetOptions", hr));
    const std::wstring wideTitle = toWide(title);
    if (FAILED(hr = dialog->SetTitle(wideTitle.c_str())))
        return fail(comError("SetTitle", hr));
    hr = dialog->Show(owner);
    // Tested before FAILED, because the cancel code is a failing HRESULT too.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return fail(Error("cancelled by user"));
    if (FAILED(hr))
        return fail(comError("Show", hr));
    ComPtr<IShellItem> item;
    if (FAILED(hr = dialog->GetResult(item.out())))
        return fail(comError("GetResult", hr));
    wchar_t* path = nullptr;
    if (FAILED(hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return fail(comError("GetDisplayName", hr));
    std::string chosen = fromWide(path);
    // The shell allocated this string and the caller must free it; `chosen` no longer needs it.
    CoTaskMemFree(path);
    return chosen;
}

}  // namespace dx
