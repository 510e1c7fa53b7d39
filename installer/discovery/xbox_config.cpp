#include "installer/discovery/xbox_config.h"

#include <objidl.h>
#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include <cstdio>

#include "common/com_ptr.h"
#include "common/utf.h"

namespace dx {
namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// XmlLite ships with Windows but mingw has no import library for it: take the entry point from
// the system folder's copy.
CreateXmlReaderFn createXmlReaderEntry() {
    static const CreateXmlReaderFn entry = [] {
        HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Kept loaded for the life of the process, like a linked system library.
        return module == nullptr
                   ? nullptr
                   : reinterpret_cast<CreateXmlReaderFn>(GetProcAddress(module, "CreateXmlReader"));
    }();
    return entry;
}

Error xmlError(std::string_view what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return errorf("xml: %s (%s)", what, std::string_view(code));
}

std::wstring_view currentLocalName(IXmlReader* reader) {
    const wchar_t* name = nullptr;
    UINT length = 0;
    if (FAILED(reader->GetLocalName(&name, &length)) || name == nullptr)
        return {};
    return std::wstring_view(name, length);
}

// The value of the attribute `name` (no namespace) of the current element; empty when absent.
std::string attribute(IXmlReader* reader, const wchar_t* name) {
    std::string value;
    if (reader->MoveToAttributeByName(name, nullptr) == S_OK) {
        const wchar_t* text = nullptr;
        UINT length = 0;
        if (SUCCEEDED(reader->GetValue(&text, &length)) && text != nullptr)
            value = fromWide(std::wstring_view(text, length));
    }
    reader->MoveToElement();
    return value;
}

}  // namespace

Result<XboxGameIdentity> parseMicrosoftGameConfig(std::string_view bytes) {
    const CreateXmlReaderFn create = createXmlReaderEntry();
    if (create == nullptr)
        return fail(Error("xml: XmlLite yüklenemedi"));
    ComPtr<IStream> stream;
    *stream.out() = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                      static_cast<UINT>(bytes.size()));
    if (stream.get() == nullptr)
        return fail(Error("xml: bellek akışı oluşturulamadı"));
    ComPtr<IXmlReader> reader;
    HRESULT result = create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.out()), nullptr);
    if (FAILED(result))
        return fail(xmlError("okuyucu oluşturulamadı", result));
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    if (result = reader->SetInput(stream.get()); FAILED(result))
        return fail(xmlError("girdi verilemedi", result));

    XboxGameIdentity identity;
    bool sawRoot = false;
    for (;;) {
        XmlNodeType type = XmlNodeType_None;
        result = reader->Read(&type);
        if (result == S_FALSE)
            break;
        if (result != S_OK)
            return fail(xmlError("belge iyi biçimli değil", result));
        if (type != XmlNodeType_Element)
            continue;
        UINT depth = 0;
        reader->GetDepth(&depth);
        const std::wstring_view name = currentLocalName(reader.get());
        if (depth == 0) {
            if (name != L"Game")
                return fail(errorf("xml: beklenen kök öğe <Game>, bulunan <%s>", fromWide(name)));
            sawRoot = true;
        } else if (depth == 1 && name == L"Identity" && !identity.hasIdentity) {
            identity.hasIdentity = true;
            identity.name = attribute(reader.get(), L"Name");
            identity.version = attribute(reader.get(), L"Version");
        }
    }
    if (!sawRoot)
        return fail(Error("xml: kök öğe yok"));
    return identity;
}

}  // namespace dx
