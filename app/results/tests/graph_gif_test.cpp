// The graph picture as a GIF file, read back with giflib's decoder.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "bitmap24.h"
#include "gif_writer.h"
#include "graph_draw.h"
#include "kt/testing/scratch_dir.h"

namespace kt::graph {
namespace {

// The read position of one decode over a string held in memory. The string is borrowed, not owned,
// so it must outlive the decode.
struct Reader {
    const std::string* data;
    // Index of the next byte to hand out; it never passes the string's size, so the subtraction in
    // ReadFromString cannot wrap.
    std::size_t pos = 0;
};

// giflib's read callback; UserData is the Reader address that Decode passed to DGifOpen. Near the
// end it returns fewer bytes than asked, which giflib takes as a failed read, so a truncated GIF
// fails the decode instead of reading past the string.
int ReadFromString(GifFileType* gif, GifByteType* buf, int size) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(size), r->data->size() - r->pos);
    std::copy_n(r->data->data() + r->pos, n, buf);
    r->pos += n;
    return static_cast<int>(n);
}

// Lets GifPtr release the handle with giflib's own close call, which also frees the decoded
// images. The error code has no use here, as the test has finished with the picture by then.
struct GifDeleter {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifDeleter>;

// The caller supplies the Reader because the returned handle keeps its address; a local one would
// dangle. ADD_FAILURE records a failure but does not stop the test, so callers must still check
// for null.
GifPtr Decode(const std::string& bytes, Reader& reader) {
    reader = Reader{&bytes, 0};
    int error = 0;
    GifPtr gif(DGifOpen(&reader, ReadFromString, &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read the file: " << GifErrorString(error);
        return nullptr;
    }
    return gif;
}

// The decoded picture as RGB, for comparison with the bitmap.
std::vector<Rgb> Pixels(const GifFileType& gif) {
    // Takes the first image only and looks its indices up in the global colour table, so the
    // caller must first make sure that there is an image and that SColorMap is not null.
    std::vector<Rgb> out;
    const SavedImage& image = gif.SavedImages[0];
    const ColorMapObject* map = gif.SColorMap;
    for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
        const GifColorType c = map->Colors[image.RasterBits[i]];
        out.push_back({c.Red, c.Green, c.Blue});
    }
    return out;
}

// Row by row from the top left, the order of giflib's raster, so that the two vectors can be
// compared element by element.
std::vector<Rgb> Pixels(const Bitmap24& bmp) {
    std::vector<Rgb> out;
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            out.push_back(bmp.Pixel(x, y));
        }
    }
    return out;
}

// One sample every ten seconds, with the charge falling evenly to exactly 0 at the end. For 95
// minutes from 100 there are 570 steps: step 5 still gives 100 (500 / 570 truncates to 0), step 6
// gives 99 and step 285 gives 50. `minutes` must be above zero, as it is part of the divisor.
std::vector<TBatterySample> Discharge(int minutes, int startCharge) {
    std::vector<TBatterySample> s;
    for (int i = 0; i <= minutes * 6; ++i) {
        s.push_back(
            {static_cast<float>(i / 6.0), startCharge - i * startCharge / (minutes * 6), 0});
    }
    return s;
}

TEST(GraphGif, DecodesToTheSamePixelsWithAPaletteOfTheColoursUsed) {
    struct Case {
        const char* name;
        int curves;
        std::set<std::uint32_t> colours;
        // GIF colour tables hold a power of two entries, so four colours fill a table of 4 while
        // six need one of 8.
        int tableSize;
    };
    const Case cases[] = {
        {"empty record", 0, {0x000000, kBackgroundColour, kGridColour, kLabelColour}, 4},
        {"both batteries",
         2,
         {0x000000, kBackgroundColour, kGridColour, kLabelColour, kFirstBatteryColour,
          kSecondBatteryColour},
         8},
    };
    const auto s1 = Discharge(95, 100);
    const auto s2 = Discharge(80, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap24 bmp(600, 420);
        Draw(bmp, c.curves ? std::span(s1) : std::span<const TBatterySample>(),
             c.curves ? std::span(s2) : std::span<const TBatterySample>(), 95 * 60000);
        std::string bytes;
        std::string error;
        ASSERT_TRUE(EncodeGif(bmp, bytes, &error)) << error;
        EXPECT_EQ(bytes.substr(0, 6), "GIF89a");

        // Declared before the GifPtr so that it is destroyed after it.
        Reader reader{nullptr};
        const GifPtr gif = Decode(bytes, reader);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->SWidth, 600);
        EXPECT_EQ(gif->SHeight, 420);
        ASSERT_EQ(gif->ImageCount, 1);
        ASSERT_NE(gif->SColorMap, nullptr);
        EXPECT_EQ(gif->SColorMap->ColorCount, c.tableSize);

        // Packed as 0xRRGGBB, the form of the colour constants. Comparing whole sets catches a
        // colour that was lost as well as one that was added.
        std::set<std::uint32_t> used;
        for (const Rgb p : Pixels(*gif)) {
            used.insert((std::uint32_t{p.r} << 16) | (p.g << 8) | p.b);
        }
        EXPECT_EQ(used, c.colours);
        EXPECT_TRUE(Pixels(*gif) == Pixels(bmp)) << "the GIF differs from the picture";

        // A few of the picture's landmarks, on the decoded pixels.
        const std::vector<Rgb> decoded = Pixels(*gif);
        // The landmarks tie the picture to fixed places; the comparison above would also pass if
        // both pictures were equally blank.
        auto at = [&](int x, int y) { return decoded[static_cast<std::size_t>(y) * 600 + x]; };
        EXPECT_EQ(at(0, 0), Rgb{});
        EXPECT_EQ(at(309, 15), RgbOf(kGridColour));
        EXPECT_EQ(at(200, 9), RgbOf(kGridColour));
        if (c.curves) {
            EXPECT_EQ(at(10, 10), RgbOf(kFirstBatteryColour));
            // A charge of 60 lies 40 * 400 / 100 = 160 rows below the plot's top row 10, so at row
            // 170.
            EXPECT_EQ(at(10, ChargeRow(60, 420)), RgbOf(kSecondBatteryColour));
        }
    }
}

TEST(GraphGif, SaveReplacesTheFileWhole) {
    kt::testing::ScratchDir dir;
    const std::string path = (dir.folder() / "Discharge.gif").string();
    { std::ofstream(path) << "an older, longer file that must go away completely"; }

    Bitmap24 bmp(600, 420);
    const auto s1 = Discharge(30, 100);
    Draw(bmp, s1, {}, 30 * 60000);
    std::string error;
    ASSERT_TRUE(SaveGif(bmp, path, &error)) << error;

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    // Encoding the same bitmap again gives the expected bytes; any remainder of the older file
    // would make the two differ. A null error pointer is accepted.
    ASSERT_TRUE(EncodeGif(bmp, expected, nullptr));
    EXPECT_EQ(bytes, expected);
    int count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.folder())) {
        ++count;
    }
    EXPECT_EQ(count, 1) << "no temporary file is left behind";
}

// A disk that fills up after the first few bytes of a file.
class FullDisk : public kt::FileOps {
public:
    // The 64 bytes are a total over all calls. A first write of 100 bytes is cut to 64 and reports
    // that short count; the next call fails with ENOSPC. A caller thus meets both a partial write
    // and an error.
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (written_ >= 64) {
            errno = ENOSPC;
            return -1;
        }
        // Cannot wrap, since the check above leaves written_ below 64.
        const size_t n = std::min<size_t>(size, 64 - written_);
        written_ += n;
        return kt::FileOps::Write(fd, data, n);
    }

private:
    size_t written_ = 0;
};

TEST(GraphGif, FailuresAreReportedNotHidden) {
    {
        // A full disk keeps the picture of the previous save whole.
        kt::testing::ScratchDir dir;
        const std::string path = (dir.folder() / "Charge.gif").string();
        { std::ofstream(path) << "the previous picture"; }
        Bitmap24 bmp(600, 420);
        DrawBackground(bmp);
        FullDisk disk;
        std::string error;
        EXPECT_FALSE(SaveGif(bmp, path, &error, disk));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        std::ifstream in(path, std::ios::binary);
        // The old content survives only if the new picture is written elsewhere first and the
        // target is left alone on failure.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the previous picture");
        // A single entry means that the unfinished file was removed too.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 1);
    }

    kt::testing::ScratchDir dir;
    Bitmap24 bmp(600, 420);
    DrawBackground(bmp);
    std::string error;
    const std::string missing = (dir.folder() / "no such folder" / "Discharge.gif").string();
    EXPECT_FALSE(SaveGif(bmp, missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // The failure path must cope with a null error pointer as well.
    EXPECT_FALSE(SaveGif(bmp, missing, nullptr));

    Bitmap24 empty;
    std::string bytes;
    EXPECT_FALSE(EncodeGif(empty, bytes, &error));
    EXPECT_FALSE(error.empty());

    // Red holds the low byte of x and green the rest, so all 300 pixels differ: x = 43 gives (43,
    // 0, 0) and x = 299 gives (43, 1, 0). That is more than the 256 colours a GIF table can hold.
    Bitmap24 colourful(300, 1);
    for (int x = 0; x < 300; ++x) {
        colourful.SetPixel(
            x, 0, Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x / 256), 0});
    }
    EXPECT_FALSE(EncodeGif(colourful, bytes, &error));
    EXPECT_NE(error.find("256"), std::string::npos) << error;
    colourful.SetPixel(299, 0, Rgb{});
    // 256 distinct colours still fit
    for (int x = 256; x < 300; ++x) {
        // Black is already the colour of x = 0, so blackening 256 to 299 leaves exactly the 256
        // colours of x = 0 to 255.
        colourful.SetPixel(x, 0, Rgb{});
    }
    EXPECT_TRUE(EncodeGif(colourful, bytes, &error)) << error;
}

} // namespace
} // namespace kt::graph
