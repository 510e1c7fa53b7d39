// The game builds the loader supports. A build is recognised by the link time stamp and image size
// of the game executable; the other fields say where the game keeps its localized texts and which
// scanning rules apply. The identities are release data (generated into build_identities.inc from
// the release data set); the layout fields are the same for every release.
//
// The rules that depend on the build are named here, once, as predicates over a row; the rest of
// the loader asks them instead of testing the flag, the scan mode or the row number itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dx::loader {

// The scanning and matching rules of a build. The numbers are those of the table's scan-mode
// column and of the catalog's match modes (matchVariant), which follow the same order.
enum class ScanMode : uint32_t {
    // Plain primary sources only; an entry on a page of fewer than four recognised keys is never
    // exchanged.
    Plain = 0,
    // The Xbox PC build's rules: exact forms and the expected-text table, the fixed entries, a
    // plain match that proves a settings, menu or loadout entry, and an unlisted record exchanged
    // only from its header or exact form.
    Fixed = 1,
    // Exact forms and the expected-text table, and probable header-form matches of records that
    // allow them.
    Probable = 2,
};

// The rows of the table by the build each serves: the Steam and Xbox PC (Game Pass) stores' builds
// and three further builds of the same game.
enum class BuildRow : size_t { Steam = 0, Row1 = 1, XboxPc = 2, Row3 = 3, Row4 = 4 };

struct BuildProfile {
    uint32_t timestamp;          // TimeDateStamp of the executable's file header
    uint32_t imageSize;          // SizeOfImage of its PE32+ optional header
    uint64_t entryWindowOffset;  // from the pool allocation's base: the localized-entry window
    uint64_t entryWindowSize;    // its length, also the scan length of a normal pass
    uint64_t farAreaOffset;      // from the pool allocation's base: the far text area
    uint8_t steamBuild;          // the row serves the Steam build (ask isSteamBuild)
    ScanMode scanMode;
};

inline constexpr size_t kBuildCount = 5;

extern const BuildProfile kBuildTable[kBuildCount];

// The first row with this identity, or null.
const BuildProfile* findBuild(uint32_t timestamp, uint32_t imageSize);

// The row of kBuildTable that `row` is.
inline BuildRow rowOf(const BuildProfile& row) {
    return static_cast<BuildRow>(&row - kBuildTable);
}
inline const BuildProfile& profileOf(BuildRow row) {
    return kBuildTable[static_cast<size_t>(row)];
}

// The Steam build: its own font-record offsets and text window beside the far area, the anchored
// menu table found beside the far area, and no pause before the first scan pass.
constexpr bool isSteamBuild(const BuildProfile& row) {
    return row.steamBuild != 0;
}

// The speaker-label hook runs in the Steam build (row 0) and in the Xbox PC build (row 2), each
// with the interface thread of its own layout.
inline bool hasSteamSpeakerHook(const BuildProfile& row) {
    return isSteamBuild(row) && rowOf(row) == BuildRow::Steam;
}
inline bool hasXboxSpeakerHook(const BuildProfile& row) {
    return row.scanMode == ScanMode::Fixed && rowOf(row) == BuildRow::XboxPc;
}

// The font thread replaces the game's fonts in the Steam build and in every build whose scan goes
// beyond plain matches (rows 0, 2 and 3).
constexpr bool runsFontThread(const BuildProfile& row) {
    return isSteamBuild(row) || row.scanMode != ScanMode::Plain;
}

// Keys and texts are also looked for in the near area, above the entry window (rows 0, 2 and 3).
constexpr bool usesNearRanges(const BuildProfile& row) {
    return isSteamBuild(row) || row.scanMode != ScanMode::Plain;
}

// The fixed entries, whose places in the pool allocation are known, are visited on every scan pass
// and by the font thread (the Xbox PC build's rules).
constexpr bool visitsFixedEntries(const BuildProfile& row) {
    return row.scanMode == ScanMode::Fixed;
}

// Short, frequent passes while the main menu is not yet all Turkish in the first 30 seconds, and
// the anchored menu table remembered and searched for again every few seconds (rows 2 and 3; the
// Steam build finds its table beside the far area instead).
constexpr bool hasFastStart(const BuildProfile& row) {
    return row.scanMode != ScanMode::Plain;
}
constexpr bool searchesAnchoredTable(const BuildProfile& row) {
    return row.scanMode != ScanMode::Plain;
}

// The loader thread waits a second before its first pass, except in the Steam build.
constexpr bool pausesBeforeScanning(const BuildProfile& row) {
    return !isSteamBuild(row);
}

// The splash program starts beside an unpackaged game of the Steam build or of row 3, and beside
// the Xbox PC build when it runs as the Xbox PC store's package.
inline bool startsSplashUnpackaged(const BuildProfile& row) {
    return isSteamBuild(row) || rowOf(row) == BuildRow::Row3;
}
inline bool startsSplashAsXboxPackage(const BuildProfile& row) {
    return rowOf(row) == BuildRow::XboxPc;
}

}  // namespace dx::loader
