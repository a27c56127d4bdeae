/*
 * Turns a 24-bit picture into GIF bytes in memory and then hands them to the atomic file writer,
 * so a picture that cannot be encoded fails before the target path is touched. EncodeGif maps the
 * pixels to palette indices, builds a colour table from them and passes the rows to giflib, whose
 * write callback appends to the caller's string. Two guard types release the giflib objects on
 * early returns.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "bitmap24.h"
#include "graph_draw.h"

namespace kt::graph {

namespace {

// The write callback for giflib. UserData is the string given to EGifOpen, and returning the full
// size tells giflib that the write succeeded; a smaller number would count as an error.
int AppendToString(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::string*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    return size;
}

bool Fail(std::string* error, std::string_view what, int code) {
    if (error != nullptr) {
        const char* reason = GifErrorString(code);
        *error = std::string(what);
        if (reason != nullptr) {
            *error += ": ";
            *error += reason;
        }
    }
    return false;
}

// Closes the encoder on early returns, where the first error is already reported, so the close
// result is dropped. The success path takes the pointer out first.
struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser() {
        if (gif != nullptr) {
            int ignored = 0;
            EGifCloseFile(gif, &ignored);
        }
    }
};

struct MapFree {
    ColorMapObject* map = nullptr;
    ~MapFree() { GifFreeMapObject(map); }
};

} // namespace

bool EncodeGif(const Bitmap24& bmp, std::string& out, std::string* error) {
    const int w = bmp.Width();
    const int h = bmp.Height();
    if (w <= 0 || h <= 0) {
        if (error != nullptr) {
            *error = "the picture is empty";
        }
        return false;
    }

    // Index every pixel. The graph holds a handful of colours, so a short
    // list searched from the last hit beats any map.
    std::vector<Rgb> palette;
    std::vector<GifPixelType> indices(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const std::uint8_t* p = bmp.Pixels().data();
    std::size_t last = 0;
    for (GifPixelType& index : indices) {
        const Rgb c{p[0], p[1], p[2]};
        p += 3;
        // The size test covers the first pixel, when the palette is still empty and palette[last]
        // would be out of range.
        if (last >= palette.size() || !(palette[last] == c)) {
            std::size_t k = 0;
            while (k < palette.size() && !(palette[k] == c)) {
                ++k;
            }
            if (k == palette.size()) {
                // An index is one byte, so a 257th colour has no number left.
                if (palette.size() == 256) {
                    if (error != nullptr) {
                        *error = "the picture has more than 256 colours";
                    }
                    return false;
                }
                palette.push_back(c);
            }
            last = k;
        }
        index = static_cast<GifPixelType>(last);
    }

    int size = 2; // the smallest colour table a GIF can carry
    int bits = 1;
    // Five colours, for example, go 2, 4, 8 and end with size 8 and 3 bits. giflib refuses a
    // colour count that is not a power of two.
    while (size < static_cast<int>(palette.size())) {
        size *= 2;
        ++bits;
    }
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t k = 0; k < palette.size(); ++k) {
        colours[k] = GifColorType{palette[k].r, palette[k].g, palette[k].b};
    }
    MapFree map{GifMakeMapObject(size, colours.data())};
    if (map.map == nullptr) {
        return Fail(error, "cannot make the GIF colour table", E_GIF_ERR_NOT_ENOUGH_MEM);
    }

    // Failures above leave `out` as it was; those below can leave part of a GIF in it.
    out.clear();
    int code = 0;
    GifCloser closer{EGifOpen(&out, AppendToString, &code)};
    if (closer.gif == nullptr) {
        return Fail(error, "cannot start the GIF encoder", code);
    }
    // Must come before the screen descriptor, because that call writes the version into the
    // header.
    EGifSetGifVersion(closer.gif, true);
    if (EGifPutScreenDesc(closer.gif, w, h, bits, 0, map.map) == GIF_ERROR ||
        EGifPutImageDesc(closer.gif, 0, 0, w, h, false, nullptr) == GIF_ERROR) {
        return Fail(error, "cannot write the GIF header", closer.gif->Error);
    }
    for (int y = 0; y < h; ++y) {
        if (EGifPutLine(closer.gif, indices.data() + static_cast<std::size_t>(y) * w, w) ==
            GIF_ERROR) {
            return Fail(error, "cannot encode the GIF picture", closer.gif->Error);
        }
    }
    // Closing writes the end of the file and can fail, so it is done here with its result checked.
    // The guard is emptied first, or it would close the same encoder twice.
    GifFileType* gif = closer.gif;
    closer.gif = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR) {
        return Fail(error, "cannot finish the GIF file", code);
    }
    return true;
}

bool SaveGif(const Bitmap24& bmp, const std::string& path, std::string* error) {
    return SaveGif(bmp, path, error, SystemFileOps());
}

bool SaveGif(const Bitmap24& bmp, const std::string& path, std::string* error, FileOps& ops) {
    std::string bytes;
    if (!EncodeGif(bmp, bytes, error)) {
        if (error != nullptr) {
            *error = "Cannot write " + path + ": " + *error;
        }
        return false;
    }
    const FileResult result = WriteFileAtomically(path, bytes, ops);
    if (!result) {
        if (error != nullptr) {
            *error = result.message;
        }
        return false;
    }
    return true;
}

} // namespace kt::graph
