// GIF89a output of the graph picture.
#pragma once

#include <string>

namespace kt {
class FileOps;
}

namespace kt::graph {

class Bitmap24;

// Encodes the picture as GIF89a into `out`. The palette holds exactly the
// colours that the picture uses, padded with black entries to the power of
// two that the format requires. Returns false with a reason in `error`
// (when given) for an empty picture or one with more than 256 colours.
bool EncodeGif(const Bitmap24& bmp, std::string& out, std::string* error);

// SaveGif through the given file operations (tests inject failing ones).
bool SaveGif(const Bitmap24& bmp, const std::string& path, std::string* error, FileOps& ops);

} // namespace kt::graph
