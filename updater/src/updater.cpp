/*
 * Checks a signed update list and installs the files it names. Check fetches the list and its
 * signature, and fills list_ and release_ once signature, sequence and expiry have passed. Install
 * runs Check when list_ is empty, downloads and verifies each installable entry in a fresh staging
 * folder, adds the new release record, and only then lets MoveIntoPlace touch the target files. An
 * Outcome other than Ok ends the work at once, and the destructors of the staged files and folders
 * tidy up. Progress goes through SetStatus, which tells the observer each time.
 */
#include "updater.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "installed_release.h"
#include "kt/errno_text.h"
#include "staging_folder.h"
#include "update_settings.h"

namespace kt::update {
namespace {

constexpr std::size_t kPiece = 1024;
constexpr std::uint64_t kSignatureCap = 1024;

// Fewer than four bytes give false. The literal is in two parts because E is a hex digit and would
// otherwise be read as part of the \x escape.
bool IsElf(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.compare(0, 4,
                                              "\x7f"
                                              "ELF") == 0;
}

} // namespace

TUpdater::TUpdater(UpdaterConfig config, UpdateObserver* observer, UpdateFileOps& ops)
    : config_(std::move(config)), observer_(observer), ops_(ops) {}

void TUpdater::Notify() {
    if (observer_ != nullptr) {
        observer_->Changed();
    }
}

void TUpdater::SetStatus(std::string text) {
    status_ = std::move(text);
    Notify();
}

void TUpdater::Pause() const {
    if (config_.pause.count() > 0) {
        std::this_thread::sleep_for(config_.pause);
    }
}

// The entry's state is set before the status, so the one notification sent by SetStatus shows
// both. A null entry means that the failure belongs to no line of the list. The error comes in as
// a value, so later calls that change errno do not matter.
Outcome TUpdater::LocalFailure(Tupdate* entry, const std::string& what, int error) {
    if (entry != nullptr) {
        entry->State = text::kStateFailed;
    }
    SetStatus(what + ": " + kt::ErrnoText(error));
    return Outcome::LocalFailure;
}

Outcome TUpdater::Refuse(Tupdate* entry, const std::string& status) {
    if (entry != nullptr) {
        entry->State = text::kStateRefused;
    }
    SetStatus(status);
    return Outcome::Refused;
}

// Sets sequence only when it returns Ok. A damaged record is a failure of its own, not sequence 0,
// since 0 would let an older release pass the comparisons in Check and StageRelease.
Outcome TUpdater::ReadInstalled(int programFolder, std::uint64_t& sequence) {
    const InstalledRelease installed = ReadInstalledRelease(ops_, programFolder);
    switch (installed.result) {
    case InstalledRelease::Result::Ok:
        sequence = installed.sequence;
        return Outcome::Ok;
    case InstalledRelease::Result::Link:
        return Refuse(nullptr, std::string("Link in the path of ") + kReleasePath + ": refused");
    case InstalledRelease::Result::Damaged:
        SetStatus(std::string("Cannot read ") + kReleasePath + ": not a sequence number");
        return Outcome::LocalFailure;
    case InstalledRelease::Result::Failed:
        break;
    }
    return LocalFailure(nullptr, std::string("Cannot read ") + kReleasePath, installed.error);
}

Outcome TUpdater::FetchSignature(const std::string& url, std::string& signature,
                                 const std::string& notSignedStatus) {
    DownloadLimits limits = config_.fileLimits;
    // Signatures get their own small limit, while the other limits stay those of a file download.
    limits.maxBytes = kSignatureCap;
    HttpDownload dl(url, limits);
    if (!dl.Open()) {
        // The server answered that it has none: that is a refusal, not a
        // broken connection.
        if (dl.HttpStatus() >= 400) {
            SetStatus(notSignedStatus);
            return Outcome::Refused;
        }
        SetStatus(text::kDownloadError);
        return Outcome::DownloadFailed;
    }
    if (!dl.ReadAll(signature)) {
        SetStatus(text::kDownloadError);
        return Outcome::DownloadFailed;
    }
    return Outcome::Ok;
}

// Emptying list_ and release_ first means that a check that fails leaves nothing behind to
// install, and the next Install checks again. Both are filled together at the end, so release_ is
// the stamp of the list held in list_.
Outcome TUpdater::Check() {
    list_.clear();
    release_ = {};
    Notify();
    if (!config_.settingsProblem.empty() || !config_.publicKey) {
        SetStatus(config_.settingsProblem.empty() ? "No update key" : config_.settingsProblem);
        return Outcome::NotAvailable;
    }
    SetStatus(text::kConnecting);
    HttpDownload dl(config_.baseAddress + "/update/to.dat", config_.listLimits);
    if (!dl.Open()) {
        SetStatus(text::kDownloadError);
        return Outcome::DownloadFailed;
    }
    SetStatus(text::kReceivingList);
    // The signature covers the whole list, so the list is read whole.
    std::string bytes;
    if (!dl.ReadAll(bytes)) {
        SetStatus(text::kDownloadError);
        return Outcome::DownloadFailed;
    }
    std::string signature;
    const Outcome fetched =
        FetchSignature(config_.baseAddress + "/update/to.dat.sig", signature, text::kListNotSigned);
    if (fetched != Outcome::Ok) {
        return fetched;
    }
    const std::optional<SignedRecord> record = DecodeRecord(RecordKind::List, signature);
    // The sequence and expiry below come from the server, so they are used only after the
    // signature over them and the list has been verified.
    if (!record || !VerifyRecord(*config_.publicKey, RecordKind::List, *record, bytes)) {
        SetStatus(text::kListBadSignature);
        return Outcome::Refused;
    }
    const UniqueFd program(ops_, ops_.OpenDirectory(config_.programFolder.c_str()));
    if (!program.Valid()) {
        return LocalFailure(nullptr, "Cannot open the program folder", errno);
    }
    std::uint64_t installed = 0;
    if (const Outcome read = ReadInstalled(program.Get(), installed); read != Outcome::Ok) {
        return read;
    }
    // The same release again is a re-check, not a rollback.
    if (record->stamp.sequence < installed) {
        return Refuse(nullptr, text::kListOlder);
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(config_.clock().time_since_epoch())
            .count();
    // The expiry second itself is already too late: with an expiry of 1000, a clock at 999 passes
    // and one at 1000 does not.
    if (now >= record->stamp.expires) {
        return Refuse(nullptr, text::kListExpired);
    }
    release_ = record->stamp;
    list_ = ParseUpdateList(bytes);
    Notify();
    SetStatus(text::kDisconnecting);
    SetStatus(text::kAvailable);
    return Outcome::Ok;
}

// Downloads and verifies one entry. The staged file belongs to the local s until the last step, so
// an early return destroys it and removes it from the staging folder. Only a file that passed its
// checks reaches staged.
Outcome TUpdater::StageEntry(std::size_t index, int staging, std::vector<Staged>& staged) {
    Tupdate& e = list_[index];
    const std::string url = config_.baseAddress + "/update/" + EscapeUrlName(e.FileName);
    SetStatus(text::kConnecting);
    HttpDownload dl(url, config_.fileLimits);
    if (!dl.Open()) {
        SetStatus(text::kDownloadError);
        return Outcome::DownloadFailed;
    }
    const std::uint64_t available = dl.Available();
    SetStatus("Recieving " + e.Title + "...");

    Staged s;
    s.entry = index;
    s.title = e.Title;
    s.listFolder = e.Folder;
    // Dereferenced without a test, so this must hold a value for every entry that Install lets
    // through with IsInstallable.
    s.folder = *TargetFolder(e);
    s.fileName = e.FileName;
    // Numbered: two entries may carry one FileName for two folders, and a
    // long FileName must not grow past the longest name a folder takes.
    s.file = std::make_unique<TStagedFile>(ops_, staging, "f" + std::to_string(index));
    if (const int error = s.file->Create(); error != 0) {
        return LocalFailure(&e, "Cannot write to temp", error);
    }

    // The counter goes up by a whole piece per read, the last empty read
    // included, so an empty file shows 1024 and "1 Kb".
    std::uint64_t counter = 0;
    char piece[kPiece];
    for (;;) {
        const long n = dl.Read(piece, kPiece);
        if (n < 0) {
            SetStatus(text::kDownloadError);
            return Outcome::DownloadFailed;
        }
        counter += kPiece;
        // The last read returns 0 bytes, for which Write does nothing and reports success. If the
        // reads bring 1024, 476 and 0 bytes, 1500 bytes are written while the counter ends at 3072
        // and the state at "3 Kb".
        if (const int error = s.file->Write(piece, static_cast<std::size_t>(n)); error != 0) {
            return LocalFailure(&e, "Cannot write to temp", error);
        }
        e.State = std::to_string(counter / kPiece) + " Kb";
        SetStatus("Downloading " + std::to_string(counter) + " of " + std::to_string(available));
        if (n == 0) {
            break;
        }
    }
    // The data is forced to disk before a rename can give it the target's name, so a crash should
    // not leave that name on a half-written file.
    if (const int error = s.file->Flush(); error != 0) {
        return LocalFailure(&e, "Cannot write to temp", error);
    }
    SetStatus(text::kDisconnecting);
    Pause();

    std::string signature;
    const Outcome fetched =
        FetchSignature(url + ".sig", signature, "No signature for " + e.Title + ": refused");
    if (fetched == Outcome::Refused) {
        // FetchSignature has already set the status. Refuse is called with the same text to mark
        // the entry as well.
        return Refuse(&e, status_);
    }
    if (fetched != Outcome::Ok) {
        return fetched;
    }
    const std::optional<SignedRecord> record = DecodeRecord(RecordKind::File, signature);
    if (!record) {
        return Refuse(&e, "Bad signature for " + e.Title + ": refused");
    }
    // The bytes checked are the ones read back through the descriptor the
    // download went to, which is also the file that is moved into place.
    std::string message =
        StampBytes(RecordKind::File, record->stamp) + FileSignaturePrefix(e.FileName, e.Folder);
    // The message is the stamp, then the prefix with name and folder, then the file. This length
    // marks where the file begins, which the ELF test further down needs. Because name and folder
    // are signed too, a valid file served under another entry's name does not verify.
    const std::size_t prefix = message.size();
    if (const int error = s.file->AppendContents(message, config_.fileLimits.maxBytes);
        error != 0) {
        return LocalFailure(&e, "Cannot read back " + e.Title, error);
    }
    if (!Verify(*config_.publicKey, message, record->signature)) {
        return Refuse(&e, "Bad signature for " + e.Title + ": refused");
    }
    // A file of another release signed with the same key would otherwise
    // roll that one file back under a current list.
    if (record->stamp.sequence != release_.sequence) {
        return Refuse(&e, "Signature of " + e.Title + " is for another release: refused");
    }
    s.executable = IsElf(std::string_view(message).substr(prefix));
    staged.push_back(std::move(s));
    return Outcome::Ok;
}

// Stages the record of the new release as one more file. It is added after the entries and
// MoveIntoPlace works in order, so the new sequence is written to the program folder only once the
// files it speaks for are there.
Outcome TUpdater::StageRelease(int programFolder, int staging, std::vector<Staged>& staged) {
    // Read again: another run may have installed a newer release since the check.
    std::uint64_t installed = 0;
    if (const Outcome read = ReadInstalled(programFolder, installed); read != Outcome::Ok) {
        return read;
    }
    if (release_.sequence < installed) {
        return Refuse(nullptr, text::kListOlder);
    }
    if (release_.sequence == installed) {
        // The record already holds this sequence, so none is staged. The entries staged before are
        // still installed again.
        return Outcome::Ok;
    }
    Staged s;
    s.title = kReleasePath;
    s.listFolder = kReleaseFolder;
    s.folder = kReleaseFolder;
    s.fileName = kReleaseFile;
    s.file = std::make_unique<TStagedFile>(ops_, staging, "release");
    const std::string text = InstalledReleaseText(release_.sequence);
    int error = s.file->Create();
    if (error == 0) {
        error = s.file->Write(text.data(), text.size());
    }
    if (error == 0) {
        error = s.file->Flush();
    }
    if (error != 0) {
        return LocalFailure(nullptr, "Cannot write to temp", error);
    }
    staged.push_back(std::move(s));
    return Outcome::Ok;
}

// Works in two passes. The first prepares folders, old links and modes, and can return without a
// target file having moved. The second renames one file after another and, on a failure, undoes
// those already renamed.
Outcome TUpdater::MoveIntoPlace(TFolderWalk& folders, const std::string& stagingName,
                                std::vector<Staged>& staged) {
    // Everything that can fail before a file moves is done first: the
    // folders, and a second name of every file about to be replaced, so that
    // a move that fails can put back the ones before it.
    for (std::size_t i = 0; i < staged.size(); ++i) {
        Staged& s = staged[i];
        Tupdate* e = EntryOf(s);
        const std::string linkStatus = "Link in the path of " + s.title + ": refused";
        const TFolderWalk::Opened folder = folders.Open(s.folder);
        if (folder.result == TFolderWalk::Result::Link) {
            return Refuse(e, linkStatus);
        }
        if (folder.result != TFolderWalk::Result::Ok) {
            return LocalFailure(
                e, "Cannot create folder " + (s.listFolder.empty() ? "." : s.listFolder),
                folder.error);
        }
        // A new file gets 0755 when it is an ELF file and 0644 otherwise. A regular file that is
        // replaced hands its own permission bits on, so an old mode of 0700 stays 0700 whatever
        // the content.
        unsigned mode = s.executable ? 0755 : 0644;
        struct stat st {};
        if (ops_.StatAt(folder.fd, s.fileName.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                return Refuse(e, linkStatus);
            }
            if (S_ISDIR(st.st_mode)) {
                return LocalFailure(e, "Cannot replace folder " + s.fileName, EISDIR);
            }
            if (S_ISREG(st.st_mode)) {
                mode = st.st_mode & 07777;
            }
            if (const int error = s.file->KeepOld(folder.fd, s.fileName, "old" + std::to_string(i));
                error != 0) {
                return LocalFailure(e, "Cannot keep the old " + s.fileName, error);
            }
        } else if (errno != ENOENT) {
            return LocalFailure(e, "Cannot replace " + s.fileName, errno);
        }
        if (const int error = s.file->SetMode(mode); error != 0) {
            return LocalFailure(e, "Cannot prepare " + s.fileName, error);
        }
        // Only the number is stored. The descriptor belongs to the folder walk, which therefore
        // has to outlive the second pass.
        s.targetFolder = folder.fd;
    }

    for (std::size_t k = 0; k < staged.size(); ++k) {
        Staged& s = staged[k];
        // Asked right before the rename, because the rename goes by name while the signature was
        // checked through the descriptor. Unchanged ties the two together by device and inode.
        const bool unchanged = s.file->Unchanged();
        const int error = unchanged ? s.file->MoveInto(s.targetFolder, s.fileName) : 0;
        if (!unchanged || error != 0) {
            bool restored = true;
            // Runs from k - 1 down to 0: a failure at k = 2 undoes file 1, then file 0. File k
            // itself has not moved. The reverse order matters when two entries share a target, as
            // the later one must go first.
            for (std::size_t j = k; j-- > 0;) {
                // Undo stands on the left of &&, so it still runs for the remaining files after
                // one of them has failed.
                restored = staged[j].file->Undo() && restored;
            }
            if (!unchanged) {
                return Refuse(EntryOf(s), "Staged file of " + s.title + " was changed: refused");
            }
            return LocalFailure(EntryOf(s),
                                "Cannot install " + s.title +
                                    (restored ? "" : " (old files kept in " + stagingName + ")"),
                                error);
        }
        // Asks for the rename itself to reach the disk, which flushing the file does not cover.
        // The result is not used, as the file is in place by now.
        ops_.Fsync(s.targetFolder);
        if (s.entry) {
            Pause();
        }
    }
    // Called after the last move. Until then, a return leaves the folders made for this
    // installation to be removed with the walk.
    folders.KeepCreated();
    for (const Staged& s : staged) {
        if (Tupdate* e = EntryOf(s)) {
            e->State = "Done";
        }
    }
    Notify();
    return Outcome::Ok;
}

Outcome TUpdater::Install() {
    SetStatus(text::kNoNewUpdates);
    if (!config_.portable) {
        SetStatus(text::kInstalled);
        return Outcome::NotAvailable;
    }
    // A list from an earlier Check is used as it is, together with the stamp that came with it.
    if (list_.empty()) {
        const Outcome checked = Check();
        if (checked != Outcome::Ok) {
            return checked;
        }
    }
    const UniqueFd program(ops_, ops_.OpenDirectory(config_.programFolder.c_str()));
    if (!program.Valid()) {
        return LocalFailure(nullptr, "Cannot open the program folder", errno);
    }
    // Declared in this order so that they go in the reverse one: the staged
    // files first, then the folders made for them, then the staging folder.
    TStagingFolder staging(ops_, program.Get());
    if (const int error = staging.Make(); error != 0) {
        return LocalFailure(nullptr, "Cannot create a private folder for the download", error);
    }
    TFolderWalk folders(ops_, program.Get(), true);
    std::vector<Staged> staged;
    Outcome outcome = Outcome::Ok;
    // Stops at the first entry that fails, so MoveIntoPlace runs only when the whole release has
    // been staged.
    for (std::size_t i = 0; i < list_.size() && outcome == Outcome::Ok; ++i) {
        if (IsInstallable(list_[i])) {
            outcome = StageEntry(i, staging.Fd(), staged);
        }
    }
    if (outcome == Outcome::Ok) {
        outcome = StageRelease(program.Get(), staging.Fd(), staged);
    }
    if (outcome == Outcome::Ok) {
        outcome = MoveIntoPlace(folders, staging.Name(), staged);
    }
    if (outcome != Outcome::Ok) {
        return outcome;
    }
    // With the list empty, the next Install fetches and checks a new one.
    list_.clear();
    SetStatus(text::kAllUpdated);
    return Outcome::Ok;
}

} // namespace kt::update
