// The game builds the loader supports. A build is recognised by the link time stamp and image size
// of the game executable; the other fields say where the game keeps its localized texts and which
// scanning rules apply. The identities are release data (generated into build_identities.inc from
// the release data set); the layout fields are the same for every release.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dx::loader {

struct BuildProfile {
    uint32_t timestamp;          // TimeDateStamp of the executable's file header
    uint32_t imageSize;          // SizeOfImage of its PE32+ optional header
    uint64_t entryWindowOffset;  // from the pool allocation's base: the localized-entry window
    uint64_t entryWindowSize;    // its length, also the scan length of a normal pass
    uint64_t farAreaOffset;      // from the pool allocation's base: the far text area
    uint8_t steamBuild;          // the row serves the Steam build
    uint32_t scanMode;           // 0, 1 or 2: scanning and matching rules
};

inline constexpr size_t kBuildCount = 5;
// Row 0 is the Steam build, row 2 the Xbox PC build; rows 1, 3 and 4 are further builds.
inline constexpr size_t kSteamRow = 0;
inline constexpr size_t kXboxRow = 2;
inline constexpr size_t kUnpackagedSplashRow = 3;

extern const BuildProfile kBuildTable[kBuildCount];

// The first row with this identity, or null.
const BuildProfile* findBuild(uint32_t timestamp, uint32_t imageSize);

// The row number of an entry of kBuildTable.
inline size_t rowOf(const BuildProfile* row) {
    return static_cast<size_t>(row - kBuildTable);
}

}  // namespace dx::loader
