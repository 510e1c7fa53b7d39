/*
 * Reads the package identity from the XML configuration in one pass, refusing oversized input
 * before the parser sees it.
 */
#include "installer/discovery/xbox_config.h"

#include "installer/platform/xml_reader.h"

namespace dx {
namespace {

// A package's configuration is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxDocumentBytes = 256 * 1024;

}  // namespace

Result<XboxGameIdentity> parseMicrosoftGameConfig(std::string_view bytes) {
    if (bytes.size() > kMaxDocumentBytes)
        return fail(Error("xml: belge çok büyük"));
    XboxGameIdentity identity;
    std::string root;
    Status read = readXmlDocument(bytes, [&](const XmlElement& element) {
        if (element.depth == 0) {
            // The root's name is only stored here and judged after the read, so an identity
            // collected below a wrong root is dropped with the error.
            root = element.localName;
        } else if (element.depth == 1 && element.localName == "Identity" && !identity.hasIdentity) {
            identity.hasIdentity = true;
            const std::string* name = element.attribute("Name");
            const std::string* version = element.attribute("Version");
            // A missing attribute gives an empty text while hasIdentity stays true.
            identity.name = name ? *name : "";
            identity.version = version ? *version : "";
        }
    });
    if (!read)
        return fail(std::move(read.error()));
    if (root != "Game")
        return fail(errorf("xml: beklenen kök öğe <Game>, bulunan <%s>", root));
    return identity;
}

}  // namespace dx
