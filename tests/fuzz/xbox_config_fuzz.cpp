// libFuzzer target: the Xbox package configuration "MicrosoftGame.config" and the XML reader under
// it, from any bytes.
// - The reader hands over one root, and each element at most one level below the one before.
// - An identity read, written into a minimal configuration, reads back equal.
// - A UTF-8 document without an encoding declaration reads the same in UTF-16: the verdict and the
//   identity do not depend on the encoding.
#include <string>

#include "common/utf.h"
#include "installer/discovery/xbox_config.h"
#include "installer/platform/xml_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string escapeAttribute(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // A blank other than a space would be read back as a space.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string minimalConfig(const dx::XboxGameIdentity& identity) {
    std::string config = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Game configVersion=\"1\">";
    if (identity.hasIdentity)
        config += "<Identity Name=\"" + escapeAttribute(identity.name) + "\" Version=\"" +
                  escapeAttribute(identity.version) + "\"/>";
    return config + "</Game>\n";
}

bool sameIdentity(const dx::XboxGameIdentity& a, const dx::XboxGameIdentity& b) {
    return a.hasIdentity == b.hasIdentity && a.name == b.name && a.version == b.version;
}

std::string asUtf16LittleEndian(std::string_view text) {
    std::string out = "\xFF\xFE";
    for (const char16_t unit : dx::utf8ToUtf16(text)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = dx::fuzz::text(data, size);

    size_t roots = 0;
    size_t previousDepth = 0;
    const dx::Status read = dx::readXmlDocument(bytes, [&](const dx::XmlElement& element) {
        DX_FUZZ_CHECK(roots == 0 || element.depth <= previousDepth + 1);
        roots += element.depth == 0;
        previousDepth = element.depth;
    });
    DX_FUZZ_CHECK(roots <= 1);
    DX_FUZZ_CHECK(read ? roots == 1 : read.error().text().starts_with("xml: "));

    const dx::Result<dx::XboxGameIdentity> identity = dx::parseMicrosoftGameConfig(bytes);
    if (!identity) {
        DX_FUZZ_CHECK(identity.error().text().starts_with("xml: "));
    } else {
        DX_FUZZ_CHECK(read.has_value());
        const dx::Result<dx::XboxGameIdentity> again =
            dx::parseMicrosoftGameConfig(minimalConfig(*identity));
        DX_FUZZ_CHECK(again.has_value() && sameIdentity(*again, *identity));
    }

    const bool plainUtf8 = dx::isValidUtf8(bytes) && !bytes.starts_with("\xEF\xBB\xBF") &&
                           !bytes.starts_with('\0') &&
                           !bytes.starts_with(std::string_view("<\0", 2)) &&
                           bytes.find("encoding") == std::string_view::npos;
    if (plainUtf8 && bytes.size() < 64 * 1024) {
        const dx::Result<dx::XboxGameIdentity> wide =
            dx::parseMicrosoftGameConfig(asUtf16LittleEndian(bytes));
        DX_FUZZ_CHECK(wide.has_value() == identity.has_value());
        DX_FUZZ_CHECK(!wide || sameIdentity(*wide, *identity));
    }
    return 0;
}
