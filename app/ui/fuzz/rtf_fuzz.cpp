// libFuzzer target for the rich-text reader: any bytes are read and put into
// a document without a crash, a hang or a read past the input, and what is
// read keeps the reader's limits.
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "rtf_reader.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void CheckBlocks(const std::vector<kt::ui::RtfBlock>& blocks, int depth) {
    Check(depth <= kt::ui::kMaxTableDepth);
    for (const kt::ui::RtfBlock& block : blocks) {
        for (const kt::ui::RtfRun& run : block.paragraph.runs) {
            // A run is never empty and sizes stay in range.
            Check(!run.text.empty() && run.format.halfPoints >= 0 &&
                  run.format.halfPoints <= kt::ui::kMaxHalfPoints);
        }
        Check(block.paragraph.format.tabs.size() <= static_cast<std::size_t>(kt::ui::kMaxTabs));
        Check(block.table.size() <= 1);
        for (const kt::ui::RtfTable& table : block.table) {
            Check(!table.rows.empty());
            for (const kt::ui::RtfRow& row : table.rows) {
                Check(!row.cells.empty() &&
                      row.cells.size() <= static_cast<std::size_t>(kt::ui::kMaxTableColumns));
                for (const kt::ui::RtfCell& cell : row.cells) {
                    Check(!cell.blocks.empty());
                    CheckBlocks(cell.blocks, depth + 1);
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kt::ui::RtfDocument doc = kt::ui::ParseRtf(bytes);
    CheckBlocks(doc.blocks, 0);
    QTextDocument document;
    kt::ui::FillDocument(doc, document);
    return 0;
}
