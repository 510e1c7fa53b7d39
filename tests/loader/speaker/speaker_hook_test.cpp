#include "loader/speaker/speaker_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "loader/log.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/speaker/hud_fixture.h"

namespace dx::loader {
namespace {

using standin::HudModule;
using standin::SetterCall;

const std::string kLabel = "\x1FSgt. Griggs";
// C3 87 and C5 9F are the UTF-8 bytes of Ç and ş. A hex escape takes in every hex digit that
// follows it; here v and the full stop end the escapes.
const std::string kTurkish = "\x1F\xC3\x87v\xC5\x9F. Griggs";

// One stand-in module of the build, with the process catalog and the log in a test folder.
class SpeakerHookTest : public testing::TestWithParam<const HudBuild*> {
  protected:
    SpeakerHookTest()
        : build_(*GetParam()),
          row_(test::hudRow(build_)),
          module_(build_.layout),
          logs_(dir_.path()) {
        test::loadHudCatalog();
        // The callback receives no module address when it is called, so the build's callback is
        // tied to this test's module before any test body runs.
        attachHudCallback(build_, module_.base());
    }

    // Returns what follows " event=" (7 characters) up to the end of each log line. Because the
    // whole rest is compared, an event with extra fields would not equal ready() or mismatch(),
    // which end right after the space.
    std::vector<std::string> logEvents() const {
        std::vector<std::string> events;
        for (const std::string& line :
             test::splitLines(test::readBytes(dir_.path() / "Dorvex" / "MW19" / "loader.log"))) {
            const size_t at = line.find(" event=");
            events.push_back(line.substr(at + 7));
        }
        return events;
    }
    uint64_t callback() const { return reinterpret_cast<uint64_t>(hudCallbackOf(build_)); }
    std::string ready() const { return std::string(build_.readyEvent) + " "; }
    std::string mismatch() const { return std::string(build_.mismatchEvent) + " "; }

    const HudBuild& build_;
    BuildProfile row_;
    HudModule module_;
    // Must stay declared before logs_, which is built from its path: members are built in the
    // order of declaration, whatever the initializer list says.
    test::TempDir dir_;
    test::ScopedLocalAppData logs_;
};

TEST_P(SpeakerHookTest, RegistersOnceAtTheFirstTranslatableLabelAfterTheCodeCheck) {
    SpeakerHook hook(module_.base(), row_, build_);
    // No label, then a label without translation: nothing checked, logged or written.
    EXPECT_EQ(hook.poll(), HudPoll::NoLabel);
    module_.showLabel(2, "\x1FGriggs");
    EXPECT_EQ(hook.poll(), HudPoll::NoLabel);
    EXPECT_TRUE(logEvents().empty());
    EXPECT_EQ(module_.count(), 0u);

    module_.showLabel(2, kLabel);
    EXPECT_EQ(hook.poll(), HudPoll::Registered);
    // A repeated poll still reports Registered but must add neither a second list entry nor a
    // second log line; the count and the log below prove both.
    EXPECT_EQ(hook.poll(), HudPoll::Registered);
    EXPECT_EQ(module_.count(), 1u);
    EXPECT_EQ(module_.list()[0], callback());
    EXPECT_EQ(logEvents(), std::vector<std::string>{ready()});
}

TEST_P(SpeakerHookTest, OneChangedCodeByteLogsTheMismatchOnceAndNeverRegisters) {
    const CodeRange& range = build_.code[4];
    // The cast wraps 0xFF + 1 to 0, so the byte differs whatever its value was.
    module_.patchCode(range.start + 3, static_cast<uint8_t>(*module_.at(range.start + 3) + 1));
    module_.showLabel(2, kLabel);
    SpeakerHook hook(module_.base(), row_, build_);
    EXPECT_EQ(hook.poll(), HudPoll::CodeMismatch);
    EXPECT_EQ(module_.count(), 0u);
    EXPECT_EQ(logEvents(), std::vector<std::string>{mismatch()});
}

TEST_P(SpeakerHookTest, ListRulesFullListAlreadyListedAndUnusableLock) {
    module_.showLabel(2, kLabel);
    struct Case {
        const char* name;
        uint32_t count;
        bool listedAt1;     // the callback already in slot 1
        int32_t lockCount;  // the lock's count field (-1: free)
        uint32_t countAfter;
    };
    const Case cases[] = {
        {"two others listed", 2, false, -1, 3},
        {"31 listed", 31, false, -1, 32},
        {"32 listed: full", 32, false, -1, 32},
        {"already listed after another", 2, true, -1, 2},
        {"lock count field not negative", 2, false, 0, 2},
    };
    for (const Case& c : cases) {
        // Each slot gets its own value, so an overwritten neighbour can be told apart. With two
        // listed, slot 2 holds 0x1002 before the poll and the callback after it.
        for (uint32_t i = 0; i < kCallbackSlots; ++i)
            module_.list()[i] = 0x1000 + i;
        if (c.listedAt1)
            module_.list()[1] = callback();
        module_.count() = c.count;
        // Sets the field without entering the lock. With 0 in it the poll must leave the list as
        // it is.
        module_.lock()->LockCount = c.lockCount;
        // A new hook for each case, so an earlier registration can't decide the result.
        SpeakerHook hook(module_.base(), row_, build_);
        const HudPoll result = hook.poll();
        EXPECT_EQ(module_.count(), c.countAfter) << c.name;
        // Searches all slots, not just those below the count. A second copy would give 2 and make
        // `listed` false, which fails the case "already listed after another".
        const bool listed =
            std::count(module_.list(), module_.list() + kCallbackSlots, callback()) == 1;
        EXPECT_EQ(result == HudPoll::Registered, listed) << c.name;
        // Listed means added now or there before: 3 > 2 for two others, listedAt1 for the callback
        // already in slot 1, and neither for the full list (32 > 32 is false), where no slot may
        // hold it.
        EXPECT_EQ(listed, c.countAfter > c.count || c.listedAt1) << c.name;
        // A full list has no slot at index `count`; reading it would run past the end.
        if (c.count < kCallbackSlots) {
            EXPECT_EQ(module_.list()[c.count],
                      c.countAfter > c.count ? callback() : 0x1000 + c.count)
                << c.name;
        }
        // The cases share module_, so the lock is marked free again, also for the teardown after
        // the last one.
        module_.lock()->LockCount = -1;
    }
}

TEST_P(SpeakerHookTest, LockHeldByAGameThreadIsNeverWaitedForAndRetriedNextTime) {
    module_.showLabel(2, kLabel);
    SpeakerHook hook(module_.base(), row_, build_);
    std::promise<void> held;
    std::promise<void> release;
    // The lock has to be held by another thread, because a critical section lets its own holder
    // enter again. `held` is set once the lock is taken, so the poll can't start too early.
    std::thread game([&] {
        EnterCriticalSection(module_.lock());
        held.set_value();
        release.get_future().wait();
        LeaveCriticalSection(module_.lock());
    });
    held.get_future().wait();
    // The poll runs on its own thread with a limit of 5 seconds, so one that waits for the lock
    // fails the test instead of hanging it.
    auto polled = std::async(std::launch::async, [&] { return hook.poll(); });
    const bool returned = polled.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Release and join come before the ASSERT, which returns from the test: destroying a thread
    // that was not joined ends the process, and the future's destructor would wait for a poll
    // stuck on the lock.
    release.set_value();
    game.join();
    ASSERT_TRUE(returned) << "the poll waited for the game's lock";
    EXPECT_EQ(polled.get(), HudPoll::NotRegistered);
    EXPECT_EQ(module_.count(), 0u);

    // The same hook registers on its next poll, so NotRegistered is not final.
    EXPECT_EQ(hook.poll(), HudPoll::Registered);
    EXPECT_EQ(module_.count(), 1u);
}

// Runs `work` on a thread of its own and returns that thread's identifier.
DWORD onThread(const std::function<void()>& work) {
    std::atomic<DWORD> id{0};
    std::thread([&] {
        id = GetCurrentThreadId();
        work();
    }).join();
    return id;
}

TEST_P(SpeakerHookTest, CallbackActsOnlyForItsOwnerFromTheAcceptedCallSites) {
    module_.showLabel(2, kLabel);
    const uint64_t cb = callback();
    std::atomic<DWORD> owner{0};
    std::promise<void> go;
    std::promise<void> done;
    // This thread stays alive, waiting on `done`, while the other thread makes its calls. Windows
    // may reuse the identifier of a finished thread, and the second thread could then pass for the
    // owner.
    std::thread game([&] {
        owner = GetCurrentThreadId();
        module_.callThroughStub(0, cb, 0);  // the first call only records this thread
        go.set_value();
        done.get_future().wait();
        module_.callThroughStub(0, cb, 1);  // argument not 0
        HudCallback direct = hudCallbackOf(build_);
        direct(0);  // not from a call site of the game
        for (size_t site = 0; site < 4; ++site)
            module_.callThroughStub(site, cb, 0);
    });
    go.get_future().wait();
    // `go` is set after the owner's first call, so this shows that the call set no label.
    EXPECT_TRUE(module_.setterCalls().empty());
    // Another game thread is turned away, now and later.
    onThread([&] {
        for (size_t site = 0; site < 4; ++site)
            module_.callThroughStub(site, cb, 0);
    });
    EXPECT_TRUE(module_.setterCalls().empty());
    done.set_value();
    game.join();

    const std::vector<SetterCall> calls = module_.setterCalls();
    // The owner makes seven calls: the recording one, one with argument 1, one direct and one from
    // each of the four sites. Just the last four may reach the setter, and none of the other
    // thread's four.
    ASSERT_EQ(calls.size(), 4u);
    for (const SetterCall& call : calls) {
        EXPECT_EQ(call.thread, owner.load());
        EXPECT_EQ(call.object, module_.object());
        EXPECT_EQ(call.second, 0);
        EXPECT_EQ(call.third, 6165);
        EXPECT_EQ(call.label, kTurkish);
    }
}

TEST_P(SpeakerHookTest, LabelsWithoutTranslationReachNoSetter) {
    const uint64_t cb = callback();
    // One thread makes all the calls and owns the label after the first, so the later ones can be
    // turned away for their label alone.
    onThread([&] {
        module_.showLabel(2, kLabel);
        module_.callThroughStub(1, cb, 0);  // owner
        // In order: a name without translation, a translation one byte too long, a label without
        // the lead byte, and 64 bytes with no room for a zero byte.
        for (const std::string& label : {std::string("\x1FGriggs"), std::string("\x1FOverflows"),
                                         std::string("Sgt. Griggs"), std::string(64, '\x1F')}) {
            module_.showLabel(2, label);
            module_.callThroughStub(1, cb, 0);
        }
    });
    EXPECT_TRUE(module_.setterCalls().empty());
}

// A game thread shows a speaker label every few milliseconds and runs the listed callbacks while
// the interface thread polls as the loader's does. Once registered, the setter receives the
// Turkish label on that game thread, and never from a second game thread that also runs the
// callbacks once the first one owns the label.
TEST_P(SpeakerHookTest, GameThreadsAndTheInterfaceThreadTogether) {
    std::atomic<bool> stop{false};
    std::atomic<int> foreignRuns{0};
    std::atomic<DWORD> gameThread{0};
    module_.showLabel(2, "\x1FGriggs");
    std::thread game([&] {
        gameThread = GetCurrentThreadId();
        for (uint32_t frame = 0; !stop; ++frame) {
            // Entries 2 and 3 take turns, and every fourth frame shows the untranslated name.
            // Frames 0, 1 and 2 can thus reach the setter and frame 3 can't.
            module_.showLabel(2 + frame % 2, frame % 4 == 3 ? "\x1FGriggs" : kLabel.c_str());
            module_.runCallbacks(frame % 4);
            Sleep(3);
        }
    });
    SpeakerHook hook(module_.base(), row_, build_);
    std::thread ui([&] {
        // Polling goes on after the registration, so a second list entry or ready event would show
        // in the checks at the end.
        while (!stop && hook.poll() != HudPoll::CodeMismatch)
            Sleep(40);
    });
    std::thread foreign([&] {
        while (!stop) {
            // A setter call proves that the game thread already owns the label. Without this wait
            // the foreign thread could make the first call and become the owner itself.
            if (!module_.setterCalls().empty()) {
                module_.runCallbacks(2);
                ++foreignRuns;
            }
            Sleep(2);
        }
    });
    // Until the owner has set 40 labels and the foreign thread has run the callbacks too (with 40
    // quick frames the first could come before the second).
    for (int waited = 0;
         waited < 10000 && (module_.setterCalls().size() < 40 || foreignRuns.load() == 0);
         waited += 20)
        Sleep(20);
    // Each of the three loops ends on this flag, so it must be set before the joins.
    stop = true;
    game.join();
    ui.join();
    foreign.join();

    EXPECT_EQ(module_.count(), 1u);
    EXPECT_GT(foreignRuns.load(), 0);
    const std::vector<SetterCall> calls = module_.setterCalls();
    // The wait above gives up after about 10 seconds without failing; this line turns a timeout
    // into a failure.
    ASSERT_GE(calls.size(), 40u);
    for (const SetterCall& call : calls) {
        EXPECT_EQ(call.thread, gameThread.load());
        EXPECT_EQ(call.label, kTurkish);
    }
    EXPECT_EQ(logEvents(), std::vector<std::string>{ready()});
}

INSTANTIATE_TEST_SUITE_P(Builds, SpeakerHookTest, testing::Values(&kSteamHud, &kXboxHud),
                         [](const auto& info) {
                             return info.param->row == BuildRow::Steam ? "Steam" : "Xbox";
                         });

}  // namespace
}  // namespace dx::loader
