#include "installer/discovery/xbox_config.h"

#include <objidl.h>
#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include <cstdio>
#include <optional>

#include "common/com_ptr.h"
#include "common/utf.h"

namespace dx {
namespace {

constexpr size_t kMaxDocumentBytes = 256 * 1024;

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
using CreateXmlReaderInputFn = HRESULT(WINAPI*)(IUnknown*, IMalloc*, LPCWSTR, BOOL, LPCWSTR,
                                                IUnknown**);

struct XmlLite {
    CreateXmlReaderFn createReader = nullptr;
    CreateXmlReaderInputFn createInputWithEncoding = nullptr;
};

// XmlLite ships with Windows but mingw has no import library for it: take the entry points from
// the system folder's copy.
const XmlLite& xmlLite() {
    static const XmlLite entries = [] {
        XmlLite found;
        HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Kept loaded for the life of the process, like a linked system library.
        if (module != nullptr) {
            found.createReader =
                reinterpret_cast<CreateXmlReaderFn>(GetProcAddress(module, "CreateXmlReader"));
            found.createInputWithEncoding = reinterpret_cast<CreateXmlReaderInputFn>(
                GetProcAddress(module, "CreateXmlReaderInputWithEncodingName"));
        }
        return found;
    }();
    return entries;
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

// The text of a document in UTF-16 (a byte order mark, or none and "<" as its first character)
// in UTF-8, without the mark; none for a document in another encoding. Wine's XmlLite misreads
// UTF-16 input (a token of a few thousand characters is refused, a longer one overruns its
// buffer), so such a document reaches it in UTF-8.
Result<std::optional<std::string>> utf16DocumentText(std::string_view bytes) {
    bool bigEndian = false;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with(std::string_view("<\0", 2))) {
        bytes.remove_prefix(bytes.starts_with('<') ? 0 : 2);
    } else if (bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string_view("\0<", 2))) {
        bigEndian = true;
        bytes.remove_prefix(bytes.starts_with('\0') ? 0 : 2);
    } else {
        return std::optional<std::string>();
    }
    if (bytes.size() % 2 != 0)
        return fail(Error("xml: UTF-16 belgenin son karakteri eksik"));
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<uint8_t>(bytes[2 * i]);
        const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    // An unpaired surrogate is refused, as XmlLite refuses it, rather than read as U+FFFD.
    for (size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            return fail(Error("xml: UTF-16 belgede eşsiz vekil karakter"));
    }
    return std::optional<std::string>(utf16ToUtf8(units));
}

// True when `text` holds "<" followed by a character that can begin an element's name: every
// character but the ones that begin a declaration, a comment or an end tag, and blanks.
bool hasStartTag(std::string_view text) {
    for (size_t at = text.find('<'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('<', at + 1)) {
        if (std::string_view("?!/ \t\r\n<>").find(text[at + 1]) == std::string_view::npos)
            return true;
    }
    return false;
}

}  // namespace

Result<XboxGameIdentity> parseMicrosoftGameConfig(std::string_view bytes) {
    const XmlLite& xml = xmlLite();
    if (xml.createReader == nullptr || xml.createInputWithEncoding == nullptr)
        return fail(Error("xml: XmlLite yüklenemedi"));
    // A package's configuration is a few kilobytes. Wine's XmlLite faults on a comment of some
    // 800 000 characters (and reads 200 000 well), so a document is refused well before that.
    if (bytes.size() > kMaxDocumentBytes)
        return fail(Error("xml: belge çok büyük"));
    Result<std::optional<std::string>> utf16 = utf16DocumentText(bytes);
    if (!utf16)
        return fail(std::move(utf16.error()));
    const std::string_view text = *utf16 ? std::string_view(**utf16) : bytes;
    // No XML document holds a control character other than tab and line ends (in UTF-8, or the
    // single-byte encodings a declaration may name, only those are bytes below 0x20). Wine's
    // XmlLite takes some of them as they are, which MSXML refuses, and stops the whole process on
    // a NUL that follows a UTF-8 byte order mark.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return fail(Error("xml: belge iyi biçimli değil (denetim karakteri)"));
    // A document without a start tag has no root element (a declaration, comments or the start
    // of a declaration alone); Wine's XmlLite stops the whole process on some of them.
    if (!hasStartTag(text))
        return fail(Error("xml: kök öğe yok"));
    ComPtr<IStream> stream;
    *stream.out() = SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()),
                                      static_cast<UINT>(text.size()));
    if (stream.get() == nullptr)
        return fail(Error("xml: bellek akışı oluşturulamadı"));
    ComPtr<IXmlReader> reader;
    HRESULT result =
        xml.createReader(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.out()), nullptr);
    if (FAILED(result))
        return fail(xmlError("okuyucu oluşturulamadı", result));
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    // The decoded text is UTF-8 whatever its declaration says: the encoding is given, not hinted.
    ComPtr<IUnknown> input;
    if (*utf16) {
        result = xml.createInputWithEncoding(stream.get(), nullptr, L"utf-8", FALSE, nullptr,
                                             input.out());
        if (FAILED(result))
            return fail(xmlError("girdi verilemedi", result));
    }
    if (result = reader->SetInput(*utf16 ? input.get() : stream.get()); FAILED(result))
        return fail(xmlError("girdi verilemedi", result));

    XboxGameIdentity identity;
    bool sawRoot = false;
    // Every node takes at least one byte of the document, so a reader that gives more nodes than
    // the document has bytes is not advancing: Wine's XmlLite repeats the last text or CDATA node
    // for ever when the document ends inside an element's content.
    for (size_t nodes = 0;; ++nodes) {
        if (nodes > text.size())
            return fail(Error("xml: belge iyi biçimli değil (okuyucu ilerlemiyor)"));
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
