// Lays a read rich text document out in a QTextDocument: paragraphs as
// blocks with their margins and tab stops, tables as QTextTables.
#include <QBrush>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLength>
#include <QTextOption>
#include <QTextTable>
#include <QTextTableCellFormat>
#include <QTextTableFormat>

#include <algorithm>
#include <vector>

#include "rtf_reader.h"

namespace kt::ui {
namespace {

// 1440 twips to the inch, 96 pixels to the inch.
qreal Pixels(int twips) {
    return twips / 15.0;
}

constexpr qreal kCellPadding = 4;

QTextCharFormat CharFormat(const RtfFormat& f) {
    QTextCharFormat format;
    format.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(f.italic);
    format.setFontUnderline(f.underline);
    format.setFontStrikeOut(f.strike);
    if (f.script != RtfScript::Normal) {
        format.setVerticalAlignment(f.script == RtfScript::Super
                                        ? QTextCharFormat::AlignSuperScript
                                        : QTextCharFormat::AlignSubScript);
    }
    if (f.highlight) {
        format.setBackground(QColor(f.highlight->red, f.highlight->green, f.highlight->blue));
    }
    if (f.halfPoints > 0) {
        format.setFontPointSize(f.halfPoints / 2.0);
    }
    if (f.colour) {
        format.setForeground(QColor(f.colour->red, f.colour->green, f.colour->blue));
    }
    return format;
}

QTextBlockFormat BlockFormat(const RtfParagraphFormat& p) {
    QTextBlockFormat format;
    format.setTopMargin(Pixels(p.spaceBefore));
    format.setBottomMargin(Pixels(p.spaceAfter));
    // Indents into the page's margin have no room in a view.
    const int left = std::max(p.leftIndent, 0);
    format.setLeftMargin(Pixels(left));
    format.setRightMargin(Pixels(std::max(p.rightIndent, 0)));
    const int first = std::max(p.firstIndent, -left);
    format.setTextIndent(Pixels(first));
    switch (p.alignment) {
    case RtfAlignment::Left: format.setAlignment(Qt::AlignLeft); break;
    case RtfAlignment::Centre: format.setAlignment(Qt::AlignHCenter); break;
    case RtfAlignment::Right: format.setAlignment(Qt::AlignRight); break;
    case RtfAlignment::Justify: format.setAlignment(Qt::AlignJustify); break;
    }
    if (p.lineMultiple && p.lineSpacing > 0) {
        format.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    } else if (!p.lineMultiple && p.lineSpacing > 0) {
        format.setLineHeight(Pixels(p.lineSpacing), QTextBlockFormat::MinimumHeight);
    } else if (!p.lineMultiple && p.lineSpacing < 0) {
        format.setLineHeight(Pixels(-p.lineSpacing), QTextBlockFormat::FixedHeight);
    }

    // Tab stops are measured from the text column's edge, Qt's from where
    // the line starts: the stops are placed for a paragraph's first line,
    // where a list's bullet and most tabbed text stand. A hanging first
    // line also stops at the indent, so that list text lines up after its
    // bullet.
    std::vector<RtfTab> tabs = p.tabs;
    if (first < 0 && std::none_of(tabs.begin(), tabs.end(),
                                  [&](const RtfTab& t) { return t.position == left; })) {
        tabs.insert(std::lower_bound(tabs.begin(), tabs.end(), left,
                                     [](const RtfTab& t, int x) { return t.position < x; }),
                    RtfTab{left, RtfTab::Kind::Left});
    }
    QList<QTextOption::Tab> stops;
    for (const RtfTab& tab : tabs) {
        const qreal x = Pixels(tab.position - left - first);
        if (x <= 0) {
            continue; // at or before where the line starts
        }
        switch (tab.kind) {
        case RtfTab::Kind::Left: stops.append(QTextOption::Tab(x, QTextOption::LeftTab)); break;
        case RtfTab::Kind::Centre: stops.append(QTextOption::Tab(x, QTextOption::CenterTab)); break;
        case RtfTab::Kind::Right: stops.append(QTextOption::Tab(x, QTextOption::RightTab)); break;
        case RtfTab::Kind::Decimal:
            stops.append(QTextOption::Tab(x, QTextOption::DelimiterTab, QChar(u'.')));
            break;
        }
    }
    if (!stops.isEmpty()) {
        format.setTabPositions(stops);
    }
    return format;
}

void InsertParagraph(QTextCursor& cursor, const RtfParagraph& paragraph, bool& fresh) {
    if (fresh) {
        cursor.setBlockFormat(BlockFormat(paragraph.format));
    } else {
        cursor.insertBlock(BlockFormat(paragraph.format));
    }
    fresh = false;
    for (const RtfRun& run : paragraph.runs) {
        // Each paragraph is one block: a stray '\n' (from \'0a) must not
        // split it, so it becomes a line break as \line does.
        QString text =
            QString::fromUtf16(run.text.data(), static_cast<qsizetype>(run.text.size()));
        text.replace(QChar(u'\n'), QChar::LineSeparator);
        text.replace(QChar(u'\r'), QChar::LineSeparator);
        cursor.insertText(text, CharFormat(run.format));
    }
}

// Where a row's cells stand in the table's grid of columns.
struct Grid {
    int columns = 0;
    std::vector<std::vector<std::pair<int, int>>> cells; // per row: first column, span
    std::vector<int> widths;                              // twips; empty: laid out by content
};

// The grid the cells' right edges make, so that cells of rows split
// differently keep their widths; rows whose definition does not fit their
// cells give one column per cell instead.
Grid GridOf(const RtfTable& table) {
    Grid grid;
    std::vector<int> edges;
    bool fits = true;
    int left = table.rows.empty() ? 0 : table.rows.front().left;
    for (const RtfRow& row : table.rows) {
        fits = fits && row.cells.size() <= row.definitions.size();
        for (std::size_t i = 0; fits && i < row.cells.size(); ++i) {
            fits = i == 0 || row.definitions[i].right > row.definitions[i - 1].right;
            edges.push_back(row.definitions[i].right);
        }
        left = std::min(left, row.left);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    fits = fits && !edges.empty() && edges.size() <= static_cast<std::size_t>(kMaxTableColumns);
    for (const RtfRow& row : table.rows) {
        std::vector<std::pair<int, int>> placed;
        int next = 0;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            int last = next;
            if (fits) {
                last = static_cast<int>(std::lower_bound(edges.begin(), edges.end(),
                                                         row.definitions[i].right) -
                                        edges.begin());
            }
            placed.emplace_back(next, last - next + 1);
            next = last + 1;
        }
        grid.columns = std::max(grid.columns, next);
        grid.cells.push_back(std::move(placed));
    }
    if (fits) {
        for (std::size_t k = 0; k < edges.size(); ++k) {
            grid.widths.push_back(std::max(edges[k] - (k == 0 ? left : edges[k - 1]),
                                           15));
        }
    }
    return grid;
}

void InsertBlocks(QTextCursor& cursor, const std::vector<RtfBlock>& blocks, bool& fresh);

// Joins each cell marked as the continuation of the one above it with that
// cell, when both stand on the same columns.
void MergeDown(QTextTable& qtable, const RtfTable& table, const Grid& grid) {
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        const RtfRow& row = table.rows[r];
        for (std::size_t i = 0; i < row.cells.size() && i < row.definitions.size(); ++i) {
            if (!row.definitions[i].mergedUp) {
                continue;
            }
            const auto [column, span] = grid.cells[r][i];
            const std::vector<std::pair<int, int>>& above = grid.cells[r - 1];
            if (std::find(above.begin(), above.end(), std::make_pair(column, span)) ==
                above.end()) {
                continue;
            }
            const QTextTableCell top = qtable.cellAt(static_cast<int>(r) - 1, column);
            qtable.mergeCells(top.row(), column, static_cast<int>(r) - top.row() + 1, span);
        }
    }
}

void InsertTable(QTextCursor& cursor, const RtfTable& table) {
    const Grid grid = GridOf(table);
    bool lines = false;
    for (const RtfRow& row : table.rows) {
        for (const RtfCellDefinition& d : row.definitions) {
            lines = lines || d.borders != RtfBorders{};
        }
    }
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(lines ? 1 : 0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(QBrush(Qt::black));
    format.setCellSpacing(0);
    format.setCellPadding(kCellPadding);
    format.setMargin(0);
    format.setAlignment(Qt::AlignLeft);
    if (!grid.widths.empty()) {
        QList<QTextLength> widths;
        for (int w : grid.widths) {
            widths.append(QTextLength(QTextLength::FixedLength, Pixels(w)));
        }
        format.setColumnWidthConstraints(widths);
    }
    QTextTable* qtable =
        cursor.insertTable(static_cast<int>(table.rows.size()), grid.columns, format);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const RtfRow& row = table.rows[r];
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const auto [column, span] = grid.cells[r][i];
            const int rowIndex = static_cast<int>(r);
            if (span > 1) {
                qtable->mergeCells(rowIndex, column, 1, span);
            }
            QTextTableCell cell = qtable->cellAt(rowIndex, column);
            const RtfCellDefinition definition =
                i < row.definitions.size() ? row.definitions[i] : RtfCellDefinition{};
            if (definition.background) {
                const RtfColour& c = *definition.background;
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                cellFormat.setBackground(QColor(c.red, c.green, c.blue));
                cell.setFormat(cellFormat);
            }
            if (lines) {
                const RtfBorders b = definition.borders;
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                cellFormat.setTopBorder(b.top ? 1 : 0);
                cellFormat.setLeftBorder(b.left ? 1 : 0);
                cellFormat.setBottomBorder(b.bottom ? 1 : 0);
                cellFormat.setRightBorder(b.right ? 1 : 0);
                cellFormat.setBorderBrush(QBrush(Qt::black));
                cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cell.setFormat(cellFormat);
            }
            QTextCursor inCell = cell.firstCursorPosition();
            bool fresh = true;
            InsertBlocks(inCell, row.cells[i].blocks, fresh);
        }
    }
    MergeDown(*qtable, table, grid);
    cursor = qtable->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

// `fresh`: the cursor's block is empty and takes the next paragraph itself.
void InsertBlocks(QTextCursor& cursor, const std::vector<RtfBlock>& blocks, bool& fresh) {
    for (const RtfBlock& block : blocks) {
        if (block.table.empty()) {
            InsertParagraph(cursor, block.paragraph, fresh);
        } else {
            InsertTable(cursor, block.table.front());
            fresh = true; // the block Qt keeps after every table
        }
    }
}

} // namespace

void FillDocument(const RtfDocument& rtf, QTextDocument& document) {
    document.clear();
    QTextCursor cursor(&document);
    bool fresh = true;
    InsertBlocks(cursor, rtf.blocks, fresh);
    cursor.movePosition(QTextCursor::Start);
}

bool LoadRtf(std::string_view bytes, QTextDocument& document) {
    const RtfDocument rtf = ParseRtf(bytes);
    FillDocument(rtf, document);
    return rtf.complete;
}

} // namespace kt::ui
