/*
 * Reads and edits INI profile text line by line without building a structure from it. LineReader
 * walks the text once, skipping a leading UTF-8 byte-order mark, and classifies each line as a
 * section header, a key=value entry or anything else. It keeps offsets into the original text
 * rather than copies. FindProfileValue and SetProfileValue both scan with it: the first returns a
 * value from the first matching section, the second rebuilds the text by splicing at those
 * offsets. The file functions wrap these with ReadWholeFile and, for writes, ValidateProfileEntry
 * and WriteFileAtomic.
 */
#include "platform/ini/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

namespace qv519 {

namespace {

bool IsBlank(char c) {
    // '\n' is not blank because lines are split on it before trimming. '\r' is blank, so any CR
    // left inside a line trims away.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char FoldCase(char c) {
    // Folding is ASCII only: every byte outside a–z, including the bytes of non-ASCII UTF-8 names,
    // must match exactly.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// One line of the file. Offsets index the whole text.
struct Line {
    enum Kind { OTHER, SECTION, ENTRY };
    Kind kind = OTHER;
    std::size_t begin = 0;
    std::size_t end = 0;         // end of the content, before "\r\n" or "\n"
    std::size_t next = 0;        // start of the next line; equal to end when the text ends here
    std::string_view name;       // section or key name, trimmed
    // For an entry whose value is empty or all blanks, valueBegin ends up equal to end.
    std::size_t valueBegin = 0;  // entries: first character after '=' and its blanks
};

class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {
        // The mark is skipped only at the very start of the text, so its bytes never become part
        // of the first line.
        static constexpr std::string_view kBom = "\xEF\xBB\xBF";
        if (text_.substr(0, kBom.size()) == kBom) {
            pos_ = kBom.size();
        }
    }

    bool Next(Line& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        line = Line{};
        line.begin = pos_;
        const std::size_t lf = text_.find('\n', pos_);
        // A last line without '\n' ends at the end of the text, so its next equals its end.
        // SetProfileValue relies on that to decide whether to add a line break after its anchor.
        line.next = lf == std::string_view::npos ? text_.size() : lf + 1;
        line.end = lf == std::string_view::npos ? text_.size() : lf;
        // Only a '\r' directly before the '\n' (or at the text's end) is cut from the content. The
        // line ending stays between end and next.
        if (line.end > line.begin && text_[line.end - 1] == '\r') {
            --line.end;
        }
        pos_ = line.next;
        Classify(line);
        return true;
    }

  private:
    void Classify(Line& line) const {
        const std::string_view content = text_.substr(line.begin, line.end - line.begin);
        const std::string_view trimmed = Trim(content);
        if (trimmed.empty() || trimmed.front() == ';') {
            return;
        }
        if (trimmed.front() == '[') {
            // rfind takes the last ']', so "[a]b]" names the section a]b and text after it is
            // ignored. A '[' line with no ']' falls through and is read as an entry if it has '='.
            const std::size_t close = trimmed.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = Line::SECTION;
                line.name = Trim(trimmed.substr(1, close - 1));
                return;
            }
        }
        // '=' is searched in the untrimmed content so that eq is an offset from line.begin, which
        // valueBegin needs. The first '=' splits the line, so a value may itself contain '='.
        const std::size_t eq = content.find('=');
        if (eq == std::string_view::npos) {
            return;
        }
        line.kind = Line::ENTRY;
        line.name = Trim(content.substr(0, eq));
        std::size_t value = line.begin + eq + 1;
        while (value < line.end && IsBlank(text_[value])) {
            ++value;
        }
        line.valueBegin = value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string_view LineEnding(std::string_view text) {
    // A single CRLF anywhere makes every inserted line end in CRLF. Otherwise, including for empty
    // text, LF is used.
    return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& text, bool& missing,
                   std::string& error) {
    missing = false;
    std::error_code ec;
    // The error-code overload does not throw. On an error it yields false, and the open below
    // decides.
    if (std::filesystem::is_directory(file, ec)) {
        error = file.string() + " is a directory";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // errno is saved before the filesystem calls below can overwrite it.
        const int err = errno;
        // The file counts as missing only when its absence is established without error. A path
        // that cannot be checked is reported as unreadable.
        if (!std::filesystem::exists(file, ec) && !ec) {
            missing = true;
            return false;
        }
        error = "cannot read " + file.string() + ": " + std::strerror(err);
        return false;
    }
    // The file is read in binary mode so CRLF endings reach the parser, and a rewrite keeps them,
    // unchanged.
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + file.string();
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    LineReader reader(text);
    Line line;
    bool inSection = false;
    bool sectionSeen = false;
    while (reader.Next(line)) {
        if (line.kind == Line::SECTION) {
            // Once the wanted section has been entered, the next header of any name ends the
            // search. A key in a later section of the same name is therefore never found.
            if (sectionSeen) {
                return std::nullopt;  // only the first section of that name counts
            }
            inSection = EqualNoCase(line.name, section);
            sectionSeen = inSection;
            continue;
        }
        if (inSection && line.kind == Line::ENTRY && EqualNoCase(line.name, key)) {
            std::string_view value = Trim(text.substr(line.valueBegin, line.end - line.valueBegin));
            // Quotes are removed only as a matching pair around the trimmed value: "a" in double
            // quotes gives a, while a mixed pair or a lone quote stays as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    const std::string_view eol = LineEnding(text);
    std::string result;

    LineReader reader(text);
    Line line;
    bool inSection = false;
    bool found = false;
    // Where a new key goes: after the section's last entry, or after its header.
    Line anchor;
    while (reader.Next(line)) {
        if (line.kind == Line::SECTION) {
            // Reaching another header after the matching section means the key is absent from it.
            // The new entry then goes into that first section.
            if (found) {
                break;
            }
            inSection = EqualNoCase(line.name, section);
            if (inSection) {
                found = true;
                anchor = line;
            }
            continue;
        }
        if (!inSection || line.kind != Line::ENTRY) {
            continue;
        }
        if (EqualNoCase(line.name, key)) {
            result.reserve(text.size() + value.size());
            // Everything from valueBegin to the line's end is replaced, including trailing blanks
            // and any text after the value, while the line ending is kept. For "Port = 3\r\n",
            // "Port = " stays and "\r\n" follows the new value.
            result.append(text.substr(0, line.valueBegin));
            result.append(value);
            result.append(text.substr(line.end));
            return result;
        }
        // Every entry of the section moves the anchor, not just matching ones. The new key
        // therefore lands after the last entry, ahead of any comments or blank lines that follow
        // it.
        anchor = line;
    }

    const std::string entry = std::string(key) + "=" + std::string(value);
    if (found) {
        // If the anchor line has no line ending, it gets one before the new entry: "[A]\nx=1"
        // becomes "[A]\nx=1\nk=v\n".
        const bool terminated = anchor.next > anchor.end;
        result.append(text.substr(0, anchor.next));
        if (!terminated) {
            result.append(eol);
        }
        result.append(entry);
        result.append(eol);
        result.append(text.substr(anchor.next));
        return result;
    }
    result.append(text);
    // A missing section is appended at the end, after a line break unless the text already ends
    // with one. Empty text gets no leading break.
    if (!text.empty() && text.back() != '\n') {
        result.append(eol);
    }
    result.append("[").append(section).append("]").append(eol);
    result.append(entry).append(eol);
    return result;
}

std::string ValidateProfileEntry(std::string_view section, std::string_view key,
                                 std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        return "a profile entry cannot hold a line break";
    }
    if (section.empty() || section.find(']') != std::string_view::npos) {
        return "invalid section name \"" + std::string(section) + "\"";
    }
    // A key starting with ';' would read back as a comment, and one starting with '[' may read
    // back as a section header.
    if (key.empty() || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[') {
        return "invalid key name \"" + std::string(key) + "\"";
    }
    return {};
}

int ParseProfileInt(std::string_view value, int defaultValue) {
    value = Trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    // A sign with no digit after it, or text that does not start with a digit (such as "-" or
    // "x1"), gives the default.
    if (value.empty() || value.front() < '0' || value.front() > '9') {
        return defaultValue;
    }
    long long magnitude = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        // Digits stop accumulating once magnitude exceeds INT_MAX+1, so the long long cannot
        // overflow however many digits follow. "99999999999" stops just above the limit and is
        // clamped.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) {
            magnitude = magnitude * 10 + (c - '0');
        }
    }
    if (negative) {
        // The negative range reaches one step further: "-2147483648" gives INT_MIN exactly, and
        // any larger magnitude is clamped to it.
        return magnitude > static_cast<long long>(INT_MAX) + 1 ? INT_MIN
                                                               : static_cast<int>(-magnitude);
    }
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

std::string GetProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::string_view defaultValue) {
    std::string text;
    bool missing = false;
    std::string error;
    if (!ReadWholeFile(file, text, missing, error)) {
        // Missing and unreadable files both read as the default, and the error text is discarded.
        return std::string(defaultValue);
    }
    return FindProfileValue(text, section, key).value_or(std::string(defaultValue));
}

int GetProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  int defaultValue) {
    std::string text;
    bool missing = false;
    std::string error;
    if (!ReadWholeFile(file, text, missing, error)) {
        return defaultValue;
    }
    const std::optional<std::string> value = FindProfileValue(text, section, key);
    return value ? ParseProfileInt(*value, defaultValue) : defaultValue;
}

FileWriteResult WriteProfileString(const std::filesystem::path& file, std::string_view section,
                                   std::string_view key, std::string_view value) {
    // Validation runs before the file is even read, so an invalid entry leaves the file untouched.
    if (std::string invalid = ValidateProfileEntry(section, key, value); !invalid.empty()) {
        return FileWriteResult{false, std::move(invalid)};
    }
    std::string text;
    bool missing = false;
    std::string error;
    // A missing file reads as empty text, so the write creates it holding only the new section
    // header and entry.
    if (!ReadWholeFile(file, text, missing, error) && !missing) {
        return FileWriteResult{false, std::move(error)};
    }
    const std::string updated = SetProfileValue(text, section, key, value);
    // The updated text is passed on as its raw bytes, with no change of encoding or line endings.
    return WriteFileAtomic(
        file, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(updated.data()),
                                            updated.size()));
}

}  // namespace qv519
