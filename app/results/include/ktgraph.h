// The discharge record: both batteries' samples, the record file that keeps
// them (with the program state) across a power cut, the rate statistics and
// the semicolon-separated table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "battery_sample.h"
#include "bitmap24.h"
#include "program_state.h"

// Size of the graph picture in pixels. GRAPHWIDTH changes the width; loading
// a record sets both to the size it was saved with.
extern std::uint16_t GraphWidth;  // 600 at start
extern std::uint16_t GraphHeight; // 420 at start

// Rate statistics of the first battery (mW, negative while discharging), set
// by TKTgraph::ComputeRates; 0 until then.
extern std::int32_t MinRate;
extern std::int32_t MaxRate;
extern std::int32_t AvgRate;

namespace kt {

// File layout: "KT200", the state record, Count1, Count1 samples, Count2,
// Count2 samples, then the trailer.
inline constexpr char kRecordMagic[5] = {'K', 'T', '2', '0', '0'};
inline constexpr std::size_t kCount1Offset = 5 + sizeof(TProgramState); // 3342
inline constexpr std::size_t kSamples1Offset = kCount1Offset + 2;       // 3344
inline constexpr std::size_t kEmptyRecordSize = kSamples1Offset + 2;    // 3346, no trailer

// The trailer after the second battery's samples, which readers of the plain
// format never look at: "KTX1", uint32 32, uint64 true total memory, uint64
// save counter, uint32 0, uint32 CRC-32 of every byte of the file before it.
inline constexpr char kTrailerMagic[4] = {'K', 'T', 'X', '1'};
inline constexpr std::size_t kTrailerSize = 32;

inline constexpr std::size_t kMaxSamples = 65535; // the counts are 16-bit
// The longest file the reader looks at: everything past it is ignored anyway.
inline constexpr std::size_t kMaxRecordSize =
    kEmptyRecordSize + 2 * kMaxSamples * sizeof(TBatterySample) + kTrailerSize;

// A graph size outside these limits marks the record as damaged: the picture
// is allocated from it.
inline constexpr std::uint16_t kMinGraphSide = 21;
inline constexpr std::uint16_t kMaxGraphSide = 16384;
inline constexpr std::uint64_t kMaxGraphPixels = 64'000'000;

struct RecordTrailer {
    std::uint64_t TotalMemory = 0; // bytes
    std::uint64_t SaveCounter = 0; // 1 for a session's first save, then counting up
};

enum class LoadStatus {
    Loaded,     // the record was read (perhaps with the first battery cut short)
    NotARecord, // wrong magic: nothing was loaded and nothing changed
    Failed,     // a read error or a damaged record
};

struct LoadResult {
    LoadStatus Status = LoadStatus::Failed;
    std::string Message;        // why, when not Loaded
    bool FirstCutShort = false; // the first battery's samples ran past the end of the file
    std::optional<RecordTrailer> Trailer;

    bool Loaded() const { return Status == LoadStatus::Loaded; }
    // Loaded with every sample the file announced.
    bool Whole() const { return Loaded() && !FirstCutShort; }
};

} // namespace kt

class TKTgraph {
public:
    // The graph picture. It is GraphWidth x GraphHeight as they were when the
    // object was made, or the size of the record it loaded; its pixels are
    // allocated by the first drawing, so that loading a record (or two, to
    // choose between them) costs no picture memory.
    kt::graph::Bitmap24 Bitmap;
    std::uint16_t BitmapWidth = GraphWidth;
    std::uint16_t BitmapHeight = GraphHeight;

    std::vector<TBatterySample> Samples1;
    std::vector<TBatterySample> Samples2;
    std::uint16_t Count1 = 0;
    std::uint16_t Count2 = 0;
    // Saves made by this object, carried in the trailer so that the newer of
    // the two alternating record files can be told.
    std::uint64_t SaveCounter = 0;

    // Appends a sample; elapsed in ms, rate as the 32 bits of the status rate.
    // A battery that already holds 65,535 samples first drops every second
    // sample of its older half, so the curve keeps its start and its newest
    // sample, and the count never wraps.
    void AddSample1(std::uint32_t elapsedMs, std::int32_t charge, std::uint32_t rate);
    void AddSample2(std::uint32_t elapsedMs, std::int32_t charge, std::uint32_t rate);

    // Moves samples that repeat the previous charge out of the way; the count
    // stays, so the tail fills with copies of the newest samples.
    void Compact();

    // Running time in ms: the last sample of the first battery, else of the
    // second; 0 without samples.
    std::uint32_t RunningTime() const;

    // Sets MinRate, MaxRate and AvgRate from the first battery's rates, as
    // signed values; nothing changes without samples.
    void ComputeRates() const;

    // Copies the graph size into ProgramState and writes the record file with
    // ProgramState and TotalMemoryBytes, atomically.
    // The save counter rises with every attempt, so it only ever grows.
    kt::FileResult SaveRecord(const std::filesystem::path& file,
                              kt::FileOps& ops = kt::SystemFileOps());
    // The bytes of a record file; TotalMemory is stored saturated in the
    // state block and in full in the trailer.
    std::string RecordBytes(const TProgramState& state, std::uint64_t totalMemory,
                            std::uint64_t saveCounter) const;

    // Reads a record file into this object and `state`. A cut in the first
    // battery's samples keeps the whole samples and leaves the second battery
    // as it was; any other cut, a trailer with a wrong checksum or an
    // impossible graph size is a failure. On success GraphWidth and
    // GraphHeight take the saved size.
    kt::LoadResult LoadRecord(const std::filesystem::path& file, TProgramState& state);
    kt::LoadResult LoadRecordBytes(std::span<const std::uint8_t> bytes, TProgramState& state);

    // Draw the empty chart, or the chart with both curves up to elapsedMs,
    // into Bitmap; SavePicture writes it as a GIF89a file.
    void DrawBackground();
    void Draw(std::uint32_t elapsedMs);
    kt::FileResult SavePicture(const std::filesystem::path& file,
                               kt::FileOps& ops = kt::SystemFileOps()) const;

    // The table "Discharge.csv" in Windows-1251 with CR LF line ends.
    std::string TableText(std::string_view decimalSeparator) const;
    // Without a separator, the user's (the environment's LC_NUMERIC) is used.
    kt::FileResult SaveTable(const std::filesystem::path& file) const;
    kt::FileResult SaveTable(const std::filesystem::path& file, std::string_view decimalSeparator,
                             kt::FileOps& ops = kt::SystemFileOps()) const;
};

namespace kt {

// One record file loaded for the results.
struct LoadedRecord {
    std::filesystem::path File;
    TKTgraph Graph;
    TProgramState State{};
    LoadResult Result;
};

// Loads a record file into a fresh object. The graph size globals are
// restored afterwards: only the record chosen for the results sets them
// (UseRecordGraphSize).
LoadedRecord LoadRecordFile(const std::filesystem::path& file);

// Sets GraphWidth and GraphHeight from a loaded record.
void UseRecordGraphSize(const LoadedRecord& record);

enum class RecordChoice { First, Second, None };

// Which record file the results come from. A file that loaded nothing (wrong
// magic) or failed counts as unusable. When both load whole, the newer one
// wins: by the trailers' save counters when both carry different ones, else
// by the later last sample; a tie keeps the first. Otherwise the first usable
// file is taken.
RecordChoice ChooseRecord(const LoadedRecord& first, const LoadedRecord* second);

} // namespace kt
