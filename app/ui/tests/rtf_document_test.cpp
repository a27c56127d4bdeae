// Word processors' and converters' files laid out in a QTextDocument: the
// text, the tables with their cells and borders, the paragraphs' margins
// and tab stops.
#include "rtf_reader.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kt::ui {
namespace {

// 1440 twips to the inch at 96 pixels to the inch.
constexpr double Px(int twips) {
    // 1440 / 96 gives the 15. Being a double it keeps fractions: Px(-283) is about -18.87, where
    // whole-number division would give -18 and miss the 0.01 the tests allow.
    return twips / 15.0;
}

// KT_RTF_FIXTURES must be a macro for a plain string literal, as the compiler joins it to the "/"
// beside it. A file that does not open is reported by name and yields an empty string; ASSERT_TRUE
// could not be used here, since it cannot leave a function that returns a value.
std::string Fixture(const char* name) {
    QFile file(QStringLiteral(KT_RTF_FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// The tables directly in `frame`, in order.
std::vector<QTextTable*> Tables(QTextFrame* frame) {
    // childFrames lists direct children only, so a nested table is found by passing the table that
    // holds it, itself a QTextFrame.
    std::vector<QTextTable*> tables;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            tables.push_back(table);
        }
    }
    return tables;
}

// Reads the selection between the cell's first and last cursor positions, so several paragraphs
// come back with U+2029 between them. A position covered by a joined cell gives the text of that
// whole cell.
QString CellText(QTextTable* table, int row, int column) {
    QTextCursor c = table->cellAt(row, column).firstCursorPosition();
    c.setPosition(table->cellAt(row, column).lastCursorPosition().position(),
                  QTextCursor::KeepAnchor);
    return c.selectedText();
}

// Goes row by row: A1, B1, A2, B2. A cell spanning several grid positions would be repeated for
// each of them, so the tests with spans use CellText instead.
QStringList Cells(QTextTable* table) {
    QStringList cells;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            cells << CellText(table, r, c);
        }
    }
    return cells;
}

// Walks the blocks in document order, those in table cells too, and returns the first whose whole
// text matches. Without a match it records a failure and returns an invalid block, so a call whose
// result is dropped still checks that the text is there.
QTextBlock Block(const QTextDocument& doc, const QString& text) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.text() == text) {
            return b;
        }
    }
    ADD_FAILURE() << "no block " << text.toStdString();
    return {};
}

// currentTable is the innermost table around the block, or null in body text.
QTextTable* TableOf(const QTextBlock& block) {
    return QTextCursor(block).currentTable();
}

std::vector<qreal> Tabs(const QTextBlock& block) {
    std::vector<qreal> tabs;
    for (const QTextOption::Tab& t : block.blockFormat().tabPositions()) {
        tabs.push_back(t.position);
    }
    return tabs;
}

// Both numbers are twips, and first is negative for a hanging line. With 709 and -283 the margin
// is 47.27 pixels, the indent -18.87 and the first tab stop +18.87. A failing ASSERT_FALSE leaves
// this helper only; the calling test goes on.
void ExpectHangingListItem(const QTextDocument& doc, const QString& text, int left, int first) {
    const QTextBlock item = Block(doc, text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_NEAR(item.blockFormat().leftMargin(), Px(left), 0.01);
    EXPECT_NEAR(item.blockFormat().textIndent(), Px(first), 0.01);
    // The text after the bullet's tab starts at the indent: Qt measures the
    // stop from where the hanging first line starts.
    ASSERT_FALSE(Tabs(item).empty());
    EXPECT_NEAR(Tabs(item).front(), Px(-first), 0.01);
}

TEST(RtfDocument, LibreOfficeStory) {
    QTextDocument doc;
    ASSERT_TRUE(LoadRtf(Fixture("libreoffice-story.rtf"), doc));

    const QTextBlock title = Block(doc, QStringLiteral("Отчёт / Report"));
    QTextCursor inTitle(title);
    // charFormat describes the character before the cursor, so the cursor has to pass the first
    // letter to report the title's own format.
    inTitle.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(inTitle.charFormat().fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(inTitle.charFormat().fontPointSize(), 24.0);
    EXPECT_NEAR(title.blockFormat().topMargin(), Px(240), 0.01);
    EXPECT_NEAR(title.blockFormat().bottomMargin(), Px(120), 0.01);
    Block(doc, QStringLiteral("Второй абзац — «кавычки», dash – and non‑breaking\u00a0space."));

    const std::vector<QTextTable*> tables = Tables(doc.rootFrame());
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(Cells(tables[0]), (QStringList{"Cell A1", "Ячейка B1", "Cell A2", "Ячейка B2"}));
    // The paragraph after the table is the table's next block, outside it.
    const QTextBlock after = Block(doc, QStringLiteral("After the table."));
    EXPECT_EQ(TableOf(after), nullptr);
    EXPECT_EQ(TableOf(after.previous()), tables[0]);

    ExpectHangingListItem(doc, QStringLiteral("•\tПервый пункт"), 709, -283);
    ExpectHangingListItem(doc, QStringLiteral("•\tSecond item"), 709, -283);
    ExpectHangingListItem(doc, QStringLiteral(" 2.\tДва"), 709, -283);

    // The writer put the inner table into the outer one's first cell.
    const std::vector<QTextTable*> inner = Tables(tables[1]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(Cells(inner[0]), (QStringList{"Inner 1", "Внутри 2"}));
    // The innermost table at this text is the outer one, so it did not slip into the inner table's
    // cells.
    EXPECT_EQ(TableOf(Block(doc, QStringLiteral("Outer"))), tables[1]);
    EXPECT_EQ(TableOf(Block(doc, QStringLiteral("The end."))), nullptr);
}

TEST(RtfDocument, PandocStory) {
    QTextDocument doc;
    ASSERT_TRUE(LoadRtf(Fixture("pandoc-story.rtf"), doc));
    const std::vector<QTextTable*> tables = Tables(doc.rootFrame());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(Cells(tables[0]), (QStringList{"Column A", "Столбец B", "Cell A1", "Ячейка B1",
                                             "Cell A2", "Ячейка B2"}));
    // Only the heading row has a line, under it.
    const QTextTableCellFormat head = tables[0]->cellAt(0, 1).format().toTableCellFormat();
    EXPECT_EQ(head.bottomBorder(), 1);
    EXPECT_EQ(head.topBorder(), 0);
    const QTextTableCellFormat body = tables[0]->cellAt(1, 0).format().toTableCellFormat();
    EXPECT_EQ(body.bottomBorder(), 0);
    const QList<QTextLength> widths = tables[0]->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    // Equal columns of 4320 twips, 288 pixels each.
    EXPECT_NEAR(widths[0].rawValue(), Px(4320), 0.01);
    EXPECT_NEAR(widths[1].rawValue(), Px(4320), 0.01);

    EXPECT_EQ(TableOf(Block(doc, QStringLiteral("After the table."))), nullptr);
    ExpectHangingListItem(doc, QStringLiteral("•\tПервый пункт"), 360, -360);
    // Its own stop lies where the line starts; the indent's stop is used.
    ExpectHangingListItem(doc, QStringLiteral("–\tNested item"), 720, -360);
    ExpectHangingListItem(doc, QStringLiteral("2.\tДва"), 360, -360);
    EXPECT_NEAR(Block(doc, QStringLiteral("After the table.")).blockFormat().bottomMargin(),
                Px(180), 0.01);
}

TEST(RtfDocument, AbiWordStory) {
    QTextDocument doc;
    ASSERT_TRUE(LoadRtf(Fixture("abiword-story.rtf"), doc));
    Block(doc, QStringLiteral("Отчёт о батарее: Report — «ёмкость» 4400 mAh."));
    const std::vector<QTextTable*> tables = Tables(doc.rootFrame());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(Cells(tables[0]), (QStringList{"Заряд", "100%", "Charge", "50%"}));
    const QTextTableCellFormat cell = tables[0]->cellAt(1, 1).format().toTableCellFormat();
    EXPECT_EQ(cell.topBorder(), 1);
    EXPECT_EQ(cell.leftBorder(), 1);
    EXPECT_EQ(cell.bottomBorder(), 1);
    EXPECT_EQ(cell.rightBorder(), 1);
    ExpectHangingListItem(doc, QStringLiteral("•\tПункт один"), 720, -431);
    ExpectHangingListItem(doc, QStringLiteral("•\tItem two"), 720, -431);
}

TEST(RtfDocument, CyrillicFontInAWesternDocument) {
    QTextDocument doc;
    ASSERT_TRUE(LoadRtf(Fixture("cp1252-fcharset204.rtf"), doc));
    // toPlainText writes the boundary between two blocks as a newline.
    EXPECT_EQ(doc.toPlainText(),
              QStringLiteral("Батарея заряжена: 100% – полная ёмкость\ncafé, naïve Ещё строка"));
    const QTextBlockFormat first = doc.begin().blockFormat();
    EXPECT_NEAR(first.bottomMargin(), Px(200), 0.01);
    EXPECT_EQ(first.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    // With ProportionalHeight the value is a percentage of the single line height, not pixels.
    EXPECT_NEAR(first.lineHeight(), 115.0, 0.01);
}

TEST(RtfDocument, ParagraphLayoutBecomesTheBlockFormat) {
    QTextDocument doc;
    LoadRtf(R"({\rtf1\pard\sb300\sa150\li1500\ri750\fi-300\qc\sl-480 a\par)"
            R"(\pard\li150\fi-600\qr\sl300 b\par\pard\li-300\fi200\tx600\tqr\tx3000 c\par})",
            doc);
    // Three \par make three blocks: the closing one opens no fourth.
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextBlockFormat a = doc.begin().blockFormat();
    // The twips divide by 15: 300, 150, 1500 and 750 become 20, 10, 100 and 50. The first line
    // hangs 300 into an indent of 1500, so it keeps its full -20.
    EXPECT_NEAR(a.topMargin(), 20, 0.01);
    EXPECT_NEAR(a.bottomMargin(), 10, 0.01);
    EXPECT_NEAR(a.leftMargin(), 100, 0.01);
    EXPECT_NEAR(a.rightMargin(), 50, 0.01);
    EXPECT_NEAR(a.textIndent(), -20, 0.01);
    EXPECT_EQ(a.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The sign of \sl picks the kind: -480 is an exact height of 32 pixels, while the 300 of the
    // next paragraph is a least height of 20.
    EXPECT_EQ(a.lineHeightType(), QTextBlockFormat::FixedHeight);
    EXPECT_NEAR(a.lineHeight(), 32, 0.01);

    // A first line cannot hang out further than the text column's edge.
    const QTextBlockFormat b = doc.begin().next().blockFormat();
    // \li150 leaves only 150 twips to hang into, so \fi-600 is cut to -150, which is -10 pixels.
    EXPECT_NEAR(b.textIndent(), -10, 0.01);
    EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(b.lineHeightType(), QTextBlockFormat::MinimumHeight);
    EXPECT_NEAR(b.lineHeight(), 20, 0.01);

    // Nor can an indent go into the page margin; the stops count from the
    // first line's start.
    const QTextBlock c = doc.begin().next().next();
    // \li-300 is raised to 0 while \fi200 stays, so the stops at 600 and 3000 lie 400 and 2800
    // twips from the line's start.
    EXPECT_EQ(c.blockFormat().leftMargin(), 0);
    ASSERT_EQ(c.blockFormat().tabPositions().size(), 2);
    EXPECT_NEAR(c.blockFormat().tabPositions()[0].position, Px(600 - 200), 0.01);
    EXPECT_EQ(c.blockFormat().tabPositions()[1].type, QTextOption::RightTab);
    EXPECT_NEAR(c.blockFormat().tabPositions()[1].position, Px(3000 - 200), 0.01);
}

TEST(RtfDocument, CellsOfRowsSplitDifferentlyShareAGrid) {
    QTextDocument doc;
    LoadRtf(R"({\rtf1\trowd\cellx1500\cellx3000\intbl a\cell b\cell\row)"
            R"(\trowd\cellx3000\intbl wide\cell\row)"
            R"(\trowd\cellx750\cellx3000\intbl n\cell rest\cell\row\pard after\par})",
            doc);
    const std::vector<QTextTable*> tables = Tables(doc.rootFrame());
    ASSERT_EQ(tables.size(), 1u);
    QTextTable* t = tables[0];
    ASSERT_EQ(t->rows(), 3);
    ASSERT_EQ(t->columns(), 3); // edges at 750, 1500, 3000
    // Cell a ends at 1500, past the 750 edge that only the third row has, so it covers two columns
    // and b sits in column 2.
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(CellText(t, 0, 2), QStringLiteral("b"));
    EXPECT_EQ(t->cellAt(1, 0).columnSpan(), 3);
    EXPECT_EQ(CellText(t, 1, 0), QStringLiteral("wide"));
    EXPECT_EQ(CellText(t, 2, 0), QStringLiteral("n"));
    EXPECT_EQ(t->cellAt(2, 1).columnSpan(), 2);
    const QList<QTextLength> widths = t->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    // A width is the distance between neighbouring edges: 750, 750 and 1500 twips.
    EXPECT_NEAR(widths[0].rawValue(), 50, 0.01);
    EXPECT_NEAR(widths[1].rawValue(), 50, 0.01);
    EXPECT_NEAR(widths[2].rawValue(), 100, 0.01);
    EXPECT_EQ(t->format().border(), 0); // no line defined

    // Cells without a definition to place them: one column each.
    QTextDocument loose;
    LoadRtf(R"({\rtf1\intbl a\cell b\cell c\cell\row\intbl d\cell\row})", loose);
    const std::vector<QTextTable*> l = Tables(loose.rootFrame());
    ASSERT_EQ(l.size(), 1u);
    // The longest row sets three columns; the second row has one cell, so its other two places
    // come out empty.
    EXPECT_EQ(Cells(l[0]), (QStringList{"a", "b", "c", "d", "", ""}));
    EXPECT_TRUE(l[0]->format().columnWidthConstraints().isEmpty());
}

TEST(RtfDocument, CellsJoinTheCellAboveAndKeepTheirBackground) {
    QTextDocument doc;
    LoadRtf(R"({\rtf1{\colortbl;\red200\green220\blue240;})"
            R"(\trowd\clvmgf\clcbpat1\cellx1500\cellx3000\intbl tall\cell b1\cell\row)"
            R"(\trowd\clvmrg\cellx1500\cellx3000\intbl\cell b2\cell\row)"
            R"(\trowd\clvmrg\cellx1500\cellx3000\intbl\cell b3\cell\row)"
            R"(\trowd\clvmrg\cellx1000\cellx3000\intbl moved\cell b4\cell\row})",
            doc);
    const std::vector<QTextTable*> tables = Tables(doc.rootFrame());
    ASSERT_EQ(tables.size(), 1u);
    QTextTable* t = tables[0];
    // \clvmgf starts the joined cell and two \clvmrg rows extend it. The fourth row also says
    // \clvmrg but has other edges, so the span is 3 and not 4.
    EXPECT_EQ(t->cellAt(0, 0).rowSpan(), 3);
    EXPECT_EQ(t->cellAt(2, 0).row(), 0);
    // \clcbpat1 names the first colour after the leading semicolon; entry 0 is the empty,
    // automatic one.
    EXPECT_EQ(t->cellAt(0, 0).format().background().color(), QColor(200, 220, 240));
    // The fourth row's edge at 1000 splits the first column, so the grid's edges are 1000, 1500
    // and 3000 and b3 sits in column 2.
    EXPECT_EQ(CellText(t, 2, 2), QStringLiteral("b3"));
    // A continuation on other columns than the cell above stays a cell.
    EXPECT_EQ(t->cellAt(3, 0).row(), 3);
    // This cell ends at 1000 where the tall one ends at 1500, so its own text is kept.
    EXPECT_EQ(CellText(t, 3, 0), QStringLiteral("moved"));
}

} // namespace
} // namespace kt::ui
