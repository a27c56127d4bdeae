/*
 * Builds nested tables out of a flat sequence of paragraphs, cell ends and row ends. open_ is a
 * stack with one entry per open table, holding its finished rows, the row in progress and the cell
 * in progress, so its size is the current depth. DepthTo brings the stack to the depth a call
 * names, and CloseTable puts a finished table into the cell around it or into the body.
 */
#include "rtf_table_builder.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kt::ui {

void RtfTableBuilder::AddParagraph(int depth, RtfParagraph paragraph) {
    depth = std::clamp(depth, 0, kMaxTableDepth);
    DepthTo(depth);
    Blocks(depth).push_back(RtfBlock{std::move(paragraph), {}});
}

void RtfTableBuilder::EndCell(int depth, RtfParagraph last) {
    depth = std::clamp(depth, 1, kMaxTableDepth);
    DepthTo(depth);
    OpenTable& open = open_.back();
    // A lone empty paragraph is kept, so an empty cell still holds one block.
    if (!last.runs.empty() || open.cell.blocks.empty()) {
        open.cell.blocks.push_back(RtfBlock{std::move(last), {}});
    }
    PushCell();
}

void RtfTableBuilder::PushCell() {
    OpenTable& open = open_.back();
    std::vector<RtfCell>& cells = open.row.cells;
    if (cells.size() < static_cast<std::size_t>(kMaxTableColumns)) {
        cells.push_back(std::move(open.cell));
    } else {
        // Past the widest row a word processor makes: the text stays, in the
        // row's last cell.
        std::vector<RtfBlock>& last = cells.back().blocks;
        last.insert(last.end(), std::make_move_iterator(open.cell.blocks.begin()),
                    std::make_move_iterator(open.cell.blocks.end()));
    }
    open.cell = RtfCell{};
}

void RtfTableBuilder::EndRow(int depth, const RtfRow& definition, RtfParagraph pending) {
    depth = std::clamp(depth, 1, kMaxTableDepth);
    if (!pending.runs.empty()) {
        EndCell(depth, std::move(pending)); // text after the last \cell is the row's too
    }
    // Tested before DepthTo, which would open an empty table here just to end a row in it.
    if (open_.size() < static_cast<std::size_t>(depth)) {
        return; // no cell at this depth since the last row
    }
    DepthTo(depth);
    OpenTable& open = open_.back();
    // Blocks are left here when paragraphs came through AddParagraph with no cell end after them.
    if (!open.cell.blocks.empty()) {
        PushCell();
    }
    if (open.row.cells.empty()) {
        return;
    }
    open.row.definitions = definition.definitions;
    open.row.left = definition.left;
    open.table.rows.push_back(std::move(open.row));
    open.row = RtfRow{};
}

std::vector<RtfBlock> RtfTableBuilder::Finish() {
    DepthTo(0);
    // This moves the body out, so it is the last call on a builder.
    return std::move(body_);
}

void RtfTableBuilder::DepthTo(int depth) {
    // From depth 3 to 1, the third table goes into the second's cell, then the second into the
    // first's.
    while (open_.size() > static_cast<std::size_t>(depth)) {
        CloseTable();
    }
    while (open_.size() < static_cast<std::size_t>(depth)) {
        open_.emplace_back();
    }
}

void RtfTableBuilder::CloseTable() {
    OpenTable& open = open_.back();
    // A row the file never ended still shows what it holds.
    if (!open.cell.blocks.empty()) {
        PushCell();
    }
    if (!open.row.cells.empty()) {
        open.table.rows.push_back(std::move(open.row));
    }
    // Moved out first, because pop_back destroys the entry that `open` refers to. After it, the
    // size of open_ is the depth of the surroundings, 0 being the body.
    RtfTable table = std::move(open.table);
    open_.pop_back();
    if (!table.rows.empty()) {
        RtfBlock block;
        block.table.push_back(std::move(table));
        Blocks(static_cast<int>(open_.size())).push_back(std::move(block));
    }
}

std::vector<RtfBlock>& RtfTableBuilder::Blocks(int depth) {
    return depth == 0 ? body_ : open_[static_cast<std::size_t>(depth - 1)].cell.blocks;
}

} // namespace kt::ui
