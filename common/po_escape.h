// PO string escaping, shared by the catalog tools and the loader's harvest build, which both write
// gettext files that the catalog tools' PO reader reads back.
#pragma once

#include <string>
#include <string_view>

namespace dx {

// A byte string as the body of a PO string literal (without the quotes) that the catalog tools'
// PO reader reads back to the same bytes. UTF-8 text stays readable; bytes of a string that is not
// UTF-8 become \xHH.
std::string poEscape(std::string_view bytes);

}  // namespace dx
