/*
 * Tests kt::WriteFileAtomically on real files in a scratch folder. FailingOps sits between the
 * function and the system calls and makes one chosen step fail, while the steps before it really
 * happen. The tests then look at the returned error, the contents of the target and the number of
 * folder entries, which gives away a leftover temporary file.
 */
#include "atomic_file.h"
#include "kt/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Binary mode and stream iterators keep every byte, including NULs and line ends, so the
// comparison with the expected string is exact.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch_.folder(); }

    // The braces make the end iterator. Hidden files are counted too, so a temporary file shows up
    // whatever its name.
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }

    kt::testing::ScratchDir scratch_;
    fs::path dir;
};

// The two flushes are separate steps because they fail on different sides of the rename: after
// Fsync fails the old file must remain, after FolderFsync fails the new one is already in place.
enum class Step { None, MakeTemp, Write, Fsync, Close, Rename, FolderFsync };

// Fails one step with a chosen errno; every other call goes to the system.
// Writes are handed over a few bytes at a time so that the loop over short
// writes is exercised on every save.
class FailingOps : public kt::FileOps {
public:
    FailingOps(Step step, int err) : step_(step), err_(err) {}

    int MakeTemp(char* t) override { return Fail(Step::MakeTemp) ? -1 : kt::FileOps::MakeTemp(t); }
    ssize_t Write(int fd, const void* d, size_t n) override {
        // writes_ goes up only when Write is the chosen step, because && stops at a false Fail.
        if (Fail(Step::Write) && ++writes_ > 1) { // fail after a first, partial write
            return -1;
        }
        // At three bytes a call, the 5000 bytes of one test need at least 1667 calls, so a save
        // that ignored the returned count would lose data.
        return kt::FileOps::Write(fd, d, n < 3 ? n : 3);
    }
    int Fsync(int fd) override {
        // The steps are told apart by order alone: the first flush is taken as the file's and
        // later ones as the folder's. One object therefore serves one save.
        const Step which = fsyncs_++ == 0 ? Step::Fsync : Step::FolderFsync;
        return Fail(which) ? -1 : kt::FileOps::Fsync(fd);
    }
    int Close(int fd) override {
        const int r = kt::FileOps::Close(fd); // the descriptor is gone either way
        // Fail runs after the real close, so its errno is the one the caller sees. Only the first
        // close reports the failure.
        return Fail(Step::Close) && closes_++ == 0 ? -1 : r;
    }
    int Rename(const char* a, const char* b) override {
        return Fail(Step::Rename) ? -1 : kt::FileOps::Rename(a, b);
    }

private:
    // Sets errno as a failing system call would, since the code under test takes its error from
    // there.
    bool Fail(Step s) {
        if (s != step_) {
            return false;
        }
        errno = err_;
        return true;
    }
    Step step_;
    int err_;
    int writes_ = 0;
    int fsyncs_ = 0;
    int closes_ = 0;
};

TEST_F(TempDir, ReplacesContentsAndKeepsMode) {
    const fs::path target = dir / "Discharge.ktg";
    WriteAll(target, "old contents");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    FailingOps ops(Step::None, 0);
    // The explicit length of 9 keeps the NUL and the five letters after it; a plain literal would
    // end at "new".
    const kt::FileResult r = kt::WriteFileAtomically(target, std::string("new\0bytes", 9), ops);
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(ReadAll(target), std::string("new\0bytes", 9));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 1u);

    // A file that did not exist yet is created readable by others.
    const fs::path fresh = dir / "fresh.csv";
    ASSERT_TRUE(kt::WriteFileAtomically(fresh, ""));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadAll(fresh), "");
}

TEST_F(TempDir, FailedStepKeepsOldFileAndRemovesTemporary) {
    const fs::path target = dir / "Discharge.ktg";
    const std::string old = "the previous whole record";
    const std::string next(5000, 'n');

    // Five steps with four error codes make 20 saves. FolderFsync is absent because by then the
    // old contents have been replaced.
    for (Step step : {Step::MakeTemp, Step::Write, Step::Fsync, Step::Close, Step::Rename}) {
        for (int err : {EACCES, ENOSPC, EIO, EROFS}) {
            SCOPED_TRACE(::testing::Message()
                         << "step " << static_cast<int>(step) << " errno " << err);
            // Every round starts from the old contents, so a failure in one round does not carry
            // over into the next.
            WriteAll(target, old);
            FailingOps ops(step, err);
            const kt::FileResult r = kt::WriteFileAtomically(target, next, ops);
            EXPECT_FALSE(r);
            EXPECT_EQ(r.error, std::error_code(err, std::generic_category()));
            // The message must name both the file and the system's reason, as it is meant to be
            // readable without the error code.
            EXPECT_NE(r.message.find(target.string()), std::string::npos) << r.message;
            EXPECT_NE(r.message.find(std::generic_category().message(err)), std::string::npos)
                << r.message;
            EXPECT_EQ(ReadAll(target), old);
            EXPECT_EQ(EntryCount(), 1u) << "temporary file left behind";
        }
    }
}

TEST_F(TempDir, PiecesGoOutInOrderAndAFailedOneSpoilsTheWhole) {
    const fs::path target = dir / "Result.json";
    const auto produce = [](const kt::PieceWriter& write) {
        std::string piece;
        for (int i = 0; i < 4; ++i) {
            piece = std::string(1000, static_cast<char>('a' + i)); // reused, as a writer may
            write(piece);
        }
    };
    FailingOps ok(Step::None, 0);
    ASSERT_TRUE(kt::WriteFileAtomically(target, produce, ok));
    EXPECT_EQ(ReadAll(target), std::string(1000, 'a') + std::string(1000, 'b') +
                                   std::string(1000, 'c') + std::string(1000, 'd'));

    WriteAll(target, "old");
    // The second write call fails, so three bytes of the first piece have already gone out. They
    // must have landed in the temporary file, not in the target.
    FailingOps failing(Step::Write, ENOSPC);
    const kt::FileResult r = kt::WriteFileAtomically(target, produce, failing);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, std::error_code(ENOSPC, std::generic_category()));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(EntryCount(), 1u) << "temporary file left behind";
}

TEST_F(TempDir, FolderFlushFailureIsReported) {
    // The rename has happened, so the new contents are in place, but the
    // caller must learn that they may not survive a power cut.
    const fs::path target = dir / "Discharge.ktg";
    FailingOps ops(Step::FolderFsync, EIO);
    const kt::FileResult r = kt::WriteFileAtomically(target, "abc", ops);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, std::error_code(EIO, std::generic_category()));
    EXPECT_EQ(ReadAll(target), "abc");
    EXPECT_EQ(EntryCount(), 1u);
}

// Uses the default operations, so the error comes from the system itself. The missing parent
// folders are not created for the caller.
TEST_F(TempDir, MissingFolderIsAnError) {
    const kt::FileResult r = kt::WriteFileAtomically(dir / "no" / "such" / "file", "x");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, std::error_code(ENOENT, std::generic_category()));
}

} // namespace
