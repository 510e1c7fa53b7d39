#include "common/fnv1a.h"

#include <gtest/gtest.h>

namespace dx {
namespace {

static_assert(fnv1a64("") == kFnv1aOffset, "usable at compile time");

TEST(Fnv1a64, MatchesPublishedValuesAndIsByteExact) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
    // Bytes above 0x7F are hashed unsigned, the same through both overloads.
    const std::string turkish = "ÇAĞRI\xFF";
    EXPECT_EQ(fnv1a64(turkish),
              fnv1a64(reinterpret_cast<const unsigned char*>(turkish.data()), turkish.size()));
    EXPECT_NE(fnv1a64("ab"), fnv1a64("ba"));
    // Hashing in two steps continues from the first step's value.
    const auto* bytes = reinterpret_cast<const unsigned char*>("foobar");
    EXPECT_EQ(fnv1a64(bytes + 3, 3, fnv1a64(bytes, 3)), fnv1a64("foobar"));
}

}  // namespace
}  // namespace dx
