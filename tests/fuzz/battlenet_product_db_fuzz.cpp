// libFuzzer target: the Battle.net agent's product database from any bytes. Every folder found is
// distinct, drive-absolute, cleaned and no longer than a length field allows; a database that holds
// only one of them, as a length-delimited field 1, gives that one back first (cleaning may leave a
// path shorter than a field may be, or ending in a blank or a NUL byte that the scan would remove:
// those are not written back).
#include <set>
#include <string>
#include <vector>

#include "installer/discovery/battlenet_product_db.h"
#include "installer/platform/blanks.h"
#include "installer/platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The path as field 1 of a message: key 0x0A, base-128 length, the bytes.
std::string asField(const std::string& path) {
    std::string field = "\x0A";
    size_t length = path.size();
    do {
        const auto low = static_cast<char>(length & 0x7F);
        length >>= 7;
        field += static_cast<char>(low | (length != 0 ? 0x80 : 0));
    } while (length != 0);
    return field + path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> paths = dx::parseBattleNetProductDb(dx::fuzz::text(data, size));
    const std::set<std::string> distinct(paths.begin(), paths.end());
    DX_FUZZ_CHECK(distinct.size() == paths.size());
    for (const std::string& path : paths) {
        DX_FUZZ_CHECK(dx::isDriveAbsolutePath(path));
        DX_FUZZ_CHECK(dx::cleanPath(path) == path);
        DX_FUZZ_CHECK(path.size() <= 511);
        if (path.size() < 4 || dx::trimBlanks(path) != path || path.back() == '\0')
            continue;
        const std::vector<std::string> alone = dx::parseBattleNetProductDb(asField(path));
        DX_FUZZ_CHECK(!alone.empty() && alone.front() == path);
    }
    return 0;
}
