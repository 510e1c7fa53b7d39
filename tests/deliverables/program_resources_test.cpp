// What Explorer, the taskbar, the system's warnings and the loader of Windows read out of the built
// installer and splash programs without running them: the application manifest, the icon and the
// version block, compared with the game profile. (The loader keeps its own version block:
// tests/loader/loader_start_test.cpp.)
//
// The end-to-end scenario runs this program on the files it installs:
//   program_resources_test.exe [--installer=PATH] [--splash=PATH]
// (Windows paths; the built files by default).
#include <gtest/gtest.h>
#include <objidl.h>
#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/com_ptr.h"
#include "common/program_resource_ids.h"
#include "common/utf.h"
#include "installer/shell/window_host.h"
#include "tests/deliverables/resource_reader.h"
#include "tests/support/tree_file.h"

namespace dx::test {
namespace {

// Paths by program key. The keys serve as the test parameters and as the option names main
// accepts, so a program added to the test lists needs an entry here. main replaces values before
// the tests start.
std::map<std::string, std::string> gFiles = {
    {"installer", treeFileText(DX_INSTALLER_EXE)},
    {"splash", treeFileText(DX_SPLASH_EXE)},
};

// A file that cannot be read yields empty text, which makes the parse throw and the calling test
// fail.
nlohmann::json readJson(const char* path) {
    std::ifstream in(treeFile(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

// The facts the files must state, read from the profile, not from the generated header.
struct Facts {
    std::string title;
    std::string version;
    std::string company;
};

// Read on first use and then shared. A missing key or a value that is not a string throws; the
// static then stays uninitialised and the next call tries again.
const Facts& facts() {
    static const Facts read = [] {
        const nlohmann::json profile = readJson(DX_PROFILE_JSON);
        return Facts{profile.at("title"), profile.at("version"), profile.at("organization")};
    }();
    return read;
}

ResourceReader openFile(const std::string& program) {
    DWORD error = 0;
    // Reports failure by exception, because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value. The exception fails the calling test and carries the path and
    // error code.
    std::optional<ResourceReader> reader = ResourceReader::open(toWide(gFiles.at(program)), &error);
    if (!reader)
        throw std::runtime_error(gFiles.at(program) + " does not open: error " +
                                 std::to_string(error));
    return std::move(*reader);
}

// ---- manifest ----

// One element of an XML document: its namespace, local name, attributes and text.
struct XmlElement {
    std::string ns;
    std::string name;
    // Keyed by local name alone, so attributes that differ only in their namespace would overwrite
    // each other.
    std::map<std::string, std::string> attributes;
    std::string text;
};

// XmlLite gives a pointer with a length; a null pointer reads as empty text.
std::string utf8(const wchar_t* text, UINT length) {
    return text ? fromWide(std::wstring_view(text, length)) : std::string();
}

// Every element of `xml` in document order; fails the test on a malformed document.
std::vector<XmlElement> parseXml(const std::string& xml) {
    using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
    // XmlLite is part of Windows; mingw carries no import library for it.
    HMODULE xmllite = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto create =
        xmllite ? reinterpret_cast<CreateReader>(GetProcAddress(xmllite, "CreateXmlReader"))
                : nullptr;
    // A non-fatal check, as this function returns a value; the return below then keeps the null
    // pointer from being called.
    EXPECT_NE(create, nullptr) << "no XmlLite";
    if (create == nullptr)
        return {};
    ComPtr<IStream> stream;
    *stream.out() =
        SHCreateMemStream(reinterpret_cast<const BYTE*>(xml.data()), static_cast<UINT>(xml.size()));
    ComPtr<IXmlReader> reader;
    EXPECT_EQ(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.out()), nullptr), S_OK);
    // A document type declaration makes Read fail, and with it the test.
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    EXPECT_EQ(reader->SetInput(stream.get()), S_OK);

    std::vector<XmlElement> elements;
    std::vector<size_t> open;  // indices of the elements around the reader
    for (;;) {
        XmlNodeType type = XmlNodeType_None;
        // S_OK means one more node and S_FALSE the end of the document; any other result is
        // treated as malformed XML.
        const HRESULT read = reader->Read(&type);
        if (read == S_FALSE)
            break;
        if (read != S_OK) {
            ADD_FAILURE() << "the manifest is not well-formed XML (" << std::hex << read << ")";
            return {};
        }
        const wchar_t* value = nullptr;
        UINT length = 0;
        if (type == XmlNodeType_Element) {
            XmlElement element;
            reader->GetNamespaceUri(&value, &length);
            element.ns = utf8(value, length);
            reader->GetLocalName(&value, &length);
            element.name = utf8(value, length);
            // Asked while the reader stands on the element, before the attribute loop moves it
            // away.
            const bool empty = reader->IsEmptyElement();
            for (HRESULT at = reader->MoveToFirstAttribute(); at == S_OK;
                 at = reader->MoveToNextAttribute()) {
                reader->GetLocalName(&value, &length);
                const std::string name = utf8(value, length);
                reader->GetValue(&value, &length);
                element.attributes[name] = utf8(value, length);
            }
            elements.push_back(std::move(element));
            // An element such as <a/> produces no end node. If it were pushed, nothing would pop
            // it, and later text would be credited to the wrong element.
            if (!empty)
                open.push_back(elements.size() - 1);
        } else if (type == XmlNodeType_EndElement) {
            open.pop_back();
        } else if (type == XmlNodeType_Text && !open.empty()) {
            reader->GetValue(&value, &length);
            // Text goes to the innermost open element and may arrive in several pieces. The stack
            // holds indices, not pointers, because adding elements can move the vector's storage.
            elements[open.back()].text += utf8(value, length);
        }
    }
    return elements;
}

// Elements are matched by namespace URI, so the prefixes used in the manifest do not matter.
constexpr const char* kAssembly = "urn:schemas-microsoft-com:asm.v1";
constexpr const char* kAssemblyV3 = "urn:schemas-microsoft-com:asm.v3";
constexpr const char* kCompatibility = "urn:schemas-microsoft-com:compatibility.v1";
constexpr const char* kSettings2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr const char* kSettings2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// The elements named `name` in namespace `ns`.
std::vector<XmlElement> find(const std::vector<XmlElement>& all, const char* ns, const char* name) {
    std::vector<XmlElement> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                 [&](const XmlElement& e) { return e.ns == ns && e.name == name; });
    return found;
}

// The one element named `name` in `ns`; fails the test when there is not exactly one.
XmlElement one(const std::vector<XmlElement>& all, const char* ns, const char* name) {
    const std::vector<XmlElement> found = find(all, ns, name);
    EXPECT_EQ(found.size(), 1u) << "<" << name << "> in " << ns;
    // An empty element lets the caller carry on after the recorded failure without touching a
    // missing entry.
    return found.empty() ? XmlElement{} : found.front();
}

std::string trimmed(std::string text) {
    // Takes unsigned char because isspace is undefined for negative values, which a plain char
    // above 0x7F can have.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    // base() of the reverse iterator points just past the last non-blank character, so "true/pm
    // \n" becomes "true/pm". Text of blanks only is already empty by now, and this erases nothing.
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

class ProgramManifest : public testing::TestWithParam<std::string> {};

// Windows 10/11, Common Controls 6, no elevation, per-monitor-v2 DPI awareness with its per-monitor
// fallbacks, long paths; and the system's own manifest reader accepts it as the program's.
TEST_P(ProgramManifest, DeclaresSystemsControlsRightsDpiAndLongPaths) {
    const ResourceReader file = openFile(GetParam());
    // Exactly one manifest, under the integer id 1, which is the id the system uses for a
    // program's own manifest.
    ASSERT_EQ(file.names(RT_MANIFEST), std::vector<std::wstring>{L"#1"});
    const std::optional<std::string> xml =
        file.bytes(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_TRUE(xml);
    const std::vector<XmlElement> all = parseXml(*xml);
    ASSERT_FALSE(all.empty());
    // The elements are in document order, so the first is the root.
    EXPECT_EQ(all.front().ns, kAssembly);
    EXPECT_EQ(all.front().name, "assembly");
    EXPECT_EQ(all.front().attributes.at("manifestVersion"), "1.0");

    std::vector<std::string> systems;
    for (const XmlElement& os : find(all, kCompatibility, "supportedOS"))
        systems.push_back(os.attributes.at("Id"));
    // The whole list is compared, so an additional supportedOS entry fails too.
    EXPECT_EQ(systems, std::vector<std::string>{"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        << "Windows 10 and 11";

    const std::vector<XmlElement> identities = find(all, kAssembly, "assemblyIdentity");
    // An identity for the program itself would use the same element name, so a count of one also
    // shows that there is none.
    ASSERT_EQ(identities.size(), 1u) << "one dependency and no identity of our own";
    const std::map<std::string, std::string> controls = {
        {"type", "win32"},
        {"name", "Microsoft.Windows.Common-Controls"},
        {"version", "6.0.0.0"},
        {"processorArchitecture", "*"},
        {"publicKeyToken", "6595b64144ccf1df"},
        {"language", "*"}};
    // Compares the whole map: an extra attribute fails just as a missing one does.
    EXPECT_EQ(identities.front().attributes, controls);

    const XmlElement level = one(all, kAssemblyV3, "requestedExecutionLevel");
    EXPECT_EQ(level.attributes,
              (std::map<std::string, std::string>{{"level", "asInvoker"}, {"uiAccess", "false"}}));

    EXPECT_EQ(trimmed(one(all, kSettings2005, "dpiAware").text), "true/pm");
    // The value is a list in order of preference, so its order is part of what is tested.
    EXPECT_EQ(trimmed(one(all, kSettings2016, "dpiAwareness").text), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(trimmed(one(all, kSettings2016, "longPathAware").text), "true");

    // The activation context the system builds from the program's manifest resource.
    const std::wstring path = toWide(gFiles.at(GetParam()));
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // Without this flag the resource name below would be ignored. lpSource points into the path
    // string, which must therefore live until the context is created.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxW(&request);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(context, INVALID_HANDLE_VALUE)
        << "the system refuses the manifest: " << GetLastError();
    wchar_t setting[64] = {};
    SIZE_T written = 0;
    // Reads the setting back through the system, so its own parser has to agree with the value
    // found in the XML above. The size 64 counts characters, not bytes.
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, nullptr, L"dpiAware", setting, 64, &written))
        << GetLastError();
    EXPECT_STREQ(setting, L"true/pm");
    ReleaseActCtx(context);
}

// ---- icon ----

class ProgramIcon : public testing::TestWithParam<std::string> {};

// The one icon group, first in the file: the sizes of 100-200 % scaling as 32-bit images with
// alpha, 256 px as PNG, each one the system decodes into an icon of its size that is mostly the
// emblem's red.
TEST_P(ProgramIcon, FirstGroupHoldsEveryScaleAndA256PixelPng) {
    const ResourceReader file = openFile(GetParam());
    // Comparing the whole list proves that there is no second group which could be taken for the
    // program's icon.
    ASSERT_EQ(file.names(RT_GROUP_ICON),
              std::vector<std::wstring>{L"#" + std::to_wstring(DX_PROGRAM_ICON)});
    const auto images = file.iconGroup(MAKEINTRESOURCEW(DX_PROGRAM_ICON));
    ASSERT_TRUE(images);
    std::vector<int> sizes;
    for (const IconImage& image : *images) {
        SCOPED_TRACE(image.width);
        sizes.push_back(image.width);
        EXPECT_EQ(image.height, image.width);
        EXPECT_EQ(image.bitCount, 32);
        // The eight-byte PNG signature; it contains no zero byte, so the literal is compared in
        // full.
        const bool png = image.bytes.starts_with("\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png, image.width == 256) << "only the 256 px image is PNG-compressed";
        if (!png) {
            BITMAPINFOHEADER header{};
            ASSERT_GE(image.bytes.size(), sizeof header);
            // Copied out, because the string's bytes need not be aligned for the structure.
            std::memcpy(&header, image.bytes.data(), sizeof header);
            EXPECT_EQ(header.biWidth, image.width);
            // An icon's bitmap header counts the colour rows and the mask rows together, so a 32
            // px image states a height of 64.
            EXPECT_EQ(header.biHeight, 2 * image.width) << "colour and mask";
            EXPECT_EQ(header.biBitCount, 32);
        }

        // A copy, since the call below takes a pointer to non-const bytes.
        std::string bytes = image.bytes;
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(bytes.data()),
                                              static_cast<DWORD>(bytes.size()), TRUE, 0x00030000,
                                              image.width, image.width, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "the system does not decode it";
        // Drawn onto black: the share of the emblem's pixels, and their colour.
        const int n = image.width;
        BITMAPINFO info{};
        // The negative height puts the top row first. At 32 bits a pixel the rows have no padding,
        // so pixel i lies at byte 4 * i and the loop below can run straight over n * n pixels.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), n, -n, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The earlier object is kept to be put back, since a bitmap should not be deleted while it
        // is selected into a device context.
        HGDIOBJ previous = SelectObject(dc, canvas);
        EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, n, n, 0, nullptr, DI_NORMAL));
        // GDI may batch drawing calls, so they must be flushed before the bitmap's memory is read
        // directly.
        GdiFlush();
        int lit = 0;
        long long red = 0, green = 0, blue = 0;
        for (int i = 0; i < n * n; ++i) {
            const auto* pixel = static_cast<const BYTE*>(bits) + 4 * i;  // B, G, R
            // Leaves out black and nearly black pixels: (20, 20, 20) adds up to 60 and is not
            // counted, (20, 20, 21) is.
            if (pixel[0] + pixel[1] + pixel[2] > 60) {
                ++lit;
                blue += pixel[0];
                green += pixel[1];
                red += pixel[2];
            }
        }
        SelectObject(dc, previous);
        DeleteObject(canvas);
        DeleteDC(dc);
        DestroyIcon(icon);
        // At 16 px this asks for more than 128 of the 256 pixels.
        EXPECT_GT(lit, n * n / 2) << "the emblem covers most of the icon";
        // All three sums run over the same lit pixels, so this compares average colours; a white
        // or grey image, with equal sums, would fail.
        EXPECT_GT(red, 2 * green) << "the emblem is red";
        EXPECT_GT(red, 2 * blue) << "the emblem is red";
    }
    // The order in the group is checked as well as the sizes.
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

// The installer's window takes the program's icon: big for the taskbar and Alt-Tab, small for the
// window itself, each at the system's size. (This test program carries the installer's resources.)
TEST(InstallerWindowIcon, BigAndSmallFromTheProgramsIcon) {
    // The bundle holds a single game file, as the test needs no more than a window.
    auto bundle = std::make_shared<MemoryBundle>(std::map<std::string, std::string, std::less<>>{
        {"games/mw19/game.json", R"({"id": "steam-2000950", "title": "Oyun", "version": "v1"})"}});
    AppService service(bundle, nullptr, AppEngines{});
    auto created = WindowHost::create(service, bundle, "Oyun");
    ASSERT_TRUE(created) << created.error().text();
    const HWND window = (*created)->window();
    const struct {
        int index;
        int width;
    } cases[] = {{GCLP_HICON, GetSystemMetrics(SM_CXICON)},
                 {GCLP_HICONSM, GetSystemMetrics(SM_CXSMICON)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Read from the window class, so an icon set only on the window by message would not be
        // found here.
        const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, c.index));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        // GetIconInfo creates both bitmaps anew for the caller, so they are deleted below, before
        // the size checks. The icon belongs to the class and is left alone.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        EXPECT_EQ(colour.bmWidth, c.width);
        EXPECT_EQ(colour.bmHeight, c.width);
    }
}

// ---- version ----

struct VersionBlock {
    // Starts zeroed, so when a query fails the comparisons fail on plain values.
    VS_FIXEDFILEINFO fixed{};
    std::vector<std::pair<WORD, WORD>> translations;
    std::map<std::string, std::string> strings;
};

// The version block of `program` as GetFileVersionInfo gives it, with the strings named `keys`
// of its first translation.
VersionBlock readVersion(const std::string& program, const std::vector<std::string>& keys) {
    const std::wstring path = toWide(gFiles.at(program));
    VersionBlock block;
    // A file without a version block gives size 0 and so an empty buffer, which ends the reading
    // below.
    std::string data(GetFileVersionInfoSizeW(path.c_str(), nullptr), '\0');
    EXPECT_FALSE(data.empty()) << "no version block: " << GetLastError();
    if (data.empty() ||
        !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()))
        return block;
    void* value = nullptr;
    UINT length = 0;
    // VerQueryValueW returns pointers into the data buffer, so what is needed is copied out before
    // the function returns and nothing is freed.
    if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof block.fixed)
        std::memcpy(&block.fixed, value, sizeof block.fixed);
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
        const auto* pairs = static_cast<const WORD*>(value);
        // The length is in bytes here: 4 bytes are two WORDs and make one pair. The bound i + 1
        // ignores an incomplete pair at the end.
        for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2)
            block.translations.emplace_back(pairs[i], pairs[i + 1]);
    }
    if (block.translations.empty())
        return block;
    wchar_t prefix[32];
    // The table is named by language and code page as four hex digits each: 0x041F and 1200 give
    // "\StringFileInfo\041f04b0\", 25 characters that fit the buffer with their terminator.
    swprintf(prefix, 32, L"\\StringFileInfo\\%04x%04x\\", block.translations[0].first,
             block.translations[0].second);
    for (const std::string& key : keys) {
        const std::wstring query = prefix + toWide(key);
        // A missing or empty string gets no entry, so the comparison of the whole map shows it as
        // absent.
        if (VerQueryValueW(data.data(), query.c_str(), &value, &length) && length > 0)
            block.strings[key] = fromWide(static_cast<const wchar_t*>(value));
    }
    return block;
}

// "v1.0.10" as the packed numbers of a fixed version block, high and low.
std::pair<DWORD, DWORD> packed(std::string version) {
    if (version.starts_with("v"))
        version.erase(0, 1);
    // Parts the text does not name stay zero. "v1.0.10" scans as 1, 0, 10 and gives high 1 << 16 =
    // 65536 and low 10 << 16 = 655360.
    unsigned parts[4] = {};
    std::sscanf(version.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

struct ProgramCase {
    std::string program;
    std::string fileName;
    std::string descriptionEnd;  // after the game's title
};

class ProgramVersion : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramVersion, NamesTheProductThePatchVersionAndTheFile) {
    const ProgramCase& c = GetParam();
    const std::vector<std::string> keys = {"CompanyName",  "FileDescription", "FileVersion",
                                           "InternalName", "LegalCopyright",  "OriginalFilename",
                                           "ProductName",  "ProductVersion"};
    const VersionBlock block = readVersion(c.program, keys);
    const auto [high, low] = packed(facts().version);
    // Also shows that the fixed block was really read, since an unread one is all zero.
    EXPECT_EQ(block.fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(block.fixed.dwFileVersionMS, high);
    EXPECT_EQ(block.fixed.dwFileVersionLS, low);
    EXPECT_EQ(block.fixed.dwProductVersionMS, high);
    EXPECT_EQ(block.fixed.dwProductVersionLS, low);
    EXPECT_EQ(block.fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(block.fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    // Only flags the mask declares valid count, so a debug or prerelease mark would show up here.
    EXPECT_EQ(block.fixed.dwFileFlags & block.fixed.dwFileFlagsMask, 0u) << "a release build";
    EXPECT_EQ(block.translations, (std::vector<std::pair<WORD, WORD>>{{0x041F, 1200}}))
        << "Turkish, Unicode";

    std::string fileVersion = facts().version.substr(facts().version.starts_with("v") ? 1 : 0);
    if (std::count(fileVersion.begin(), fileVersion.end(), '.') == 2)
        fileVersion += ".0";
    const std::string& company = facts().company;
    // Fixed as a literal, since the other checks only compare the file with the profile and would
    // follow a changed name.
    ASSERT_EQ(company, "Dorvex");
    std::map<std::string, std::string> strings = block.strings;
    const std::string copyright = strings["LegalCopyright"];
    strings.erase("LegalCopyright");
    const std::map<std::string, std::string> expected = {
        {"CompanyName", company},
        {"FileDescription", facts().title + c.descriptionEnd},
        {"FileVersion", fileVersion},
        {"InternalName", c.fileName.substr(0, c.fileName.rfind('.'))},
        {"OriginalFilename", c.fileName},
        {"ProductName", facts().title + " - Türkçe Yama"},
        {"ProductVersion", facts().version},
    };
    EXPECT_EQ(strings, expected);
    // The year of the build's source time stamp.
    EXPECT_TRUE(copyright.starts_with("© 20")) << copyright;
    EXPECT_TRUE(copyright.ends_with(" " + company + ". Tüm hakları saklıdır.")) << copyright;
    // The name the file is delivered under is the one its block states.
    const std::string& path = gFiles.at(c.program);
    // Accepts both separators. In a path without any, npos + 1 wraps to 0 and the whole text is
    // compared.
    EXPECT_EQ(path.substr(path.find_last_of("\\/") + 1), c.fileName);
}

// These values must be keys of gFiles, since the tests look up the paths with at().
INSTANTIATE_TEST_SUITE_P(Programs, ProgramManifest, testing::Values("installer", "splash"));
INSTANTIATE_TEST_SUITE_P(Programs, ProgramIcon, testing::Values("installer", "splash"));
INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramVersion,
    testing::Values(ProgramCase{"installer", "dorvex-installer.exe", " Türkçe Yama Kurulumu"},
                    ProgramCase{"splash", "Dorvex-MW19-Splash.exe", " Türkçe Yama Açılış Ekranı"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.program; });

}  // namespace
}  // namespace dx::test

int main(int argc, char** argv) {
    // Runs first because it removes GoogleTest's own options from argv, so the loop sees only the
    // remaining ones.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Splits at the first '=', so a path may itself contain one: "--splash=C:\a=b.exe" sets
        // splash to "C:\a=b.exe".
        const size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        // The order matters: the prefix test ensures that the option has at least two characters
        // before substr(2), which would throw on a shorter text. An unknown program name ends the
        // run with the usage text, before any test.
        if (equals == std::string::npos || !option.starts_with("--") ||
            !dx::test::gFiles.contains(option.substr(2))) {
            std::fprintf(stderr, "usage: %s [--installer=PATH] [--splash=PATH]\n", argv[0]);
            return 2;
        }
        dx::test::gFiles[option.substr(2)] = argument.substr(equals + 1);
    }
    return RUN_ALL_TESTS();
}
