// Puts the paragraphs of a rich text file together into the body and its
// tables. The file marks a table only through its paragraphs: each says how
// deep in tables it stands, and \cell, \row and their nested forms end the
// cells and rows around it. A table ends where a paragraph stands less deep
// than it, so a table never swallows the text after it.
#pragma once

#include <vector>

#include "rtf_reader.h"

namespace kt::ui {

class RtfTableBuilder {
public:
    // A paragraph at table depth `depth` (0: the body; at most
    // kMaxTableDepth).
    void AddParagraph(int depth, RtfParagraph paragraph);
    // The cell at `depth` (1 or more) ends with `last`, its last paragraph.
    // An empty last paragraph after others is left out: converters end every
    // cell paragraph with \par before the \cell, which would otherwise add
    // an empty line to each cell.
    void EndCell(int depth, RtfParagraph last);
    // The row at `depth` ends, with `pending` (text after the last \cell)
    // as a last cell when it holds any; `definition` gives its cell edges and
    // borders (its cells are not used). A row without cells is no row.
    void EndRow(int depth, const RtfRow& definition, RtfParagraph pending);
    // The body with every open table closed.
    std::vector<RtfBlock> Finish();

private:
    struct OpenTable {
        RtfTable table;
        RtfRow row;
        RtfCell cell;
    };
    void PushCell();
    void DepthTo(int depth);
    void CloseTable();
    std::vector<RtfBlock>& Blocks(int depth);

    std::vector<RtfBlock> body_;
    std::vector<OpenTable> open_; // open_[0] is the table in the body
};

} // namespace kt::ui
