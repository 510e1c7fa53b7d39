// The anchored menu table: 2,842 consecutive text pointers that the game keeps apart from its
// localized entries, the first pointing to the text "cp_mbi_arms_dealer". The loader finds it in
// the far text area, proves by a SHA-256 over its texts that it is exactly the table of a build it
// serves, and exchanges the pointers of the entries the translate mask names.
//
// Translated entries are read back as their English sources, so the digest is the same before and
// after translation and a translated table is recognised again. After a full success the table's
// bytes are remembered; as long as the game leaves them alone a later pass costs one copy and one
// comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/sha256.h"
#include "loader/build_table.h"
#include "loader/catalog.h"
#include "loader/scan/address_ranges.h"

namespace dx::loader {

inline constexpr size_t kAnchoredTableEntries = 2842;
inline constexpr size_t kAnchoredTableBytes = kAnchoredTableEntries * 8;
inline constexpr size_t kAnchoredMaskWords = (kAnchoredTableEntries + 63) / 64;
// The first entry's text, without its zero byte.
inline constexpr char kAnchorText[] = "cp_mbi_arms_dealer";
// A table text is at most this long, its zero byte included.
inline constexpr size_t kTableTextLimit = 194;

// Which table a build serves: the digest of its texts and the entries to translate (bit i mod 64
// of word i / 64 for entry i). Release data.
struct AnchoredTableIdentity {
    Sha256Digest digest;
    std::array<uint64_t, kAnchoredMaskWords> mask;
};

// Copies the text a table entry points to into `buffer`: the empty text for a null pointer; the
// English source of the record whose translation the entry already holds; otherwise the text in
// the far ranges or, outside them, in the readable region it lies in. The length including the
// zero byte, or 0 when there is no complete text of at most 194 bytes there.
size_t textOf(const Catalog& catalog, uint64_t pointer, const RangeList& farRanges,
              char (&buffer)[kTableTextLimit]);

// The table of one process, with what is remembered across scan passes. Loader thread only.
class AnchoredTable {
  public:
    AnchoredTable(const Catalog& catalog, const AnchoredTableIdentity& identity)
        : catalog_(catalog), identity_(identity) {}

    // True when the table at `tableAddress` is the expected table, translated now or earlier.
    bool translateAnchoredTable(uintptr_t tableAddress, const RangeList& farRanges);

    // The address of the expected table in the far ranges (translated on the way), or none.
    std::optional<uintptr_t> findAnchoredTable(const RangeList& farRanges);

    // The table step of a scan pass over the allocation at `base`, at time `nowMs` (milliseconds
    // of a monotonic clock): the Steam build's table is looked for beside the far area's offset;
    // other builds with a scan mode revalidate the table found before and search the far ranges at
    // most every 3 seconds.
    void visitAnchoredTable(const BuildProfile& row, uintptr_t base, const RangeList& farRanges,
                            uint64_t nowMs);

  private:
    void visitSteamTable(const BuildProfile& row, uintptr_t base, const RangeList& farRanges);

    const Catalog& catalog_;
    const AnchoredTableIdentity identity_;
    // The last table processed and its bytes after a full success (empty otherwise).
    uintptr_t lastTable_ = 0;
    std::vector<uint8_t> remembered_;
    std::vector<uint8_t> current_;  // the bytes of the table being looked at
    // Rows other than the Steam row: the allocation the search belongs to, what it found, and when
    // the next search is due.
    uintptr_t searchBase_ = 0;
    std::optional<uintptr_t> found_;
    uint64_t nextSearchMs_ = 0;
};

}  // namespace dx::loader
