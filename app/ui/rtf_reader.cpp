/*
 * Turns rich text bytes into paragraphs of formatted runs in one forward pass, then writes those
 * into a QTextDocument. The main loop sends braces to a stack of group states, backslashes to the
 * control word code, and other bytes to the text path. Text passes two gates before it joins a
 * run: the count of fallback characters still to swallow, and the destination of the current
 * group. Formatting belongs to a group and is restored at its closing brace, while the code page
 * and the colour table hold for the whole document.
 */
#include "rtf_reader.h"

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>

#include "kt/cp1251.h"

namespace kt::ui {
namespace {

// Destinations whose contents are data for other programs, not text.
constexpr std::array<std::string_view, 40> kSkippedDestinations = {
    "fonttbl",   "stylesheet", "info",      "pict",       "object",     "header",
    "headerl",   "headerr",    "headerf",   "footer",     "footerl",    "footerr",
    "footerf",   "footnote",   "fldinst",   "listtable",  "listoverridetable",
    "rsidtbl",   "generator",  "xmlnstbl",  "themedata",  "colorschememapping",
    "datastore", "latentstyles", "filetbl", "revtbl",     "pgdsctbl",   "author",
    "operator",  "title",      "subject",   "comment",    "doccomm",    "keywords",
    "company",   "template",   "shppict",   "nonshppict", "blipuid",    "bkmkstart"};

// Bytes 0x80..0x9F of Windows-1252; 0xA0..0xFF equal their Latin-1 code points.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decides what becomes of characters in a group: added to the paragraph, read as colour table
// separators, or dropped. Nested groups inherit it, so in "{\fonttbl{\f0 Arial;}}" the inner group
// starts as Skip and the font name stays out of the text.
enum class Destination { Text, ColourTable, Skip };

// The state that a closing brace undoes. Anything that must survive the end of a group belongs in
// Parser instead.
struct Group {
    RtfFormat format;
    int uc = 1; // fallback characters that follow each \uN
    Destination destination = Destination::Text;
};

// Parses one input once: Run moves the result out, so a second document needs a new Parser. The
// input is held as a view and must stay alive during the parse.
class Parser {
public:
    explicit Parser(std::string_view in) : in_(in) {}

    RtfDocument Run() {
        while (pos_ < in_.size()) {
            // The position moves past the byte before it is handled, so the handlers start reading
            // at the byte after it.
            const char c = in_[pos_++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                if (CloseGroup()) {
                    // The outer group has closed, so reading stops here and bytes after that brace
                    // are ignored.
                    Finish();
                    doc_.complete = true;
                    return std::move(doc_);
                }
                break;
            case '\\':
                ControlWord();
                break;
            // Raw line ends in the file are mere layout of its source; paragraphs come from \par
            // or from a backslash before a line end.
            case '\r':
            case '\n':
            case '\0':
                break;
            default:
                Char(static_cast<unsigned char>(c));
                break;
            }
        }
        // Reached when the input ends with the outer group still open, so `complete` stays false
        // and the text read so far is returned.
        Finish();
        return std::move(doc_);
    }

private:
    void OpenGroup() {
        // A copy is saved and group_ stays as it is, so the new group begins with the format and
        // destination of its parent.
        stack_.push_back(group_);
        opened_ = true;
        // A brace ends the run of fallback characters; a count left standing would swallow real
        // text on the other side.
        fallback_ = 0;
    }

    // True when the outer group has just closed.
    bool CloseGroup() {
        fallback_ = 0;
        if (stack_.empty()) {
            return false; // a stray brace
        }
        // Restores the parent's state: in "{\rtf1 a{\b x}y}" the y is no longer bold.
        group_ = stack_.back();
        stack_.pop_back();
        return stack_.empty() && opened_;
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    static int HexValue(char c) {
        if (IsDigit(c)) {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // Reads the word, its optional number and one delimiter, starting at the byte after the
    // backslash. For "\b0 x" this gives the word b with 0, swallows the space and leaves x as
    // text.
    void ControlWord() {
        if (pos_ >= in_.size()) {
            return; // a cut file
        }
        const char c = in_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) {
            ++pos_;
        }
        const std::string_view word = in_.substr(start, pos_ - start);
        std::optional<int> param;
        bool negative = false;
        // A minus belongs to the number if a digit follows; otherwise it stays in the input and is
        // read as text.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
            IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        if (pos_ < in_.size() && IsDigit(in_[pos_])) {
            long long value = 0;
            while (pos_ < in_.size() && IsDigit(in_[pos_])) {
                // Capping at every digit keeps the next multiplication within long long however
                // long the number is, and lets the result, negated or not, fit an int.
                value = std::min<long long>(value * 10 + (in_[pos_] - '0'), INT_MAX);
                ++pos_;
            }
            param = static_cast<int>(negative ? -value : value);
        }
        // One space is taken and no more: a second one is part of the text.
        if (pos_ < in_.size() && in_[pos_] == ' ') {
            ++pos_; // the delimiter belongs to the word
        }
        Word(word, param);
    }

    void ControlSymbol(char c) {
        switch (c) {
        case '\'': {
            // Fewer than two bytes are left for the hex digits, so the rest is given up and the
            // main loop ends.
            if (pos_ + 2 > in_.size()) {
                pos_ = in_.size();
                return;
            }
            const int hi = HexValue(in_[pos_]);
            const int lo = HexValue(in_[pos_ + 1]);
            pos_ += 2;
            // Both bytes are consumed even if one is no hex digit, and then nothing is added. For
            // \'e9 the value is 14 * 16 + 9 = 233, which Char reads in the document's code page.
            if (hi >= 0 && lo >= 0) {
                Char(static_cast<unsigned char>(hi * 16 + lo));
            }
            return;
        }
        case '*':
            // Destinations marked ignorable are ones this reader need not know.
            group_.destination = Destination::Skip;
            return;
        case '~':
            Unit(0x00A0);
            return;
        case '_':
            Unit(0x2011);
            return;
        case '\\':
        case '{':
        case '}':
            Char(static_cast<unsigned char>(c));
            return;
        case '\r':
        case '\n':
            // A backslash before a line end acts as \par. With CR LF the CR ends the paragraph
            // here and the main loop skips the LF, so the pair does not give two.
            EndParagraph();
            return;
        case '\t':
            Unit(u'\t');
            return;
        default:
            return; // \- optional hyphen, \| \: and unknown symbols
        }
    }

    // Applies one control word to the current group or the document. The chain is tested in order,
    // so specific words must stand above the broader tests. An unknown word falls through without
    // effect, and text that follows it is still shown.
    void Word(std::string_view w, std::optional<int> param) {
        // A switch without a number turns the property on, and 0 turns it off: \b is bold, \b0 is
        // not.
        const bool on = !param || *param != 0;
        RtfFormat& f = group_.format;
        if (w == "par" || w == "page") {
            EndParagraph();
        } else if (w == "line") {
            Unit(0x2028);
        } else if (w == "tab") {
            Unit(u'\t');
        } else if (w == "b") {
            f.bold = on;
        } else if (w == "i") {
            f.italic = on;
        } else if (w == "ul") {
            f.underline = on;
        } else if (w == "ulnone") {
            f.underline = false;
        } else if (w.size() > 2 && w.substr(0, 2) == "ul" && w != "ulc") {
            f.underline = on; // \uld, \uldb, \ulw, \ulwave ...: drawn as plain underline
        } else if (w == "fs") {
            // \fs24 means 12 points. A missing, zero or negative size gives 0, the default font's
            // size, while \fs1 is raised to the minimum of 2.
            f.halfPoints = param && *param > 0
                               ? std::clamp(*param, kMinHalfPoints, kMaxHalfPoints)
                               : 0;
        } else if (w == "cf") {
            const int index = param.value_or(0);
            // The colour is looked up and copied now, so the table has to come before the text
            // that uses it. An index outside the table gives no colour instead of a bad access.
            f.colour = index >= 0 && static_cast<std::size_t>(index) < colours_.size()
                           ? colours_[static_cast<std::size_t>(index)]
                           : std::nullopt;
        } else if (w == "plain") {
            // Resets the character format alone; the group's destination and fallback count are
            // untouched.
            f = RtfFormat{};
        } else if (w == "u") {
            if (param) {
                int v = *param;
                // The format writes these numbers as signed 16-bit values, so code units above
                // 32767 come as negatives: -3913 + 65536 = 61623, which is U+F0B7.
                if (v < 0) {
                    v += 65536;
                }
                if (v >= 0 && v <= 0xFFFF) {
                    Unit(static_cast<char16_t>(v));
                }
                fallback_ = group_.uc;
            }
        } else if (w == "uc") {
            group_.uc = std::clamp(param.value_or(1), 0, 255);
        } else if (w == "ansicpg") {
            codePage_ = param.value_or(1251);
        } else if (w == "bin") {
            // Binary data: its bytes are not text, whatever they hold.
            const std::size_t n = param && *param > 0 ? static_cast<std::size_t>(*param) : 0;
            // ControlWord has already taken the delimiter, so the count starts at the first data
            // byte. Limiting it to what is left keeps pos_ from passing the end of the input.
            pos_ += std::min(n, in_.size() - pos_);
        } else if (w == "colortbl") {
            group_.destination = Destination::ColourTable;
            pending_ = RtfColour{};
            pendingSet_ = false;
        } else if (w == "red" || w == "green" || w == "blue") {
            // Outside a colour table these words are ignored, so they cannot disturb an entry.
            if (group_.destination == Destination::ColourTable) {
                const auto v = static_cast<std::uint8_t>(std::clamp(param.value_or(0), 0, 255));
                (w == "red" ? pending_.red : w == "green" ? pending_.green : pending_.blue) = v;
                pendingSet_ = true;
            }
        } else if (w == "emdash") {
            Unit(0x2014);
        } else if (w == "endash") {
            Unit(0x2013);
        } else if (w == "bullet") {
            Unit(0x2022);
        } else if (w == "lquote") {
            Unit(0x2018);
        } else if (w == "rquote") {
            Unit(0x2019);
        } else if (w == "ldblquote") {
            Unit(0x201C);
        } else if (w == "rdblquote") {
            Unit(0x201D);
        } else if (w == "emspace") {
            Unit(0x2003);
        } else if (w == "enspace") {
            Unit(0x2002);
        } else if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), w) !=
                   kSkippedDestinations.end()) {
            group_.destination = Destination::Skip;
        }
    }

    // One 8-bit character of the text, in the document's code page.
    void Char(unsigned char byte) {
        if (fallback_ > 0) {
            --fallback_; // the stand-in for the \uN character just read
            return;
        }
        if (group_.destination == Destination::ColourTable) {
            // A semicolon closes an entry, and one without components is stored as "no colour". In
            // "{\colortbl;\red255\green0\blue0;}" the first semicolon makes entry 0 empty and the
            // second makes entry 1 red, so \cf1 is red and \cf0 returns to the view's colour.
            if (byte == ';') {
                colours_.push_back(pendingSet_ ? std::optional<RtfColour>(pending_)
                                               : std::nullopt);
                pending_ = RtfColour{};
                pendingSet_ = false;
            }
            return;
        }
        // ASCII is the same in both supported code pages, so it needs no conversion.
        if (byte < 0x80) {
            Append(static_cast<char16_t>(byte));
        } else if (codePage_ == 1252) {
            Append(byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte));
        } else {
            const char one = static_cast<char>(byte);
            const std::u16string wide = kt::cp1251::ToUtf16(std::string_view(&one, 1));
            for (char16_t u : wide) {
                Append(u);
            }
        }
    }

    // A character given as a code unit (\uN, \emdash, \line ...).
    void Unit(char16_t u) {
        // A symbol given by a control word counts as one fallback character, just as a byte does
        // in Char.
        if (fallback_ > 0) {
            --fallback_;
            return;
        }
        if (group_.destination == Destination::Text) {
            Append(u);
        }
    }

    void Append(char16_t u) {
        if (group_.destination != Destination::Text) {
            return;
        }
        std::vector<RtfRun>& runs = paragraph_.runs;
        if (runs.empty() || runs.back().format != group_.format) {
            runs.push_back(RtfRun{{}, group_.format});
        }
        runs.back().text.push_back(u);
    }

    void EndParagraph() {
        if (group_.destination != Destination::Text) {
            return;
        }
        // An empty paragraph is stored too, which keeps blank lines: "a\par\par b" gives "a", an
        // empty one and "b".
        doc_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = RtfParagraph{};
    }

    void Finish() {
        // Text after the last \par is a paragraph; the empty one a
        // closing \par leaves behind is not.
        if (!paragraph_.runs.empty()) {
            doc_.paragraphs.push_back(std::move(paragraph_));
            paragraph_ = RtfParagraph{};
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    // Holds the states of the enclosing groups; the current one is in group_. Empty means that the
    // outer group has not opened or has closed.
    std::vector<Group> stack_;
    Group group_;
    bool opened_ = false;
    int fallback_ = 0;
    int codePage_ = 1251;
    // Indexed by the number of \cf, so empty entries are stored as well to keep later ones in
    // their place.
    std::vector<std::optional<RtfColour>> colours_;
    RtfColour pending_;
    bool pendingSet_ = false;
    RtfParagraph paragraph_;
    RtfDocument doc_;
};

} // namespace

bool LooksLikeRtf(std::string_view bytes) {
    // substr shortens itself to the input, so fewer than five bytes compare unequal. The match has
    // to be at the very first byte: a leading space makes the file plain text.
    return bytes.substr(0, 5) == "{\\rtf";
}

RtfDocument ParseRtf(std::string_view bytes) {
    return Parser(bytes).Run();
}

void FillDocument(const RtfDocument& rtf, QTextDocument& document) {
    document.clear();
    QTextCursor cursor(&document);
    bool first = true;
    for (const RtfParagraph& paragraph : rtf.paragraphs) {
        // A cleared document already has one empty block, which takes the first paragraph.
        // Inserting a block there as well would put a blank line on top.
        if (!first) {
            cursor.insertBlock();
        }
        first = false;
        for (const RtfRun& run : paragraph.runs) {
            // Built afresh for each run, so size and colour cannot leak from the run before; where
            // they are left unset, the document's defaults apply.
            QTextCharFormat format;
            format.setFontWeight(run.format.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.format.italic);
            format.setFontUnderline(run.format.underline);
            if (run.format.halfPoints > 0) {
                // Dividing by 2.0 keeps half sizes: 25 half points are 12.5 points.
                format.setFontPointSize(run.format.halfPoints / 2.0);
            }
            if (run.format.colour) {
                const RtfColour& c = *run.format.colour;
                format.setForeground(QColor(c.red, c.green, c.blue));
            }
            // Each paragraph is one block: a stray '\n' (from \'0a) must not
            // split it, so it becomes a line break as \line does.
            QString text = QString::fromUtf16(run.text.data(),
                                              static_cast<qsizetype>(run.text.size()));
            text.replace(QChar(u'\n'), QChar::LineSeparator);
            text.replace(QChar(u'\r'), QChar::LineSeparator);
            cursor.insertText(text, format);
        }
    }
    cursor.movePosition(QTextCursor::Start);
}

bool LoadRtf(std::string_view bytes, QTextDocument& document) {
    const RtfDocument rtf = ParseRtf(bytes);
    // The document is replaced even when the input was damaged, so a false result means partial
    // contents, not unchanged ones.
    FillDocument(rtf, document);
    return rtf.complete;
}

} // namespace kt::ui
