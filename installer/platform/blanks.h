// Small clean-ups of texts read from outside data: store files, registry values, profile fields.
#pragma once

#include <string>
#include <string_view>

namespace dx {

// `text` without leading and trailing white space: the ASCII blanks (space, tab, line feed,
// vertical tab, form feed, carriage return) and the Unicode white-space characters written in
// UTF-8 (U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trimBlanks(std::string_view text);

// `text` trimmed of blanks, then of every leading and trailing double quote.
std::string_view stripQuotesAndBlanks(std::string_view text);

// The folder a store's text value names (a registry value of the GOG, Battle.net, Ubisoft or EA
// launcher): stripQuotesAndBlanks, "/" turned into "\", cleaned; empty when that leaves nothing
// or ".".
std::string storeFolderText(std::string_view text);

// `text` with each doubled backslash made single again (store files write "\\" for one "\").
std::string singleBackslashes(std::string_view text);

}  // namespace dx
