#include "installer/platform/paths.h"

#include <cstddef>
#include <vector>

#include "common/utf.h"
#include "installer/platform/ascii.h"

namespace dx {
namespace {

constexpr char kSeparator = '\\';

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string fromSlash(std::string_view path) {
    std::string result(path);
    for (char& c : result)
        if (c == '/')
            c = kSeparator;
    return result;
}

// True when `path` begins with `prefix`, ignoring ASCII letter case and treating both separators
// alike, and the prefix ends at a separator or at the end of `path`.
bool hasPrefixFold(std::string_view path, std::string_view prefix) {
    if (path.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (isSeparator(prefix[i])) {
            if (!isSeparator(path[i]))
                return false;
        } else if (upperAscii(prefix[i]) != upperAscii(path[i])) {
            return false;
        }
    }
    return path.size() == prefix.size() || isSeparator(path[prefix.size()]);
}

// Length of the host and share part of a UNC volume whose host starts at `hostStart`: up to the
// separator after the share, or the whole path when there is none.
size_t uncLength(std::string_view path, size_t hostStart) {
    int separators = 0;
    for (size_t i = hostStart; i < path.size(); ++i) {
        if (isSeparator(path[i]) && ++separators == 2)
            return i;
    }
    return path.size();
}

size_t volumeNameLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':')
        return 2;  // drive letter
    if (path.empty() || !isSeparator(path[0]))
        return 0;
    // The UNC forms of the device namespaces keep host and share in the volume, so that ".."
    // cannot leave the share.
    for (std::string_view unc : {R"(\\.\UNC)", R"(\\?\UNC)", R"(\??\UNC)"}) {
        if (hasPrefixFold(path, unc))
            return uncLength(path, unc.size() + 1);
    }
    // Local device (\\.\) and root local device (\\?\, \??\) paths: the element after the prefix
    // belongs to the volume, so that "\\?\C:\" keeps its root.
    if (hasPrefixFold(path, R"(\\.)") || hasPrefixFold(path, R"(\\?)") ||
        hasPrefixFold(path, R"(\??)")) {
        if (path.size() == 3)
            return 3;
        std::string_view rest = path.substr(4);
        for (size_t i = 0; i < rest.size(); ++i)
            if (isSeparator(rest[i]))
                return 4 + i;
        return path.size();
    }
    if (path.size() >= 2 && isSeparator(path[1]))
        return uncLength(path, 2);  // \\host\share
    return 0;
}

// The output of cleaning, which remembers whether it still equals the input read so far: cleaning
// guards against a colon element moving to the front only when the text actually changed.
class CleanBuffer {
  public:
    explicit CleanBuffer(std::string_view input) : input_(input) { out_.reserve(input.size() + 2); }

    void append(char c) {
        if (!changed_ && (out_.size() >= input_.size() || input_[out_.size()] != c))
            changed_ = true;
        out_.push_back(c);
    }
    void truncate(size_t size) { out_.resize(size); }
    char at(size_t i) const { return out_[i]; }
    size_t size() const { return out_.size(); }
    bool changed() const { return changed_; }
    std::string& text() { return out_; }

  private:
    std::string_view input_;
    std::string out_;
    bool changed_ = false;
};

}  // namespace

std::string cleanPath(std::string_view original) {
    const size_t volumeLength = volumeNameLength(original);
    const std::string_view volume = original.substr(0, volumeLength);
    const std::string_view path = original.substr(volumeLength);
    if (path.empty()) {
        // A drive alone ("C:"; any character before the colon makes one, a "/" too) means the
        // drive's current folder; a UNC or device volume stays as it is ("\??\x" too, whose
        // second character is no separator).
        if (volumeLength == 0 || original[1] == ':')
            return fromSlash(original) + ".";
        return fromSlash(original);
    }

    const bool rooted = isSeparator(path[0]);
    const size_t n = path.size();
    CleanBuffer out(path);
    size_t r = 0;
    // Where ".." must stop backtracking: after the root, or after a leading run of "..".
    size_t dotdot = 0;
    if (rooted) {
        out.append(kSeparator);
        r = dotdot = 1;
    }

    while (r < n) {
        if (isSeparator(path[r])) {
            ++r;
        } else if (path[r] == '.' && (r + 1 == n || isSeparator(path[r + 1]))) {
            ++r;
        } else if (path[r] == '.' && r + 1 < n && path[r + 1] == '.' &&
                   (r + 2 == n || isSeparator(path[r + 2]))) {
            r += 2;
            if (out.size() > dotdot) {
                size_t w = out.size() - 1;
                while (w > dotdot && !isSeparator(out.at(w)))
                    --w;
                out.truncate(w);
            } else if (!rooted) {
                if (out.size() > 0)
                    out.append(kSeparator);
                out.append('.');
                out.append('.');
                dotdot = out.size();
            }
        } else {
            if ((rooted && out.size() != 1) || (!rooted && out.size() != 0))
                out.append(kSeparator);
            for (; r < n && !isSeparator(path[r]); ++r)
                out.append(path[r]);
        }
    }
    if (out.size() == 0)
        out.append('.');

    std::string& text = out.text();
    if (volumeLength == 0 && out.changed()) {
        // A relative path must stay relative: "a\..\c:" would otherwise become the drive "c:".
        size_t firstSeparator = 0;
        while (firstSeparator < text.size() && !isSeparator(text[firstSeparator]))
            ++firstSeparator;
        if (text.substr(0, firstSeparator).find(':') != std::string::npos) {
            text.insert(0, ".\\");
        } else if (text.size() >= 3 && isSeparator(text[0]) && text[1] == '?' && text[2] == '?') {
            // "\a\..\??\c:\x" must not become the root local device path "\??\c:\x".
            text.insert(0, "\\.");
        } else if (text.size() >= 2 && isSeparator(text[0]) && text[1] == ':') {
            // Nor may "\a\..\:x" become "\:x", which reads as a drive named "\".
            text.insert(1, ".\\");
        }
    }
    return fromSlash(volume) + text;
}

std::string joinPath(std::span<const std::string_view> elements) {
    std::string joined;
    char last = 0;
    for (std::string_view element : elements) {
        if (joined.empty()) {
            // The first non-empty element is taken as it is.
        } else if (isSeparator(last)) {
            while (!element.empty() && isSeparator(element.front()))
                element.remove_prefix(1);
            // "\" + "??\a" must not make the root local device path "\??\a".
            if (joined.size() == 1 && element.starts_with("??") &&
                (element.size() == 2 || isSeparator(element[2])))
                joined += ".\\";
        } else if (last == ':') {
            // "C:" + "a" is "C:a" (relative to the drive's current folder); "C:" + "\a" is "C:\a".
        } else {
            joined += kSeparator;
            last = kSeparator;
        }
        if (!element.empty()) {
            joined += element;
            last = element.back();
        }
    }
    if (joined.empty())
        return "";
    return cleanPath(joined);
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
    return joinPath(std::span<const std::string_view>(elements.begin(), elements.size()));
}

std::string parentPath(std::string_view path) {
    const size_t volumeLength = volumeNameLength(path);
    size_t end = path.size();
    while (end > volumeLength && !isSeparator(path[end - 1]))
        --end;
    std::string dir = cleanPath(path.substr(volumeLength, end - volumeLength));
    std::string volume = fromSlash(path.substr(0, volumeLength));
    if (dir == "." && volumeLength > 2)
        return volume;  // a UNC or device volume on its own
    return volume + dir;
}

std::string basePath(std::string_view path) {
    if (path.empty())
        return ".";
    while (!path.empty() && isSeparator(path.back()))
        path.remove_suffix(1);
    path.remove_prefix(volumeNameLength(path));
    size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    path.remove_prefix(start);
    if (path.empty())
        return std::string(1, kSeparator);
    return std::string(path);
}

std::string volumeName(std::string_view path) {
    return fromSlash(path.substr(0, volumeNameLength(path)));
}

bool isAbsolutePath(std::string_view path) {
    const size_t volumeLength = volumeNameLength(path);
    if (volumeLength == 0)
        return false;
    if (isSeparator(path[0]) && isSeparator(path[1]))
        return true;
    return volumeLength < path.size() && isSeparator(path[volumeLength]);
}

namespace {

// CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9 in any letter case.
bool isReservedBaseName(std::string_view name) {
    if (name.size() == 3) {
        for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
            if (equalFoldAscii(name, device))
                return true;
    }
    if (name.size() == 4 && name[3] >= '1' && name[3] <= '9') {
        const std::string_view stem = name.substr(0, 3);
        return equalFoldAscii(stem, "COM") || equalFoldAscii(stem, "LPT");
    }
    return false;
}

// Windows opens the device for a reserved name followed by an extension (anything after a dot)
// and for one followed by spaces, so "nul.txt" and "COM1 " are devices too.
bool isReservedName(std::string_view element) {
    std::string_view base = element.substr(0, element.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    return isReservedBaseName(base);
}

}  // namespace

bool isLocalPath(std::string_view path) {
    if (path.empty() || isSeparator(path[0]))
        return false;
    // Colons are only meaningful after a drive letter; refusing all of them also refuses
    // alternate data streams ("a:stream").
    if (path.find(':') != std::string_view::npos)
        return false;
    bool hasDots = false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::string_view element = path.substr(start, end - start);
        if (element == "." || element == "..")
            hasDots = true;
        if (isReservedName(element))
            return false;
        start = end + 1;
    }
    if (!hasDots)
        return true;
    const std::string cleaned = cleanPath(path);
    return cleaned != ".." && !cleaned.starts_with("..\\");
}

bool isDriveAbsolutePath(std::string_view path) {
    if (path.size() < 3)
        return false;
    const char letter = upperAscii(path[0]);
    return letter >= 'A' && letter <= 'Z' && path[1] == ':' && isSeparator(path[2]);
}

std::string pathKey(std::string_view path) {
    std::string key = cleanPath(path);
    for (char& c : key)
        if (c == kSeparator)
            c = '/';
    return lowerUtf8(key);
}

}  // namespace dx
