/*
 * Fetches a signed update list and installs the files it names into a portable program folder.
 * Check downloads the list and its signature, and parses the list only once the signature fits.
 * Install calls Check when the list is empty, then stages the installable entries one by one in
 * the temp folder, and moves them to their targets only when all are staged and verified. A Staged
 * record carries an entry between those two phases, and its empty or filled paths tell the cleanup
 * code what still exists. Progress goes out through the status text and the entries' State, with
 * the observer called synchronously.
 */
#include "updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "paths.h"
#include "update_settings.h"

namespace kt::update {
namespace {

// Both the read buffer's size and the unit of the "Kb" counter, so changing it changes what the
// window shows.
constexpr std::size_t kPiece = 1024;
constexpr unsigned kFolderMode = 0755;
constexpr std::uint64_t kSignatureCap = 1024;

// "/opt/kt/plugins/a.so" gives "/opt/kt/plugins". A path without a slash would come back whole,
// but targets contain one because they start with the program folder and "/".
std::string Parent(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// An empty file succeeds with an empty `out`; one that cannot be opened returns false and leaves
// `out` as it was.
bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The literal is split because a hex escape takes every hex digit after it: in one piece, the E of
// ELF would be read as part of the escape.
bool IsElf(const std::string& bytes) {
    return bytes.size() >= 4 && bytes.compare(0, 4,
                                              "\x7f"
                                              "ELF") == 0;
}

} // namespace

// The observer and the file operations are kept by pointer and reference, not owned, so both must
// outlive this object. The observer may be null.
TUpdater::TUpdater(UpdaterConfig config, UpdateObserver* observer, FileOps& ops)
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

// `entry` is null when the failure belongs to no single entry, as with the temp folder itself.
// State is set before the status so that one notification shows both. The error comes in as a
// value because cleanup calls made before this one may overwrite errno.
Outcome TUpdater::LocalFailure(Tupdate* entry, const std::string& what, int error) {
    if (entry != nullptr) {
        entry->State = text::kStateFailed;
    }
    SetStatus(what + ": " + std::strerror(error));
    return Outcome::LocalFailure;
}

Outcome TUpdater::FetchSignature(const std::string& url, std::string& signature,
                                 const std::string& notSignedStatus) {
    // A signature gets the time limits of a file download but a much smaller size cap.
    DownloadLimits limits = config_.fileLimits;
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

Outcome TUpdater::Check() {
    // Emptied before anything can fail, so a failed check leaves no old entries behind and the
    // next Install checks again.
    list_.clear();
    Notify();
    // Without a key nothing could be verified, so no connection is made. The dereference of
    // publicKey further down relies on this test.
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
    if (!Verify(*config_.publicKey, bytes, signature)) {
        SetStatus(text::kListBadSignature);
        return Outcome::Refused;
    }
    // Parsing comes after Verify, so bytes whose signature does not fit never reach the parser.
    list_ = ParseUpdateList(bytes);
    Notify();
    SetStatus(text::kDisconnecting);
    SetStatus(text::kAvailable);
    return Outcome::Ok;
}

// Downloads and verifies one entry. On Ok, `staged` holds the temp file, the target and the ELF
// flag; on failure the temp file has been removed and tempPath is empty. The entry must be one for
// which TargetFolder gives a value, since the result is dereferenced unchecked; Install calls this
// only after IsInstallable.
Outcome TUpdater::StageEntry(std::size_t index, Staged& staged) {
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

    // A unique name: two entries may carry the same FileName for two folders.
    std::string tempPath = TempFolder() + "/" + e.FileName + ".XXXXXX";
    const int fd = ops_.MakeTemp(tempPath.data());
    if (fd < 0) {
        return LocalFailure(&e, "Cannot write to temp", errno);
    }
    staged.entry = index;
    // Copied after MakeTemp, which gets the buffer of tempPath to fill in the final name.
    staged.tempPath = tempPath;
    // Cleanup for failures while fd is still open. The error is passed as an argument, so Close
    // and Unlink cannot change what is reported.
    auto fail = [&](Outcome outcome, int error, const std::string& what) {
        ops_.Close(fd);
        ops_.Unlink(tempPath.c_str());
        staged.tempPath.clear();
        if (outcome == Outcome::LocalFailure) {
            return LocalFailure(&e, what, error);
        }
        SetStatus(what);
        return outcome;
    };

    // The counter goes up by a whole piece per read, the last empty read
    // included, so an empty file shows 1024 and "1 Kb".
    std::uint64_t counter = 0;
    char piece[kPiece];
    for (;;) {
        const long n = dl.Read(piece, kPiece);
        if (n < 0) {
            return fail(Outcome::DownloadFailed, 0, text::kDownloadError);
        }
        counter += kPiece;
        // A write may take fewer bytes than offered: if 1000 of 1024 are taken, the next round
        // offers the 24 that start at piece + 1000.
        for (long done = 0; done < n;) {
            const ssize_t w = ops_.Write(fd, piece + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            // A write that takes nothing sets no errno, so it is reported as EIO instead of being
            // retried forever.
            if (w <= 0) {
                return fail(Outcome::LocalFailure, w < 0 ? errno : EIO, "Cannot write to temp");
            }
            done += w;
        }
        // A 1500-byte file read as 1024, 476 and 0 bytes ends with a counter of 3072 and "3 Kb".
        e.State = std::to_string(counter / kPiece) + " Kb";
        SetStatus("Downloading " + std::to_string(counter) + " of " + std::to_string(available));
        if (n == 0) {
            break;
        }
    }
    // The bytes must be on disk before a rename gives them the target's name; otherwise a crash
    // could leave that name on an incomplete file.
    if (ops_.Fsync(fd) != 0) {
        return fail(Outcome::LocalFailure, errno, "Cannot write to temp");
    }
    // `fail` is not used here because it would close fd a second time, and that number may already
    // belong to another file.
    if (ops_.Close(fd) != 0) {
        const int error = errno;
        ops_.Unlink(tempPath.c_str());
        staged.tempPath.clear();
        return LocalFailure(&e, "Cannot write to temp", error);
    }
    SetStatus(text::kDisconnecting);
    Pause();

    auto refuse = [&](const std::string& status) {
        ops_.Unlink(tempPath.c_str());
        staged.tempPath.clear();
        e.State = text::kStateRefused;
        SetStatus(status);
        return Outcome::Refused;
    };
    std::string signature;
    const Outcome fetched =
        FetchSignature(url + ".sig", signature, "No signature for " + e.Title + ": refused");
    if (fetched == Outcome::Refused) {
        // FetchSignature has already set the status. SetStatus takes its text by value, so status_
        // is copied before it is overwritten.
        return refuse(status_);
    }
    if (fetched != Outcome::Ok) {
        ops_.Unlink(tempPath.c_str());
        staged.tempPath.clear();
        return fetched;
    }
    // The signature is checked against what the disk gives back, so a fault in writing is caught
    // as well as one in the transfer.
    std::string bytes;
    if (!ReadWholeFile(tempPath, bytes)) {
        const int error = errno;
        ops_.Unlink(tempPath.c_str());
        staged.tempPath.clear();
        return LocalFailure(&e, "Cannot read back " + tempPath, error);
    }
    // Name and folder are part of the signed message, so a signature made for one entry does not
    // fit the same bytes under another name or folder.
    if (!Verify(*config_.publicKey, FileSignatureMessage(e.FileName, e.Folder, bytes), signature)) {
        return refuse("Bad signature for " + e.Title + ": refused");
    }
    const std::string folder = *TargetFolder(e);
    // With program folder "/opt/kt" and file "a.so", an empty folder gives "/opt/kt/a.so" and
    // "plugins" gives "/opt/kt/plugins/a.so".
    staged.target = config_.programFolder + (folder.empty() ? "" : "/" + folder) + "/" + e.FileName;
    staged.executable = IsElf(bytes);
    return Outcome::Ok;
}

// An empty tempPath means the file has already been moved or removed, so this may run after part
// of the moves.
void TUpdater::Discard(const std::vector<Staged>& staged) {
    for (const Staged& s : staged) {
        if (!s.tempPath.empty()) {
            ops_.Unlink(s.tempPath.c_str());
        }
    }
}

// Takes the staged files in two passes: prepare all, then rename all. Links and renames cannot
// cross filesystems, so the temp folder has to be on the same one as the targets.
Outcome TUpdater::MoveIntoPlace(std::vector<Staged>& staged) {
    // Everything that can fail before a file moves is done first: folders,
    // and a second link to every file about to be replaced, so that a move
    // that fails can put back the ones before it.
    auto dropBackups = [&] {
        for (Staged& s : staged) {
            if (!s.backup.empty()) {
                ops_.Unlink(s.backup.c_str());
                s.backup.clear();
            }
        }
    };
    auto failBeforeMoves = [&](Staged& s, const std::string& what, int error) {
        dropBackups();
        Discard(staged);
        return LocalFailure(&list_[s.entry], what, error);
    };
    for (std::size_t i = 0; i < staged.size(); ++i) {
        Staged& s = staged[i];
        const Tupdate& e = list_[s.entry];
        if (const std::error_code ec = paths::MakeFolders(Parent(s.target), kFolderMode)) {
            return failBeforeMoves(s, "Cannot create folder " + (e.Folder.empty() ? "." : e.Folder),
                                   ec.value());
        }
        // A new file gets 0755 if it is ELF, else 0644; a regular file being replaced passes on
        // its own mode, so 0640 stays 0640. Rename carries over the temp file's mode, so it is set
        // before the move.
        unsigned mode = s.executable ? 0755 : 0644;
        struct stat st {};
        // lstat looks at a symbolic link itself, not at what it points to, so the link is what
        // gets backed up and replaced.
        if (::lstat(s.target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                return failBeforeMoves(s, "Cannot replace folder " + e.FileName, EISDIR);
            }
            if (S_ISREG(st.st_mode)) {
                mode = st.st_mode & 07777;
            }
            // The index keeps the names apart even when two entries share a FileName. link fails
            // on a name that exists, so a leftover is removed first.
            s.backup = TempFolder() + "/" + std::to_string(i) + ".old";
            ::unlink(s.backup.c_str());
            if (::link(s.target.c_str(), s.backup.c_str()) != 0) {
                const int error = errno;
                s.backup.clear();
                return failBeforeMoves(s, "Cannot keep the old " + e.FileName, error);
            }
        } else if (errno != ENOENT) {
            // ENOENT is the normal case of a new file: backup stays empty, which tells the
            // rollback to remove the target instead of restoring it.
            return failBeforeMoves(s, "Cannot replace " + e.FileName, errno);
        }
        if (::chmod(s.tempPath.c_str(), mode) != 0) {
            return failBeforeMoves(s, "Cannot prepare " + e.FileName, errno);
        }
    }

    for (std::size_t k = 0; k < staged.size(); ++k) {
        Staged& s = staged[k];
        if (ops_.Rename(s.tempPath.c_str(), s.target.c_str()) != 0) {
            const int error = errno;
            bool restored = true;
            // Walks back over the finished moves: for k = 2 it handles 1, then 0, and for k = 0
            // nothing.
            for (std::size_t j = k; j-- > 0;) {
                Staged& back = staged[j];
                const int r = back.backup.empty()
                                  ? ops_.Unlink(back.target.c_str())
                                  : ops_.Rename(back.backup.c_str(), back.target.c_str());
                // Two entries may name one new file; the second unlink finds it gone.
                if (r == 0 || (back.backup.empty() && errno == ENOENT)) {
                    back.backup.clear();
                } else {
                    // The old file is still at back.backup; it must not be removed.
                    restored = false;
                }
            }
            Discard(staged);
            // From k on the old files are still in place, so their extra links can go. Below k, a
            // backup that is still set may be the last copy of the old file.
            for (std::size_t j = k; j < staged.size(); ++j) {
                if (!staged[j].backup.empty()) {
                    ops_.Unlink(staged[j].backup.c_str());
                }
            }
            const Tupdate& e = list_[s.entry];
            return LocalFailure(
                &list_[s.entry],
                "Cannot install " + e.Title + (restored ? "" : " (old files kept in temp)"), error);
        }
        s.tempPath.clear();
        // Syncing the folder makes the rename itself last through a crash. Failure is ignored
        // because the file is already in place.
        const int dir = ops_.OpenDirectory(Parent(s.target).c_str());
        if (dir >= 0) {
            ops_.Fsync(dir);
            ops_.Close(dir);
        }
        Pause();
    }
    // Backups go only after the last move, since until then a failure needs them. Install's rmdir
    // also needs the folder empty.
    dropBackups();
    for (const Staged& s : staged) {
        list_[s.entry].State = "Done";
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
    // A list left by an earlier Check is used as it is, without fetching it again.
    if (list_.empty()) {
        const Outcome checked = Check();
        if (checked != Outcome::Ok) {
            return checked;
        }
    }
    const std::string temp = TempFolder();
    if (const std::error_code ec = paths::MakeFolders(temp, kFolderMode)) {
        return LocalFailure(nullptr, "Cannot create folder temp", ec.value());
    }
    std::vector<Staged> staged;
    Outcome outcome = Outcome::Ok;
    // Stops at the first entry that fails, before any target has been touched. That entry has
    // cleaned up after itself; Discard below removes the ones staged before it.
    for (std::size_t i = 0; i < list_.size() && outcome == Outcome::Ok; ++i) {
        if (!IsInstallable(list_[i])) {
            continue;
        }
        Staged s;
        outcome = StageEntry(i, s);
        if (outcome == Outcome::Ok) {
            staged.push_back(std::move(s));
        }
    }
    if (outcome == Outcome::Ok) {
        outcome = MoveIntoPlace(staged);
    } else {
        Discard(staged);
    }
    // Only an empty folder goes; a file left in it by anyone stays.
    ::rmdir(temp.c_str());
    if (outcome != Outcome::Ok) {
        return outcome;
    }
    // Reached only on success. After a failed installation the list stays, so the entries' states
    // remain visible and the next Install tries the same list.
    list_.clear();
    SetStatus(text::kAllUpdated);
    return Outcome::Ok;
}

} // namespace kt::update
