#include "loader/build_table.h"

#include <iterator>

namespace dx::loader {

namespace {

struct BuildIdentity {
    uint32_t timestamp;
    uint32_t imageSize;
};

// Five { timestamp, imageSize } rows, generated from the release data set.
constexpr BuildIdentity kIdentities[] = {
#include "build_identities.inc"
};
static_assert(std::size(kIdentities) == kBuildCount, "the release lists five build identities");

}  // namespace

// Row 0 is the Steam build, row 2 the Xbox PC build (BuildRow).
const BuildProfile kBuildTable[kBuildCount] = {
    {kIdentities[0].timestamp, kIdentities[0].imageSize, 0x1EB00000, 0x04906000, 0x25E19A1000, 1,
     ScanMode::Probable},
    {kIdentities[1].timestamp, kIdentities[1].imageSize, 0x1EB00000, 0x04906000, 0x25E19A1000, 0,
     ScanMode::Plain},
    {kIdentities[2].timestamp, kIdentities[2].imageSize, 0x1EB00000, 0x04906000, 0x25E19A1000, 0,
     ScanMode::Fixed},
    {kIdentities[3].timestamp, kIdentities[3].imageSize, 0x1EB00000, 0x04906000, 0x25E19A1000, 0,
     ScanMode::Probable},
    {kIdentities[4].timestamp, kIdentities[4].imageSize, 0x16B58000, 0x04800000, 0x15E0A50000, 0,
     ScanMode::Plain},
};

const BuildProfile* findBuild(uint32_t timestamp, uint32_t imageSize) {
    for (const BuildProfile& row : kBuildTable) {
        if (row.timestamp == timestamp && row.imageSize == imageSize)
            return &row;
    }
    return nullptr;
}

}  // namespace dx::loader
