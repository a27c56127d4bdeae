// Attacks on an installation from a server of our own on 127.0.0.1 and from
// a process that changes the program folder while the updater works: each is
// refused, and the program folder and every folder outside it stay byte for
// byte as they were. The server's releases are signed by the update-sign
// program itself, with the options an operator uses.
#include "updater.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kt/testing/child_process.h"
#include "scripted_ops.h"
#include "signed_tree.h"

namespace kt::update::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The program's path goes in front as argv[0], and the return value is what WaitForExit reports,
// with 0 taken as success by the caller.
int RunUpdateSign(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KT_UPDATE_SIGN};
    argv.insert(argv.end(), args.begin(), args.end());
    // The list of files signed is of no interest here; warnings and errors are.
    return kt::testing::WaitForExit(kt::testing::StartProgram(argv));
}

// An operator's update folder on disk, signed with update-sign and the
// server's key, and published on the test server.
class OperatorFolder {
public:
    // The key file holds the test server's own secret key, so signatures made by the program match
    // the key pair the server uses. WriteNewKeyFile returns an empty text on success. A failure is
    // thrown because the ASSERT macros cannot be used in a constructor.
    explicit OperatorFolder(SignedServer& server) : server_(server), root_(scratch_.folder()) {
        fs::create_directories(Folder());
        if (!updatesign::WriteNewKeyFile(KeyFile(), server.Keys().secretKey).empty()) {
            throw std::runtime_error("key file");
        }
    }

    fs::path Folder() const { return root_ / "update"; }
    fs::path KeyFile() const { return root_ / "server.key"; }
    void Write(const std::string& name, const std::string& bytes) {
        WriteText(Folder() / name, bytes);
    }
    // update-sign sign OPTIONS KEYFILE FOLDER, then serves the folder.
    void SignAndPublish(std::vector<std::string> options) {
        // The options end up between the command and the two paths: {"--sequence", "200"} becomes
        // sign --sequence 200 KEYFILE FOLDER.
        options.insert(options.begin(), "sign");
        options.push_back(KeyFile().string());
        options.push_back(Folder().string());
        // On failure this leaves only SignAndPublish, and the server goes on serving what it had
        // before.
        ASSERT_EQ(RunUpdateSign(options), 0);
        server_.Publish(Folder());
    }

private:
    SignedServer& server_;
    kt::testing::ScratchDir scratch_;
    fs::path root_;
};

// Stands for one run of the program. Each Session has a new TUpdater with no list and no stamp, so
// what one run passes to the next is what it left in the program folder.
struct Session {
    std::unique_ptr<TUpdater> updater;
    explicit Session(UpdaterConfig config, UpdateFileOps& ops = SystemUpdateFileOps())
        : updater(std::make_unique<TUpdater>(std::move(config), nullptr, ops)) {}
    TUpdater* operator->() { return updater.get(); }
};

// Names the real staging folders directly inside the program folder. A folder called just "temp"
// lacks the hyphen and does not count, and links are left out because one case below plants a link
// under such a name.
std::vector<std::string> StagingFolders(const fs::path& program) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(program)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("temp-", 0) == 0 && !entry.is_symlink()) {
            names.push_back(name);
        }
    }
    return names;
}

// Goes through the sequences in turn: 200 is installed, 200 again is accepted, 100 is refused, a
// list of 200 with a file of 100 is refused, and a signing with a default sequence is accepted.
// The later steps rely on the record the first one writes.
TEST(UpdaterAttack, OlderReleaseIsRefusedTheSameAndNewerOnesAccepted) {
    TempRoot root;
    SignedServer tree;
    const std::string list = "p.so\tPlug-in\tplugins";
    OperatorFolder current(tree);
    current.Write("to.dat", list);
    current.Write("p.so", "version 2");
    current.SignAndPublish({"--sequence", "200", "--valid-days", "5"});
    {
        Session run(tree.Config(root.Program()));
        ASSERT_EQ(run->Install(), Outcome::Ok) << run->Status();
    }
    EXPECT_EQ(ReadText(root.Program() / "Data/ktupdate.seq"), "200\n");
    {
        // The same release again is a re-check.
        Session run(tree.Config(root.Program()));
        // Check fills the list, so the Install after it does not fetch the list again, but it does
        // download p.so a second time.
        ASSERT_EQ(run->Check(), Outcome::Ok) << run->Status();
        ASSERT_EQ(run->Install(), Outcome::Ok) << run->Status();
    }
    const auto before = Snapshot(root.Root());

    // The older release, validly signed, served again whole.
    OperatorFolder old(tree);
    old.Write("to.dat", list);
    old.Write("p.so", "version 1");
    // The far expiry keeps this release valid in time, which leaves its sequence, 100 against the
    // installed 200, as the reason for the refusal.
    old.SignAndPublish({"--sequence", "100", "--expires", "2099-01-01T00:00:00Z"});
    {
        Session run(tree.Config(root.Program()));
        EXPECT_EQ(run->Install(), Outcome::Refused);
        EXPECT_EQ(run->Status(), text::kListOlder);
        // Check empties the list at its start and returned before filling it.
        EXPECT_TRUE(run->UpdateList().empty());
    }
    EXPECT_EQ(Snapshot(root.Root()), before);
    // Once for the first installation and once for the repeated one. The older release was refused
    // at its list, before a file was asked for.
    EXPECT_THAT(tree.Server().Requests(), Contains("/update/p.so").Times(2));

    // The current list with the older release's file.
    tree.Server().Serve("/update/to.dat", ReadText(current.Folder() / "to.dat"));
    // The list is now the one of sequence 200 again, while p.so and its signature are still those
    // of 100. The list passes, and the signature of p.so verifies too, so the refusal comes from
    // comparing its stamp with that of the list.
    tree.Server().Serve("/update/to.dat.sig", ReadText(current.Folder() / "to.dat.sig"));
    {
        Session run(tree.Config(root.Program()));
        EXPECT_EQ(run->Install(), Outcome::Refused);
        EXPECT_EQ(run->Status(), "Signature of Plug-in is for another release: refused");
        // The list itself was accepted, so its entry is still there to carry the state.
        EXPECT_EQ(run->UpdateList()[0].State, text::kStateRefused);
    }
    EXPECT_EQ(Snapshot(root.Root()), before);

    // A new signing without options is newer: its sequence is the time.
    current.Write("p.so", "version 3");
    current.SignAndPublish({});
    {
        Session run(tree.Config(root.Program()));
        ASSERT_EQ(run->Install(), Outcome::Ok) << run->Status();
    }
    EXPECT_EQ(ReadText(root.Program() / "plugins/p.so"), "version 3");
    const std::uint64_t sequence = std::stoull(ReadText(root.Program() / "Data/ktupdate.seq"));
    // The clock is read after the signing, so the sequence may be a little lower than this
    // reading. Sixty seconds leave room for a slow run.
    EXPECT_GE(sequence, static_cast<std::uint64_t>(SignedServer::NowSeconds() - 60));
}

// A damaged record must not read as "nothing installed yet", which would
// accept any older release again.
TEST(UpdaterAttack, DamagedInstalledReleaseIsReportedNotTakenAsNone) {
    // An empty file, digits followed by letters, a negative number, and a number too large for 64
    // bits.
    for (const char* damaged : {"", "12ab\n", "-5\n", "99999999999999999999999\n"}) {
        TempRoot root;
        SignedServer tree;
        tree.List("a.dll\tFirst");
        tree.File("a.dll", "", "new a");
        WriteText(root.Program() / "Data/ktupdate.seq", damaged);
        const auto before = Snapshot(root.Root());

        Session run(tree.Config(root.Program()));
        EXPECT_EQ(run->Install(), Outcome::LocalFailure) << damaged;
        EXPECT_EQ(run->Status(), "Cannot read Data/ktupdate.seq: not a sequence number") << damaged;
        // The damaged record is part of the snapshot, so this also shows that it was not repaired
        // or replaced.
        EXPECT_EQ(Snapshot(root.Root()), before) << damaged;
    }
}

// Signs real lists with the options of each case and moves only the updater's clock, so no case
// has to wait for a list to expire.
TEST(UpdaterAttack, ExpiredListIsRefused) {
    const std::int64_t now = SignedServer::NowSeconds();
    const std::int64_t y2030 = 1893456000; // 2030-01-01T00:00:00Z
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::int64_t clock;
        bool refused;
    };
    // The second list is valid for 86400 seconds and is read 172800 seconds after now. The last
    // two cases share one expiry and sit on either side of the limit: 1893456000 is refused and
    // 1893455999 accepted.
    const Case cases[] = {
        {"expiry in the past", {"--expires", "2020-01-01T00:00:00Z"}, now, true},
        {"a frozen list, two days later", {"--valid-days", "1"}, now + 2 * 86400, true},
        {"at the expiry", {"--expires", "2030-01-01T00:00:00Z"}, y2030, true},
        {"a second before", {"--expires", "2030-01-01T00:00:00Z"}, y2030 - 1, false},
    };
    for (const Case& c : cases) {
        TempRoot root;
        SignedServer tree;
        OperatorFolder server(tree);
        server.Write("to.dat", "a.dll\tFirst");
        server.Write("a.dll", "new a");
        server.SignAndPublish(c.options);
        WriteText(root.Program() / "a.dll", "old a");
        UpdaterConfig config = tree.Config(root.Program());
        // Holds c by reference, which is fine because c outlives the Session that calls the clock.
        config.clock = [&] { return std::chrono::system_clock::from_time_t(c.clock); };
        const auto before = Snapshot(root.Root());

        Session run(std::move(config));
        if (!c.refused) {
            EXPECT_EQ(run->Install(), Outcome::Ok) << c.what << ": " << run->Status();
            continue;
        }
        EXPECT_EQ(run->Install(), Outcome::Refused) << c.what;
        EXPECT_EQ(run->Status(), text::kListExpired) << c.what;
        EXPECT_TRUE(run->UpdateList().empty()) << c.what;
        EXPECT_EQ(Snapshot(root.Root()), before) << c.what;
        // The expiry is judged in Check, before Install starts on the entries, so the file must
        // not even have been requested.
        EXPECT_THAT(tree.Server().Requests(), Not(Contains("/update/a.dll"))) << c.what;
    }
}

// The staging folder of an earlier design was "temp", trusted by its name.
TEST(UpdaterAttack, StagingIsAFreshPrivateFolderWhoseFilesCannotBeSwapped) {
    // The prepare function either plants something on disk before the run or sets a hook in
    // ScriptedOps that acts in the middle of it. The refused flag tells whether the installation
    // must stop or must succeed in spite of it.
    struct Case {
        const char* what;
        std::function<void(TempRoot&, ScriptedOps&)> prepare;
        bool refused;
    };
    const Case cases[] = {
        {"temp is a link to an outside folder",
         [](TempRoot& r, ScriptedOps&) {
             // The updater's own folder has a hyphen and six random characters after "temp", so
             // this link is neither followed nor removed.
             fs::create_directory_symlink(r.Root() / "outside", r.Program() / "temp");
         },
         false},
        {"temp is writable by everyone and holds a planted file",
         [](TempRoot& r, ScriptedOps&) {
             WriteText(r.Program() / "temp/a.dll", "planted");
             fs::permissions(r.Program() / "temp", fs::perms::all);
         },
         false},
        {"the staging folder's name is taken by a link first",
         [](TempRoot& r, ScriptedOps& ops) {
             // Takes the name just before the updater creates it, so mkdirat fails with EEXIST and
             // Make tries another random name. The done flag, kept inside the mutable lambda,
             // limits this to the first attempt; otherwise all 100 attempts would fail. The prefix
             // test leaves other folders alone.
             ops.beforeMakeFolder = [&r, done = false](int dir, const char* name) mutable {
                 if (!done && std::string(name).rfind("temp-", 0) == 0) {
                     done = true;
                     ASSERT_EQ(::symlinkat((r.Root() / "outside").c_str(), dir, name), 0);
                 }
             };
         },
         false},
        {"a staged file is swapped after its check",
         [](TempRoot& r, ScriptedOps& ops) {
             // The swap has to fall between the signature check and the call of Unchanged.
             // SetMode, in the first pass of MoveIntoPlace, lies between them.
             ops.beforeFileMode = [&r, done = false]() mutable {
                 if (done) {
                     return;
                 }
                 done = true;
                 const auto staging = StagingFolders(r.Program());
                 ASSERT_EQ(staging.size(), 1u);
                 const fs::path folder = r.Program() / staging[0];
                 WriteText(folder / "evil", "evil");
                 // The name f0 is the one StageEntry gives to entry 0. The new file is written
                 // while the old f0 still exists, so it has a different inode, and that is what
                 // Unchanged notices after the rename.
                 fs::rename(folder / "evil", folder / "f0");
             };
         },
         true},
    };
    for (const Case& c : cases) {
        TempRoot root;
        WriteText(root.Root() / "outside/keep.txt", "outside");
        SignedServer tree;
        tree.List("a.dll\tFirst");
        tree.File("a.dll", "", "new a");
        WriteText(root.Program() / "a.dll", "old a");
        ScriptedOps ops;
        c.prepare(root, ops);
        // Taken after prepare, so what the case planted on disk beforehand belongs to the expected
        // state.
        const auto before = Snapshot(root.Root());
        const auto outside = Snapshot(root.Root() / "outside");
        const auto planted = StagingFolders(root.Program());

        Session run(tree.Config(root.Program()), ops);
        const Outcome outcome = run->Install();
        EXPECT_EQ(Snapshot(root.Root() / "outside"), outside) << c.what;
        // Shows that the updater removed its own staging folder, after a success as well as after
        // a refusal.
        EXPECT_EQ(StagingFolders(root.Program()), planted) << c.what;
        if (c.refused) {
            EXPECT_EQ(outcome, Outcome::Refused) << c.what;
            EXPECT_EQ(run->Status(), "Staged file of First was changed: refused") << c.what;
            EXPECT_EQ(run->UpdateList()[0].State, text::kStateRefused) << c.what;
            EXPECT_EQ(Snapshot(root.Root()), before) << c.what;
            continue;
        }
        EXPECT_EQ(outcome, Outcome::Ok) << c.what << ": " << run->Status();
        // Starts from the state after the run and takes back each change that is allowed: the new
        // a.dll, the Data folder and the release record in it. What is left must equal the state
        // before, so an unexpected extra file or a missing one makes the comparison fail.
        auto expected = Snapshot(root.Root());
        // A link planted under a staging folder's name is passed over and left.
        for (const auto& entry : fs::directory_iterator(root.Program())) {
            if (entry.is_symlink() && entry.path().filename().string().rfind("temp-", 0) == 0) {
                // The link must still be there and point to the same place. It is then taken out
                // of the expected state, because it was planted during the run and is not in the
                // earlier snapshot.
                EXPECT_EQ(fs::read_symlink(entry.path()), root.Root() / "outside") << c.what;
                expected.erase("KTPro/" + entry.path().filename().string());
            }
        }
        expected["KTPro/a.dll"] = "old a";
        expected.erase("KTPro/Data");
        expected.erase("KTPro/Data/ktupdate.seq");
        EXPECT_EQ(expected, before) << c.what;
        EXPECT_EQ(ReadText(root.Program() / "a.dll"), "new a") << c.what;
    }
}

// The lists with two entries put a harmless a.dll before the one with the link. By the time the
// link is found, a.dll has been staged and prepared, and its old content must still be in place.
TEST(UpdaterAttack, LinkInATargetPathIsRefused) {
    struct Case {
        const char* what;
        std::string list;
        std::function<void(TempRoot&)> plant;
        std::string status;
        std::optional<std::size_t> refusedEntry; // none: refused by the check
    };
    // The first two links are met while the folders are opened, the third when the target itself
    // is examined in MoveIntoPlace. The last is met already in Check, which reads the installed
    // release from Data, so there is no list and no entry to mark.
    const Case cases[] = {
        {"plugins is a link to an outside folder", "a.dll\tFirst\r\np.so\tPlug-in\tplugins",
         [](TempRoot& r) {
             fs::create_directory_symlink(r.Root() / "outside", r.Program() / "plugins");
         },
         "Link in the path of Plug-in: refused", 1},
        {"a folder deeper down is a link", "a.dll\tFirst\r\nhelp.html\tHelp\tData\\Help\\en",
         [](TempRoot& r) {
             fs::create_directories(r.Program() / "Data");
             fs::create_directory_symlink(r.Root() / "outside", r.Program() / "Data/Help");
         },
         "Link in the path of Help: refused", 1},
        {"the file itself is a link to an outside file", "a.dll\tFirst\r\np.so\tPlug-in\tplugins",
         [](TempRoot& r) {
             fs::create_directories(r.Program() / "plugins");
             fs::create_symlink(r.Root() / "outside/keep.txt", r.Program() / "plugins/p.so");
         },
         "Link in the path of Plug-in: refused", 1},
        {"Data, which keeps the installed release, is a link", "a.dll\tFirst",
         [](TempRoot& r) {
             fs::create_directory_symlink(r.Root() / "outside", r.Program() / "Data");
         },
         "Link in the path of Data/ktupdate.seq: refused", std::nullopt},
    };
    for (const Case& c : cases) {
        TempRoot root;
        WriteText(root.Root() / "outside/keep.txt", "outside");
        SignedServer tree;
        // The lists differ, but the same three files are served in each case. Those that a list
        // does not name are simply not requested.
        tree.List(c.list);
        tree.File("a.dll", "", "new a");
        tree.File("p.so", "plugins",
                  "\x7f"
                  "ELF signed");
        tree.File("help.html", "Data\\Help\\en", "<html>");
        WriteText(root.Program() / "a.dll", "old a");
        c.plant(root);
        const auto before = Snapshot(root.Root());

        Session run(tree.Config(root.Program()));
        EXPECT_EQ(run->Install(), Outcome::Refused) << c.what;
        EXPECT_EQ(run->Status(), c.status) << c.what;
        if (c.refusedEntry) {
            EXPECT_EQ(run->UpdateList().size(), 2u) << c.what;
            // EXPECT_EQ does not end the test, so the size is tested again before indexing.
            if (run->UpdateList().size() > *c.refusedEntry) {
                EXPECT_EQ(run->UpdateList()[*c.refusedEntry].State, text::kStateRefused) << c.what;
            }
        } else {
            EXPECT_TRUE(run->UpdateList().empty()) << c.what;
        }
        EXPECT_EQ(Snapshot(root.Root()), before) << c.what;
        // A write through one of the links would have landed in this folder, and in the third case
        // in this very file.
        EXPECT_EQ(ReadText(root.Root() / "outside/keep.txt"), "outside") << c.what;
    }
}

} // namespace
} // namespace kt::update::testing
