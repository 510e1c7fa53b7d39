/*
 * Checks the one-shot, incremental and file forms of SHA-256 against published digests, against
 * CNG called directly and against each other, and then the hex helpers. Cases on Sha256PathTest
 * run once for each hashing path, which SetUp selects and TearDown resets, while the plain
 * Sha256Test cases take the path the module picks by itself. File cases use non-ASCII names and
 * expect 0 for success or the Windows error code.
 */
#include "common/sha256.h"

#include <windows.h>

#include <bcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::FileHolder;
using test::TempDir;

// The span only points into the text, so the text must outlive its use.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A failed hash becomes a text that no 64-digit digest equals, so the comparison fails with a
// readable message.
std::string hexOf(const std::optional<Sha256Digest>& digest) {
    return digest ? sha256Hex(*digest) : "(failed)";
}

// Wine's ntdll exports this function and Windows' own does not.
bool runningUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Bytes that differ from one position to the next and do not repeat with any short period.
std::string patternBytes(size_t size) {
    std::string bytes(size, '\0');
    // The seed is fixed, so each run gets the same bytes, and it must not be zero: the xorshift
    // steps below would then yield zeros for ever.
    uint32_t state = 2463534242u;
    for (char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<char>(state);
    }
    return bytes;
}

// The hashing cases run once on each path: the CPU's SHA instructions (skipped on a CPU without
// them) and the system provider, forced through the module's test switch.
enum class HashPath { CpuInstructions, SystemProvider };

// The text also becomes part of the test names, so it must stay within letters, digits and
// underscores.
std::string pathName(HashPath path) {
    return path == HashPath::CpuInstructions ? "CpuInstructions" : "SystemProvider";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HashPath.
void PrintTo(HashPath path, std::ostream* out) {
    *out << pathName(path);
}

class Sha256PathTest : public testing::TestWithParam<HashPath> {
  protected:
    void SetUp() override {
        if (GetParam() == HashPath::SystemProvider) {
            detail::forceSha256SystemProvider(true);
            // Shows that the switch took effect; otherwise both instances could run the same path
            // unnoticed.
            ASSERT_FALSE(detail::sha256UsesCpuInstructions());
        } else if (!detail::sha256UsesCpuInstructions()) {
            GTEST_SKIP()
                << "this CPU has no SHA instructions; the system provider is the only path";
        }
    }
    // GoogleTest calls this even after a skip or a failure in SetUp, so the forced provider does
    // not leak into later tests.
    void TearDown() override { detail::forceSha256SystemProvider(false); }
};

INSTANTIATE_TEST_SUITE_P(Paths, Sha256PathTest,
                         testing::Values(HashPath::CpuInstructions, HashPath::SystemProvider),
                         [](const testing::TestParamInfo<HashPath>& info) {
                             return pathName(info.param);
                         });

// The digest straight from CNG, independent of the module, as the reference for the CPU path.
std::string cngHex(std::string_view message) {
    // Failures return short texts instead of a digest; the caller detects them by their length,
    // which is not 64.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return "(no provider)";
    BCRYPT_HASH_HANDLE hash = nullptr;
    Sha256Digest digest{};
    // The chain stops at the first failing step, so the hash handle may still be null at the
    // clean-up below.
    const bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
                    BCRYPT_SUCCESS(BCryptHashData(
                        hash, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                        static_cast<ULONG>(message.size()), 0)) &&
                    BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0));
    // The hash object goes before the provider it was created from.
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? sha256Hex(digest) : "(cng failed)";
}

TEST_P(Sha256PathTest, KnownVectorsWholeInPiecesAndFromFiles) {
    struct Case {
        std::string message;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
         "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        // Shortened, since one message is a million characters long.
        SCOPED_TRACE(c.message.substr(0, 16));
        EXPECT_EQ(hexOf(sha256(bytesOf(c.message))), c.hex);

        // Pieces of 1, 63 and 64 bytes put block boundaries inside and between updates.
        Sha256Hasher hasher;
        std::string_view rest = c.message;
        // The last entry is the full length, taken before the loop, and is cut to whatever
        // remains. The million-byte message is fed as 1, 63, 64 and 999872 bytes; "abc" as 1, 2, 0
        // and 0.
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, rest.size()}) {
            piece = std::min(piece, rest.size());
            hasher.update(bytesOf(rest.substr(0, piece)));
            rest.remove_prefix(piece);
        }
        EXPECT_EQ(hexOf(hasher.finish()), c.hex);

        const auto file = dir.write("Oyun Klasörü/çğış-" + std::to_string(index++), c.message);
        Sha256Digest digest{};
        ASSERT_EQ(sha256File(file.wstring(), digest), 0u);
        EXPECT_EQ(sha256Hex(digest), c.hex);
    }
}

// Lengths at the block and padding edges: the length field fits after the one bit up to 55
// bytes into a block and needs a further block from 56 on.
TEST_P(Sha256PathTest, BlockAndPaddingEdgesMatchTheSystemProvider) {
    // 119 and 120 repeat the 55 and 56 edge one block later: 64 + 55 and 64 + 56.
    const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, (size_t{1} << 20) + 3};
    // Odd piece sizes, so pieces start and end at every offset inside a block.
    const size_t pieces[] = {1, 5, 63, 65, 127, 13, 3, 200};
    // The largest length must stay last: each message is a prefix of these bytes, and substr would
    // silently shorten a longer one.
    const std::string bytes = patternBytes(lengths[std::size(lengths) - 1]);
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string_view message = std::string_view(bytes).substr(0, length);
        const std::string expected = cngHex(message);
        // Stops here when the reference itself failed, and prints its failure text.
        ASSERT_EQ(expected.size(), 64u) << expected;

        EXPECT_EQ(hexOf(sha256(bytesOf(message))), expected);

        Sha256Hasher hasher;
        std::string_view rest = message;
        // The piece sizes repeat in a cycle until nothing is left. For length 0 the loop does not
        // run, so finish is tested on a hasher that was never updated.
        for (size_t i = 0; !rest.empty(); ++i) {
            const size_t piece = std::min(pieces[i % std::size(pieces)], rest.size());
            hasher.update(bytesOf(rest.substr(0, piece)));
            // An empty update anywhere changes nothing.
            hasher.update({});
            rest.remove_prefix(piece);
        }
        EXPECT_EQ(hexOf(hasher.finish()), expected);
    }
}

TEST_P(Sha256PathTest, FileDigestEqualsBufferDigestAcrossReadChunks) {
    TempDir dir;
    // Exact multiples of 1 MiB and an odd size above several of them meet the read loop's ends.
    for (size_t size : {size_t{4} << 20, (size_t{9} << 20) + 3}) {
        SCOPED_TRACE(size);
        const std::string bytes = patternBytes(size);
        const auto file = dir.write("büyük-" + std::to_string(size) + ".bin", bytes);
        Sha256Digest digest{};
        ASSERT_EQ(sha256File(file.wstring(), digest), 0u);
        // The expected value comes from the module's own one-shot form, which the tests above
        // compare with outside references.
        EXPECT_EQ(sha256Hex(digest), hexOf(sha256(bytesOf(bytes))));
    }
}

TEST(Sha256Test, HashesAFileAnotherHandleHasOpenForWriting) {
    TempDir dir;
    const auto file = dir.write("yazılıyor.bin", "abc");
    // A writer that allows others to read and write, as a running game or updater might.
    HANDLE writer = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
    Sha256Digest digest{};
    // The writer is still open here, so a reader that did not share write access would get
    // ERROR_SHARING_VIOLATION.
    const uint32_t error = sha256File(file.wstring(), digest);
    // Closed before the assertion, because a failing ASSERT returns at once and would leave the
    // handle open.
    CloseHandle(writer);
    ASSERT_EQ(error, 0u);
    EXPECT_EQ(sha256Hex(digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Test, FailuresReturnTheWindowsErrorAndLeaveTheDigest) {
    TempDir dir;
    dir.write("kilitli-ş.bin", "held");
    dir.write("bayt-kilidi-ğ.bin", "locked");
    const std::string held = dir.str("kilitli-ş.bin");
    const std::string locked = dir.str("bayt-kilidi-ğ.bin");
    FileHolder exclusive(held);
    FileHolder byteLock(locked, FileHolder::Mode::LockByte0);
    // The expected sharing and lock errors depend on both holds being in place.
    ASSERT_TRUE(exclusive.holding());
    ASSERT_TRUE(byteLock.holding());

    struct Case {
        std::string path;
        uint32_t error;
    };
    // A missing file in an existing folder and a missing folder give different codes.
    const Case cases[] = {
        {dir.str("yok.bin"), ERROR_FILE_NOT_FOUND},
        {dir.str("yok-klasör/yok.bin"), ERROR_PATH_NOT_FOUND},
        {held, ERROR_SHARING_VIOLATION},
        {locked, ERROR_LOCK_VIOLATION},
    };
    for (const Case& c : cases) {
        // Windows refuses a read over a range another process has locked; Wine 8 checks byte
        // locks only against other locks, so there the read succeeds.
        if (c.error == ERROR_LOCK_VIOLATION && runningUnderWine())
            continue;
        SCOPED_TRACE(c.path);
        Sha256Digest untouched;
        // A non-zero fill also exposes a digest that was cleared on failure.
        untouched.fill(0xA5);
        Sha256Digest digest = untouched;
        EXPECT_EQ(sha256File(toWide(c.path), digest), c.error);
        EXPECT_EQ(digest, untouched);
    }
}

TEST_P(Sha256PathTest, FinishEndsTheHash) {
    Sha256Hasher hasher;
    hasher.update(bytesOf("abc"));
    EXPECT_EQ(hexOf(hasher.finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // An update after finish is ignored and a second finish gives no digest, yet error() stays 0:
    // this misuse is not reported as a Windows error.
    hasher.update(bytesOf("more"));
    EXPECT_FALSE(hasher.finish().has_value());
    EXPECT_EQ(hasher.error(), 0u);
}

TEST(Sha256Test, HexTextsAndTheirComparison) {
    Sha256Digest digest;
    // Gives 0x07, 0x0f, 0x17 and so on up to 31 * 8 + 7 = 255, which still fits a byte.
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<uint8_t>(i * 8 + 7);
    const std::string lower = sha256Hex(digest);
    EXPECT_EQ(lower, "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff");

    std::string upper = lower;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string mixed = lower;
    // Only this digit changes, since the first one is already '0'; the text is lower case but for
    // its last character.
    mixed[63] = 'F';
    mixed[0] = '0';
    std::string oneOff = lower;
    oneOff[40] = 'e';  // was 'f'
    std::string nonHex = lower;
    nonHex[10] = 'g';

    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // Equal texts are not enough: both must be exactly 64 hex digits, so identical texts of 63 or
    // 65 characters, or with a 'g' inside, compare as false.
    const Case cases[] = {
        {lower, lower, true},
        {lower, upper, true},
        {upper, mixed, true},
        {lower, oneOff, false},
        {lower, lower.substr(0, 63), false},
        {lower.substr(0, 63), lower.substr(0, 63), false},
        {lower + "0", lower + "0", false},
        {nonHex, nonHex, false},
        {"", "", false},
        // Equal ignoring case, but not hex.
        {std::string(64, 'G'), std::string(64, 'g'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(sha256HexEqual(c.a, c.b), c.equal);
        // The swapped call catches a check applied to one argument only.
        EXPECT_EQ(sha256HexEqual(c.b, c.a), c.equal);
    }
}

}  // namespace
}  // namespace dx
