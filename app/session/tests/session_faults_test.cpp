// A full disk or a failing disk at every single write of the record save,
// the log and the results: the session goes on, nothing crashes, and the
// copy written before stays whole. And the flushes that make a save survive
// a power cut are made.
#include <cerrno>
#include <cstring>

#include "kt/errno_text.h"
#include "session_fixture.h"

namespace kt::session::testing {
namespace {

using kt::testing::ReadBytes;

// Fails the n-th call (counting every call) with `err`, once or from then on.
struct Fault {
    int at = 0; // 0: never
    int err = 0;
    bool forever = false;
    int calls = 0;
    std::vector<std::string> trace;

    bool Hit(const char* what) {
        ++calls;
        trace.emplace_back(what);
        if (at != 0 && (calls == at || (forever && calls > at))) {
            errno = err;
            trace.back() += " failed";
            return true;
        }
        return false;
    }
};

class FaultyFileOps : public kt::FileOps {
public:
    explicit FaultyFileOps(Fault& f) : f_(f) {}
    int MakeTemp(char* t) override { return f_.Hit("mktemp") ? -1 : kt::FileOps::MakeTemp(t); }
    ssize_t Write(int fd, const void* d, size_t n) override {
        return f_.Hit("write") ? -1 : kt::FileOps::Write(fd, d, n);
    }
    int Fsync(int fd) override { return f_.Hit("fsync") ? -1 : kt::FileOps::Fsync(fd); }
    int Close(int fd) override {
        const bool folder = fd == folderFd_;
        if (folder) {
            folderFd_ = -1;
        }
        const int r = kt::FileOps::Close(fd); // the descriptor is gone either way
        return f_.Hit(folder ? "close folder" : "close") ? -1 : r;
    }
    int Rename(const char* a, const char* b) override {
        return f_.Hit("rename") ? -1 : kt::FileOps::Rename(a, b);
    }
    int OpenDirectory(const char* p) override {
        return f_.Hit("opendir") ? -1 : (folderFd_ = kt::FileOps::OpenDirectory(p));
    }

private:
    Fault& f_;
    int folderFd_ = -1;
};

class FaultyLogOps : public kt::FileOps {
public:
    explicit FaultyLogOps(Fault& f) : f_(f) {}
    int Open(const char* p, int flags, mode_t m) override {
        return f_.Hit("open") ? -1 : kt::FileOps::Open(p, flags, m);
    }
    ssize_t Write(int fd, const void* d, size_t n) override {
        return f_.Hit("write") ? -1 : kt::FileOps::Write(fd, d, n);
    }
    int SyncData(int fd) override { return f_.Hit("sync") ? -1 : kt::FileOps::SyncData(fd); }
    int Close(int fd) override {
        const int r = kt::FileOps::Close(fd);
        return f_.Hit("close") ? -1 : r;
    }

private:
    Fault& f_;
};

class SessionFaults : public SessionTest {
protected:
    // An Idle session with one good save behind it; the fault is armed for
    // the next `saves` saves.
    SessionController& StartWithOneSave() {
        SessionOptions o;
        o.fileOps = &fileOps;
        program.state.TestMode = kIdle;
        SessionController& s = Make(std::move(o));
        s.Timer2Timer();
        s.BeginBenchmark();
        RunFor(30600);
        s.Timer1Timer();
        return s;
    }
    void Saves(int n) {
        for (int i = 0; i < n; ++i) {
            RunFor(30600);
            controller->Timer1Timer();
        }
    }

    Fault recordFault;
    Fault logFault;
    FaultyFileOps fileOps{recordFault};
    FaultyLogOps logOps{logFault};
};

TEST_F(SessionFaults, EverySaveAndLogLineIsFlushedBeforeItCounts) {
    SetLogFileOps(&logOps);
    StartWithOneSave();
    recordFault.trace.clear();
    logFault.trace.clear();
    Saves(2);
    // Each save: the new copy is flushed before it replaces the old one, and
    // the folder entry is flushed after.
    const std::vector<std::string> save = {"mktemp", "write",   "fsync", "close",
                                           "rename", "opendir", "fsync", "close folder"};
    std::vector<std::string> want = save;
    want.insert(want.end(), save.begin(), save.end());
    EXPECT_EQ(recordFault.trace, want);
    // Each log line: opened, written, flushed, closed.
    const std::vector<std::string> line = {"open", "write", "sync", "close"};
    want = line;
    want.insert(want.end(), line.begin(), line.end());
    EXPECT_EQ(logFault.trace, want);
}

TEST_F(SessionFaults, RecordAndLogWritesFailingOneByOne) {
    // How many calls three saves make, to fail each of them in turn.
    int recordCalls = 0;
    int logCalls = 0;
    {
        SetLogFileOps(&logOps);
        StartWithOneSave();
        recordFault.calls = logFault.calls = 0;
        Saves(3);
        recordCalls = recordFault.calls;
        logCalls = logFault.calls;
        controller.reset();
        SetLogFileOps(nullptr);
    }
    ASSERT_GT(recordCalls, 20);
    ASSERT_GT(logCalls, 10);

    for (bool inLog : {false, true}) {
        const int calls = inLog ? logCalls : recordCalls;
        for (int at = 1; at <= calls; ++at) {
            for (bool forever : {false, true}) {
                for (int err : {ENOSPC, EIO}) {
                    SCOPED_TRACE(std::string(inLog ? "log" : "record") + " call " +
                                 std::to_string(at) + (forever ? " for good" : " once") + " " +
                                 kt::ErrnoText(err));
                    std::filesystem::remove_all(Results());
                    recordFault = Fault{};
                    logFault = Fault{};
                    SetLogFileOps(&logOps);
                    SessionController& s = StartWithOneSave();
                    const std::string before = ReadBytes(Results() + "/Discharge.ktg");
                    Fault& f = inLog ? logFault : recordFault;
                    f.calls = 0;
                    f.at = at;
                    f.err = err;
                    f.forever = forever;
                    Saves(3);
                    f.at = 0;
                    EXPECT_TRUE(s.Benchmarking);

                    // The copy of the first save is whole, or was replaced by
                    // a whole newer one.
                    const auto first = kt::LoadRecordFile(Results() + "/Discharge.ktg");
                    ASSERT_TRUE(first.Result.Whole()) << first.Result.Message;
                    const auto second = kt::LoadRecordFile(Results() + "/_Discharge.ktg");
                    if (FileExists(Results() + "/_Discharge.ktg")) {
                        EXPECT_TRUE(second.Result.Whole()) << second.Result.Message;
                    }
                    for (const auto& e : std::filesystem::directory_iterator(Results())) {
                        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
                            << "a temporary file was left: " << e.path();
                    }
                    const std::string log = ReadBytes(Results() + "/Log.txt");
                    // Closing the folder after its flush has nothing left to lose.
                    bool harmful = false;
                    for (const auto& step : f.trace) {
                        harmful |= step.ends_with(" failed") && step != "close folder failed";
                    }
                    if (!inLog && harmful) {
                        EXPECT_NE(log.find("]  Error:[Graph] Cannot save Discharge.ktg\r\n"),
                                  std::string::npos);
                    } else if (inLog) {
                        EXPECT_EQ(log.find("Error:"), std::string::npos);
                        EXPECT_EQ(log.find("\r\n\r\n"), std::string::npos) << "a torn line";
                    }

                    // Once the disk works again, saves and log lines go on.
                    Saves(1);
                    const std::string after = ReadBytes(Results() + "/Log.txt");
                    EXPECT_EQ(after.rfind("]  15000\t0\r\n"), after.size() - 12);
                    s.AbortBenchmark();
                    controller.reset();
                    SetLogFileOps(nullptr);
                }
            }
        }
    }
}

TEST_F(SessionFaults, ResultsWritesFailingOneByOne) {
    // Results of an older record are in the folder; the new ones come from
    // a longer record. A failed write leaves each file old or new, whole.
    auto record = [this](const std::string& path, int samples) {
        TKTgraph g;
        for (int i = 0; i < samples; ++i) {
            g.AddSample1(static_cast<std::uint32_t>(i) * 10000, 100 - i, 0);
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(g.SaveRecord(path, program.state, program.totalMemoryBytes));
    };
    const std::string out = Results() + "/";
    const std::string first = dir.path() + "/new/Discharge.ktg";
    const std::string second = dir.path() + "/new/_Discharge.ktg";
    record(first, 9);
    record(second, 8);
    const char* names[] = {"Report.html", "Discharge.gif", "Discharge.csv", "Result.json"};

    auto produce = [&](const std::string& a, const std::string& b, kt::FileOps* ops) {
        host = FakeHost{};
        SessionOptions o;
        o.fileOps = ops;
        Make(std::move(o)).ProcessResults(a, b, out);
        std::vector<std::string> files;
        for (const char* n : names) {
            files.push_back(ReadBytes(out + n));
        }
        controller.reset();
        return files;
    };
    const std::string oldRecord = dir.path() + "/old/Discharge.ktg";
    record(oldRecord, 3);
    std::filesystem::create_directories(out);
    const auto fresh = produce(first, second, nullptr);
    const auto fromSecond = produce(second, "", nullptr);
    const auto old = produce(oldRecord, "", nullptr);
    ASSERT_NE(fresh[2], old[2]);

    Fault probe;
    FaultyFileOps counting(probe);
    produce(first, second, &counting);
    ASSERT_GT(probe.calls, 20);

    for (int at = 1; at <= probe.calls; ++at) {
        for (bool forever : {false, true}) {
            for (int err : {ENOSPC, EIO}) {
                SCOPED_TRACE("call " + std::to_string(at) + (forever ? " for good" : " once") +
                             " " + kt::ErrnoText(err));
                produce(oldRecord, "", nullptr);
                Fault f;
                f.at = at;
                f.err = err;
                f.forever = forever;
                FaultyFileOps ops(f);
                const auto got = produce(first, second, &ops);
                for (std::size_t i = 0; i < std::size(names); ++i) {
                    EXPECT_TRUE(got[i] == old[i] || got[i] == fresh[i] || got[i] == fromSecond[i])
                        << names[i] << " is torn";
                }
                for (const auto& e : std::filesystem::directory_iterator(out)) {
                    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
                }
            }
        }
    }
    // For good from the first call: nothing can be written, one message.
    Fault all;
    all.at = 1;
    all.err = EIO;
    all.forever = true;
    FaultyFileOps ops(all);
    host = FakeHost{};
    SessionOptions o;
    o.fileOps = &ops;
    Make(std::move(o)).ProcessResults(first, second, out);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error: Cannot load results."});
    EXPECT_EQ(host.ended, 0);
}

} // namespace
} // namespace kt::session::testing
