// The Xbox PC package's game configuration "MicrosoftGame.config".
#pragma once

#include <string>
#include <string_view>

#include "installer/platform/errors.h"

namespace dx {

// What the configuration says about its package: the "Name" and "Version" attributes of the
// "Identity" child of the root element "Game".
struct XboxGameIdentity {
    bool hasIdentity = false;  // false when the root has no "Identity" child
    std::string name;
    std::string version;
};

// Decodes the document. Fails when it is not well-formed XML (document type declarations are
// refused), is larger than 256 KiB or its root element is not "Game". Names are compared without
// their namespace prefix; the attributes are the ones without one.
Result<XboxGameIdentity> parseMicrosoftGameConfig(std::string_view bytes);

}  // namespace dx
