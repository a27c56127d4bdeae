// A small reader for rich text files: enough of the format to show a
// document the way a word processor saved it, save for its fonts: bold,
// italic, underline, font size, colours from the colour table, paragraphs
// with their spacing, indents, alignment and tab stops, list items as the
// writer drew them, tables (nested ones too) and line breaks, and \'hh
// bytes in the code page of the font in force or \uN characters. Groups that
// only carry data for other programs (style tables, pictures, document
// information, starred destinations) are skipped, and every control word
// the reader does not know is ignored.
//
// The reader never fails: a damaged file (braces that do not balance, a cut
// control word, a \bin past the end) gives the text read up to the damage,
// and Complete() says whether the document ended cleanly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace kt::ui {

struct RtfColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const RtfColour&) const = default;
};

enum class RtfScript { Normal, Super, Sub };

struct RtfFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    RtfScript script = RtfScript::Normal;
    int halfPoints = 0;                  // font size in half points; 0: the box's own font size
    std::optional<RtfColour> colour;     // none: the box's text colour
    std::optional<RtfColour> highlight;  // none: no background of its own
    bool operator==(const RtfFormat&) const = default;
};

// Text of one format. A line break inside a paragraph (\line) is U+2028.
struct RtfRun {
    std::u16string text;
    RtfFormat format;
    bool operator==(const RtfRun&) const = default;
};

enum class RtfAlignment { Left, Centre, Right, Justify };

struct RtfTab {
    enum class Kind { Left, Centre, Right, Decimal };
    int position = 0; // twips from the left edge of the text column
    Kind kind = Kind::Left;
    bool operator==(const RtfTab&) const = default;
};

// Paragraph layout in twips (1/1440 inch, 1/20 point), as the file gives it.
// A negative first-line indent hangs the first line out to the left, as
// list items do.
struct RtfParagraphFormat {
    int spaceBefore = 0;
    int spaceAfter = 0;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    // \sl: 0 is single spacing; with `lineMultiple` a multiple of 240ths,
    // else at least this height, or exactly its magnitude when negative.
    int lineSpacing = 0;
    bool lineMultiple = false;
    RtfAlignment alignment = RtfAlignment::Left;
    std::vector<RtfTab> tabs; // in ascending position, at most kMaxTabs
    bool operator==(const RtfParagraphFormat&) const = default;
};

struct RtfParagraph {
    std::vector<RtfRun> runs;
    RtfParagraphFormat format;
    bool operator==(const RtfParagraph&) const = default;
};

struct RtfTable;

// A paragraph, or a table in the place of one (when `table` holds one).
struct RtfBlock {
    RtfParagraph paragraph;
    std::vector<RtfTable> table; // empty or one table
};

struct RtfCell {
    std::vector<RtfBlock> blocks; // at least one paragraph
};

struct RtfBorders {
    bool top = false;
    bool left = false;
    bool bottom = false;
    bool right = false;
    bool operator==(const RtfBorders&) const = default;
};

// A cell as the row's definition gives it: its right edge in twips from the
// text column's left edge (\cellx), the sides it draws a line on, its
// background, and whether it joins the cell above it (\clvmrg) into one.
struct RtfCellDefinition {
    int right = 0;
    RtfBorders borders;
    std::optional<RtfColour> background;
    bool mergedUp = false;
    bool operator==(const RtfCellDefinition&) const = default;
};

struct RtfRow {
    std::vector<RtfCell> cells;
    // One for each cell in order; a damaged row may have fewer or more.
    std::vector<RtfCellDefinition> definitions;
    int left = 0; // \trleft: the row's left edge, twips
};

struct RtfTable {
    std::vector<RtfRow> rows; // at least one, each with at least one cell
};

struct RtfDocument {
    std::vector<RtfBlock> blocks;
    // False when the input did not close its outer group (a cut or damaged
    // file); what was read is still there.
    bool complete = false;
};

// Font sizes are kept between 1 and 1638 points, the range word processors
// allow; a larger size would only make the layout slow.
inline constexpr int kMinHalfPoints = 2;
inline constexpr int kMaxHalfPoints = 3276;
// Lengths are kept within 22 inches, the largest page word processors make.
inline constexpr int kMaxTwips = 31680;
// Word processors nest tables a few levels deep and give a row at most 63
// cells; deeper tables are read as part of the deepest allowed one, and the
// cells past the last of a row join it.
inline constexpr int kMaxTableDepth = 16;
inline constexpr int kMaxTableColumns = 63;
inline constexpr int kMaxTabs = 64;

// Whether `bytes` looks like a rich text file: "{\rtf" at its start.
bool LooksLikeRtf(std::string_view bytes);

// Reads a rich text file. 8-bit characters (\'hh and raw bytes) are taken in
// the code page of the font in force (its \cpg, else its \fcharset), else
// the document's \ansicpg, else Windows-1252.
RtfDocument ParseRtf(std::string_view bytes);

// Replaces the contents of `document` with `rtf`: a block per paragraph, a
// QTextTable per table. Runs without a size or colour keep the document's
// default font and the view's text colour. Lengths are laid out at 96 pixels
// to the inch, the unit of the document's own margins.
void FillDocument(const RtfDocument& rtf, QTextDocument& document);

// ParseRtf followed by FillDocument; returns RtfDocument::complete.
bool LoadRtf(std::string_view bytes, QTextDocument& document);

} // namespace kt::ui
