// The reader's text: kept in the repository as UTF-8 with LF line ends,
// shipped as Windows-1251 with CR LF line ends, one paragraph per line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kt::assets {

struct ShippedText {
    std::string bytes; // Windows-1251, CR LF; empty when error is set
    std::string error; // empty on success
};

// Converts the source. Fails, naming the line, on malformed UTF-8, on a
// character that Windows-1251 cannot hold, and on control characters other
// than tab and the line ends, rather than letting them turn into '?'.
// A CR LF pair in the source counts as one line end, so a checkout with
// Windows line ends gives the same bytes.
ShippedText ToShippedText(std::string_view utf8);

} // namespace kt::assets
