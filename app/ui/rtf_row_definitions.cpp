/*
 * Turns the control words of a table row definition into the RtfRow kept for its depth. Begin
 * empties the slot of one depth and makes it the target of the words after it. Word then gathers
 * lines, background and merge mark until \cellx stores them as one cell and clears them for the
 * next. A border takes two words: one names the side and is held in side_, and a later style word
 * switches that side on or off through Style.
 */
#include "rtf_row_definitions.h"

#include <algorithm>
#include <utility>

namespace kt::ui {
namespace {

// The numbers are the positions of the enumerators in Side, since Word casts them straight to it:
// "clbrdrb" gives 3, Side::CellBottom. A change to the order of Side must be made here too.
constexpr std::array<std::pair<std::string_view, int>, 10> kSides = {{
    {"clbrdrt", 1}, {"clbrdrl", 2}, {"clbrdrb", 3}, {"clbrdrr", 4}, {"trbrdrt", 5},
    {"trbrdrl", 6}, {"trbrdrb", 7}, {"trbrdrr", 8}, {"trbrdrh", 9}, {"trbrdrv", 10}}};

} // namespace

bool RtfRowDefinitions::IsDefinitionWord(std::string_view w) {
    return w == "trleft" || w == "cellx" || w == "clvmrg" || w == "clcbpat" ||
           w == "clcbpatraw" || w == "box" || w.substr(0, 4) == "brdr" ||
           w.substr(0, 6) == "clbrdr" || w.substr(0, 6) == "trbrdr";
}

void RtfRowDefinitions::Begin(int depth) {
    // The clamp keeps later indexing inside rows_; depth 0 is taken as 1.
    depth_ = std::clamp(depth, 1, kMaxTableDepth);
    // Other depths keep their rows, so a nested table's definition leaves the outer row's in
    // place.
    rows_[static_cast<std::size_t>(depth_)] = RtfRow{};
    ResetCell();
    rowOuter_ = RtfBorders{};
    rowInnerH_ = false;
    rowInnerV_ = false;
}

const RtfRow& RtfRowDefinitions::At(int depth) const {
    return rows_[static_cast<std::size_t>(std::clamp(depth, 1, kMaxTableDepth))];
}

void RtfRowDefinitions::ResetCell() {
    cellBorders_ = RtfBorders{};
    background_.reset();
    merged_ = false;
    side_ = Side::None;
}

void RtfRowDefinitions::Word(std::string_view w, std::optional<int> param,
                             const std::vector<std::optional<RtfColour>>& colours) {
    RtfRow& row = rows_[static_cast<std::size_t>(depth_)];
    const int twips = std::clamp(param.value_or(0), -kMaxTwips, kMaxTwips);
    if (w == "trleft") {
        row.left = twips;
    } else if (w == "cellx") {
        // A cell past kMaxTableColumns is dropped, but its gathered state is still cleared below.
        if (row.definitions.size() < static_cast<std::size_t>(kMaxTableColumns)) {
            row.definitions.push_back(RtfCellDefinition{twips, CellBorders(), background_, merged_});
        }
        ResetCell();
    } else if (w == "clcbpat" || w == "clcbpatraw") {
        // A missing parameter counts as entry 0. An index outside the colour table gives no
        // background.
        const int index = param.value_or(0);
        background_ = index >= 0 && static_cast<std::size_t>(index) < colours.size()
                          ? colours[static_cast<std::size_t>(index)]
                          : std::nullopt;
    } else if (w == "clvmrg") {
        merged_ = true;
    } else if (const auto side = std::find_if(kSides.begin(), kSides.end(),
                                              [w](const auto& s) { return s.first == w; });
               side != kSides.end()) {
        side_ = static_cast<Side>(side->second);
    } else {
        Style(w);
    }
}

// A border's style word draws the side named before it, unless it says
// there is no line; its width, colour and spacing change nothing here.
void RtfRowDefinitions::Style(std::string_view w) {
    static constexpr std::array<std::string_view, 4> kNotAStyle = {"brdrw", "brdrcf", "brdrsp",
                                                                   "brdrbtw"};
    // These words share the "brdr" prefix with the styles, so they are sorted out first; otherwise
    // "brdrt" would count as a style and draw the pending side.
    if (w == "brdrt" || w == "brdrb" || w == "brdrl" || w == "brdrr" || w == "brdrbar" ||
        w == "box") {
        side_ = Side::None; // a paragraph's border, not the table's
        return;
    }
    // Width, colour and spacing words leave side_ set, so in \clbrdrt\brdrw10\brdrs the last word
    // still reaches the cell's top.
    if (side_ == Side::None ||
        std::find(kNotAStyle.begin(), kNotAStyle.end(), w) != kNotAStyle.end()) {
        return;
    }
    const bool line = w != "brdrnone" && w != "brdrtbl" && w != "brdrnil";
    switch (side_) {
    case Side::CellTop: cellBorders_.top = line; break;
    case Side::CellLeft: cellBorders_.left = line; break;
    case Side::CellBottom: cellBorders_.bottom = line; break;
    case Side::CellRight: cellBorders_.right = line; break;
    case Side::RowTop: rowOuter_.top = line; break;
    case Side::RowLeft: rowOuter_.left = line; break;
    case Side::RowBottom: rowOuter_.bottom = line; break;
    case Side::RowRight: rowOuter_.right = line; break;
    case Side::RowInnerH: rowInnerH_ = line; break;
    case Side::RowInnerV: rowInnerV_ = line; break;
    case Side::None: break;
    }
    // One style uses up the side; further style words do nothing until another side is named.
    side_ = Side::None;
}

// The lines of the cell being defined: its own, or where it names none, the
// row's.
RtfBorders RtfRowDefinitions::CellBorders() const {
    // A single line of its own makes the cell ignore all of the row's lines.
    if (cellBorders_ != RtfBorders{}) {
        return cellBorders_;
    }
    // The row's lines go to each such cell, wherever it stands in the row: with only \trbrdrt and
    // \trbrdrv drawn, it gets top, left and right but no bottom.
    return RtfBorders{rowOuter_.top || rowInnerH_, rowOuter_.left || rowInnerV_,
                      rowOuter_.bottom || rowInnerH_, rowOuter_.right || rowInnerV_};
}

} // namespace kt::ui
