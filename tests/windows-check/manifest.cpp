/*
 * Reads the JSON manifest into Manifest and ManifestTest values, putting the kit's folder in place
 * of "${KIT}" as it goes. Required fields are read with at(), which throws when they are missing,
 * and optional ones with value(), which supplies a default. The JSON library's exceptions are
 * caught in one place and become the error text, so a manifest is returned complete or not at all.
 */
#include "tests/windows-check/manifest.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace dx::check {
namespace {

// Copies the UTF-8 bytes unchanged. path.string() would convert to the ANSI code page on Windows
// and could lose characters.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The way back: a path made straight from a std::string would be read in the ANSI code page on
// Windows.
std::filesystem::path fromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Replaces every "${KIT}" with the kit's folder.
std::string expand(std::string text, const std::string& kit) {
    // The search goes on behind the inserted text, so a kit folder whose own name contains
    // "${KIT}" is not expanded again without end.
    static const std::string token = "${KIT}";
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
        text.replace(at, token.size(), kit), at += kit.size();
    return text;
}

}  // namespace

std::expected<Manifest, std::string> readManifest(const std::filesystem::path& file,
                                                  const std::filesystem::path& kitFolder) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected("cannot open " + utf8(file));
    std::stringstream text;
    text << in.rdbuf();
    const std::string kit = utf8(kitFolder.lexically_normal());
    // Malformed JSON, a missing required field and a value of the wrong type all end in the
    // handler below.
    try {
        const nlohmann::json json = nlohmann::json::parse(text.str());
        Manifest manifest;
        manifest.version = json.at("version").get<std::string>();
        manifest.attempts = json.value("attempts", 1);
        for (const nlohmann::json& entry : json.at("tests")) {
            ManifestTest test;
            test.name = entry.at("name").get<std::string>();
            test.program = fromUtf8(expand(entry.value("program", ""), kit));
            test.needsNode = entry.value("needsNode", 0);
            for (const nlohmann::json& argument : entry.value("arguments", nlohmann::json::array()))
                test.arguments.push_back(expand(argument.get<std::string>(), kit));
            test.workingFolder = fromUtf8(expand(entry.value("workingFolder", "${KIT}"), kit));
            // Held in a variable because items() only refers to the object; a temporary would be
            // gone while the loop still reads it.
            const nlohmann::json environment = entry.value("environment", nlohmann::json::object());
            for (const auto& [name, value] : environment.items())
                test.environment[name] = expand(value.get<std::string>(), kit);
            test.timeLimitSeconds = entry.at("timeLimitSeconds").get<double>();
            test.skipOutput = entry.value("skipOutput", std::vector<std::string>{});
            if (entry.contains("skipExitCode"))
                test.skipExitCode = entry.at("skipExitCode").get<int>();
            test.willFail = entry.value("willFail", false);
            test.googleTest = entry.value("googleTest", false);
            test.skipReason = entry.value("skip", "");
            test.notOnWindowsReason = entry.value("notOnWindows", "");
            manifest.tests.push_back(std::move(test));
        }
        return manifest;
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(utf8(file) + ": " + error.what());
    }
}

}  // namespace dx::check
