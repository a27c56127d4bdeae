/*
 * Reads RTF in one pass over the bytes and builds an RtfDocument. Run sends each character to the
 * group, control word or text handling; control words change group_, which braces save and restore
 * through stack_. Text bytes wait in bytes_ until FlushBytes decodes them into runs of paragraph_,
 * and paragraph, cell and row ends hand that paragraph to builder_. Decoding and appending use the
 * font and format in group_ at that moment, so waiting bytes must be flushed before group_
 * changes. Finish adds any last paragraph and collects the blocks.
 */
#include "rtf_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

#include "rtf_code_page.h"
#include "rtf_row_definitions.h"
#include "rtf_table_builder.h"

#include "kt/hex_digit.h"

namespace kt::ui {
namespace {

// Destinations whose contents are data for other programs, not text. The
// \nonesttables group repeats nested tables as plain text for readers that
// cannot nest them; this one can.
constexpr std::array<std::string_view, 41> kSkippedDestinations = {
    "stylesheet", "info",      "pict",       "object",     "header",       "nonesttables",
    "headerl",   "headerr",    "headerf",   "footer",     "footerl",    "footerr",
    "footerf",   "footnote",   "fldinst",   "listtable",  "listoverridetable",
    "rsidtbl",   "generator",  "xmlnstbl",  "themedata",  "colorschememapping",
    "datastore", "latentstyles", "filetbl", "revtbl",     "pgdsctbl",   "author",
    "operator",  "title",      "subject",   "comment",    "doccomm",    "keywords",
    "company",   "template",   "shppict",   "nonshppict", "blipuid",    "bkmkstart",
    "userprops"};

// Text: the document's own. TableProps: a nested row's definition, whose
// \nestrow ends the row.
enum class Destination { Text, ColourTable, FontTable, TableProps, Skip };

// One font table entry, filled piece by piece: \fcharset, \cpg and the name's bytes all go to the
// entry that the last \f in the table chose.
struct Font {
    int charset = -1;
    int codePage = 0; // \cpg, 0: the charset's
    std::u16string name;
};
// Further bytes of a name are dropped, so a damaged font table cannot grow one without limit.
constexpr std::size_t kMaxFontName = 64;

// The state that RTF scopes to a pair of braces. OpenGroup saves a copy and CloseGroup puts it
// back, so a field added here is undone at the closing brace without further code.
struct Group {
    RtfFormat format;
    RtfParagraphFormat paragraph; // its tabs are kept in `tabs`
    // Shared and const, so that opening a group copies a pointer instead of the list. AddTab
    // replaces the list and never edits it, which leaves the saved outer groups untouched.
    std::shared_ptr<const std::vector<RtfTab>> tabs;
    int font = -1; // \f; -1: the document's default font
    int uc = 1;    // fallback characters that follow each \uN
    bool hidden = false;  // \v: text the writer does not show
    bool inTable = false; // \intbl
    int tableLevel = 0;   // \itap
    Destination destination = Destination::Text;
};

// Good for one Run: the result is moved out of doc_. The input is only viewed, so its bytes must
// outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view in) : in_(in) {}

    // Stops at the brace that closes the outermost group and ignores what follows it. Input that
    // ends earlier still gives the blocks read so far, but complete is not set.
    RtfDocument Run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                if (CloseGroup()) {
                    Finish();
                    doc_.complete = true;
                    return std::move(doc_);
                }
                break;
            case '\\':
                ControlWord();
                break;
            // Raw line ends only wrap the file; paragraphs come from control words. They pass
            // without a flush, so a two-byte character may continue across them.
            case '\r':
            case '\n':
            case '\0':
                break;
            default:
                Char(static_cast<unsigned char>(c));
                break;
            }
        }
        Finish();
        return std::move(doc_);
    }

private:
    void OpenGroup() {
        FlushBytes();
        stack_.push_back(group_);
        opened_ = true;
        fallback_ = 0;
    }

    // True when the outer group has just closed.
    bool CloseGroup() {
        // Must come before group_ is restored: in {\b x} the waiting x has to be appended while
        // bold is still on.
        FlushBytes();
        fallback_ = 0;
        if (stack_.empty()) {
            return false; // a stray brace
        }
        group_ = std::move(stack_.back());
        stack_.pop_back();
        return stack_.empty() && opened_;
    }

    // Enters a destination, unless the group is inside one being skipped.
    void Enter(Destination d) {
        // A font or colour table inside a skipped group must not add to the document's own.
        if (group_.destination != Destination::Skip) {
            group_.destination = d;
        }
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Called with pos_ just past the backslash. Reads the letters, an optional signed number and
    // one space, then offers the word to the handlers in turn until one accepts it. A word nobody
    // knows has no effect.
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
        // Text before the word keeps the old format. Symbols have already returned above without a
        // flush, because \'hh may be only half of a two-byte character.
        FlushBytes();
        const std::size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) {
            ++pos_;
        }
        const std::string_view word = in_.substr(start, pos_ - start);
        std::optional<int> param;
        bool negative = false;
        // A minus sign counts only before a digit; otherwise it stays in the input as text.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
            IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        if (pos_ < in_.size() && IsDigit(in_[pos_])) {
            long long value = 0;
            while (pos_ < in_.size() && IsDigit(in_[pos_])) {
                // Stops at INT_MAX however many digits follow: 99999999999 becomes 2147483647. The
                // negated value then fits an int too.
                value = std::min<long long>(value * 10 + (in_[pos_] - '0'), INT_MAX);
                ++pos_;
            }
            param = static_cast<int>(negative ? -value : value);
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') {
            ++pos_; // the delimiter belongs to the word
        }
        if (!CharacterWord(word, param) && !ParagraphWord(word, param) &&
            !TableWord(word, param)) {
            DocumentWord(word, param);
        }
    }

    void ControlSymbol(char c) {
        switch (c) {
        case '\'': {
            // Fewer than two characters are left, so the file was cut inside the escape and
            // reading ends.
            if (pos_ + 2 > in_.size()) {
                pos_ = in_.size();
                return;
            }
            const int hi = kt::HexDigitValue(in_[pos_]);
            const int lo = kt::HexDigitValue(in_[pos_ + 1]);
            pos_ += 2;
            // \'e9 gives 14 * 16 + 9 = 233. If either character is not a hex digit, both are
            // consumed and nothing is added.
            if (hi >= 0 && lo >= 0) {
                Char(static_cast<unsigned char>(hi * 16 + lo));
            }
            return;
        }
        // Takes effect before the destination's name is read; \nesttableprops is the one word that
        // lifts it again.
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
        // A backslash at a line end acts as \par. With CR LF the remaining LF is ignored by Run,
        // so only one paragraph ends.
        case '\r':
        case '\n':
            EndParagraph();
            return;
        case '\t':
            Unit(u'\t');
            return;
        default:
            return; // \- optional hyphen, \| \: and unknown symbols
        }
    }

    // Character formatting and characters named by a word.
    bool CharacterWord(std::string_view w, std::optional<int> param) {
        // Switches are on without a number: \b and \b1 turn bold on, \b0 turns it off.
        const bool on = !param || *param != 0;
        RtfFormat& f = group_.format;
        if (w == "b") {
            f.bold = on;
        } else if (w == "i") {
            f.italic = on;
        } else if (w == "ulnone") {
            f.underline = false;
        } else if (w.substr(0, 2) == "ul" && w != "ulc") {
            f.underline = on; // \ul, and \uld, \uldb, \ulw, \ulwave ...: drawn as plain underline
        } else if (w == "fs") {
            // Half points: \fs24 is 12 point. A missing, zero or negative size is stored as 0,
            // meaning that no size is set.
            f.halfPoints = param && *param > 0
                               ? std::clamp(*param, kMinHalfPoints, kMaxHalfPoints)
                               : 0;
        } else if (w == "cf") {
            f.colour = Colour(param);
        } else if (w == "strike" || w == "striked") {
            f.strike = on;
        } else if (w == "super") {
            f.script = RtfScript::Super;
        } else if (w == "sub") {
            f.script = RtfScript::Sub;
        } else if (w == "nosupersub") {
            f.script = RtfScript::Normal;
        } else if (w == "highlight" || w == "cb" || w == "chcbpat") {
            f.highlight = Colour(param);
        } else if (w == "v") {
            group_.hidden = on;
        } else if (w == "plain") {
            f = RtfFormat{};
            // Back to the \deff font; the table and paragraph state are left alone.
            group_.font = -1;
            group_.hidden = false;
        } else if (w == "f") {
            // The same word has two meanings: in the font table it chooses the entry to fill,
            // elsewhere the font of the text.
            if (group_.destination == Destination::FontTable) {
                fontEntry_ = param.value_or(0);
            } else {
                group_.font = param.value_or(-1);
            }
        } else if (w == "u") {
            if (param) {
                int v = *param;
                if (v < 0) {
                    v += 65536;
                }
                if (v >= 0 && v <= 0xFFFF) {
                    Unit(static_cast<char16_t>(v));
                }
                // Set only after Unit, which would otherwise take the character itself for a
                // fallback and drop it.
                fallback_ = group_.uc;
            }
        } else if (w == "uc") {
            group_.uc = std::clamp(param.value_or(1), 0, 255);
        } else if (w == "line") {
            Unit(0x2028);
        } else if (w == "tab") {
            Unit(u'\t');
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
        } else {
            return false;
        }
        return true;
    }

    // The colour table's entry; none for its automatic entry 0 or a
    // number past its end.
    std::optional<RtfColour> Colour(std::optional<int> param) const {
        const int index = param.value_or(0);
        return index >= 0 && static_cast<std::size_t>(index) < colours_.size()
                   ? colours_[static_cast<std::size_t>(index)]
                   : std::nullopt;
    }

    // Limits a measure so that later sums of indents and tab positions stay small. A missing
    // number is 0, and callers pass min 0 where a negative value makes no sense.
    static int Twips(std::optional<int> param, int min = -kMaxTwips) {
        return std::clamp(param.value_or(0), min, kMaxTwips);
    }

    // Paragraph breaks and layout.
    bool ParagraphWord(std::string_view w, std::optional<int> param) {
        RtfParagraphFormat& p = group_.paragraph;
        if (w == "par" || w == "page" || w == "sect") {
            EndParagraph();
        } else if (w == "pard") {
            // Tabs live outside the paragraph format and need their own reset. An open row is not
            // ended here; Depth still counts it.
            p = RtfParagraphFormat{};
            group_.tabs.reset();
            group_.inTable = false;
            group_.tableLevel = 0;
        } else if (w == "sb") {
            p.spaceBefore = Twips(param, 0);
        } else if (w == "sa") {
            p.spaceAfter = Twips(param, 0);
        } else if (w == "li") {
            p.leftIndent = Twips(param);
        } else if (w == "ri") {
            p.rightIndent = Twips(param);
        } else if (w == "fi") {
            p.firstIndent = Twips(param);
        } else if (w == "sl") {
            p.lineSpacing = Twips(param);
        } else if (w == "slmult") {
            p.lineMultiple = param.value_or(1) != 0;
        } else if (w == "ql") {
            p.alignment = RtfAlignment::Left;
        } else if (w == "qc") {
            p.alignment = RtfAlignment::Centre;
        } else if (w == "qr") {
            p.alignment = RtfAlignment::Right;
        } else if (w == "qj" || w == "qd") {
            p.alignment = RtfAlignment::Justify;
        } else if (w == "tqr") {
            tabKind_ = RtfTab::Kind::Right;
        } else if (w == "tqc") {
            tabKind_ = RtfTab::Kind::Centre;
        } else if (w == "tqdec") {
            tabKind_ = RtfTab::Kind::Decimal;
        } else if (w == "tx") {
            AddTab(RtfTab{Twips(param, 0), tabKind_});
            // An alignment word applies to the next stop only: in \tqr\tx2880\tx4320 the first
            // stop is right-aligned and the second is a plain left one.
            tabKind_ = RtfTab::Kind::Left;
        } else if (w == "tb") {
            tabKind_ = RtfTab::Kind::Left; // a bar, not a stop
        } else {
            return false;
        }
        return true;
    }

    // Builds a new list with the stop added, sorted by position. A stop at a position already
    // present replaces the old one, and once kMaxTabs is reached new positions are dropped.
    void AddTab(RtfTab tab) {
        std::vector<RtfTab> tabs = group_.tabs ? *group_.tabs : std::vector<RtfTab>{};
        const auto at = std::lower_bound(
            tabs.begin(), tabs.end(), tab,
            [](const RtfTab& a, const RtfTab& b) { return a.position < b.position; });
        if (at != tabs.end() && at->position == tab.position) {
            *at = tab;
        } else if (tabs.size() < static_cast<std::size_t>(kMaxTabs)) {
            tabs.insert(at, tab);
        }
        group_.tabs = std::make_shared<const std::vector<RtfTab>>(std::move(tabs));
    }

    // The table depth of the paragraph being read. A row's definition
    // (\trowd) until its \row puts its paragraphs in the table even where a
    // \pard inside a cell dropped \intbl, as one converter writes them.
    int Depth() const {
        // An explicit \itap wins, since it can name a nested level that the two flags cannot
        // express.
        if (group_.tableLevel > 0) {
            return group_.tableLevel;
        }
        return group_.inTable || rowOpen_ ? 1 : 0;
    }

    // Tables: cells, rows and the rows' definitions.
    bool TableWord(std::string_view w, std::optional<int> param) {
        // Tables in skipped groups (headers, footnotes) define nothing.
        const bool live = group_.destination == Destination::Text ||
                          group_.destination == Destination::TableProps;
        if (RtfRowDefinitions::IsDefinitionWord(w)) {
            if (live) {
                rows_.Word(w, param, colours_);
            }
        } else if (w == "intbl") {
            group_.inTable = !param || *param != 0;
        } else if (w == "itap") {
            group_.tableLevel = std::clamp(param.value_or(1), 0, kMaxTableDepth);
        } else if (w == "cell" || w == "nestcell") {
            // Cells end only in the document's own text, whereas rows below may also end inside
            // TableProps, where \nestrow stands.
            if (group_.destination == Destination::Text) {
                FlushBytes();
                // \nestcell belongs to level 2 or deeper even if no \itap was given.
                builder_.EndCell(w == "cell" ? 1 : std::max(2, Depth()), TakeParagraph());
            }
        } else if (w == "row" || w == "nestrow") {
            if (live) {
                FlushBytes();
                const int level = w == "row" ? 1 : std::max(2, Depth());
                builder_.EndRow(level, rows_.At(level), TakeParagraph());
                if (level == 1) {
                    // From here on, paragraphs without \intbl or \itap stand outside the table
                    // again.
                    rowOpen_ = false;
                }
            }
        } else if (w == "nesttableprops") {
            // Marked ignorable for older readers, but it holds the \nestrow.
            if (stack_.empty() || stack_.back().destination != Destination::Skip) {
                group_.destination = Destination::TableProps;
            }
        } else if (w == "trowd") {
            if (live) {
                const bool nested = group_.destination == Destination::TableProps;
                rows_.Begin(nested ? std::max(Depth(), 2) : 1);
                // Only a depth-1 row opens this flag; a nested definition leaves it as it was, so
                // the outer row stays open.
                rowOpen_ = rowOpen_ || !nested;
            }
        } else {
            return false;
        }
        return true;
    }

    // Document properties and destinations.
    void DocumentWord(std::string_view w, std::optional<int> param) {
        if (w == "ansicpg") {
            ansiCodePage_ = param.value_or(kDefaultCodePage);
        } else if (w == "deff") {
            defaultFont_ = param.value_or(0);
        } else if (w == "fcharset") {
            if (group_.destination == Destination::FontTable) {
                // The entry is created on first use, whichever of its words comes first.
                fonts_[fontEntry_].charset = param.value_or(-1);
            }
        } else if (w == "cpg") {
            if (group_.destination == Destination::FontTable) {
                fonts_[fontEntry_].codePage = param.value_or(0);
            }
        } else if (w == "bin") {
            // Binary data: its bytes are not text, whatever they hold.
            const std::size_t n = param && *param > 0 ? static_cast<std::size_t>(*param) : 0;
            // Jumps over the data so that braces and backslashes in it are not parsed. The count
            // is cut to what is left, which keeps pos_ within the input.
            pos_ += std::min(n, in_.size() - pos_);
        } else if (w == "fonttbl") {
            Enter(Destination::FontTable);
        } else if (w == "colortbl") {
            Enter(Destination::ColourTable);
            pending_ = RtfColour{};
            pendingSet_ = false;
        } else if (w == "red" || w == "green" || w == "blue") {
            if (group_.destination == Destination::ColourTable) {
                const auto v = static_cast<std::uint8_t>(std::clamp(param.value_or(0), 0, 255));
                (w == "red" ? pending_.red : w == "green" ? pending_.green : pending_.blue) = v;
                pendingSet_ = true;
            }
        } else if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), w) !=
                   kSkippedDestinations.end()) {
            // Lasts until the group closes and CloseGroup restores the outer destination.
            group_.destination = Destination::Skip;
        }
    }

    // The code page of the font in force, else the document's, else 1252.
    int CodePage() {
        const auto font = fonts_.find(group_.font >= 0 ? group_.font : defaultFont_);
        if (font != fonts_.end()) {
            // An explicit \cpg beats the charset: charset 204 alone gives 1251. A page that cannot
            // be decoded falls through to the document's.
            const int page = font->second.codePage != 0 ? font->second.codePage
                                                        : CodePageOfCharset(font->second.charset);
            if (page != 0 && pages_.Knows(page)) {
                return page;
            }
        }
        return pages_.Knows(ansiCodePage_) ? ansiCodePage_ : kDefaultCodePage;
    }

    // One 8-bit character of the text, kept until the text's next change of
    // format or code page, so that a two-byte character is read whole.
    void Char(unsigned char byte) {
        if (fallback_ > 0) {
            --fallback_; // the stand-in for the \uN character just read
            return;
        }
        switch (group_.destination) {
        case Destination::ColourTable:
            // A semicolon ends an entry, and one without components is stored as none. In
            // "\colortbl;\red255;" entry 0 is therefore automatic and \cf1 is red.
            if (byte == ';') {
                colours_.push_back(pendingSet_ ? std::optional<RtfColour>(pending_)
                                               : std::nullopt);
                pending_ = RtfColour{};
                pendingSet_ = false;
            }
            return;
        case Destination::FontTable: {
            std::u16string& name = fonts_[fontEntry_].name;
            if (byte != ';' && name.size() < kMaxFontName) {
                // Bytes are widened one by one without a code page, which is enough to recognise
                // the ASCII names of the symbol fonts.
                name.push_back(byte);
            }
            return;
        }
        case Destination::Text:
            break;
        case Destination::TableProps:
        case Destination::Skip:
            return;
        }
        const int page = CodePage();
        if (!bytes_.empty() && page != bytesPage_) {
            FlushBytes();
        }
        bytesPage_ = page;
        bytes_.push_back(static_cast<char>(byte));
    }

    // Decodes the waiting bytes as one piece and appends them to the paragraph. The symbol font
    // comes from the font in group_, so this has to run before that font changes.
    void FlushBytes() {
        if (bytes_.empty()) {
            return;
        }
        SymbolFont symbol = SymbolFont::None;
        if (bytesPage_ == kSymbolCodePage) {
            const auto font = fonts_.find(group_.font >= 0 ? group_.font : defaultFont_);
            symbol = font == fonts_.end() ? SymbolFont::None : SymbolFontOf(font->second.name);
        }
        const std::string bytes = std::move(bytes_);
        // A moved-from string has no guaranteed content, so it is cleared to make sure no byte is
        // decoded twice.
        bytes_.clear();
        for (char16_t u : pages_.Decode(bytesPage_, bytes, symbol)) {
            Append(u);
        }
    }

    // A character given as a code unit (\uN, \emdash, \line ...).
    void Unit(char16_t u) {
        // A named character counts as one fallback character, just as a plain byte does.
        if (fallback_ > 0) {
            --fallback_;
            return;
        }
        // Bytes read earlier must reach the paragraph first, or this character would overtake
        // them; symbols such as \~ arrive here without an earlier flush.
        FlushBytes();
        Append(u);
    }

    // Adds to the last run while the format stays equal, so words that change nothing, such as a
    // repeated \b, do not split the text. Hidden text and text outside the document's own are
    // dropped here.
    void Append(char16_t u) {
        if (group_.destination != Destination::Text || group_.hidden) {
            return;
        }
        std::vector<RtfRun>& runs = paragraph_.runs;
        if (runs.empty() || runs.back().format != group_.format) {
            runs.push_back(RtfRun{{}, group_.format});
        }
        runs.back().text.push_back(u);
    }

    // The paragraph read so far, with the layout in force at its end.
    RtfParagraph TakeParagraph() {
        RtfParagraph p = std::move(paragraph_);
        paragraph_ = RtfParagraph{};
        p.format = group_.paragraph;
        // The stops are filled in only now, because group_.paragraph does not carry them while
        // reading.
        if (group_.tabs) {
            p.format.tabs = *group_.tabs;
        }
        return p;
    }

    void EndParagraph() {
        FlushBytes();
        // A \par in a skipped header or footnote must not break the paragraph around it; what has
        // been read stays in paragraph_.
        if (group_.destination != Destination::Text) {
            return;
        }
        // A paragraph without runs is added as well, so blank lines survive.
        builder_.AddParagraph(Depth(), TakeParagraph());
    }

    void Finish() {
        FlushBytes();
        // Text after the last \par is a paragraph; the empty one a
        // closing \par leaves behind is not.
        if (!paragraph_.runs.empty()) {
            // Input cut inside a skipped group would otherwise make EndParagraph return early and
            // lose the text already gathered.
            group_.destination = Destination::Text;
            EndParagraph();
        }
        doc_.blocks = builder_.Finish();
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<Group> stack_;
    Group group_;
    bool opened_ = false;
    int fallback_ = 0;

    RtfCodePages pages_;
    int ansiCodePage_ = kDefaultCodePage;
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    // The entry being filled in the font table, not the font of the text, which is group_.font.
    int fontEntry_ = 0;
    std::string bytes_; // 8-bit text not yet decoded, all of bytesPage_
    int bytesPage_ = kDefaultCodePage;

    std::vector<std::optional<RtfColour>> colours_;
    RtfColour pending_;
    // Tells an entry given as black, with its components written out, from an empty one that means
    // automatic.
    bool pendingSet_ = false;

    // Kept outside Group, so a brace does not reset it; \tx and \tb do.
    RtfTab::Kind tabKind_ = RtfTab::Kind::Left;

    // The rows' definitions, and whether a depth-1 row has been defined and
    // not yet ended.
    RtfRowDefinitions rows_;
    bool rowOpen_ = false;

    RtfParagraph paragraph_;
    RtfTableBuilder builder_;
    RtfDocument doc_;
};

} // namespace

// Looks at the first five bytes only. Shorter input is compared as it is and gives false.
bool LooksLikeRtf(std::string_view bytes) {
    return bytes.substr(0, 5) == "{\\rtf";
}

// Does not check the signature itself: input without it is read too, its plain characters becoming
// text.
RtfDocument ParseRtf(std::string_view bytes) {
    return Parser(bytes).Run();
}

} // namespace kt::ui
