// The glyph check: every character that the translations of a catalog show must be in every
// replacement font, or the game draws an empty box in its place.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace dx::dxcatalog {

struct NamedFile {
    std::string name;  // as the report and the errors name it
    std::string_view bytes;
};

struct GlyphCoverage {
    bool complete = false;  // every character in every font, every translation readable
    std::string report;     // plain words: per font the characters it lacks, with their keys
};

// Checks the translations of every variant of the catalog (decoded as UTF-8; control characters
// and the three header bytes of a header-form translation are not drawn and not checked) against
// each font. A translation that is not UTF-8 makes the check incomplete too. Errors, as
// "name: message", for a catalog the loader would refuse and a font whose character map cannot be
// read.
std::expected<GlyphCoverage, std::string> checkGlyphCoverage(const NamedFile& catalog,
                                                             const std::vector<NamedFile>& fonts);

}  // namespace dx::dxcatalog
