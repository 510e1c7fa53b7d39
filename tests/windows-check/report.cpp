/*
 * Writes one Report in three forms: a plain text summary, an HTML page and a JSON list of results.
 * All three take the verdict's wording from verdictText, and the text and the page share
 * summaryLine, so their totals agree. The page alone carries test output, for failed tests,
 * shortened to its end and escaped. The writers take any output stream; writeReport opens the
 * files and judges success by the state of the streams.
 */
#include "tests/windows-check/report.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace dx::check {
namespace {

// Output shown under a failure is cut to its last part: a test that printed for minutes would
// make the page unreadable, and the whole file is in the report folder.
constexpr size_t kShownOutput = 64 * 1024;

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

// Replaces the characters that have a meaning in HTML, one input character at a time, so an
// inserted "&lt;" is not escaped again. With the quote covered, the result also fits inside a
// quoted attribute.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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
                out += c;
        }
    }
    return out;
}

// Keeps the last 65536 bytes, where a failure usually shows. A file of 65636 bytes begins with
// "[... 100 bytes before this ...]". A file that cannot be opened gives empty text.
std::string outputTail(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    if (all.size() <= kShownOutput)
        return all;
    return "[... " + std::to_string(all.size() - kShownOutput) + " bytes before this ...]\n" +
           all.substr(all.size() - kShownOutput);
}

// Works on the path text alone, without touching the disk, and uses forward slashes:
// "C:\r\out\a.txt" in the folder "C:\r" becomes "out/a.txt".
std::string relativeName(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const std::u8string text = file.lexically_relative(folder).generic_u8string();
    return std::string(text.begin(), text.end());
}

size_t countOf(const std::vector<TestResult>& results, Verdict verdict) {
    size_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const TestResult& result : results)
        count += result.verdict == verdict;
    return count;
}

void writeSummary(const Report& report, std::ostream& out) {
    out << report.title << "\n\n";
    for (const auto& [fact, value] : report.facts)
        out << fact << ": " << value << "\n";
    out << "\n";
    for (const TestResult& result : report.results) {
        out << verdictText(result.verdict) << "  " << seconds(result.seconds) << "  "
            << result.name;
        if (!result.reason.empty())
            out << "  (" << result.reason << ")";
        if (result.passedOnSecondRun)
            out << "  (passed only on a second run)";
        out << "\n";
    }
    // Skipped tests get a line of their own because summaryLine leaves them out; the passed and
    // failed totals stay the last line of the file.
    out << "\n" << countOf(report.results, Verdict::skipped) << " skipped\n";
    out << summaryLine(report.results) << "\n";
}

// Titles, facts, names, reasons and output go through escapeHtml, since they may hold any
// character. Everything is written into one page with its style inside, so it can be opened
// without other files.
void writeHtml(const Report& report, const std::filesystem::path& folder, std::ostream& out) {
    out << "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
        << escapeHtml(report.title) << "</title>\n<style>\n"
        << "body{font:14px/1.4 system-ui,sans-serif;margin:24px;color:#111}\n"
        << "table{border-collapse:collapse;margin-bottom:24px}\n"
        << "th,td{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:top}\n"
        << "th{background:#eee}\n.passed{color:#176b1a}.failed{color:#b00020;font-weight:bold}"
        << ".skipped{color:#777}\ntd.time{text-align:right;white-space:nowrap}\n"
        << "pre{max-height:40em;overflow:auto;background:#f6f6f6;padding:8px;margin:4px 0}\n"
        << "</style></head><body>\n<h1>" << escapeHtml(report.title) << "</h1>\n<p><b>"
        << escapeHtml(summaryLine(report.results)) << "</b>, "
        << countOf(report.results, Verdict::skipped) << " skipped</p>\n";
    out << "<h2>This machine</h2>\n<table>\n";
    for (const auto& [fact, value] : report.facts)
        out << "<tr><th>" << escapeHtml(fact) << "</th><td>" << escapeHtml(value) << "</td></tr>\n";
    out << "</table>\n<h2>Tests</h2>\n<table>\n<tr><th>Test</th><th>Verdict</th><th>Time</th></"
           "tr>\n";
    for (const TestResult& result : report.results) {
        // The verdict's text doubles as the CSS class and is written unescaped, so it has to stay
        // a plain word that matches .passed, .failed or .skipped above for the colours to apply.
        const char* verdict = verdictText(result.verdict);
        out << "<tr><td>" << escapeHtml(result.name) << "</td><td class=\"" << verdict << "\">"
            << verdict;
        if (!result.reason.empty())
            out << " <small>(" << escapeHtml(result.reason) << ")</small>";
        if (result.passedOnSecondRun)
            out << " <small>(only on a second run)</small>";
        out << "</td><td class=\"time\">" << seconds(result.seconds) << "</td></tr>\n";
        // Failed tests with an output file get a second row across all three columns, folded until
        // opened, which keeps the table readable. The file's name relative to the report folder
        // tells where the full output is.
        if (result.verdict == Verdict::failed && !result.output.empty()) {
            out << "<tr><td colspan=\"3\"><details><summary>Output of " << escapeHtml(result.name)
                << " (" << escapeHtml(relativeName(result.output, folder)) << ")</summary><pre>"
                << escapeHtml(outputTail(result.output)) << "</pre></details></td></tr>\n";
        }
    }
    out << "</table>\n</body></html>\n";
}

void writeResults(const Report& report, std::ostream& out) {
    // Made an array from the start, so a report without results is written as [] and not as null.
    nlohmann::json results = nlohmann::json::array();
    for (const TestResult& result : report.results)
        results.push_back({{"name", result.name},
                           {"verdict", verdictText(result.verdict)},
                           {"reason", result.reason},
                           {"seconds", result.seconds},
                           {"passedOnSecondRun", result.passedOnSecondRun}});
    // Output that is not UTF-8 is written with replacement characters rather than refused.
    out << results.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace

// Counts passed and failed only: two passed, one failed and one skipped give "2 passed, 1 failed".
std::string summaryLine(const std::vector<TestResult>& results) {
    return std::to_string(countOf(results, Verdict::passed)) + " passed, " +
           std::to_string(countOf(results, Verdict::failed)) + " failed";
}

// The folder must already exist, because opening a file does not create it. A stream that fails to
// open ignores what is written to it and makes the result false, while the other files are still
// attempted. Binary mode keeps line ends as "\n" on Windows too.
bool writeReport(const Report& report, const std::filesystem::path& folder) {
    std::ofstream summary(folder / "summary.txt", std::ios::binary | std::ios::trunc);
    writeSummary(report, summary);
    std::ofstream html(folder / "report.html", std::ios::binary | std::ios::trunc);
    writeHtml(report, folder, html);
    std::ofstream results(folder / "results.json", std::ios::binary | std::ios::trunc);
    writeResults(report, results);
    return summary.good() && html.good() && results.good();
}

}  // namespace dx::check
