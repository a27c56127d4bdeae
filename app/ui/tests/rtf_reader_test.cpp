/*
 * Checks how rich text is parsed into blocks, runs, tables and paragraph formats, and how it then
 * fills a QTextDocument. Most inputs are rows of case arrays: ParseRtf reads the string, Describe
 * flattens the block tree into one line, and that line and the complete flag are compared with the
 * row's expectation. Describe leaves out cell edges, borders and paragraph layout, so separate
 * tests compare those structures directly. The last tests go through LoadRtf and look at the
 * blocks and character formats in the document. Damaged input is expected to give both the text
 * read so far and a false flag.
 */
#include "rtf_reader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kt::ui {
namespace {

// The length is passed along, so a zero character inside a run would show in the result instead of
// ending it early.
std::string Utf8(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Blocks as text: paragraphs joined by '|', each run in brackets with its
// format letters (b, i, u, s struck, ^ or _ for super- or subscript, size in
// half points, #rrggbb colour, !rrggbb background); a table as
// T(...) with its rows apart by ';' and the cells of a row by ','.
std::string Describe(const std::vector<RtfBlock>& blocks) {
    // Calls itself for the blocks of each cell, so a nested table appears as a T(...) inside
    // another. An empty paragraph writes nothing between its bars: "[:two]||[:four]" has one in
    // the middle.
    std::string out;
    for (std::size_t p = 0; p < blocks.size(); ++p) {
        if (p != 0) {
            out += '|';
        }
        // The table member is a vector that is empty for a plain paragraph, so this loop then
        // writes nothing.
        for (const RtfTable& table : blocks[p].table) {
            out += "T(";
            for (std::size_t r = 0; r < table.rows.size(); ++r) {
                out += r != 0 ? ";" : "";
                for (std::size_t c = 0; c < table.rows[r].cells.size(); ++c) {
                    // The separator goes before each cell but the first, so an empty cell still
                    // shows: a row of an empty cell and x gives ",[:x]".
                    out += (c != 0 ? "," : "") + Describe(table.rows[r].cells[c].blocks);
                }
            }
            out += ')';
        }
        for (const RtfRun& run : blocks[p].paragraph.runs) {
            std::string flags;
            if (run.format.bold) {
                flags += 'b';
            }
            if (run.format.italic) {
                flags += 'i';
            }
            if (run.format.underline) {
                flags += 'u';
            }
            if (run.format.strike) {
                flags += 's';
            }
            if (run.format.script != RtfScript::Normal) {
                flags += run.format.script == RtfScript::Super ? '^' : '_';
            }
            // A size of 0 means that the text names none, so no number is written.
            if (run.format.halfPoints != 0) {
                flags += std::to_string(run.format.halfPoints);
            }
            // A missing colour is not the same as black, which would be written as #000000.
            if (run.format.colour) {
                // The mark, six hex digits and the closing zero fill the eight bytes exactly,
                // given components of at most 255.
                char hex[8];
                (void)std::snprintf(hex, sizeof hex, "#%02x%02x%02x", run.format.colour->red,
                                    run.format.colour->green, run.format.colour->blue);
                flags += hex;
            }
            if (run.format.highlight) {
                char hex[9];
                (void)std::snprintf(hex, sizeof hex, "!%02x%02x%02x", run.format.highlight->red,
                                    run.format.highlight->green, run.format.highlight->blue);
                flags += hex;
            }
            out += '[' + flags + ':' + Utf8(run.text) + ']';
        }
    }
    return out;
}

// Covers the blocks only; the complete flag has to be checked apart.
std::string Describe(const RtfDocument& doc) {
    return Describe(doc.blocks);
}

// One row of the case arrays. The input is a std::string rather than a C string so that it can
// hold a zero byte, and complete is true unless the row says otherwise.
struct Case {
    const char* name;
    std::string rtf;
    std::string expected;
    bool complete = true;
};

// GoogleTest finds this by argument type and prints the case's name with a failure; without it the
// structure would be dumped as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own. Each INSTANTIATE_TEST_SUITE_P below runs the same test body over
// another array, so a new case needs only a new row.
class RtfCases : public testing::TestWithParam<Case> {};

TEST_P(RtfCases, ReadsWhatTheDocumentHolds) {
    const RtfDocument doc = ParseRtf(GetParam().rtf);
    EXPECT_EQ(Describe(doc), GetParam().expected);
    EXPECT_EQ(doc.complete, GetParam().complete);
}

// Neighbouring runs of equal format come out as one: dropping the hidden words leaves "[:abdf]",
// and \cf0 and \cf7 both mean no colour, so "auto" and "none" join. Values out of range are
// brought back: \fs1 becomes 2, \fs99999 becomes 3276, \blue300 becomes 255, while \fs0 and \fs-4
// leave no size at all. One space after a control word belongs to the word; a further one is text.
const Case kFormatting[] = {
    {"plain", R"({\rtf1\ansi Hello world})", "[:Hello world]"},
    {"toggles", R"({\rtf1 a\b b\b0 c\i d\i0\ul e\ulnone f\uldb g\ul0 h})",
     "[:a][b:b][:c][i:d][u:e][:f][u:g][:h]"},
    {"groups restore the format", R"({\rtf1 a{\b\i b{\ul c}d}e})", "[:a][bi:b][biu:c][bi:d][:e]"},
    {"plain resets", R"({\rtf1\b\fs30 a\plain b})", "[b30:a][:b]"},
    {"struck, raised, lowered and highlighted",
     R"({\rtf1{\colortbl;\red255\green255\blue0;}\strike a\strike0 m\super 2\nosupersub)"
     R"( H\sub 2\nosupersub O \highlight1 hi\highlight0  \chcbpat1 bg})",
     "[s:a][:m][^:2][:H][_:2][:O ][!ffff00:hi][: ][!ffff00:bg]"},
    {"hidden text is not shown", R"({\rtf1 a{\v hidden}b\v c\v0 d\v e\plain f})", "[:abdf]"},
    {"font sizes clamp", R"({\rtf1\fs24 a\fs0 b\fs1 c\fs99999 d\fs-4 e})",
     "[24:a][:b][2:c][3276:d][:e]"},
    {"colour table", R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green128\blue300;})"
                     R"(\cf1 r\cf2 g\cf0 auto\cf7 none})",
     "[#ff0000:r][#0080ff:g][:autonone]"},
    {"paragraphs; a closing \\par leaves none behind",
     R"({\rtf1 one\par two\par\par four\par})", "[:one]|[:two]||[:four]"},
    {"control words end at a space, a digit run or a non-letter",
     R"({\rtf1\b1bold\b0 x\par\pard y})", "[b:bold][:x]|[:y]"},
    {"line, tab and specials", R"({\rtf1 a\line b\tab c\~d\emdash\{\}\\})",
     "[:a\u2028b\tc\u00a0d\u2014{}\\]"},
    {"raw line ends are not text", "{\\rtf1 a\r\nb\n}", "[:ab]"},
    {"backslash before a line end is a paragraph", "{\\rtf1 a\\\nb}", "[:a]|[:b]"},
};
INSTANTIATE_TEST_SUITE_P(Formatting, RtfCases, testing::ValuesIn(kFormatting));

const Case kCharacters[] = {
    {"hex escapes are Windows-1252 without a code page", R"({\rtf1\ansi caf\'e9 \'80\'cf\'f0})",
     "[:café €Ïð]"},
    {"the document's code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})",
     "[:Привет]"},
    {"raw 8-bit bytes too", "{\\rtf1\\ansicpg1251 \xe4\xe0}", "[:да]"},
    {"a code page the system cannot read is 1252", R"({\rtf1\ansicpg99999 caf\'e9})", "[:café]"},
    {"the font's character set before the document's code page",
     R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset204 Arial;}{\f1\fcharset0 Times;}})"
     R"(\f0\'cf\'f0 \f1 caf\'e9 {\f0\'e4\'e0}\'e4})",
     "[:Пр café даä]"},
    {"the default font's, until a \\plain too",
     R"({\rtf1\ansi\deff1{\fonttbl{\f0 A;}{\f1\fcharset238 B;}}\'b9 \f0\'b9 \plain\'b9})",
     "[:ą ¹ ą]"},
    {"a font's code page before its character set",
     R"({\rtf1{\fonttbl{\f0\fcharset0\cpg1251 A;}}\f0\'e4})", "[:д]"},
    {"a character set of no code page leaves the document's",
     R"({\rtf1\ansicpg1251{\fonttbl{\f0\fcharset1 A;}{\f1\fcharset77 M;}}\f0\'e4\f1\'e0})",
     "[:да]"},
    {"\\u beats its fallback bytes in any font",
     R"({\rtf1{\fonttbl{\f0\fcharset204 A;}}\f0\u1078\'e6\'e6})", "[:жж]"},
    {"two-byte characters, the trail byte as a hex escape or a letter",
     R"({\rtf1{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0\'82\'a0\'83\'5c\'82`})",
     "[:あソＡ]"},
    {"bullets of the symbol fonts",
     R"({\rtf1{\fonttbl{\f1\fcharset2 Symbol;}{\f2\fcharset2 Wingdings;}}{\f1\'b7}{\f2\'a7\'fc}})",
     "[:•▪✓]"},
    {"unicode with one fallback", R"({\rtf1 \u1078?\u1078 x})", "[:жж]"},
    {"uc2 skips two fallbacks, hex ones too", R"({\rtf1\uc2\u1078\'3f\'3fa})", "[:жa]"},
    {"uc0 skips none", R"({\rtf1\uc0\u1078 a})", "[:жa]"},
    {"negative values wrap to 16 bits", R"({\rtf1\u-3913?})", "[:\uf0b7]"},
    {"the fallback ends at the group's end", R"({\rtf1{\u1078}a})", "[:жa]"},
    {"uc is scoped to its group", R"({\rtf1{\uc0\u1078 }\u1078 ?a})", "[:жжa]"},
    {"bad hex digits are dropped", R"({\rtf1 a\'zzb})", "[:ab]"},
};
INSTANTIATE_TEST_SUITE_P(Characters, RtfCases, testing::ValuesIn(kCharacters));

// Each character set's code page, with a byte whose letter tells it apart.
TEST(RtfReader, FontCharacterSetsPickTheirCodePage) {
    // A character set's number, the escaped bytes to read with it and the letter they must give.
    struct Set {
        int charset;
        const char* bytes;
        const char* text;
    };
    const Set sets[] = {
        {0, R"(\'e9)", "é"},          {204, R"(\'e9)", "й"},       {238, R"(\'b9)", "ą"},
        {161, R"(\'e1)", "α"},        {162, R"(\'fe)", "ş"},       {177, R"(\'e0)", "א"},
        {178, R"(\'c7)", "ا"},        {186, R"(\'e0)", "ą"},       {163, R"(\'d0)", "Đ"},
        {222, R"(\'a1)", "ก"},        {128, R"(\'82\'a0)", "あ"}, {134, R"(\'c4\'e3)", "你"},
        {129, R"(\'c7\'d1)", "한"},  {136, R"(\'a4\'a4)", "中"},
    };
    for (const Set& set : sets) {
        // The document's own code page is 1251, so a set that was ignored would turn \'e9 into "й"
        // instead of "é". Only set 204 cannot be told apart this way, as 1251 is its code page
        // too.
        const std::string rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f3\\fcharset" +
                                std::to_string(set.charset) + " F;}}\\f3 " + set.bytes + "}";
        EXPECT_EQ(Describe(ParseRtf(rtf)), std::string("[:") + set.text + "]")
            << "charset " << set.charset;
    }
}

// \cell and \nestcell end a cell, \row and \nestrow end a row, and consecutive rows gather in one
// table until a paragraph outside it. In the nested case \nestrow has to be obeyed although it
// stands in a starred group, while the \nonesttables group repeats the inner text and must be left
// out, or "In1 In2" would appear twice. Text still pending at \row or at the end of the input
// becomes a last cell, but an empty paragraph left by a \par just before \cell does not count.
const Case kTables[] = {
    {"cells and rows apart; the table ends at the next body paragraph",
     R"({\rtf1\trowd\cellx1000\cellx2000\pard\intbl A1\cell B1\cell\row)"
     R"(\trowd\cellx1000\cellx2000\pard\intbl A2\cell B2\cell\row\pard After\par})",
     "T([:A1],[:B1];[:A2],[:B2])|[:After]"},
    {"text right after \\row is not the last cell's",
     R"({\rtf1\intbl A\cell B\cell\row\pard\plain Next})", "T([:A],[:B])|[:Next]"},
    {"a cell of several paragraphs; an empty one before \\cell adds none",
     R"({\rtf1\intbl one\par two\par\cell\row})", "T([:one]|[:two])"},
    {"empty cells stay", R"({\rtf1\intbl\cell x\cell\row})", "T(,[:x])"},
    {"\\pard inside a defined row keeps the cell in the table",
     R"({\rtf1{\trowd\cellx4320\cellx8640\intbl{{\pard A\par}\cell}{{\pard B\par}\cell}\intbl\row})"
     R"({\pard after\par}})",
     "T([:A],[:B])|[:after]"},
    {"nested tables, their row ended in the ignorable properties",
     R"({\rtf1\pard\intbl\itap1 Outer\par\pard\intbl\itap2 In1\nestcell In2\nestcell)"
     R"({\*\nesttableprops\trowd\cellx500\cellx900\nestrow}{\nonesttables In1 In2\par})"
     R"(\pard\intbl\itap1\cell Right\cell\row\pard End})",
     "T([:Outer]|T([:In1],[:In2]),[:Right])|[:End]"},
    {"text after the last \\cell is the row's last cell", R"({\rtf1\intbl A\cell B\row})",
     "T([:A],[:B])"},
    {"a row the file never ends still shows", R"({\rtf1\intbl A\cell B)", "T([:A],[:B])", false},
    {"\\cell and \\row outside any table make none", R"({\rtf1\row x\par\pard y})",
     "[:x]|[:y]"},
    {"tables in skipped groups are not the document's",
     R"({\rtf1{\header\trowd\cellx100\intbl h\cell\row}body})", "[:body]"},
};
INSTANTIATE_TEST_SUITE_P(Tables, RtfCases, testing::ValuesIn(kTables));

TEST(RtfReader, RowsKeepTheirCellEdgesAndBorders) {
    const RtfDocument doc = ParseRtf(
        R"({\rtf1\trowd\trleft-108\clbrdrt\brdrs\clbrdrb\brdrdb\brdrw10\cellx1000)"
        R"(\clbrdrl\brdrnone\cellx2500\intbl a\cell b\cell\row)"
        R"(\trowd\trbrdrt\brdrs\trbrdrb\brdrs\trbrdrv\brdrs\cellx2500\intbl c\cell\row})");
    ASSERT_EQ(doc.blocks.size(), 1u);
    ASSERT_EQ(doc.blocks[0].table.size(), 1u);
    const RtfTable& table = doc.blocks[0].table[0];
    ASSERT_EQ(table.rows.size(), 2u);
    // A negative left edge is kept as it is, not raised to 0.
    EXPECT_EQ(table.rows[0].left, -108);
    // The double line with its width comes out as the same true as a single one: a border is only
    // there or not. \brdrnone after \clbrdrl leaves the second cell's side false.
    const std::vector<RtfCellDefinition> first = {
        {1000, {true, false, true, false}, std::nullopt, false},
        {2500, {false, false, false, false}, std::nullopt, false}};
    EXPECT_EQ(table.rows[0].definitions, first);
    // A cell that names no line of its own takes the row's.
    const std::vector<RtfCellDefinition> second = {
        {2500, {true, true, true, true}, std::nullopt, false}};
    // No \trbrdrl or \trbrdrr is given here; the cell's two sides come from \trbrdrv, the row's
    // inner vertical line.
    EXPECT_EQ(table.rows[1].definitions, second);
}

TEST(RtfReader, TablesStayWithinTheLimits) {
    std::string wide = "{\\rtf1\\intbl ";
    // The count has to stay above kMaxTableColumns, or no cell would be left over to join the last
    // one.
    for (int i = 0; i < 70; ++i) {
        wide += "c" + std::to_string(i) + "\\cell ";
    }
    wide += "\\row}";
    const RtfDocument w = ParseRtf(wide);
    ASSERT_EQ(w.blocks.size(), 1u);
    const RtfRow& row = w.blocks[0].table[0].rows[0];
    ASSERT_EQ(row.cells.size(), static_cast<std::size_t>(kMaxTableColumns));
    // Nothing is lost: the cells past the last join it.
    EXPECT_EQ(row.cells.back().blocks.size(), 8u);
    EXPECT_EQ(Utf8(row.cells.back().blocks.back().paragraph.runs[0].text), "c69");

    const RtfDocument deep = ParseRtf("{\\rtf1\\intbl\\itap999 x\\nestcell}");
    // \itap999 is cut to the limit. The loop steps from a table into the first cell of its first
    // row and counts one level each time, until it meets a block without a table, the one holding
    // x.
    int depth = 0;
    for (const std::vector<RtfBlock>* blocks = &deep.blocks; !blocks->empty() &&
                                                            !blocks->front().table.empty();
         blocks = &blocks->front().table[0].rows[0].cells[0].blocks) {
        ++depth;
    }
    EXPECT_EQ(depth, kMaxTableDepth);
}

TEST(RtfReader, ParagraphLayoutIsTheOneInForceAtItsEnd) {
    const RtfDocument doc = ParseRtf(
        R"({\rtf1\pard\sb120\sa240\li720\ri360\fi-360\qj\sl360\slmult1\tqr\tx5000\tx720 a\par)"
        R"({\qc\li99999\sb-5\tqdec\tx100 b\par}c\par\pard d\par})");
    ASSERT_EQ(doc.blocks.size(), 4u);
    // Fields not set below are expected to keep their defaults, because the comparison covers the
    // whole structure.
    RtfParagraphFormat a;
    a.spaceBefore = 120;
    a.spaceAfter = 240;
    a.leftIndent = 720;
    a.rightIndent = 360;
    a.firstIndent = -360;
    a.alignment = RtfAlignment::Justify;
    a.lineSpacing = 360;
    a.lineMultiple = true;
    // The stops come out sorted by position, not in the order written, and \tqr holds for the next
    // \tx only: 5000 is a right stop and the 720 after it a left one.
    a.tabs = {{720, RtfTab::Kind::Left}, {5000, RtfTab::Kind::Right}};
    EXPECT_EQ(doc.blocks[0].paragraph.format, a);

    RtfParagraphFormat b = a; // a group changes it for its paragraph only
    b.alignment = RtfAlignment::Centre;
    // \li99999 is cut to the upper limit, and the negative \sb-5 just below becomes 0.
    b.leftIndent = kMaxTwips;
    b.spaceBefore = 0;
    // The group adds its stop to those in force, and 100 sorts before 720.
    b.tabs.insert(b.tabs.begin(), RtfTab{100, RtfTab::Kind::Decimal});
    EXPECT_EQ(doc.blocks[1].paragraph.format, b);
    // The closing brace has put the first paragraph's layout back.
    EXPECT_EQ(doc.blocks[2].paragraph.format, a);
    // \pard clears everything, the tab stops included.
    EXPECT_EQ(doc.blocks[3].paragraph.format, RtfParagraphFormat{});
}

// Skipping a group also skips the groups inside it, as with {\b q}. In the picture case \bin6
// takes the six bytes }}{{\x as data; read as syntax, those braces would close the wrong groups.
// What follows them, " b", is still in the picture, and the next brace ends it, so only a and c
// remain.
const Case kSkipped[] = {
    {"font table and style sheet",
     R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1 Times;}}{\stylesheet{\s0 Normal;}}\f0 text})",
     "[:text]"},
    {"document information", R"({\rtf1{\info{\title T}{\author A}}body})", "[:body]"},
    {"starred destinations, known or not", R"({\rtf1{\*\generator W;}{\*\xyz abc{\b q}}ok})",
     "[:ok]"},
    {"pictures with binary data holding braces",
     "{\\rtf1 a{\\pict\\wmetafile8\\bin6 }}{{\\x b}c}", "[:ac]"},
    {"fields show their result", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})",
     "[:link]"},
    {"headers and footers", R"({\rtf1{\header head}{\footer foot}main})", "[:main]"},
    {"unknown control words are ignored", R"({\rtf1\widowctrl\lang1049\xyz12 x})", "[:x]"},
};
INSTANTIATE_TEST_SUITE_P(Skipped, RtfCases, testing::ValuesIn(kSkipped));

// The complete flag is true once the document's outermost group has closed: stray braces before it
// and text after it do not matter, but input cut anywhere inside it gives false. An unfinished
// escape or control word adds no text, and \bin999999 uses up the rest of the input. The zero-byte
// case passes its length, 11, because a string built from the literal alone would stop at the
// zero.
const Case kDamaged[] = {
    {"unclosed groups keep what was read", R"({\rtf1 Hello {\b world)", "[:Hello ][b:world]",
     false},
    {"cut after a backslash", "{\\rtf1 abc\\", "[:abc]", false},
    {"cut inside a hex escape", "{\\rtf1 abc\\'4", "[:abc]", false},
    {"cut inside a control word", "{\\rtf1 abc\\pa", "[:abc]", false},
    {"binary data past the end", "{\\rtf1 a\\bin999999 xyz", "[:a]", false},
    {"stray closing braces before the document", "}}{\\rtf1 x}", "[:x]"},
    {"text after the document is ignored", "{\\rtf1 x}trailing{\\b y}", "[:x]"},
    {"a huge parameter saturates", "{\\rtf1\\fs99999999999999999999 x}", "[3276:x]"},
    {"a huge \\u value is dropped", "{\\rtf1\\u99999999?x}", "[:x]"},
    {"empty input", "", "", false},
    {"not rich text at all", "just text", "[:just text]", false},
    {"zero bytes are not text", std::string("{\\rtf1 a\0b}", 11), "[:ab]"},
};
INSTANTIATE_TEST_SUITE_P(Damaged, RtfCases, testing::ValuesIn(kDamaged));

// With 200000 open groups, a parser that called itself for each one would run out of stack.
TEST(RtfReader, DeepNestingNeitherCrashesNorRecurses) {
    std::string rtf = "{\\rtf1 ";
    rtf += std::string(200000, '{') + "\\b deep";
    const RtfDocument open = ParseRtf(rtf);
    EXPECT_EQ(Describe(open), "[b:deep]");
    EXPECT_FALSE(open.complete);

    // These braces close the nested groups only, so bold ends before " out", and the last brace
    // closes the document. The space is text here, since it follows a brace and not a control
    // word.
    rtf += std::string(200000, '}') + " out}";
    const RtfDocument closed = ParseRtf(rtf);
    EXPECT_EQ(Describe(closed), "[b:deep][: out]");
    EXPECT_TRUE(closed.complete);
}

// The text must begin with {\rtf at its very first character. The version digit is not needed, but
// a single space in front is enough to fail.
TEST(RtfReader, RecognisesRichTextByItsStart) {
    EXPECT_TRUE(LooksLikeRtf("{\\rtf1\\ansi x}"));
    EXPECT_TRUE(LooksLikeRtf("{\\rtf"));
    EXPECT_FALSE(LooksLikeRtf(" {\\rtf1}"));
    EXPECT_FALSE(LooksLikeRtf("{\\rt"));
    EXPECT_FALSE(LooksLikeRtf("Hello"));
}

TEST(RtfReader, FillsTheDocumentWithBlocksAndFormats) {
    QTextDocument doc;
    // LoadRtf has to replace what the document holds, not add to it; the block count and first
    // text below would show a leftover.
    doc.setPlainText(QStringLiteral("old text that must go"));
    const bool complete = LoadRtf(
        R"({\rtf1{\colortbl;\red200\green10\blue20;}plain {\b\fs40 big}\par)"
        R"({\i\ul\cf1 red}\line next})",
        doc);
    EXPECT_TRUE(complete);
    // \par starts a new block while \line puts a line separator inside the current one, so there
    // are two blocks.
    ASSERT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(doc.begin().text(), QStringLiteral("plain big"));
    EXPECT_EQ(doc.begin().next().text(), QStringLiteral("red") + QChar::LineSeparator +
                                             QStringLiteral("next"));

    auto formatAt = [&doc](int position) {
        QTextCursor c(&doc);
        c.setPosition(position + 1); // the format of the character before the cursor
        return c.charFormat();
    };
    EXPECT_NE(formatAt(0).fontWeight(), QFont::Bold);
    // Where the text names no size the property is absent, not zero, so the document's default
    // font decides.
    EXPECT_FALSE(formatAt(0).hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(formatAt(6).fontWeight(), QFont::Bold);
    // \fs counts half points: 40 is 20 points.
    EXPECT_DOUBLE_EQ(formatAt(6).fontPointSize(), 20.0);
    const int red = 10; // "plain big" + the block separator
    EXPECT_TRUE(formatAt(red).fontItalic());
    EXPECT_TRUE(formatAt(red).fontUnderline());
    EXPECT_EQ(formatAt(red).foreground().color(), QColor(200, 10, 20));
    // "red" fills positions 10 to 12 and the line separator 13, so red + 4 is the n of "next",
    // after the italic group has closed.
    EXPECT_FALSE(formatAt(red + 4).fontItalic());
}

TEST(RtfReader, StrayLineFeedsStayInsideTheirParagraph) {
    QTextDocument doc;
    // Written as hex escapes, these characters reach the text, unlike raw line ends. QTextCursor
    // turns a plain line feed in inserted text into a new block, which would split the paragraph.
    LoadRtf(R"({\rtf1 a\'0ab\'0dc})", doc);
    EXPECT_EQ(doc.blockCount(), 1);
}

TEST(RtfReader, DamagedDocumentShowsWhatWasRead) {
    QTextDocument doc;
    // The false result only tells that groups were still open at the end; the document is filled
    // all the same.
    EXPECT_FALSE(LoadRtf("{\\rtf1 first\\par second {\\b bo", doc));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("first\nsecond bo"));
}

} // namespace
} // namespace kt::ui
