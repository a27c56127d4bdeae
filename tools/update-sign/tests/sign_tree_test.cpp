#include "sign_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kt/testing/scratch_dir.h"
#include "sign_options.h"
#include "signature.h"
#include "signed_record.h"

namespace kt::updatesign {
namespace {

namespace fs = std::filesystem;
using update::ReleaseStamp;

class SignTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.folder();
        keys_ = MakeKeyPair();
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // True when `recordBytes` is a record of `kind` with `stamp` that signs `content`.
    bool Verifies(update::RecordKind kind, const std::string& content,
                  const std::string& recordBytes, const ReleaseStamp& stamp) {
        update::PublicKey key{};
        std::copy(keys_.publicKey.begin(), keys_.publicKey.end(), key.begin());
        const auto record = update::DecodeRecord(kind, recordBytes);
        return record && record->stamp == stamp &&
               update::VerifyRecord(key, kind, *record, content);
    }

    kt::testing::ScratchDir scratch_;
    fs::path dir_;
    KeyPair keys_;
};

TEST_F(SignTreeTest, KeyFileIsPrivateNeverReplacedAndReadsBack) {
    const fs::path file = dir_ / "update.key";
    ASSERT_EQ(WriteNewKeyFile(file, keys_.secretKey), "");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const KeyPair other = MakeKeyPair();
    // The second write must fail even though its key is valid. Reading back the first key below
    // shows that the file was left untouched.
    EXPECT_NE(WriteNewKeyFile(file, other.secretKey), "");
    std::string error;
    const auto read = ReadKeyFile(file, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, keys_.secretKey);
    EXPECT_EQ(PublicKeyOf(*read), keys_.publicKey);

    Write("garbage.key", "not a key\n");
    EXPECT_FALSE(ReadKeyFile(dir_ / "garbage.key", error));
    // Losing its first four characters must make a key text invalid, not yield a shorter or
    // shifted key.
    EXPECT_FALSE(ParseSecretKey(SecretKeyText(keys_.secretKey).substr(4)));
}

TEST_F(SignTreeTest, SignsListAndFilesBoundToReleaseNameAndFolder) {
    using update::RecordKind;
    const std::string list = "KTPro\tMain\r\nhelp.html\tHelp\tData\\Help\r\nbad\tBad\t..\r\n";
    Write("to.dat", list);
    Write("KTPro", "program");
    Write("help.html", "<html>");
    const ReleaseStamp stamp{42, 1900000000};

    const SignResult result = SignTree(dir_, keys_.secretKey, stamp, 1800000000);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.skipped, std::vector<std::string>{"bad"});
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.signedFiles,
              (std::vector<std::string>{"to.dat.sig", "KTPro.sig", "help.html.sig"}));
    EXPECT_FALSE(fs::exists(dir_ / "bad.sig"));

    EXPECT_EQ(Read("to.dat.sig").size(), update::kRecordBytes);
    EXPECT_EQ(Read("to.dat.sig").substr(0, 8), "KTUPLST1");
    EXPECT_TRUE(Verifies(RecordKind::List, list, Read("to.dat.sig"), stamp));
    // A file's record is not a list's, and the stamp is signed too.
    EXPECT_FALSE(Verifies(RecordKind::File, list, Read("to.dat.sig"), stamp));
    std::string restamped = Read("to.dat.sig");
    restamped[8] = 43;
    EXPECT_FALSE(Verifies(RecordKind::List, list, restamped, ReleaseStamp{43, stamp.expires}));

    const std::string help = Read("help.html.sig");
    const auto message = [](const char* name, const char* folder) {
        return update::FileSignatureMessage(name, folder, "<html>");
    };
    EXPECT_TRUE(Verifies(RecordKind::File, message("help.html", "Data\\Help"), help, stamp));
    EXPECT_FALSE(Verifies(RecordKind::File, message("help.html", "Data"), help, stamp));
    EXPECT_FALSE(Verifies(RecordKind::File, message("other.html", "Data\\Help"), help, stamp));
    EXPECT_TRUE(Verifies(RecordKind::File, update::FileSignatureMessage("KTPro", "", "program"),
                         Read("KTPro.sig"), stamp));
}

TEST_F(SignTreeTest, WarnsOfAnOlderOrExpiredRelease) {
    Write("to.dat", "a\tA");
    Write("a", "a");
    ASSERT_EQ(SignTree(dir_, keys_.secretKey, {500, 2000}, 1000).error, "");
    const SignResult older = SignTree(dir_, keys_.secretKey, {400, 2000}, 1000);
    ASSERT_EQ(older.error, "");
    ASSERT_EQ(older.warnings.size(), 1u);
    EXPECT_NE(older.warnings[0].find("older than the 500"), std::string::npos);
    const SignResult expired = SignTree(dir_, keys_.secretKey, {600, 2000}, 2000);
    ASSERT_EQ(expired.warnings.size(), 1u);
    EXPECT_NE(expired.warnings[0].find("expired"), std::string::npos);
}

TEST(SignOptions, SequenceAndExpiry) {
    const std::int64_t now = 1800000000; // 2027-01-15T08:00:00Z
    struct Case {
        std::vector<std::string> args;
        std::uint64_t sequence;
        std::int64_t expires;
    };
    const Case good[] = {
        {{"k", "d"}, 1800000000, now + 30 * 86400},
        {{"--sequence", "7", "k", "d"}, 7, now + 30 * 86400},
        {{"k", "--valid-days=2", "d", "--sequence=0"}, 0, now + 2 * 86400},
        {{"--expires", "2027-02-01T00:00:00Z", "k", "d"}, 1800000000, 1801440000},
        {{"--expires", "2024-02-29T23:59:59Z", "k", "d"}, 1800000000, 1709251199},
    };
    for (const Case& c : good) {
        std::string error;
        const auto parsed = ParseSignArguments(c.args, now, error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->keyFile, "k");
        EXPECT_EQ(parsed->updateFolder, "d");
        EXPECT_EQ(parsed->stamp.sequence, c.sequence) << c.args[0];
        EXPECT_EQ(parsed->stamp.expires, c.expires) << c.args[0];
    }
    const std::vector<std::string> bad[] = {
        {"k"},
        {"k", "d", "e"},
        {"--sequence", "-1", "k", "d"},
        {"--sequence", "12x", "k", "d"},
        {"--sequence", "18446744073709551616", "k", "d"},
        {"--sequence", "1", "--sequence", "2", "k", "d"},
        {"--valid-days", "0", "k", "d"},
        {"--valid-days", "2", "--expires", "2027-02-01T00:00:00Z", "k", "d"},
        {"--expires", "2027-02-30T00:00:00Z", "k", "d"},
        {"--expires", "2027-02-01 00:00:00", "k", "d"},
        {"--expires", "2027-02-01T24:00:00Z", "k", "d"},
        {"--force", "k", "d"},
        {"k", "d", "--sequence"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(ParseSignArguments(args, now, error)) << args[0] << " " << args.back();
        EXPECT_NE(error, "");
    }
    EXPECT_EQ(FormatUtcTime(1801440000), "2027-02-01T00:00:00Z");
}

TEST_F(SignTreeTest, TreesThatCannotBeSignedWriteNothing) {
    struct Case {
        const char* what;
        std::string list;
    };
    const Case cases[] = {
        {"one file for two folders", "a\tA\tData\r\na\tA again\tplugins"},
        {"a listed file is missing", "a\tA\r\nmissing\tM"},
        {"list longer than the updater reads", std::string(70000, 'x')},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write("to.dat", c.list);
        Write("a", "a");
        const SignResult result = SignTree(dir_, keys_.secretKey, {1, 2}, 1);
        EXPECT_NE(result.error, "") << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "to.dat.sig")) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "a.sig")) << c.what;
    }
}

} // namespace
} // namespace kt::updatesign
