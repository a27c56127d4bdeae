/*
 * Checks that records survive a save and a load, that damaged or cut ones are refused or partly
 * kept, and that the better of two candidate files is chosen. Most tests build a small graph, turn
 * it into bytes with RecordBytes or SaveRecord, alter the bytes, and load them back. The offsets
 * used throughout follow one layout: 5 bytes of magic, the program state, a 2-byte count at 3342,
 * the first battery's 12-byte samples from 3344, the second battery's count and samples, then a
 * 32-byte trailer. GraphWidth and GraphHeight are program-wide, and a load can move them, so tests
 * set them before checking them.
 */
#include "ktgraph.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kt/counted_string.h"
#include "kt/testing/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, which the size and prefix checks of the
// callers then report.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, std::string_view s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// A view, not a copy: the string must outlive its use. A temporary passed inside the load call is
// fine, as it lives until that whole expression ends.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Zeroed first, so that whole states can be compared with memcmp. The width and height matter to
// RecordBytes, which writes them as given; SaveRecord puts the program-wide graph size in the file
// instead.
TProgramState SampleState(std::uint16_t width = 800, std::uint16_t height = 420) {
    TProgramState st{};
    std::strcpy(st.AdapterName, "Test adapter");
    // Bytes above 0x7F, so a load or save that altered non-ASCII text would show up in the
    // comparisons.
    kt::StoreCounted(st.CPUName, "Test CPU \xCF\xF0\xEE\xF6\xE5\xF1\xF1\xEE\xF0");
    st.Battery1.Present = 1;
    st.Battery1.Status.Rate = -12000;
    kt::StoreCounted(st.Battery1.DeviceName, "BAT0");
    st.Battery2.Present = 1;
    st.SlotCount = 2;
    st.SlotSize[0] = 8192;
    st.GraphWidth = width;
    st.GraphHeight = height;
    return st;
}

// Three samples and two, so the batteries can't be mistaken for each other by their counts. The
// five samples take 60 bytes in a record. Negative rates go in as their unsigned 32-bit patterns.
TKTgraph TwoBatteries() {
    TKTgraph g;
    g.AddSample1(0, 100, static_cast<std::uint32_t>(-15000));
    g.AddSample1(10000, 99, static_cast<std::uint32_t>(-14000));
    g.AddSample1(20000, 98, static_cast<std::uint32_t>(-13000));
    g.AddSample2(0, 90, static_cast<std::uint32_t>(-5000));
    g.AddSample2(10000, 89, static_cast<std::uint32_t>(-5100));
    return g;
}

bool SameSamples(const std::vector<TBatterySample>& a, const std::vector<TBatterySample>& b) {
    // The empty case is split off because data() of an empty vector may be null, which memcmp must
    // not be given even for zero bytes.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

class RecordFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch_.folder();
        // Earlier tests and loads change these program-wide values, so each test starts from the
        // same size.
        GraphWidth = 600;
        GraphHeight = 420;
    }
    kt::testing::ScratchDir scratch_;
    fs::path dir;
    // The state that the saves write, with its true memory size.
    TProgramState state{};
    // Kept beside the state because the state's own field has 32 bits and can't hold 4 GiB or
    // more.
    std::uint64_t trueMemory = 0;
};

TEST_F(RecordFile, EmptyRecordRoundTripsWithAndWithoutTrailer) {
    // The same size as the program-wide one. SaveRecord writes the latter, so the whole-state
    // comparison below would fail if the two differed.
    state = SampleState(600, 420);
    TKTgraph empty;
    const fs::path file = dir / "Discharge.ktg";
    ASSERT_TRUE(empty.SaveRecord(file, state, trueMemory));
    const std::string bytes = ReadAll(file);
    // 3344 bytes up to the first battery's samples, 2 for the second battery's zero count, and 32
    // of trailer.
    ASSERT_EQ(bytes.size(), 3378u);
    EXPECT_EQ(bytes.substr(0, 5), "KT200");
    EXPECT_EQ(bytes.substr(3346, 4), "KTX1");

    // The plain form of the format, as older files have it.
    for (const std::size_t size : {std::size_t{3378}, std::size_t{3346}}) {
        SCOPED_TRACE(size);
        TKTgraph g;
        TProgramState st{};
        const kt::LoadResult r = g.LoadRecordBytes(Bytes(bytes.substr(0, size)), st);
        ASSERT_TRUE(r.Whole()) << r.Message;
        EXPECT_EQ(g.Count1, 0);
        EXPECT_EQ(g.Count2, 0);
        EXPECT_EQ(std::memcmp(&st, &state, sizeof st), 0);
        EXPECT_EQ(r.Trailer.has_value(), size == 3378);
        if (r.Trailer) {
            EXPECT_EQ(r.Trailer->SaveCounter, 1u);
        }
    }
}

TEST_F(RecordFile, BothBatteriesRoundTripWithGraphSizeAndTrueMemory) {
    state = SampleState(800, 500);
    GraphWidth = 800;
    GraphHeight = 500;
    const std::uint64_t sixteenGiB = 16ull << 30;
    kt::SetTotalMemory(state, trueMemory, sixteenGiB);
    TKTgraph saved = TwoBatteries();
    const fs::path file = dir / "_Discharge.ktg";
    ASSERT_TRUE(saved.SaveRecord(file, state, trueMemory));
    // A second save of the same graph replaces the file, as the size below shows, and raises the
    // save counter to 2.
    ASSERT_TRUE(saved.SaveRecord(file, state, trueMemory));
    EXPECT_EQ(ReadAll(file).size(), 3346u + 12 * 5 + 32);

    // Moved away from the saved size, so that finding 800 by 500 afterwards proves the load set
    // it.
    GraphWidth = 600;
    GraphHeight = 420;
    TKTgraph g;
    TProgramState st{};
    const kt::LoadResult r = g.LoadRecord(file, st);
    ASSERT_TRUE(r.Whole()) << r.Message;
    EXPECT_TRUE(SameSamples(g.Samples1, saved.Samples1));
    EXPECT_TRUE(SameSamples(g.Samples2, saved.Samples2));
    EXPECT_EQ(g.Count1, 3);
    EXPECT_EQ(g.Count2, 2);
    EXPECT_EQ(GraphWidth, 800);
    EXPECT_EQ(GraphHeight, 500);
    // 16 GiB is 2^34, past the 32-bit limit, so the field holds its largest value and the trailer
    // carries the exact figure.
    EXPECT_EQ(std::uint32_t{st.TotalMemory}, 0xFFFFFFFFu); // saturated in the old field
    ASSERT_TRUE(r.Trailer);
    EXPECT_EQ(r.Trailer->TotalMemory, sixteenGiB);
    EXPECT_EQ(r.Trailer->SaveCounter, 2u);
    EXPECT_EQ(kt::ReadCounted(st.CPUName), kt::ReadCounted(state.CPUName));

    // The picture takes the saved size, even after the program-wide size
    // has moved on.
    GraphWidth = 640;
    g.Draw(g.RunningTime());
    EXPECT_EQ(g.Bitmap.Width(), 800);
    EXPECT_EQ(g.Bitmap.Height(), 500);
    ASSERT_TRUE(g.SavePicture(dir / "Discharge.gif"));
    EXPECT_EQ(ReadAll(dir / "Discharge.gif").substr(0, 6), "GIF89a");
}

// Every length the saved file can be cut to, against the region the cut
// falls in.
TEST_F(RecordFile, EveryCutGivesThePartialLoadOrAnError) {
    const std::string full = TwoBatteries().RecordBytes(SampleState(), 1 << 30, 7);
    const std::size_t endFirst = 3344 + 3 * 12;          // 3380
    const std::size_t endSecond = endFirst + 2 + 2 * 12; // 3406
    ASSERT_EQ(full.size(), endSecond + 32);

    // With 3 and 2 samples the full length is 3438. Lengths 0 to 3343 fail, 3344 to 3379 give a
    // partial load, 3380 to 3405 fail, 3406 to 3409 load whole, 3410 to 3437 fail, and 3438 loads
    // whole with its trailer.
    for (std::size_t len = 0; len <= full.size(); ++len) {
        SCOPED_TRACE(len);
        TKTgraph g;
        g.AddSample2(5000, 42, 1); // must survive a cut in the first battery's part
        const std::vector<TBatterySample> before2 = g.Samples2;
        TProgramState st{};
        GraphWidth = 600;
        const kt::LoadResult r = g.LoadRecordBytes(Bytes(full.substr(0, len)), st);

        // The three failing regions: before the first samples begin, inside the second battery's
        // part, and inside a trailer whose 4-byte mark is complete but whose rest is not. Unlike
        // the first battery, the second is not loaded in part.
        if (len < 3344 || (len >= endFirst && len < endSecond) ||
            (len >= endSecond + 4 && len < full.size())) {
            EXPECT_EQ(r.Status, kt::LoadStatus::Failed);
            EXPECT_FALSE(r.Message.empty());
            EXPECT_EQ(GraphWidth, 600);
        } else if (len < endFirst) {
            ASSERT_TRUE(r.Loaded()) << r.Message;
            EXPECT_TRUE(r.FirstCutShort);
            // Whole samples only: at length 3370, 26 bytes follow the count, which makes two
            // samples and drops the last 2 bytes.
            EXPECT_EQ(g.Count1, (len - 3344) / 12);
            EXPECT_EQ(g.Samples1.size(), g.Count1);
            EXPECT_EQ(g.Count2, 1);
            EXPECT_TRUE(SameSamples(g.Samples2, before2));
            // A partial load still applies the record's graph size.
            EXPECT_EQ(GraphWidth, 800);
        } else {
            // The plain record, perhaps with a few stray bytes that do not
            // start a trailer, or the whole file.
            ASSERT_TRUE(r.Whole()) << r.Message;
            EXPECT_EQ(g.Count1, 3);
            EXPECT_EQ(g.Count2, 2);
            EXPECT_EQ(r.Trailer.has_value(), len == full.size());
        }
    }
}

TEST_F(RecordFile, CountBeyondTheFileKeepsTheWholeSamples) {
    std::string bytes =
        TwoBatteries().RecordBytes(SampleState(), 0, 1).substr(0, 3344 + 2 * 12 + 5);
    bytes[3342] = static_cast<char>(0xFF); // announce 65,535 samples
    bytes[3343] = static_cast<char>(0xFF);
    TKTgraph g;
    TProgramState st{};
    const kt::LoadResult r = g.LoadRecordBytes(Bytes(bytes), st);
    ASSERT_TRUE(r.Loaded());
    EXPECT_TRUE(r.FirstCutShort);
    EXPECT_EQ(g.Count1, 2);
    EXPECT_EQ(g.Count2, 0);
}

TEST_F(RecordFile, DamagedRecordsFail) {
    const TKTgraph g0 = TwoBatteries();
    const std::string good = g0.RecordBytes(SampleState(), 0, 1);
    const std::size_t trailer = good.size() - 32;

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Works on a copy, so each case differs from the good record in a single byte.
    auto patched = [&](std::size_t at, char value) {
        std::string s = good;
        s[at] = value;
        return s;
    };
    // Built afresh with the odd size, not patched, so the checksum fits and the refusal comes from
    // the size itself.
    auto withSize = [&](std::uint16_t w, std::uint16_t h) {
        return g0.RecordBytes(SampleState(w, h), 0, 1);
    };
    // Sides must lie between 21 and 16384, and the area may not pass 64,000,000 pixels. 8001 by
    // 8000 is 64,008,000, so it fails although both sides are in range.
    const Case cases[] = {
        {"sample byte changed under the checksum", patched(3344 + 5, 0x55)},
        {"state byte changed under the checksum", patched(5 + 600, 0x55)},
        {"checksum changed", patched(good.size() - 1, static_cast<char>(good.back() ^ 1))},
        {"trailer length changed", patched(trailer + 4, 33)},
        {"width below 21", withSize(20, 420)},
        {"width above 16384", withSize(16385, 420)},
        {"height below 21", withSize(600, 20)},
        {"height above 16384", withSize(600, 16385)},
        {"zero size", withSize(0, 0)},
        {"more than 64 million pixels", withSize(8001, 8000)},
        {"largest width with too many pixels", withSize(16384, 16384)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphWidth = 600;
        GraphHeight = 420;
        TKTgraph g;
        TProgramState st{};
        const kt::LoadResult r = g.LoadRecordBytes(Bytes(c.bytes), st);
        EXPECT_EQ(r.Status, kt::LoadStatus::Failed);
        EXPECT_FALSE(r.Message.empty());
        EXPECT_EQ(GraphWidth, 600);
        EXPECT_EQ(GraphHeight, 420);
    }

    // Sizes on or just inside the limits, which must load: 8000 by 8000 is exactly 64,000,000
    // pixels, and 16384 by 3906 is 63,995,904, where one more row would be too many.
    for (const auto& [w, h] : {std::pair<std::uint16_t, std::uint16_t>{21, 21},
                               {8000, 8000},
                               {16384, 3906},
                               {3906, 16384}}) {
        TKTgraph g;
        TProgramState st{};
        EXPECT_TRUE(g.LoadRecordBytes(Bytes(withSize(w, h)), st).Whole()) << w << "x" << h;
        EXPECT_EQ(GraphWidth, w);
        EXPECT_EQ(GraphHeight, h);
    }
}

TEST_F(RecordFile, StrayBytesAfterAPlainRecordAreIgnored) {
    std::string bytes = TwoBatteries().RecordBytes(SampleState(), 0, 1);
    // Takes the trailer off. What is added next does not begin with KTX1, so it is not held to a
    // trailer's length or checksum.
    bytes.resize(bytes.size() - 32);
    bytes += "garbage that is no trailer";
    TKTgraph g;
    TProgramState st{};
    const kt::LoadResult r = g.LoadRecordBytes(Bytes(bytes), st);
    EXPECT_TRUE(r.Whole()) << r.Message;
    EXPECT_FALSE(r.Trailer);
}

TEST_F(RecordFile, WrongMagicLoadsNothingAndChangesNothing) {
    std::string bytes = TwoBatteries().RecordBytes(SampleState(900, 500), 0, 1);
    // Turns KT200 into KT201. That is reported as NotARecord, a status apart from the Failed of a
    // damaged record.
    bytes[4] = '1';
    // Filled beforehand, with a state and a graph size that differ from the record's, so that
    // anything the load overwrote would be seen.
    TKTgraph g = TwoBatteries();
    const TKTgraph before = g;
    TProgramState st = SampleState(123, 456);
    const TProgramState stBefore = st;
    const kt::LoadResult r = g.LoadRecordBytes(Bytes(bytes), st);
    EXPECT_EQ(r.Status, kt::LoadStatus::NotARecord);
    EXPECT_FALSE(r.Loaded());
    EXPECT_EQ(g.Count1, before.Count1);
    EXPECT_TRUE(SameSamples(g.Samples1, before.Samples1));
    EXPECT_EQ(std::memcmp(&st, &stBefore, sizeof st), 0);
    EXPECT_EQ(GraphWidth, 600);
}

// The caller's state may be the running program's own: a record that fails
// to load must leave it exactly as it was, whatever the failure.
TEST_F(RecordFile, FailedLoadLeavesTheCallersStateAsItWas) {
    const std::string good = TwoBatteries().RecordBytes(SampleState(), 0, 1);
    const std::size_t endFirst = 3344 + 3 * 12;
    std::string badChecksum = good;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut inside the first battery's count", good.substr(0, 3343)},
        {"second battery cut short", good.substr(0, endFirst + 2 + 12)},
        {"trailer cut short", good.substr(0, good.size() - 8)},
        {"checksum changed", badChecksum},
        {"graph size out of range", TwoBatteries().RecordBytes(SampleState(20, 420), 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProgramState st = SampleState(123, 456);
        // Values the records don't hold, so a state that was partly overwritten or cleared can't
        // pass for the old one.
        st.TestMode = 2;
        st.CPUWork = 777;
        const TProgramState before = st;
        TKTgraph g;
        ASSERT_EQ(g.LoadRecordBytes(Bytes(c.bytes), st).Status, kt::LoadStatus::Failed);
        EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0);

        // The same bytes again through a file, since LoadRecord has to keep the promise as well as
        // LoadRecordBytes.
        WriteAll(dir / "damaged.ktg", c.bytes);
        ASSERT_EQ(g.LoadRecord(dir / "damaged.ktg", st).Status, kt::LoadStatus::Failed);
        EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0);
    }
}

// The file holds the size the graph draws at, and saving leaves the state
// it was given alone.
TEST_F(RecordFile, SaveWritesTheGraphSizeNotTheStates) {
    state = SampleState(0, 0); // never set: no size a load would accept
    const TProgramState before = state;
    GraphWidth = 640;
    GraphHeight = 400;
    TKTgraph g = TwoBatteries();
    ASSERT_TRUE(g.SaveRecord(dir / "Discharge.ktg", state, trueMemory));
    EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);

    TKTgraph loaded;
    TProgramState st{};
    // A whole load is itself part of the proof: had the state's 0 by 0 been written, the size
    // check would have refused the record.
    ASSERT_TRUE(loaded.LoadRecord(dir / "Discharge.ktg", st).Whole());
    EXPECT_EQ(+st.GraphWidth, 640); // a copy: the field is packed
    EXPECT_EQ(+st.GraphHeight, 400);
}

TEST_F(RecordFile, MissingOrUnwritableFilesGiveMessages) {
    TKTgraph g;
    TProgramState st{};
    const kt::LoadResult r = g.LoadRecord(dir / "none.ktg", st);
    EXPECT_EQ(r.Status, kt::LoadStatus::Failed);
    EXPECT_NE(r.Message.find("No such file"), std::string::npos) << r.Message;

    // A folder or a FIFO in place of a record is an error, not a hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.ktg").c_str(), 0600), 0);
    for (const fs::path& odd : {dir, dir / "fifo.ktg"}) {
        const kt::LoadResult o = g.LoadRecord(odd, st);
        EXPECT_EQ(o.Status, kt::LoadStatus::Failed) << odd;
        EXPECT_FALSE(o.Message.empty());
    }

    // The parent folder does not exist. The save reports that instead of creating it, and its
    // message names the file.
    const kt::FileResult w = g.SaveRecord(dir / "missing" / "Discharge.ktg", state, trueMemory);
    EXPECT_FALSE(w);
    EXPECT_NE(w.message.find("Discharge.ktg"), std::string::npos) << w.message;
}

// Builds a candidate without a file. Its one sample at lastMs sets the running time, and an empty
// counter means no trailer. Unusable candidates get a sample and perhaps a counter too, so a
// choice that overlooked the status would pick them.
kt::LoadedRecord Candidate(kt::LoadStatus status, std::uint32_t lastMs,
                           std::optional<std::uint64_t> counter, bool cutShort = false) {
    kt::LoadedRecord rec;
    rec.Result.Status = status;
    rec.Result.FirstCutShort = cutShort;
    if (counter) {
        rec.Result.Trailer = kt::RecordTrailer{0, *counter};
    }
    rec.Graph.AddSample1(lastMs, 50, 0);
    return rec;
}

// A record that did not load is out, whatever its counter or time. Between two usable ones the
// higher save counter wins; if the counters are equal or one is missing, the later last sample
// does, and a full tie keeps the first. A first record that was cut short but loaded is kept even
// against a whole second one with a later sample.
TEST(ChooseRecord, TakesTheNewerWholeRecordElseTheFirstUsable) {
    using kt::LoadStatus;
    using kt::RecordChoice;
    const auto L = LoadStatus::Loaded;
    struct Case {
        const char* name;
        kt::LoadedRecord first;
        std::optional<kt::LoadedRecord> second;
        RecordChoice want;
    };
    const Case cases[] = {
        {"higher counter second", Candidate(L, 90000, 4), Candidate(L, 60000, 5),
         RecordChoice::Second},
        {"higher counter first", Candidate(L, 60000, 9), Candidate(L, 90000, 8),
         RecordChoice::First},
        {"no trailers, later sample second", Candidate(L, 60000, {}), Candidate(L, 90000, {}),
         RecordChoice::Second},
        {"one trailer only, later sample first", Candidate(L, 90000, 3), Candidate(L, 60000, {}),
         RecordChoice::First},
        {"tie keeps first", Candidate(L, 60000, {}), Candidate(L, 60000, {}), RecordChoice::First},
        {"equal counters, later sample second", Candidate(L, 60000, 1), Candidate(L, 90000, 1),
         RecordChoice::Second},
        {"first not a record", Candidate(LoadStatus::NotARecord, 90000, {}), Candidate(L, 60000, 1),
         RecordChoice::Second},
        {"first failed", Candidate(LoadStatus::Failed, 90000, 9), Candidate(L, 60000, 1),
         RecordChoice::Second},
        {"second failed", Candidate(L, 60000, 1), Candidate(LoadStatus::Failed, 90000, 9),
         RecordChoice::First},
        {"first cut short but usable", Candidate(L, 60000, {}, true), Candidate(L, 90000, 2),
         RecordChoice::First},
        {"both unusable", Candidate(LoadStatus::Failed, 1, {}),
         Candidate(LoadStatus::NotARecord, 1, {}), RecordChoice::None},
        {"only a first file", Candidate(L, 1, {}), std::nullopt, RecordChoice::First},
        {"only a first file, unusable", Candidate(LoadStatus::NotARecord, 1, {}), std::nullopt,
         RecordChoice::None},
    };
    for (const Case& c : cases) {
        // A missing second file is passed as a null pointer, which leaves the first to be judged
        // alone.
        EXPECT_EQ(kt::ChooseRecord(c.first, c.second ? &*c.second : nullptr), c.want) << c.name;
    }
}

TEST_F(RecordFile, AlternatingSavesPickTheLatestCopy) {
    // Two saves land in the two files; the first file holds the older copy.
    state = SampleState(600, 420);
    TKTgraph live;
    live.AddSample1(0, 100, 0);
    ASSERT_TRUE(live.SaveRecord(dir / "Discharge.ktg", state, trueMemory));
    // The same graph goes on to the other file, so that copy has both the higher save counter and
    // the later sample.
    live.AddSample1(30000, 99, 0);
    ASSERT_TRUE(live.SaveRecord(dir / "_Discharge.ktg", state, trueMemory));

    // Differs from the saved 600, so a load that moved the program-wide size would be caught. It
    // changes when UseRecordGraphSize is called for the chosen record.
    GraphWidth = 777;
    const kt::LoadedRecord first = kt::LoadRecordFile(dir / "Discharge.ktg");
    const kt::LoadedRecord second = kt::LoadRecordFile(dir / "_Discharge.ktg");
    EXPECT_EQ(GraphWidth, 777) << "loading candidates must not move the graph size";
    ASSERT_EQ(kt::ChooseRecord(first, &second), kt::RecordChoice::Second);
    EXPECT_EQ(second.Graph.RunningTime(), 30000u);
    kt::UseRecordGraphSize(second);
    EXPECT_EQ(GraphWidth, 600);

    // Without trailers (files of the plain format) the later sample decides.
    for (const char* name : {"Discharge.ktg", "_Discharge.ktg"}) {
        std::string b = ReadAll(dir / name);
        // Cutting the last 32 bytes removes the trailer and with it the counter. The choice then
        // rests on the last samples, at 0 ms and 30,000 ms.
        WriteAll(dir / name, b.substr(0, b.size() - 32));
    }
    const kt::LoadedRecord plain1 = kt::LoadRecordFile(dir / "Discharge.ktg");
    const kt::LoadedRecord plain2 = kt::LoadRecordFile(dir / "_Discharge.ktg");
    EXPECT_EQ(kt::ChooseRecord(plain1, &plain2), kt::RecordChoice::Second);
}

} // namespace
