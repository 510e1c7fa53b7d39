#include "loader/guarded_memory.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <vector>

namespace dx::loader {
namespace {

constexpr size_t kPage = 4096;

// Two pages: the first committed read-write and filled with a pattern, the second in the state a
// case asks for.
class TwoPages {
  public:
    enum class Second { ReadWrite, ReadOnly, NoAccess, Guard, Reserved, Released };

    explicit TwoPages(Second second) {
        base_ = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
        VirtualAlloc(base_, kPage, MEM_COMMIT, PAGE_READWRITE);
        for (size_t i = 0; i < kPage; ++i)
            base_[i] = static_cast<unsigned char>(i * 7);
        switch (second) {
            case Second::ReadWrite:
                VirtualAlloc(base_ + kPage, kPage, MEM_COMMIT, PAGE_READWRITE);
                break;
            case Second::ReadOnly:
                VirtualAlloc(base_ + kPage, kPage, MEM_COMMIT, PAGE_READONLY);
                break;
            case Second::NoAccess:
                VirtualAlloc(base_ + kPage, kPage, MEM_COMMIT, PAGE_NOACCESS);
                break;
            case Second::Guard:
                VirtualAlloc(base_ + kPage, kPage, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD);
                break;
            case Second::Reserved:
                break;
            case Second::Released:
                VirtualFree(base_, 0, MEM_RELEASE);
                released_ = true;
                break;
        }
    }
    ~TwoPages() {
        if (!released_)
            VirtualFree(base_, 0, MEM_RELEASE);
    }
    TwoPages(const TwoPages&) = delete;
    TwoPages& operator=(const TwoPages&) = delete;

    unsigned char* first() const { return base_; }
    unsigned char* second() const { return base_ + kPage; }

  private:
    unsigned char* base_ = nullptr;
    bool released_ = false;
};

using Second = TwoPages::Second;

TEST(GuardedMemoryTest, CopyFailsOnEveryUnreadableKindOfPage) {
    struct Case {
        Second second;
        bool readable;
    };
    for (const Case c : {Case{Second::ReadWrite, true}, Case{Second::ReadOnly, true},
                         Case{Second::NoAccess, false}, Case{Second::Guard, false},
                         Case{Second::Reserved, false}}) {
        TwoPages pages(c.second);
        std::vector<unsigned char> out(64, 0xEE);
        // 32 bytes at the end of the first page, then 32 bytes of the second.
        EXPECT_EQ(guardedCopy(out.data(), pages.first() + kPage - 32, 64), c.readable)
            << static_cast<int>(c.second);
        // The readable part alone is always copied, up to the last byte before the boundary.
        std::vector<unsigned char> head(32);
        ASSERT_TRUE(guardedCopy(head.data(), pages.first() + kPage - 32, 32));
        EXPECT_EQ(std::memcmp(head.data(), pages.first() + kPage - 32, 32), 0);
    }
}

TEST(GuardedMemoryTest, CopyFromReleasedMemoryFails) {
    TwoPages pages(Second::Released);
    unsigned char byte = 0;
    EXPECT_FALSE(guardedCopy(&byte, pages.first(), 1));
    EXPECT_FALSE(guardedCopy(&byte, pages.second() + 100, 1));
}

TEST(GuardedMemoryTest, CopyOfEveryLengthAndAlignment) {
    TwoPages pages(Second::ReadWrite);
    for (size_t offset = 0; offset < 9; ++offset) {
        for (size_t size = 0; size < 40; ++size) {
            std::array<unsigned char, 48> out{};
            ASSERT_TRUE(guardedCopy(out.data(), pages.first() + offset, size));
            EXPECT_EQ(std::memcmp(out.data(), pages.first() + offset, size), 0);
            EXPECT_EQ(out[size], 0) << "wrote past the end, size " << size;
        }
    }
}

TEST(GuardedMemoryTest, CompareExchange) {
    TwoPages pages(Second::ReadOnly);
    auto* slot = reinterpret_cast<uint64_t*>(pages.first() + 64);
    *slot = 0x1111;
    EXPECT_FALSE(guardedCompareExchange(slot, 0x2222, 0x3333));  // other value: untouched
    EXPECT_EQ(*slot, 0x1111u);
    EXPECT_TRUE(guardedCompareExchange(slot, 0x1111, 0x3333));
    EXPECT_EQ(*slot, 0x3333u);

    // A read-only slot holding the expected value, and slots that cannot be accessed at all.
    auto* readOnly = reinterpret_cast<uint64_t*>(pages.second());
    const uint64_t before = *readOnly;
    EXPECT_FALSE(guardedCompareExchange(readOnly, before, before + 1));
    EXPECT_EQ(*readOnly, before);
    TwoPages noAccess(Second::NoAccess);
    EXPECT_FALSE(guardedCompareExchange(reinterpret_cast<uint64_t*>(noAccess.second()), 0, 1));
    EXPECT_FALSE(guardedCompareExchange(nullptr, 0, 1));
}

TEST(GuardedMemoryTest, OtherAccessViolationsStillReachTheirHandlers) {
    // Make sure the guard is installed, then fault outside the guarded routines: the exception must
    // reach the program's own handler instead of being turned into a return value.
    unsigned char byte = 0;
    ASSERT_TRUE(guardedCopy(&byte, &byte, 1));
    static bool caught;
    caught = false;
    PVOID own = AddVectoredExceptionHandler(0, [](EXCEPTION_POINTERS* info) -> LONG {
        if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
            return EXCEPTION_CONTINUE_SEARCH;
        caught = true;
        info->ContextRecord->Rip += 2;  // skip the faulting "movb (%rcx), %al" (8A 01) below
        return EXCEPTION_CONTINUE_EXECUTION;
    });
    TwoPages pages(Second::NoAccess);
    const void* target = pages.second();
    asm volatile("movq %0, %%rcx\n\tmovb (%%rcx), %%al" : : "r"(target) : "rax", "rcx", "memory");
    RemoveVectoredExceptionHandler(own);
    EXPECT_TRUE(caught);
}

}  // namespace
}  // namespace dx::loader
