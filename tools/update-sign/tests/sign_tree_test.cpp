/*
 * Exercises the signing tool against real files in a temporary folder. The fixture makes a new
 * folder and key pair for each test and deletes the folder afterwards. The tests write a list and
 * files, run SignTree, then check the resulting signatures with the updater's own Verify and
 * FileSignatureMessage, so signer and updater must agree on the bytes covered.
 */
#include "sign_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "signature.h"

namespace kt::updatesign {
namespace {

namespace fs = std::filesystem;

class SignTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kt-update-sign-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer it is given, so tmpl holds the real folder
        // name only after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        keys_ = MakeKeyPair();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Copies the key into the updater's array type, then takes the same path the updater uses to
    // accept a signature.
    bool Verifies(const std::string& message, const std::string& signature) {
        update::PublicKey key{};
        std::copy(keys_.publicKey.begin(), keys_.publicKey.end(), key.begin());
        return update::Verify(key, message, signature);
    }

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

TEST_F(SignTreeTest, SignsListAndFilesBoundToNameAndFolder) {
    // The third entry has the folder "..", which TargetFolder refuses. The final CR LF also makes
    // the parser add an empty fourth entry, which must show up in neither skipped nor signedFiles.
    const std::string list = "KTPro\tMain\r\nhelp.html\tHelp\tData\\Help\r\nbad\tBad\t..\r\n";
    Write("to.dat", list);
    Write("KTPro", "program");
    Write("help.html", "<html>");

    const SignResult result = SignTree(dir_, keys_.secretKey);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.skipped, std::vector<std::string>{"bad"});
    EXPECT_EQ(result.signedFiles,
              (std::vector<std::string>{"to.dat.sig", "KTPro.sig", "help.html.sig"}));
    EXPECT_FALSE(fs::exists(dir_ / "bad.sig"));

    EXPECT_TRUE(Verifies(list, Read("to.dat.sig")));
    const std::string help = Read("help.html.sig");
    EXPECT_TRUE(Verifies(update::FileSignatureMessage("help.html", "Data\\Help", "<html>"), help));
    // Same file and bytes but another folder: the signature must fail, as it must for another name
    // below.
    EXPECT_FALSE(Verifies(update::FileSignatureMessage("help.html", "Data", "<html>"), help));
    EXPECT_FALSE(
        Verifies(update::FileSignatureMessage("other.html", "Data\\Help", "<html>"), help));
    EXPECT_TRUE(Verifies(update::FileSignatureMessage("KTPro", "", "program"), Read("KTPro.sig")));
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
    // Each case starts from an empty folder, so a signature left by an earlier case cannot affect
    // the checks. File "a" exists each time, which leaves the list as the cause of the error.
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write("to.dat", c.list);
        Write("a", "a");
        const SignResult result = SignTree(dir_, keys_.secretKey);
        EXPECT_NE(result.error, "") << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "to.dat.sig")) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "a.sig")) << c.what;
    }
}

} // namespace
} // namespace kt::updatesign
