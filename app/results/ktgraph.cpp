#include "ktgraph.h"

#include "gif_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "graph_draw.h"
#include "kt/rounding.h"
#include "locale_text.h"

// The graph size is shared by all graph objects: SaveRecord stores it in the record, and a
// successful LoadRecordBytes overwrites it.
std::uint16_t GraphWidth = 600;
std::uint16_t GraphHeight = 420;
// Results of the last ComputeRates call that had samples to work on.
std::int32_t MinRate = 0;
std::int32_t MaxRate = 0;
std::int32_t AvgRate = 0;

namespace {

// The low byte goes first whatever the host's byte order, to match GetU16; 0x0102 is written as 02
// 01.
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// Copies the samples as they lie in memory, so the layout of TBatterySample is part of the file
// format. The caller must keep n within s.size().
void AppendSamples(std::string& out, const std::vector<TBatterySample>& s, std::size_t n) {
    if (n > 0) {
        out.append(reinterpret_cast<const char*>(s.data()), n * sizeof(TBatterySample));
    }
}

std::uint16_t GetU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t GetU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(GetU32(p)) |
           (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}

std::uint32_t Crc32(const void* data, std::size_t size) {
    // zlib takes the length as uInt; a record is far below 4 GiB.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size));
    return static_cast<std::uint32_t>(crc);
}

// Adds one sample and sets the count from the vector, so the two agree afterwards.
void Append(std::vector<TBatterySample>& samples, std::uint16_t& count, std::uint32_t elapsedMs,
            std::int32_t charge, std::uint32_t rate) {
    if (samples.size() >= kt::kMaxSamples) {
        // Thin the older half to every second sample. The first sample (the
        // start of the curve) and the whole newer half stay, so the curve
        // keeps its time span and its end; the count never wraps.
        const std::size_t half = samples.size() / 2;
        // With eight samples, half is 4: samples 0 and 2 move to slots 0 and 1, slots 2 and 3 are
        // erased, and six remain. Writing in place works because `out` never runs ahead of i.
        std::size_t out = 0;
        for (std::size_t i = 0; i < half; i += 2) {
            samples[out++] = samples[i];
        }
        samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(out),
                      samples.begin() + static_cast<std::ptrdiff_t>(half));
    }
    TBatterySample s{};
    // Milliseconds become minutes in extended precision and are rounded to float once, at the end;
    // 90000 ms gives 1.5.
    s.Minutes = static_cast<float>(static_cast<long double>(elapsedMs) / 60000.0L);
    s.Charge = charge;
    s.Rate = rate;
    samples.push_back(s);
    count = static_cast<std::uint16_t>(samples.size());
}

// The samples that moving the rest down by one over each sample repeating
// the charge before it leaves (the sample moved into its place is not
// compared again; the newest stays at the end), in one pass: after `dropped`
// moves, position i holds the sample at i + dropped, or the newest. Every
// save compacts the whole record, and a move per repeat would cost the square
// of the samples.
void CompactOne(std::vector<TBatterySample>& s, std::size_t n) {
    std::size_t dropped = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (s[i - 1].Charge == s[std::min(i + dropped, n - 1)].Charge) {
            ++dropped;
        }
        s[i] = s[std::min(i + dropped, n - 1)];
    }
}

kt::LoadResult Fail(std::string message) {
    kt::LoadResult r;
    r.Status = kt::LoadStatus::Failed;
    r.Message = std::move(message);
    return r;
}

void AppendSampleLine(std::string& out, const TBatterySample& s, std::string_view sep) {
    // "%8.2f;%d;%d", with the separator of the locale in place of the point.
    // to_chars keeps the number itself independent of the process locale.
    char num[64];
    const char* const begin = num;
    const char* end =
        std::to_chars(num, num + sizeof num, s.Minutes, std::chars_format::fixed, 2).ptr;
    const std::size_t len = static_cast<std::size_t>(end - begin);
    const char* dot = std::find(begin, end, '.');
    // The width counts the separator in place of the point, in bytes. For 3.5 and "," the text is
    // "3,50", four bytes, so four spaces are added. Infinity and not-a-number have no point and
    // are padded as they are.
    const std::size_t width = len - (dot != end ? 1 : 0) + (dot != end ? sep.size() : 0);
    if (width < 8) {
        out.append(8 - width, ' ');
    }
    out.append(begin, dot);
    if (dot != end) {
        out += sep;
        out.append(dot + 1, end);
    }
    // Two numbers of at most 11 characters, two semicolons and the line end take 26 bytes at most.
    char ints[32];
    char* p = ints;
    *p++ = ';';
    p = std::to_chars(p, p + 11, s.Charge).ptr; // an int32 takes at most 11 characters
    *p++ = ';';
    // The rate is stored unsigned but shown signed, so 4294967295 prints as -1.
    p = std::to_chars(p, p + 11, static_cast<std::int32_t>(s.Rate)).ptr;
    *p++ = '\r';
    *p++ = '\n';
    out.append(ints, p);
}

void AppendBlock(std::string& out, const char* title, const std::vector<TBatterySample>& samples,
                 std::size_t count, std::string_view sep) {
    out += title;
    out += "\r\nMinute;Charge;Rate\r\n";
    for (std::size_t i = 0; i < count && i < samples.size(); ++i) {
        AppendSampleLine(out, samples[i], sep);
    }
}

} // namespace

void TKTgraph::AddSample1(std::uint32_t elapsedMs, std::int32_t charge, std::uint32_t rate) {
    Append(Samples1, Count1, elapsedMs, charge, rate);
}

void TKTgraph::AddSample2(std::uint32_t elapsedMs, std::int32_t charge, std::uint32_t rate) {
    Append(Samples2, Count2, elapsedMs, charge, rate);
}

void TKTgraph::Compact() {
    CompactOne(Samples1, std::min<std::size_t>(Count1, Samples1.size()));
    CompactOne(Samples2, std::min<std::size_t>(Count2, Samples2.size()));
}

// Takes the time from the last counted sample of the first battery, and from the second battery
// when the first has none. A last time of 1.5 minutes gives 90000 ms; no samples at all gives 0.
std::uint32_t TKTgraph::RunningTime() const {
    const TBatterySample* last = nullptr;
    if (Count1 > 0 && !Samples1.empty()) {
        last = &Samples1[std::min<std::size_t>(Count1, Samples1.size()) - 1];
    } else if (Count2 > 0 && !Samples2.empty()) {
        last = &Samples2[std::min<std::size_t>(Count2, Samples2.size()) - 1];
    }
    if (last == nullptr) {
        return 0;
    }
    // Keep the low 32 bits, as a 32-bit result of the rounding would; a
    // damaged NaN time gives 0.
    return static_cast<std::uint32_t>(
        kt::RoundHalfEven(static_cast<long double>(last->Minutes) * 60000.0L));
}

// Looks at the first battery and leaves its results in the globals, which is why it can be const.
// Without samples the globals keep their earlier values.
void TKTgraph::ComputeRates() const {
    const std::size_t n = std::min<std::size_t>(Count1, Samples1.size());
    if (n == 0) {
        return;
    }
    // Rates are signed (negative while discharging); comparing them as
    // unsigned would turn every discharge into a figure near 4.29 billion.
    std::int32_t lo = static_cast<std::int32_t>(Samples1[0].Rate);
    std::int32_t hi = lo;
    // The sum is 64 bits wide because a few large 32-bit rates would already overflow an int32.
    std::int64_t sum = lo;
    for (std::size_t i = 1; i < n; ++i) {
        const auto r = static_cast<std::int32_t>(Samples1[i].Rate);
        hi = std::max(hi, r);
        lo = std::min(lo, r);
        sum += r;
    }
    MinRate = lo;
    MaxRate = hi;
    // The division truncates toward zero: rates -10 and -5 sum to -15 and average -7.
    AvgRate = static_cast<std::int32_t>(sum / static_cast<std::int64_t>(n));
}

// Builds the whole record in memory: magic, state, then a count and samples for each battery, then
// the trailer. The order must match LoadRecordBytes, which finds the second battery and the
// trailer from the counts before them. The memory size is set in a copy, so the caller's state
// does not change.
std::string TKTgraph::RecordBytes(const TProgramState& state, std::uint64_t totalMemory,
                                  std::uint64_t saveCounter) const {
    TProgramState stored = state;
    std::uint64_t unusedTrueBytes = 0;
    kt::SetTotalMemory(stored, unusedTrueBytes, totalMemory);

    const std::size_t n1 = std::min<std::size_t>(Count1, Samples1.size());
    const std::size_t n2 = std::min<std::size_t>(Count2, Samples2.size());
    std::string out;
    out.reserve(kt::kEmptyRecordSize + 12 * (n1 + n2) + kt::kTrailerSize);
    out.append(kt::kRecordMagic, sizeof kt::kRecordMagic);
    out.append(reinterpret_cast<const char*>(&stored), sizeof stored);
    // The count written is the number of samples that follow, even if Count1 is larger than the
    // vector.
    PutU16(out, static_cast<std::uint16_t>(n1));
    AppendSamples(out, Samples1, n1);
    PutU16(out, static_cast<std::uint16_t>(n2));
    AppendSamples(out, Samples2, n2);

    out.append(kt::kTrailerMagic, sizeof kt::kTrailerMagic);
    PutU32(out, kt::kTrailerSize);
    PutU64(out, totalMemory);
    PutU64(out, saveCounter);
    // Four zero bytes bring the trailer to 28 bytes, the offset where the loader looks for the
    // checksum.
    PutU32(out, 0);
    // The checksum covers everything written so far, the trailer's own first 28 bytes included, so
    // it has to come last.
    PutU32(out, Crc32(out.data(), out.size()));
    return out;
}

kt::FileResult TKTgraph::SaveRecord(const std::filesystem::path& file, const TProgramState& state,
                                    std::uint64_t totalMemoryBytes, kt::FileOps& ops) {
    TProgramState stored = state;
    stored.GraphWidth = GraphWidth;
    stored.GraphHeight = GraphHeight;
    // A state filled in before the true size was known still reports it.
    const std::uint64_t memory = totalMemoryBytes != 0 ? totalMemoryBytes : state.TotalMemory;
    ++SaveCounter;
    return kt::WriteFileAtomically(file, RecordBytes(stored, memory, SaveCounter), ops);
}

kt::LoadResult TKTgraph::LoadRecordBytes(std::span<const std::uint8_t> bytes,
                                         TProgramState& state) {
    const std::uint8_t* b = bytes.data();
    const std::size_t n = bytes.size();
    if (n < sizeof kt::kRecordMagic) {
        return Fail("the file ends inside the magic");
    }
    if (std::memcmp(b, kt::kRecordMagic, sizeof kt::kRecordMagic) != 0) {
        kt::LoadResult r;
        r.Status = kt::LoadStatus::NotARecord;
        r.Message = "not a record file (no \"KT200\" magic)";
        return r;
    }
    if (n < kt::kCount1Offset) {
        return Fail("the file ends inside the state record");
    }
    // Decoded apart: a record that fails further on leaves the caller's
    // state as it was, which may be the running program's own.
    TProgramState decoded{};
    std::memcpy(&decoded, b + sizeof kt::kRecordMagic, sizeof decoded);
    if (n < kt::kSamples1Offset) {
        return Fail("the file ends inside the first battery's count");
    }

    kt::LoadResult result;
    result.Status = kt::LoadStatus::Loaded;

    // The first battery keeps as many whole samples as the file holds, never
    // more than it announced.
    const std::size_t stored1 = GetU16(b + kt::kCount1Offset);
    const std::size_t whole1 = (n - kt::kSamples1Offset) / sizeof(TBatterySample);
    const std::size_t n1 = std::min(stored1, whole1);
    result.FirstCutShort = n1 < stored1;
    const auto* s1 = b + kt::kSamples1Offset;
    Samples1.assign(n1, TBatterySample{});
    if (n1 > 0) {
        std::memcpy(Samples1.data(), s1, n1 * sizeof(TBatterySample));
    }
    Count1 = static_cast<std::uint16_t>(n1);

    if (!result.FirstCutShort) {
        std::size_t off = kt::kSamples1Offset + n1 * sizeof(TBatterySample);
        if (n - off < 2) {
            return Fail("the file ends inside the second battery's count");
        }
        const std::size_t n2 = GetU16(b + off);
        off += 2;
        if ((n - off) / sizeof(TBatterySample) < n2) {
            return Fail("the second battery's samples are cut short");
        }
        Samples2.assign(n2, TBatterySample{});
        if (n2 > 0) {
            std::memcpy(Samples2.data(), b + off, n2 * sizeof(TBatterySample));
        }
        Count2 = static_cast<std::uint16_t>(n2);
        off += n2 * sizeof(TBatterySample);

        // A file without a trailer is a plain record; one that starts a
        // trailer must carry it whole and unchanged.
        const std::size_t rest = n - off;
        if (rest >= sizeof kt::kTrailerMagic &&
            std::memcmp(b + off, kt::kTrailerMagic, sizeof kt::kTrailerMagic) == 0) {
            if (rest < kt::kTrailerSize) {
                return Fail("the trailer is cut short");
            }
            if (GetU32(b + off + 4) != kt::kTrailerSize) {
                return Fail("the trailer has a wrong length");
            }
            if (GetU32(b + off + 28) != Crc32(b, off + 28)) {
                return Fail("the checksum of the trailer is wrong");
            }
            result.Trailer = kt::RecordTrailer{GetU64(b + off + 8), GetU64(b + off + 16)};
        }
    }

    // The picture is allocated from these, so a damaged size must not get
    // through.
    const std::uint16_t w = decoded.GraphWidth;
    const std::uint16_t h = decoded.GraphHeight;
    if (w < kt::kMinGraphSide || w > kt::kMaxGraphSide || h < kt::kMinGraphSide ||
        h > kt::kMaxGraphSide || std::uint64_t{w} * h > kt::kMaxGraphPixels) {
        return Fail("the graph size " + std::to_string(w) + "x" + std::to_string(h) +
                    " is out of range");
    }
    state = decoded;
    GraphWidth = w;
    GraphHeight = h;
    BitmapWidth = w;
    BitmapHeight = h;
    return result;
}

// Reads the file into memory and leaves the parsing to LoadRecordBytes.
kt::LoadResult TKTgraph::LoadRecord(const std::filesystem::path& file, TProgramState& state) {
    // O_NONBLOCK: a FIFO or device put in place of a record must give an
    // error, not hang the start-up that reads it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Fail("cannot open: " + std::generic_category().message(errno));
    }
    struct stat st {};
    // The type is checked on the open descriptor, not the path, so the file tested is the file
    // that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail("not a regular file");
    }
    // Bytes past the longest possible record carry nothing the reader uses,
    // so a huge file costs no more memory than a full record.
    std::vector<std::uint8_t> buf(kt::kMaxRecordSize);
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
    // full buffer; a read broken off by a signal is tried again.
    while (got < buf.size()) {
        const ssize_t r = ::read(fd, buf.data() + got, buf.size() - got);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first because close may change errno.
            const int err = errno;
            ::close(fd);
            return Fail("cannot read: " + std::generic_category().message(err));
        }
        if (r == 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    buf.resize(got);
    return LoadRecordBytes(buf, state);
}

namespace {

// Resizes only when the size differs, because Resize also clears the picture to black.
void FitPicture(kt::graph::Bitmap24& bmp, int width, int height) {
    if (bmp.Width() != width || bmp.Height() != height) {
        bmp.Resize(width, height);
    }
}

} // namespace

void TKTgraph::DrawBackground() {
    FitPicture(Bitmap, BitmapWidth, BitmapHeight);
    kt::graph::DrawBackground(Bitmap);
}

// Redraws the whole picture at the size set by BitmapWidth and BitmapHeight, passing on just the
// counted samples of each battery.
void TKTgraph::Draw(std::uint32_t elapsedMs) {
    FitPicture(Bitmap, BitmapWidth, BitmapHeight);
    kt::graph::Draw(
        Bitmap, std::span(Samples1).first(std::min<std::size_t>(Count1, Samples1.size())),
        std::span(Samples2).first(std::min<std::size_t>(Count2, Samples2.size())), elapsedMs);
}

// Saves the bitmap as it stands without drawing it first, so Draw or DrawBackground has to run
// before. Encoding and file errors both come back as io_error; the message tells them apart.
kt::FileResult TKTgraph::SavePicture(const std::filesystem::path& file, kt::FileOps& ops) const {
    std::string why;
    if (kt::graph::SaveGif(Bitmap, file.string(), &why, ops)) {
        return {};
    }
    kt::FileResult r;
    r.error = std::make_error_code(std::errc::io_error);
    r.message = why.empty() ? "Cannot save " + file.string() : why;
    return r;
}

std::string TKTgraph::TableText(std::string_view decimalSeparator) const {
    std::string out;
    // A rough guess of 28 bytes a line that saves regrowing the string; longer lines still fit, as
    // the string grows when needed.
    out.reserve(128 + (std::size_t{Count1} + Count2) * 28);
    out += "Kestrolt '05 Pro version 2.70\r\n";
    if (Count1 > 0) {
        AppendBlock(out, "First Battery", Samples1, Count1, decimalSeparator);
    }
    if (Count2 > 0) {
        // The blank line comes before the second block even when the first battery has no samples.
        out += "\r\n";
        AppendBlock(out, "Second Battery", Samples2, Count2, decimalSeparator);
    }
    return out;
}

// Uses the decimal separator of the current locale.
kt::FileResult TKTgraph::SaveTable(const std::filesystem::path& file) const {
    return SaveTable(file, kt::locale::Current().decimal);
}

kt::FileResult TKTgraph::SaveTable(const std::filesystem::path& file,
                                   std::string_view decimalSeparator, kt::FileOps& ops) const {
    return kt::WriteFileAtomically(file, TableText(decimalSeparator), ops);
}

namespace kt {

// Loading sets the global graph size as a side effect, so the old values are put back whether or
// not the load succeeds. Reading a candidate record thus leaves the current graph size alone.
LoadedRecord LoadRecordFile(const std::filesystem::path& file) {
    const std::uint16_t keepWidth = GraphWidth;
    const std::uint16_t keepHeight = GraphHeight;
    LoadedRecord rec;
    rec.File = file;
    rec.Result = rec.Graph.LoadRecord(file, rec.State);
    GraphWidth = keepWidth;
    GraphHeight = keepHeight;
    return rec;
}

// Call this for a record that loaded: its size has then passed the range check, while the state of
// a failed one may hold anything.
void UseRecordGraphSize(const LoadedRecord& record) {
    GraphWidth = record.State.GraphWidth;
    GraphHeight = record.State.GraphHeight;
}

// Picks between two records, where `second` may be null. If both are whole and have trailers, the
// higher save counter wins: 7 against 9 gives Second. With equal counters or a missing trailer the
// longer running time decides, and a tie goes to the first.
RecordChoice ChooseRecord(const LoadedRecord& first, const LoadedRecord* second) {
    const bool useFirst = first.Result.Loaded();
    const bool useSecond = second != nullptr && second->Result.Loaded();
    if (useFirst && useSecond && first.Result.Whole() && second->Result.Whole()) {
        const auto& t1 = first.Result.Trailer;
        const auto& t2 = second->Result.Trailer;
        if (t1 && t2 && t1->SaveCounter != t2->SaveCounter) {
            return t2->SaveCounter > t1->SaveCounter ? RecordChoice::Second : RecordChoice::First;
        }
        return second->Graph.RunningTime() > first.Graph.RunningTime() ? RecordChoice::Second
                                                                       : RecordChoice::First;
    }
    if (useFirst) {
        return RecordChoice::First;
    }
    return useSecond ? RecordChoice::Second : RecordChoice::None;
}

} // namespace kt
