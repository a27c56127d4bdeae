// A small reader for rich text files: enough of the format to show a
// document the way a word processor saved it (bold, italic, underline, font
// size, colours from the colour table, paragraphs and line breaks, \'hh and
// \uN characters). Groups that only carry data for other programs (font
// and style tables, pictures, document information, starred destinations)
// are skipped, and every control word the reader does not know is ignored.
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

struct RtfFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0;                // font size in half points; 0: the box's own font size
    std::optional<RtfColour> colour;   // none: the box's text colour
    bool operator==(const RtfFormat&) const = default;
};

// Text of one format. A line break inside a paragraph (\line) is U+2028.
struct RtfRun {
    std::u16string text;
    RtfFormat format;
    bool operator==(const RtfRun&) const = default;
};

struct RtfParagraph {
    std::vector<RtfRun> runs;
    bool operator==(const RtfParagraph&) const = default;
};

struct RtfDocument {
    std::vector<RtfParagraph> paragraphs;
    // False when the input did not close its outer group (a cut or damaged
    // file); what was read is still there.
    bool complete = false;
};

// Font sizes are kept between 1 and 1638 points, the range word processors
// allow; a larger size would only make the layout slow.
inline constexpr int kMinHalfPoints = 2;
inline constexpr int kMaxHalfPoints = 3276;

// Whether `bytes` looks like a rich text file: "{\rtf" at its start.
bool LooksLikeRtf(std::string_view bytes);

// Reads a rich text file. 8-bit characters (\'hh and raw bytes) are taken in
// the code page that \ansicpg names: 1252 is read as Western European, any
// other as Windows-1251, the code page of the program's own texts.
RtfDocument ParseRtf(std::string_view bytes);

// Replaces the contents of `document` with `rtf`, paragraph by paragraph.
// Runs without a size or colour keep the document's default font and the
// view's text colour.
void FillDocument(const RtfDocument& rtf, QTextDocument& document);

// ParseRtf followed by FillDocument; returns RtfDocument::complete.
bool LoadRtf(std::string_view bytes, QTextDocument& document);

} // namespace kt::ui
