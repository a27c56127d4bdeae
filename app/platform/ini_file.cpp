/*
 * Reads and edits profile text as raw bytes, so that a change touches one value and leaves
 * comments, spacing and line order as they were. Each lookup splits the whole buffer afresh into
 * line records whose offsets and views point into it; no parsed state outlives a call. Reading
 * finds the section, then the key in it, then strips quotes. Writing uses the same search to
 * choose between replacing a value, adding a line to a section and appending a new section. Saving
 * to disk works on a copy, which replaces the caller's object once the file has been written.
 */
#include "ini_file.h"

#include "kt/sysfs.h"

#include <array>
#include <cerrno>

namespace kt {
namespace {

// Lower case of a Windows-1251 byte: ASCII, the Russian alphabet
// (0xC0..0xDF -> 0xE0..0xFF) and the letters of the other Cyrillic alphabets
// that the code page holds (Ё, Є, І, Ї, Ґ, Ў, Ђ, Ѓ, Љ, Њ, Ќ, Ћ, Џ, Ј, Ѕ).
constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> t{};
    // Starts as the identity, so a byte without a case pair matches just itself.
    for (int i = 0; i < 256; ++i) {
        t[i] = static_cast<unsigned char>(i);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t[c] = static_cast<unsigned char>(c - 'A' + 'a');
    }
    for (int c = 0xC0; c <= 0xDF; ++c) {
        t[c] = static_cast<unsigned char>(c + 0x20);
    }
    // Upper case first, lower case second. These letters have no common distance between the
    // cases, so each pair is spelled out.
    constexpr std::array<std::array<unsigned char, 2>, 15> pairs = {{
        {0x80, 0x90},
        {0x81, 0x83},
        {0x8A, 0x9A},
        {0x8C, 0x9C},
        {0x8D, 0x9D},
        {0x8E, 0x9E},
        {0x8F, 0x9F},
        {0xA1, 0xA2},
        {0xA3, 0xBC},
        {0xA5, 0xB4},
        {0xA8, 0xB8},
        {0xAA, 0xBA},
        {0xAF, 0xBF},
        {0xB2, 0xB3},
        {0xBD, 0xBE},
    }};
    for (const auto& p : pairs) {
        t[p[0]] = p[1];
    }
    return t;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// A carriage return counts as blank, so stray ones around names and values are trimmed. The
// newline is absent because lines are already split at it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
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

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

enum class LineKind { Other, Section, Entry };

// One line of the file: [begin, contentEnd) is its text without the line
// end, [contentEnd, end) the line end itself (empty on a last line without).
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    LineKind kind = LineKind::Other;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueBegin = 0; // entries: where the value's text starts
    std::string_view value;     // entries: trimmed, quotes not yet removed
};

// The views in the result point into `bytes`: they are valid as long as that buffer lives
// unchanged. For "a=1\r\nb=2" the first line has begin 0, contentEnd 3 and end 5; the second has
// begin 5 and both ends at 8.
std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    // A UTF-8 byte-order mark left by an editor must not hide the first section.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        pos = 3;
    }
    while (pos < bytes.size()) {
        Line line;
        line.begin = pos;
        const std::size_t nl = bytes.find('\n', pos);
        line.end = nl == std::string_view::npos ? bytes.size() : nl + 1;
        line.contentEnd = nl == std::string_view::npos ? bytes.size() : nl;
        // The carriage return of a CRLF goes to the line end, so replacing a value up to
        // contentEnd keeps it.
        if (line.contentEnd > line.begin && bytes[line.contentEnd - 1] == '\r') {
            --line.contentEnd;
        }
        const std::string_view text = bytes.substr(line.begin, line.contentEnd - line.begin);
        const std::string_view trimmed = Trim(text);
        if (!trimmed.empty() && trimmed.front() == '[') {
            line.kind = LineKind::Section;
            std::string_view inner = trimmed.substr(1);
            // The last bracket closes the name, so "[a]b]" is named "a]b" and text after it is
            // ignored. Without a closing bracket the rest of the line is the name.
            const std::size_t close = inner.rfind(']');
            if (close != std::string_view::npos) {
                inner = inner.substr(0, close);
            }
            line.name = Trim(inner);
        } else if (!trimmed.empty() && trimmed.front() != ';') {
            // The first '=' parts key from value, so "k=a=b" gives the value "a=b". A line without
            // one stays Other and is kept but not found.
            const std::size_t eq = text.find('=');
            if (eq != std::string_view::npos) {
                line.kind = LineKind::Entry;
                line.name = Trim(text.substr(0, eq));
                std::size_t vb = eq + 1;
                // Blanks after '=' stay outside the value's range, so a rewrite keeps the file's
                // alignment. In "k =  5" the value starts at offset 5.
                while (vb < text.size() && IsBlank(text[vb])) {
                    ++vb;
                }
                line.valueBegin = line.begin + vb;
                line.value = Trim(text.substr(vb));
            }
        }
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

// Takes off one matching pair and knows no escapes: a lone quote or a mixed pair stays as it is.
std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

// The text to write for a value so that reading it gives the value back:
// blanks at its ends or a pair of quotes around it would otherwise be lost.
std::string QuoteIfNeeded(std::string_view v) {
    // A value that is itself quoted gets a second pair, of which Unquote removes the outer one.
    // Quotes inside the text need nothing.
    const bool needs =
        !v.empty() &&
        (IsBlank(v.front()) || IsBlank(v.back()) ||
         (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()));
    if (!needs) {
        return std::string(v);
    }
    std::string out = "\"";
    out += v;
    out += '"';
    return out;
}

// Index of the first section header named `section` and the end (exclusive)
// of its lines; npos when there is none.
std::pair<std::size_t, std::size_t> FindSection(const std::vector<Line>& lines,
                                                std::string_view section) {
    const std::string_view want = Trim(section);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && IniNamesEqual(lines[i].name, want)) {
            // The first header of a name wins: entries under a later header of the same name are
            // not reached.
            std::size_t j = i + 1;
            while (j < lines.size() && lines[j].kind != LineKind::Section) {
                ++j;
            }
            return {i, j};
        }
    }
    return {std::string::npos, std::string::npos};
}

// Points into `lines`, so the vector must outlive the result. Of duplicate keys in the section the
// first one counts.
const Line* FindEntry(const std::vector<Line>& lines, std::string_view section,
                      std::string_view key) {
    const auto [first, last] = FindSection(lines, section);
    if (first == std::string::npos) {
        return nullptr;
    }
    const std::string_view want = Trim(key);
    for (std::size_t i = first + 1; i < last; ++i) {
        if (lines[i].kind == LineKind::Entry && IniNamesEqual(lines[i].name, want)) {
            return &lines[i];
        }
    }
    return nullptr;
}

// The first newline decides for the whole file; text without a newline gets CRLF.
std::string LineEndOf(std::string_view bytes) {
    const std::size_t nl = bytes.find('\n');
    if (nl != std::string_view::npos && (nl == 0 || bytes[nl - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

// Refuses names that would not be read back as written: a key "a=b" would return as "a", and a
// leading '[' or ';' would turn an entry into a header or a comment.
bool ValidName(std::string_view name, bool section) {
    const std::string_view t = Trim(name);
    if (t.empty() || HasLineBreak(name) || t.find(']') != std::string_view::npos ||
        t.front() == '[' || t.front() == ';') {
        return false;
    }
    return section || t.find('=') == std::string_view::npos;
}

} // namespace

bool IniNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Plain char may be signed; without the casts a Cyrillic byte could become a negative
        // index.
        if (kFold[static_cast<unsigned char>(a[i])] != kFold[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

IniFile::IniFile(std::string bytes) : bytes_(std::move(bytes)) {}

// A missing file is an empty profile without an error. Other failures also return an empty
// profile, so a caller that means to write back must look at `error`.
IniFile IniFile::Load(const std::string& path, std::error_code* error) {
    std::error_code ec;
    std::optional<std::string> bytes = kt::sysfs::ReadRegularFile(path.c_str(), kMaxBytes, ec);
    if (error != nullptr) {
        *error = ec == std::errc::no_such_file_or_directory ? std::error_code() : ec;
    }
    return bytes ? IniFile(std::move(*bytes)) : IniFile();
}

std::string LoadErrorText(const std::error_code& error) {
    if (error == std::errc::invalid_argument) {
        return "not a regular file";
    }
    if (error == std::errc::file_too_large) {
        return "longer than " + std::to_string(IniFile::kMaxBytes / (1024 * 1024)) + " MiB";
    }
    return error.message();
}

// A key with nothing after '=' gives an empty string; nullopt means that the key or its section is
// absent.
std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    const std::vector<Line> lines = SplitLines(bytes_);
    const Line* entry = FindEntry(lines, section, key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return Unquote(entry->value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    if (auto v = Value(section, key)) {
        return std::move(*v);
    }
    return std::string(fallback);
}

// Names that differ just in case are listed once, in the first spelling, as a lookup by either
// reaches the same section.
std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const Line& line : SplitLines(bytes_)) {
        if (line.kind != LineKind::Section) {
            continue;
        }
        bool seen = false;
        for (const std::string& s : out) {
            seen = seen || IniNamesEqual(s, line.name);
        }
        if (!seen) {
            out.emplace_back(line.name);
        }
    }
    return out;
}

std::error_code IniFile::WriteString(std::string_view section, std::string_view key,
                                     std::string_view value) {
    // Checked before anything changes, so a refused write leaves the bytes as they were.
    if (!ValidName(section, true) || !ValidName(key, false) || HasLineBreak(value)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::string written = QuoteIfNeeded(value);
    // These records describe bytes_ as it is now. Each branch below changes the buffer as its last
    // step, since offsets and views are stale afterwards.
    const std::vector<Line> lines = SplitLines(bytes_);
    const std::string eol = LineEndOf(bytes_);

    if (const Line* entry = FindEntry(lines, section, key)) {
        // Trailing blanks go with the old value, the line end stays: "k = old  " becomes "k =
        // new".
        bytes_.replace(entry->valueBegin, entry->contentEnd - entry->valueBegin, written);
        return {};
    }

    std::string entryLine(Trim(key));
    entryLine += '=';
    entryLine += written;

    const auto [first, last] = FindSection(lines, section);
    if (first != std::string::npos) {
        // After the section's last non-blank line, so that the blank lines
        // that part it from the next section stay where they are.
        std::size_t after = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            if (!Trim(std::string_view(bytes_).substr(lines[i].begin,
                                                      lines[i].contentEnd - lines[i].begin))
                     .empty()) {
                after = i;
            }
        }
        const Line& at = lines[after];
        std::string insert;
        // The line end then goes before the new entry instead of after it: "[a]\nx=1" becomes
        // "[a]\nx=1\ny=2", still without a final newline.
        if (at.end == at.contentEnd) { // last line of the file, no line end
            insert += eol;
        }
        insert += entryLine;
        if (at.end != at.contentEnd) {
            insert += eol;
        }
        bytes_.insert(at.end, insert);
        return {};
    }

    std::string tail;
    if (!bytes_.empty()) {
        if (bytes_.back() != '\n') {
            tail += eol;
        }
        // One blank line parts the new section from what precedes it; a file that already ends in
        // one gets no second. "a=1" without a line end gets two.
        const bool endsBlank =
            !lines.empty() &&
            Trim(std::string_view(bytes_).substr(lines.back().begin,
                                                 lines.back().contentEnd - lines.back().begin))
                .empty();
        if (!endsBlank) {
            tail += eol;
        }
    }
    tail += '[';
    tail += Trim(section);
    tail += ']';
    tail += eol;
    tail += entryLine;
    tail += eol;
    bytes_ += tail;
    return {};
}

FileResult WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value, FileOps& ops) {
    std::error_code readError;
    IniFile file = IniFile::Load(path, &readError);
    if (readError) {
        // Writing now would replace a file we could not read with one key.
        return {readError, "Cannot read " + path + ": " + LoadErrorText(readError)};
    }
    // A missing file arrives here as an empty profile, so the first write creates it.
    return WriteIniString(path, file, section, key, value, ops);
}

FileResult WriteIniString(const std::string& path, IniFile& file, std::string_view section,
                          std::string_view key, std::string_view value, FileOps& ops) {
    // The edit is made on a copy, so that after a failed save `file` still holds what it held
    // before the call.
    IniFile changed = file;
    if (std::error_code ec = changed.WriteString(section, key, value)) {
        return {ec, "Cannot write key \"" + std::string(key) + "\" to " + path +
                        ": the name or the value cannot be stored in a profile file"};
    }
    FileResult written = WriteFileAtomically(path, changed.Bytes(), ops);
    if (written) {
        file = std::move(changed);
    }
    return written;
}

} // namespace kt
