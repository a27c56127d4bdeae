/*
 * Converts the text one line at a time, checking each line before appending it with a CR LF, so
 * the first bad line ends the work and its number goes into the error.
 */
#include "reading_text.h"

#include "kt/cp1251.h"

namespace kt::assets {
namespace {

ShippedText Fail(std::size_t line, const std::string& why) {
    return {{}, "line " + std::to_string(line) + ": " + why};
}

} // namespace

ShippedText ToShippedText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t line = 1;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        const bool has_end = end != std::string_view::npos;
        if (!has_end) {
            end = utf8.size();
        }
        std::string_view text = utf8.substr(start, end - start);
        // Only a CR right before an LF is dropped; any other stays in the text and is refused
        // below as a control character.
        if (has_end && !text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        const std::string bytes = cp1251::FromUtf8(text);
        // The converter turns what it cannot hold into '?'; a round trip
        // that does not give the source back shows that it did.
        if (cp1251::ToUtf8(bytes) != text) {
            return Fail(line, "a character that Windows-1251 cannot hold, or malformed UTF-8");
        }
        for (char ch : bytes) {
            // Where char is signed, bytes from 0x80 up would be negative and wrongly count as
            // below 0x20.
            const auto b = static_cast<unsigned char>(ch);
            if ((b < 0x20 && b != '\t') || b == 0x7F || b == 0x98) {
                return Fail(line, "a control character");
            }
        }
        out += bytes;
        if (has_end) {
            out += "\r\n";
        }
        // Without a final LF this is size + 1, which still ends the loop.
        start = end + 1;
        ++line;
    }
    return {std::move(out), {}};
}

} // namespace kt::assets
