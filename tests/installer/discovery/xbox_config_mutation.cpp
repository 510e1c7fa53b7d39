// The Xbox package configuration reader against mutated configurations, for a fixed time. The
// reader runs on the system's XmlLite, which the host tree (and so libFuzzer) does not have: this
// program runs under Wine instead, applying random edits to hand-written seed configurations.
// On every input: no crash, and a document that parses gives an identity that, written into a
// minimal configuration, parses back to the same identity (for values of a size a package's
// identity can have). The inputs are checked in a child
// process that leaves each one in memory shared with this one before reading it, so an input that
// ends the child (a fault inside the system's reader ends it without any handler of ours running)
// or holds it for too long is kept as a file all the same. The seed of the run is printed, so the
// same run can be made again.
//
//   installer_xbox_config_mutation [--seconds N] [--seed N] [--failures DIR] [FILE...]
//
// Defaults: 20 seconds, seed 1, the failures folder of the build tree. Files given are checked
// once each instead, in this process (a kept failure, once mended, passes).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "installer/discovery/xbox_config.h"

namespace {

using dx::XboxGameIdentity;

std::filesystem::path failuresDir = DX_XBOX_CONFIG_FAILURES;
uint64_t runSeed = 1;
// Seconds one input may take before the run counts it as a hang.
constexpr int kHangSeconds = 10;
// The longest input the run makes; longer results of the edits are cut.
constexpr size_t kMaxInput = 4 << 20;

// What the child shares with the watching parent: the input it is reading, and how many it began.
struct Shared {
    volatile uint64_t iteration;
    volatile uint64_t size;
    char bytes[kMaxInput];
};

// Writes `bytes` into the failures folder as <kind>-seed<seed>-<iteration>.config.
std::filesystem::path keep(std::string_view kind, uint64_t seed, uint64_t iteration,
                           std::string_view bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(failuresDir, ignored);
    const std::filesystem::path file =
        failuresDir / (std::string(kind) + "-seed" + std::to_string(seed) + "-" +
                       std::to_string(iteration) + ".config");
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return file;
}

// Text for an attribute value in double quotes that reads back as `value`: the markup characters
// as entities, and the characters the reader would turn into blanks (tab, line ends) or refuse as
// character references.
std::string escapeAttribute(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
                else
                    out += c;
        }
    }
    return out;
}

std::string minimalConfig(const XboxGameIdentity& identity) {
    std::string config = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Game configVersion=\"1\">";
    if (identity.hasIdentity)
        config += "<Identity Name=\"" + escapeAttribute(identity.name) + "\" Version=\"" +
                  escapeAttribute(identity.version) + "\"/>";
    return config + "</Game>\n";
}

// Pieces of the configuration's grammar and of what breaks readers.
const std::string kTokens[] = {
    "<Identity",
    "<Identity Name=\"a\" Version=\"1\"/>",
    "Name=\"",
    "Version=\"",
    "<Game>",
    "</Game>",
    "<!DOCTYPE Game [<!ENTITY e \"&#38;e;\">]>",
    "<!DOCTYPE",
    "<!ENTITY x SYSTEM \"file:///c:/windows/win.ini\">",
    "&e;",
    "&amp;",
    "&lt;",
    "&#0;",
    "&#x10FFFF;",
    "&#xD800;",
    "&#10;",
    "&#9;",
    "<![CDATA[",
    "]]>",
    "<!--",
    "-->",
    "<?xml version=\"1.0\" encoding=\"utf-16\"?>",
    "<?xml version=\"1.1\"?>",
    "xmlns=\"urn:x\"",
    "xmlns:p=\"urn:p\" ",
    "p:",
    "\"",
    "'",
    "<",
    ">",
    "/>",
    "=",
    "\r\n",
    "\t",
    "\xEF\xBB\xBF",
    "\xFF\xFE",
    "\xFE\xFF",
    "\xC4\xB0",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xC0\xAF",
    std::string(1, '\0'),
};

// The whole text in UTF-16 with its byte order mark, as a config saved by another editor.
std::string asUtf16(std::string_view text, bool bigEndian) {
    const std::u16string wide = dx::utf8ToUtf16(text);
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : wide) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

class Mutator {
  public:
    Mutator(uint64_t seed, const std::vector<std::string>& seeds) : random_(seed), seeds_(seeds) {}

    std::string next() {
        std::string text =
            pick(3) == 0 && !lastParsed_.empty() ? lastParsed_ : seeds_[pick(seeds_.size())];
        for (size_t edits = 1 + pick(6); edits > 0; --edits)
            edit(text);
        text.resize(std::min(text.size(), kMaxInput));
        return text;
    }
    // An input that parsed: edits of it reach further into the document than edits of a seed.
    void parsed(const std::string& text) {
        if (text.size() < 64 * 1024)
            lastParsed_ = text;
    }

  private:
    size_t pick(size_t count) { return count == 0 ? 0 : random_() % count; }

    void edit(std::string& text) {
        const size_t at = pick(text.size() + 1);
        switch (pick(10)) {
            case 0:
                if (at < text.size())
                    text[at] = static_cast<char>(text[at] ^ (1 << pick(8)));
                break;
            case 1:
                if (at < text.size())
                    text[at] = static_cast<char>(pick(256));
                break;
            case 2:
                text.insert(at, std::string(1 + pick(4), static_cast<char>(pick(256))));
                break;
            case 3:
                text.erase(at, 1 + pick(16));
                break;
            case 4:
            case 5:
                text.insert(at, kTokens[pick(std::size(kTokens))]);
                break;
            case 6: {  // a long run of a character or a token
                const std::string& unit = pick(2) == 0 ? std::string(1, "a<&\"x \n"[pick(7)])
                                                       : kTokens[pick(std::size(kTokens))];
                std::string run;
                for (size_t n = 1 + pick(pick(2) == 0 ? 64 : 20000); n > 0; --n)
                    run += unit;
                text.insert(at, run);
                break;
            }
            case 7: {  // a piece of another seed
                const std::string& other = seeds_[pick(seeds_.size())];
                const size_t from = pick(other.size());
                text.insert(at, other.substr(from, 1 + pick(64)));
                break;
            }
            case 8: {  // a piece of itself again
                const size_t from = pick(text.size());
                text.insert(at, text.substr(from, 1 + pick(64)));
                break;
            }
            default:
                if (pick(4) == 0)
                    text = asUtf16(text, pick(2) == 0);
                else
                    text.resize(pick(text.size() + 1));
        }
    }

    std::mt19937_64 random_;
    const std::vector<std::string>& seeds_;
    std::string lastParsed_;
};

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Outcome {
    bool parsed = false;
    bool hasIdentity = false;
    std::string failure;  // why the property does not hold; empty when it does
};

// Longer identity values than a package can have are not written back (see check).
constexpr size_t kLongestValue = 256;

Outcome check(const std::string& input) {
    Outcome outcome;
    const dx::Result<XboxGameIdentity> identity = dx::parseMicrosoftGameConfig(input);
    if (!identity)
        return outcome;
    outcome.parsed = true;
    outcome.hasIdentity = identity->hasIdentity;
    // A package's name has at most 50 characters and its version four numbers; the launch
    // compares them with the profile's, so a longer value only fails that comparison. Wine's
    // XmlLite garbles attribute values of some thousands of characters, which says nothing of the
    // reader: the identity is written back only when it is of a size a package can have.
    if (identity->name.size() > kLongestValue || identity->version.size() > kLongestValue)
        return outcome;
    const std::string written = minimalConfig(*identity);
    const dx::Result<XboxGameIdentity> again = dx::parseMicrosoftGameConfig(written);
    if (!again)
        outcome.failure =
            "the identity written back does not parse (" + again.error().text() + "): " + written;
    else if (again->hasIdentity != identity->hasIdentity || again->name != identity->name ||
             again->version != identity->version)
        outcome.failure = "the identity written back parses to another identity: " + written;
    return outcome;
}

// The child: checks mutated inputs until the time is up; 0 when every one passed, 1 when one
// failed the property (each kept as a file).
int runChild(double seconds, Shared& shared) {
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(DX_XBOX_CONFIG_SEEDS))
        seeds.push_back(readFile(entry.path()));
    std::sort(seeds.begin(), seeds.end());  // the folder's order is not fixed; a replay needs one
    if (seeds.empty()) {
        std::fprintf(stderr, "xbox config: no seeds in %s\n", DX_XBOX_CONFIG_SEEDS);
        return 1;
    }

    Mutator mutator(runSeed, seeds);
    int failures = 0;
    uint64_t iteration = 0;
    uint64_t parsedCount = 0;
    uint64_t withIdentity = 0;
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    for (;; ++iteration) {
        if (iteration % 64 == 0 && std::chrono::steady_clock::now() >= end)
            break;
        const std::string input = iteration < seeds.size() ? seeds[iteration] : mutator.next();
        std::memcpy(shared.bytes, input.data(), input.size());
        shared.size = input.size();
        shared.iteration = iteration;
        Outcome outcome = check(input);
        if (outcome.parsed) {
            ++parsedCount;
            withIdentity += outcome.hasIdentity ? 1 : 0;
            mutator.parsed(input);
        } else if (iteration < seeds.size()) {
            outcome.failure = "a seed does not parse";
        }
        if (!outcome.failure.empty()) {
            ++failures;
            const std::filesystem::path file = keep("failure", runSeed, iteration, input);
            // The input is in the file; the reason is cut to what shows the fault.
            std::fprintf(stderr, "xbox config: iteration %llu: %s\n  input kept as %s\n",
                         static_cast<unsigned long long>(iteration),
                         outcome.failure.substr(0, 200).c_str(), file.string().c_str());
        }
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf(
        "xbox config: %llu executions in %.0f s (%.0f/s), %llu parsed (%llu with an identity), "
        "%d failures, seed %llu\n",
        static_cast<unsigned long long>(iteration), took, static_cast<double>(iteration) / took,
        static_cast<unsigned long long>(parsedCount), static_cast<unsigned long long>(withIdentity),
        failures, static_cast<unsigned long long>(runSeed));
    return failures == 0 ? 0 : 1;
}

// One child run of `seconds` with `seed`: its exit status (0 or 1) when it ended by returning;
// otherwise (it ended some other way, or held an input too long) the input is kept as a file, 2
// is returned and `iteration` is the input's number.
int runOneChild(Shared& shared, const std::wstring& name, double seconds, uint64_t seed,
                uint64_t& iteration) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --child " + name + L" --seconds " +
                           std::to_wstring(seconds) + L" --seed " + std::to_wstring(seed) +
                           L" --failures \"" + failuresDir.wstring() + L"\"";
    // The child writes its findings and its summary to this program's own output.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdOutput, startup.hStdError})
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION child{};
    shared.iteration = 0;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "xbox config: the child did not start (%lu)\n", GetLastError());
        return 3;
    }
    CloseHandle(child.hThread);
    std::printf("xbox config: seed %llu, %g s\n", static_cast<unsigned long long>(seed), seconds);
    std::fflush(stdout);

    std::string how;
    uint64_t seen = shared.iteration;
    for (int still = 0; how.empty();) {
        if (WaitForSingleObject(child.hProcess, 1000) == WAIT_OBJECT_0) {
            DWORD status = 1;
            GetExitCodeProcess(child.hProcess, &status);
            if (status == 0 || status == 1) {
                CloseHandle(child.hProcess);
                return static_cast<int>(status);
            }
            char text[64];
            std::snprintf(text, sizeof text, "ended with status 0x%08lX", status);
            how = text;
        } else {
            still = shared.iteration == seen ? still + 1 : 0;
            seen = shared.iteration;
            if (still >= kHangSeconds) {
                TerminateProcess(child.hProcess, 2);
                WaitForSingleObject(child.hProcess, INFINITE);
                how = "gave no answer within " + std::to_string(kHangSeconds) + " s";
            }
        }
    }
    CloseHandle(child.hProcess);
    iteration = shared.iteration;
    const std::filesystem::path file =
        keep("crash", seed, iteration,
             std::string_view(shared.bytes, std::min(static_cast<size_t>(shared.size), kMaxInput)));
    std::fprintf(stderr,
                 "xbox config: the reader %s on iteration %llu of seed %llu\n  input kept as %s\n",
                 how.c_str(), static_cast<unsigned long long>(iteration),
                 static_cast<unsigned long long>(seed), file.string().c_str());
    return 2;
}

// The parent: runs children for `seconds` in all and watches them. After an input that ended a
// child otherwise than by returning (a fault inside the system's reader ends it without any
// handler of ours running), or that held it too long, the run goes on in a new child with the next
// seed, so that one such input does not end a long run; each is kept and counted.
int watchChild(double seconds) {
    const std::wstring name =
        L"Local\\dorvex-xbox-config-mutation-" + std::to_wstring(GetCurrentProcessId());
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(Shared), name.c_str());
    auto* shared = mapping == nullptr ? nullptr
                                      : static_cast<Shared*>(MapViewOfFile(
                                            mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    if (shared == nullptr) {
        std::fprintf(stderr, "xbox config: no shared memory (%lu)\n", GetLastError());
        return 2;
    }
    const auto begin = std::chrono::steady_clock::now();
    int result = 0;
    int faults = 0;
    uint64_t faultedInputs = 0;
    for (uint64_t seed = runSeed;; ++seed) {
        const double left =
            seconds -
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (left < 1)
            break;
        uint64_t iteration = 0;
        const int status = runOneChild(*shared, name, left, seed, iteration);
        if (status == 3)
            return 2;
        if (status != 2) {
            result = std::max(result, status);
            break;
        }
        ++faults;
        faultedInputs += iteration;
    }
    if (faults > 0)
        std::printf(
            "xbox config: %d input(s) ended or held a child (kept as files); %llu executions in "
            "the children before them\n",
            faults, static_cast<unsigned long long>(faultedInputs));
    return faults > 0 ? 1 : result;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    std::string childOf;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            runSeed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--failures" && i + 1 < argc)
            failuresDir = argv[++i];
        else if (arg == "--child" && i + 1 < argc)
            childOf = argv[++i];
        else
            files.emplace_back(arg);
    }

    if (!files.empty()) {
        int failures = 0;
        for (const std::filesystem::path& file : files) {
            const Outcome outcome = check(readFile(file));
            std::printf("%s: %s\n", file.string().c_str(),
                        !outcome.failure.empty() ? outcome.failure.c_str()
                        : outcome.parsed         ? "parses"
                                                 : "refused");
            failures += outcome.failure.empty() ? 0 : 1;
        }
        return failures == 0 ? 0 : 1;
    }
    if (childOf.empty())
        return watchChild(seconds);

    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, childOf.c_str());
    auto* shared = mapping == nullptr ? nullptr
                                      : static_cast<Shared*>(MapViewOfFile(
                                            mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    if (shared == nullptr) {
        std::fprintf(stderr, "xbox config: no shared memory %s (%lu)\n", childOf.c_str(),
                     GetLastError());
        return 2;
    }
    return runChild(seconds, *shared);
}
