// Check and install against a loopback server serving a signed tree.
#include "updater.h"

#include <cerrno>
#include <chrono>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted_ops.h"
#include "signed_tree.h"

namespace kt::update::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Records every status text and the list's states at each change.
class Recorder : public UpdateObserver {
public:
    // The recorder has to exist before the updater, whose constructor takes its address, so the
    // link back is made afterwards. A Changed call that arrives before Attach finds a null pointer
    // and is ignored.
    void Attach(const TUpdater* updater) { updater_ = updater; }
    void Changed() override {
        if (updater_ == nullptr) {
            return;
        }
        // A text is stored when it differs from the last one stored, so repeated notifications
        // leave one entry. The same text can still appear again later in the sequence.
        if (statuses.empty() || statuses.back() != updater_->Status()) {
            statuses.push_back(updater_->Status());
        }
        // The history is keyed by file name, so entries with the same name would share one. Empty
        // states are skipped, and a state repeated in a row is stored once: a series of
        // notifications in which an entry shows "1 Kb", "1 Kb", "Done" leaves "1 Kb", "Done".
        for (const Tupdate& e : updater_->UpdateList()) {
            auto& seen = states[e.FileName];
            if (!e.State.empty() && (seen.empty() || seen.back() != e.State)) {
                seen.push_back(e.State);
            }
        }
    }
    std::vector<std::string> statuses;
    std::map<std::string, std::vector<std::string>> states;

private:
    const TUpdater* updater_ = nullptr;
};

// Ties an updater to the recorder that observes it. The recorder is declared first, so it is
// destroyed last and outlives the updater that was given its address. For the same reason a
// Session must stay where it was built: moving it would leave the updater with the address of the
// old recorder.
struct Session {
    Recorder recorder;
    std::unique_ptr<TUpdater> updater;
    // The operations are passed on by reference, so a test that brings its own must declare them
    // before the Session.
    Session(UpdaterConfig config, UpdateFileOps& ops = SystemUpdateFileOps())
        : updater(std::make_unique<TUpdater>(std::move(config), &recorder, ops)) {
        recorder.Attach(updater.get());
    }
    TUpdater* operator->() { return updater.get(); }
};

// Walks the whole good path: check, look at the list, install, then compare the disk and the
// progress texts.
TEST(UpdaterNet, CheckListsEntriesAndInstallPutsThemInPlace) {
    TempRoot root;
    SignedServer tree;
    // A line holds name, title and folder, separated by tabs, and the folder may be left out for
    // the program folder. The folders are written once with a trailing backslash and once without,
    // and both must end up as ordinary directories below the program folder.
    tree.List("KTPro.bin\tMain program\r\n"
              "help.html\tHelp\tData\\Help\r\n"
              "empty.txt\tEmpty file\tData\\\r\n");
    // Exactly two pieces of 1024 bytes. The closing empty read counts as a third, which is why the
    // progress expected below reaches 3 x 1024 = 3072 of 2048.
    const std::string program(2048, 'p');
    tree.File("KTPro.bin", "", program);
    tree.File("help.html", "Data\\Help", "<html>");
    tree.File("empty.txt", "Data\\", "");

    Session run(tree.Config(root.Program()));
    // This must stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(run->Check(), Outcome::Ok) << run->Status();
    EXPECT_EQ(run->Status(), text::kAvailable);
    ASSERT_EQ(run->UpdateList().size(), 4u);
    EXPECT_EQ(run->UpdateList()[1].Title, "Help");
    EXPECT_EQ(run->UpdateList()[3].FileName, ""); // the CR LF at the end

    ASSERT_EQ(run->Install(), Outcome::Ok) << run->Status();
    EXPECT_EQ(run->Status(), text::kAllUpdated);
    EXPECT_TRUE(run->UpdateList().empty());
    // The folder is compared as a whole, so a staging folder left behind or a stray file fails the
    // test just as a missing file does. The empty file must exist too, and the install adds
    // Data/ktupdate.seq by itself.
    EXPECT_EQ(Snapshot(root.Program()), (std::map<std::string, std::string>{
                                            {"portable", ""},
                                            {"KTPro.bin", program},
                                            {"Data", "<dir>"},
                                            {"Data/Help", "<dir>"},
                                            {"Data/Help/help.html", "<html>"},
                                            {"Data/empty.txt", ""},
                                            {"Data/ktupdate.seq", "1000\n"},
                                        }));

    // One read per 1024-byte piece plus the final empty read, each counted
    // as a whole piece: an empty file shows 1024 and "1 Kb".
    const auto& statuses = run.recorder.statuses;
    EXPECT_THAT(statuses, Contains("Downloading 3072 of 2048"));
    EXPECT_THAT(statuses, Contains("Downloading 1024 of 0"));
    EXPECT_THAT(statuses, Contains("Recieving Empty file..."));
    EXPECT_EQ(run.recorder.states["KTPro.bin"],
              (std::vector<std::string>{"1 Kb", "2 Kb", "3 Kb", "Done"}));
    EXPECT_EQ(run.recorder.states["empty.txt"], (std::vector<std::string>{"1 Kb", "Done"}));
    // The empty last entry is never fetched.
    EXPECT_THAT(tree.Server().Requests(), Not(Contains("/update/")));
}

// A list cut after its first piece would still parse, only with fewer entries, so the test counts
// them and looks at the last title.
TEST(UpdaterNet, ListIsReadWholeNotCutAfterOnePiece) {
    TempRoot root;
    SignedServer tree;
    std::string list;
    // The lines are 15, 17 or 19 bytes long depending on the digits of i: 10 x 15 + 90 x 17 + 100
    // x 19 = 3580 bytes, more than three pieces of 1024.
    for (int i = 0; i < 200; ++i) {
        list += "file" + std::to_string(i) + "\tTitle " + std::to_string(i) + "\r\n";
    }
    ASSERT_GT(list.size(), 3000u);
    tree.List(list);
    Session run(tree.Config(root.Program()));
    ASSERT_EQ(run->Check(), Outcome::Ok) << run->Status();
    // 200 lines plus the empty entry after the last CR LF.
    ASSERT_EQ(run->UpdateList().size(), 201u);
    EXPECT_EQ(run->UpdateList()[199].Title, "Title 199");
}

TEST(UpdaterNet, UpdateWithoutCheckChecksFirstAndSetsModes) {
    TempRoot root;
    SignedServer tree;
    // There is no CR LF at the end here, so the list has no empty last entry.
    tree.List("tool\tTool\r\nlib.so\tLibrary\tplugins\r\nnotes.txt\tNotes");
    tree.File("tool", "", "new tool");
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one. The length 6 counts the 0x7f byte, three letters and two more bytes. This ELF
    // beginning is what sets the library apart from notes.txt, which gets mode 0644.
    tree.File("lib.so", "plugins",
              std::string("\x7f"
                          "ELF\x02\x01",
                          6));
    tree.File("notes.txt", "", "notes");
    WriteText(root.Program() / "tool", "old tool");
    // 0750 differs from both modes given to new files, 0755 and 0644, so finding it after the
    // install shows that it was taken over from the old file.
    fs::permissions(root.Program() / "tool", fs::perms(0750));

    Session run(tree.Config(root.Program()));
    ASSERT_EQ(run->Install(), Outcome::Ok) << run->Status();
    // Install was called without Check, so the first text recorded is still the one from before
    // the list was read, and kAvailable has to follow from the check that Install makes itself.
    EXPECT_EQ(run.recorder.statuses.front(), text::kNoNewUpdates);
    EXPECT_THAT(run.recorder.statuses, Contains(text::kAvailable));
    EXPECT_EQ(ReadText(root.Program() / "tool"), "new tool");
    // Keeps the permission bits and drops the file type. If stat fails, the zeroed struct gives 0,
    // which matches none of the expected modes.
    auto mode = [&](const char* name) {
        struct stat st {};
        ::stat((root.Program() / name).c_str(), &st);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode("tool"), 0750u);           // the replaced file's mode
    EXPECT_EQ(mode("plugins/lib.so"), 0755u); // a new program file
    EXPECT_EQ(mode("notes.txt"), 0644u);
}

// Each case serves a good entry first and one bad one after it: whole or
// nothing means neither is installed.
TEST(UpdaterNet, BadSignaturesRefuseTheWholeUpdate) {
    struct Case {
        const char* what;
        // Runs after the genuine a.dll is being served and decides what the server holds for
        // b.dll.
        std::function<void(SignedServer&)> serveBad;
        bool otherKey = false;
    };
    const Case cases[] = {
        {"tampered file",
         [](SignedServer& t) {
             // File serves the content with its signature. Serving the path again replaces the
             // content alone, so the signature still belongs to "genuine".
             t.File("b.dll", "plugins", "genuine");
             t.Server().Serve("/update/b.dll", "tampered");
         }},
        {"missing signature",
         [](SignedServer& t) {
             t.File("b.dll", "plugins", "genuine");
             t.Server().Remove("/update/b.dll.sig");
         }},
        {"signed for another folder", [](SignedServer& t) { t.File("b.dll", "Data", "genuine"); }},
        {"signed under another name",
         [](SignedServer& t) {
             // Key, stamp, folder and content are all right and the name alone differs, so a
             // refusal shows that the name is part of what is signed.
             t.Server().Serve("/update/b.dll", "genuine");
             t.Server().Serve("/update/b.dll.sig",
                              updatesign::SignFile(t.Keys().secretKey, t.Stamp(), "c.dll",
                                                   "plugins", "genuine"));
         }},
        {"signature without a release stamp",
         [](SignedServer& t) {
             // The right key signs the right name, folder and content, but the stamp is left out.
             // A signature that cannot be tied to a release must not count.
             t.File("b.dll", "plugins", "genuine");
             t.Server().Serve(
                 "/update/b.dll.sig",
                 updatesign::Sign(t.Keys().secretKey,
                                  FileSignatureMessage("b.dll", "plugins", "genuine")));
         }},
        {"short signature",
         [](SignedServer& t) {
             t.File("b.dll", "plugins", "genuine");
             t.Server().Serve("/update/b.dll.sig", "0123456789");
         }},
    };
    for (const Case& c : cases) {
        TempRoot root;
        SignedServer tree;
        tree.List("a.dll\tFirst\r\nb.dll\tSecond\tplugins\r\n");
        tree.File("a.dll", "", "new a");
        c.serveBad(tree);
        WriteText(root.Program() / "a.dll", "old a");
        // Taken from the folder above the program, so that files written beside the program would
        // be noticed as well.
        const auto before = Snapshot(root.Root());

        Session run(tree.Config(root.Program()));
        EXPECT_EQ(run->Install(), Outcome::Refused) << c.what;
        // The status names the entry by its title, not by its file name.
        EXPECT_THAT(run->Status(), HasSubstr("Second: refused")) << c.what;
        // A refused update keeps its list, unlike a refused list, so that the entry at fault can
        // be marked. The third entry is the empty one after the last CR LF.
        ASSERT_EQ(run->UpdateList().size(), 3u) << c.what;
        EXPECT_EQ(run->UpdateList()[1].State, text::kStateRefused) << c.what;
        EXPECT_EQ(Snapshot(root.Root()), before) << c.what;
    }
}

TEST(UpdaterNet, WrongKeyRefusesTheList) {
    TempRoot root;
    SignedServer tree;
    tree.List("a.dll\tFirst");
    tree.File("a.dll", "", "new a");
    UpdaterConfig config = tree.Config(root.Program());
    const auto other = updatesign::MakeKeyPair();
    // The server goes on signing with its own key while the updater checks against another, so
    // signatures that are otherwise correct must fail.
    std::copy(other.publicKey.begin(), other.publicKey.end(), config.publicKey->begin());
    const auto before = Snapshot(root.Root());

    Session run(std::move(config));
    EXPECT_EQ(run->Install(), Outcome::Refused);
    EXPECT_EQ(run->Status(), text::kListBadSignature);
    EXPECT_TRUE(run->UpdateList().empty());
    EXPECT_EQ(Snapshot(root.Root()), before);
    // The list is verified before the files it names are requested, so a bad list costs no further
    // download.
    EXPECT_THAT(tree.Server().Requests(), Not(Contains("/update/a.dll")));
}

// The status tells a missing signature from one that does not fit, but both end as Refused with an
// empty list.
TEST(UpdaterNet, UnsignedOrAlteredListShowsNothing) {
    struct Case {
        const char* what;
        std::function<void(SignedServer&)> serve;
        const char* status;
    };
    const Case cases[] = {
        {"no signature", [](SignedServer& t) { t.List("a\tA", false); }, text::kListNotSigned},
        {"altered after signing",
         [](SignedServer& t) {
             t.List("a\tA");
             // The altered list would send the same file to another folder, and the signature
             // still covers the line without that folder.
             t.Server().Serve("/update/to.dat", "a\tA\tplugins");
         },
         text::kListBadSignature},
        {"signature without a release stamp",
         [](SignedServer& t) {
             t.List("a\tA");
             t.Server().Serve("/update/to.dat.sig", updatesign::Sign(t.Keys().secretKey, "a\tA"));
         },
         text::kListBadSignature},
    };
    for (const Case& c : cases) {
        SignedServer tree;
        c.serve(tree);
        TempRoot root;
        Session run(tree.Config(root.Program()));
        EXPECT_EQ(run->Check(), Outcome::Refused) << c.what;
        EXPECT_EQ(run->Status(), c.status) << c.what;
        EXPECT_TRUE(run->UpdateList().empty()) << c.what;
    }
}

TEST(UpdaterNet, UnsafeNamesAreNeverFetched) {
    TempRoot root;
    SignedServer tree;
    // Pairs of name and folder. They cover separators inside a name, a folder that climbs out
    // directly, one that first goes down ("Data\..\.." ends one level above the program), an
    // absolute path and a drive letter.
    const std::vector<std::pair<std::string, std::string>> unsafe = {
        {"sub/evil.txt", ""},
        {"sub\\evil.txt", ""},
        {"up.txt", ".."},
        {"up2.txt", "Data\\..\\.."},
        {"abs.txt", root.Root().string()},
        {"drive.txt", "C:\\x"},
    };
    std::string list = "ok.txt\tFine\r\n";
    for (const auto& [name, folder] : unsafe) {
        list += name + "\tBad\t" + folder + "\r\n";
        // Signed and served, so only the name rule stops them.
        tree.File(name, folder, "evil");
    }
    tree.List(list);
    tree.File("ok.txt", "", "fine");
    const auto before = Snapshot(root.Root());

    Session run(tree.Config(root.Program()));
    // An unsafe name is passed over rather than refusing the update, unlike a bad signature: the
    // install succeeds with ok.txt alone.
    ASSERT_EQ(run->Install(), Outcome::Ok) << run->Status();
    auto expected = before;
    // The snapshot starts one level above the program folder, hence the KTPro prefix. Starting
    // there also brings to light files that escaped through "..".
    expected["KTPro/ok.txt"] = "fine";
    expected["KTPro/Data"] = "<dir>";
    expected["KTPro/Data/ktupdate.seq"] = "1000\n";
    EXPECT_EQ(Snapshot(root.Root()), expected);
    for (const std::string& request : tree.Server().Requests()) {
        // Searching for parts of the request also catches signature requests and names whose
        // separators were changed on the way. "evil" stands for both sub/evil.txt and
        // sub\evil.txt.
        for (const char* refused : {"evil", "up.txt", "up2.txt", "abs.txt", "drive.txt"}) {
            EXPECT_THAT(request, Not(HasSubstr(refused))) << request;
        }
    }
}

// "First" replaces a.dll in the program folder, "Second" is a new plugins/b.dll.
void ServeFirstReplacingAndSecondNew(SignedServer& tree, TempRoot& root) {
    // Without a CR LF at the end the list has exactly two entries, 0 for a.dll and 1 for b.dll.
    // The index failedEntry and the size check rely on this.
    tree.List("a.dll\tFirst\r\nb.dll\tSecond\tplugins");
    tree.File("a.dll", "", "new a");
    tree.File("b.dll", "plugins", "new b");
    WriteText(root.Program() / "a.dll", "old a");
}

TEST(UpdaterNet, LocalFailuresInstallNothingAndSaySo) {
    struct Case {
        const char* what;
        std::function<void(TempRoot&, ScriptedOps&)> prepare;
        const char* status;
        std::size_t failedEntry;
    };
    // The failures follow the stages of an install, from making folders and writing downloads to
    // moving files into place. Renames are counted from 0: number 0 moves a.dll into place, so
    // failing number 1 hits b.dll when the first file has already been replaced.
    const Case cases[] = {
        {"folder blocked by a file",
         [](TempRoot& r, ScriptedOps&) { WriteText(r.Program() / "plugins", "a file"); },
         "Cannot create folder plugins: Not a directory", 1},
        {"disk full", [](TempRoot&, ScriptedOps& ops) { ops.failWriteErrno = ENOSPC; },
         "Cannot write to temp: No space left on device", 0},
        {"old file cannot be kept", [](TempRoot&, ScriptedOps& ops) { ops.failLinkErrno = EMLINK; },
         "Cannot keep the old a.dll: Too many links", 0},
        {"mode cannot be set", [](TempRoot&, ScriptedOps& ops) { ops.failFileModeErrno = EPERM; },
         "Cannot prepare a.dll: Operation not permitted", 0},
        {"second move fails", [](TempRoot&, ScriptedOps& ops) { ops.failRenames = {1}; },
         "Cannot install Second: Input/output error", 1},
    };
    for (const Case& c : cases) {
        TempRoot root;
        SignedServer tree;
        ServeFirstReplacingAndSecondNew(tree, root);
        ScriptedOps ops;
        c.prepare(root, ops);
        // Taken after prepare, because the file that blocks the plugins folder is part of the
        // state to be kept.
        const auto before = Snapshot(root.Root());

        Session run(tree.Config(root.Program()), ops);
        EXPECT_EQ(run->Install(), Outcome::LocalFailure) << c.what;
        EXPECT_EQ(run->Status(), c.status) << c.what;
        ASSERT_EQ(run->UpdateList().size(), 2u) << c.what;
        EXPECT_EQ(run->UpdateList()[c.failedEntry].State, text::kStateFailed) << c.what;
        for (const Tupdate& e : run->UpdateList()) {
            // This holds for a.dll as well, even in the case where it had been moved into place
            // before the second move failed.
            EXPECT_NE(e.State, "Done") << c.what;
        }
        // The moved first file is put back, the folder made for the second
        // is gone again, and so is the staging folder.
        EXPECT_EQ(Snapshot(root.Root()), before) << c.what;
    }
}

TEST(UpdaterNet, OldFileThatCannotBePutBackIsKept) {
    TempRoot root;
    SignedServer tree;
    ServeFirstReplacingAndSecondNew(tree, root);
    ScriptedOps ops;
    ops.failRenames = {1, 2}; // the second move, then putting back the first
    Session run(tree.Config(root.Program()), ops);
    EXPECT_EQ(run->Install(), Outcome::LocalFailure);
    // The message must name the staging folder, since that is where the user finds the old file.
    EXPECT_THAT(run->Status(), ::testing::MatchesRegex("Cannot install Second \\(old files kept in "
                                                       "temp-[a-z0-9]{6}\\): Input/output error"));
    // "temp-" and six characters make the 11 characters cut out here.
    const std::string staging = run->Status().substr(run->Status().find("temp-"), 11);
    // The old a.dll, entry 0 of the list, survives in the staging folder because putting it back
    // failed. That is why this folder must not be removed as it is after other failures.
    EXPECT_EQ(ReadText(root.Program() / staging / "old0"), "old a");
    EXPECT_EQ(ReadText(root.Program() / "a.dll"), "new a");
    // The sequence file must not appear after a failed install, although a new a.dll is in place.
    EXPECT_FALSE(fs::exists(root.Program() / "Data/ktupdate.seq"));
}

TEST(UpdaterNet, BrokenServersAreCutOff) {
    using Misbehave = LoopbackServer::Misbehave;
    struct Case {
        const char* what;
        std::function<void(SignedServer&)> serve;
        bool noServer = false;
    };
    // The two size cases go one byte past their limits: 2^20 + 1 = 1048577 bytes for a file and 64
    // x 1024 + 1 = 65537 for the list.
    const Case cases[] = {
        {"no server", [](SignedServer&) {}, true},
        {"list without end",
         [](SignedServer& t) { t.Server().MisbehaveAt("/update/to.dat", Misbehave::Endless); }},
        {"list stalls",
         [](SignedServer& t) { t.Server().MisbehaveAt("/update/to.dat", Misbehave::Stall); }},
        {"file without end",
         [](SignedServer& t) { t.Server().MisbehaveAt("/update/a.dll", Misbehave::Endless); }},
        {"file stalls",
         [](SignedServer& t) { t.Server().MisbehaveAt("/update/a.dll", Misbehave::Stall); }},
        {"file announced larger than the cap",
         [](SignedServer& t) { t.File("a.dll", "", std::string((1u << 20) + 1, 'x')); }},
        {"list larger than 64 KiB", [](SignedServer& t) { t.List(std::string(65537, 'x')); }},
        {"file missing", [](SignedServer& t) { t.Server().Remove("/update/a.dll"); }},
        {"file redirected",
         [](SignedServer& t) { t.Server().MisbehaveAt("/update/a.dll", Misbehave::Redirect); }},
    };
    for (const Case& c : cases) {
        TempRoot root;
        SignedServer tree;
        tree.List("a.dll\tFirst");
        tree.File("a.dll", "", "new a");
        // Runs after a good list and file are in place, so each case spoils a single thing and the
        // download would otherwise succeed.
        c.serve(tree);
        UpdaterConfig config = tree.Config(root.Program());
        if (c.noServer) {
            config.baseAddress = "http://127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort());
        }
        const auto before = Snapshot(root.Root());

        Session run(std::move(config));
        // A steady clock, so that setting the system time during the run cannot distort the
        // measured time.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run->Install(), Outcome::DownloadFailed) << c.what;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run->Status(), text::kDownloadError) << c.what;
        EXPECT_EQ(Snapshot(root.Root()), before) << c.what;
        // Bounded by the stall and total limits (1 s and 8 s here), not by
        // the server.
        EXPECT_LT(took, std::chrono::seconds(20)) << c.what;
    }
}

TEST(UpdaterNet, InstalledProgramIsLeftToItsPackageManager) {
    TempRoot root;
    SignedServer tree;
    tree.List("a.dll\tFirst");
    tree.File("a.dll", "", "new a");
    // The marker file and the setting are both taken away, so that the folder and the
    // configuration agree that this is not a portable copy.
    fs::remove(root.Program() / "portable");
    UpdaterConfig config = tree.Config(root.Program());
    config.portable = false;
    const auto before = Snapshot(root.Root());

    Session run(std::move(config));
    EXPECT_EQ(run->Install(), Outcome::NotAvailable);
    EXPECT_EQ(run->Status(), text::kInstalled);
    EXPECT_EQ(Snapshot(root.Root()), before);
    // Not even the list is asked for: the updater decides this before it touches the network.
    EXPECT_TRUE(tree.Server().Requests().empty());
}

TEST(UpdaterNet, SettingsProblemIsShownAndNothingIsFetched) {
    TempRoot root;
    SignedServer tree;
    UpdaterConfig config = tree.Config(root.Program());
    // A problem found while reading the settings becomes the status word for word and stops Check
    // before its first request.
    config.settingsProblem = "No update server address in ktupdate.ini";
    Session run(std::move(config));
    EXPECT_EQ(run->Check(), Outcome::NotAvailable);
    EXPECT_EQ(run->Status(), "No update server address in ktupdate.ini");
    EXPECT_TRUE(tree.Server().Requests().empty());
}

} // namespace
} // namespace kt::update::testing
