#include "installer/platform/log_line.h"

#include <cstdio>

namespace dx {
namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

void appendClean(std::string& out, std::string_view text) {
    for (char c : text)
        out += isControl(static_cast<unsigned char>(c)) ? ' ' : c;
}

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8
// sequence.
std::string_view utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

char foldChar(char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    if (c == '/')
        return '\\';
    return c;
}

bool endsName(std::string_view text, size_t at) {
    if (at == text.size())
        return true;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Characters that cannot be part of a file name, white space, and the separators the log's
    // texts put after a path.
    constexpr std::string_view kEnds = "\\/:*?\"<>|' ,;)]}";
    return kEnds.find(static_cast<char>(c)) != std::string_view::npos || isControl(c);
}

// Replaces every occurrence of `pattern` (already folded) in `text`.
std::string replaceFolded(std::string_view text, std::string_view pattern) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool match = i + pattern.size() <= text.size();
        for (size_t k = 0; match && k < pattern.size(); ++k)
            match = foldChar(text[i + k]) == pattern[k];
        if (match && endsName(text, i + pattern.size())) {
            out += kProfileFolderMark;
            i += pattern.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string formatLogLine(const LogTime& time, uint32_t pid, std::string_view event,
                          std::string_view detail) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02uZ pid=%lu event=", time.year,
                  time.month, time.day, time.hour, time.minute, time.second,
                  static_cast<unsigned long>(pid));
    std::string line = stamp;
    appendClean(line, event);
    line += ' ';
    const std::string_view kept = utf8Prefix(detail, kMaxLogDetailBytes);
    appendClean(line, kept);
    if (kept.size() < detail.size())
        line += "…";
    line += "\r\n";
    return line;
}

std::string redactProfileFolder(std::string_view text, std::string_view profile) {
    while (!profile.empty() && (profile.back() == '\\' || profile.back() == '/'))
        profile.remove_suffix(1);
    if (profile.size() < 3)
        return std::string(text);
    std::string plain;
    std::string escaped;
    for (char c : profile) {
        plain += foldChar(c);
        escaped += foldChar(c);
        if (foldChar(c) == '\\')
            escaped += '\\';
    }
    // The escaped form first: its doubled separators would not match the plain form.
    return replaceFolded(replaceFolded(text, escaped), plain);
}

}  // namespace dx
