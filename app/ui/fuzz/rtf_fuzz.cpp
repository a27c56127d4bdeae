// libFuzzer target for the rich-text reader: any bytes are read and put into
// a document without a crash, a hang or a read past the input.
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rtf_reader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kt::ui::RtfDocument doc = kt::ui::ParseRtf(bytes);
    for (const kt::ui::RtfParagraph& paragraph : doc.paragraphs) {
        for (const kt::ui::RtfRun& run : paragraph.runs) {
            if (run.text.empty() || run.format.halfPoints < 0 ||
                run.format.halfPoints > kt::ui::kMaxHalfPoints) {
                std::abort(); // a run is never empty and sizes stay in range
            }
        }
    }
    QTextDocument document;
    kt::ui::FillDocument(doc, document);
    return 0;
}
