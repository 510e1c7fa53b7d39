// Install folders in the Battle.net agent's product database ("product.db").
//
// The file is a protocol-buffer message; it is not decoded as one. It is scanned for
// length-delimited field-1 texts that look like absolute Windows paths, which is where the agent
// keeps each product's install folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dx {

// Every distinct drive-absolute path text (4 to 511 bytes, NUL padding and blanks removed, "/"
// turned into "\", cleaned) in file order.
std::vector<std::string> parseBattleNetProductDb(std::string_view bytes);

}  // namespace dx
