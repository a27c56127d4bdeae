// The definitions of table rows in rich text (\trowd ... \cellx): each
// cell's right edge, the lines it draws, its background and whether it
// joins the cell above it, kept by table depth until the row ends.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "rtf_reader.h"

namespace kt::ui {

class RtfRowDefinitions {
public:
    // Whether `w` is a control word of a row definition (other than \trowd).
    static bool IsDefinitionWord(std::string_view w);

    // \trowd: a new definition for the row at `depth` (1 or more).
    void Begin(int depth);
    // A word for which IsDefinitionWord holds; `colours` is the colour
    // table for cell backgrounds.
    void Word(std::string_view w, std::optional<int> param,
              const std::vector<std::optional<RtfColour>>& colours);
    // The last definition given for the row at `depth`.
    const RtfRow& At(int depth) const;

private:
    // Which line the next border style word is for.
    enum class Side { None, CellTop, CellLeft, CellBottom, CellRight, RowTop, RowLeft, RowBottom,
                      RowRight, RowInnerH, RowInnerV };
    void Style(std::string_view w);
    void ResetCell();
    RtfBorders CellBorders() const;

    std::array<RtfRow, kMaxTableDepth + 1> rows_; // by depth; 0 unused
    int depth_ = 1;
    // The cell being defined, until its \cellx.
    RtfBorders cellBorders_;
    std::optional<RtfColour> background_;
    bool merged_ = false;
    // The row's own lines, for cells that name none.
    RtfBorders rowOuter_;
    bool rowInnerH_ = false;
    bool rowInnerV_ = false;
    Side side_ = Side::None;
};

} // namespace kt::ui
