// The updater's work without a window: checking the signed update list and
// installing the signed files into a portable program folder, whole or not
// at all. Every change of the status text or of the list is reported to the
// observer at once, because both operations run on the window's thread and
// the window must repaint while they work.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_walk.h"
#include "http_download.h"
#include "signature.h"
#include "signed_record.h"
#include "staged_file.h"
#include "update_file_ops.h"
#include "update_list.h"

namespace kt::update {

class UpdateObserver {
public:
    virtual ~UpdateObserver() = default;
    // The status text or an entry of the list changed.
    virtual void Changed() = 0;
};

struct UpdaterConfig {
    std::string programFolder; // no trailing '/'
    bool portable = true;      // an installed program is updated by its package manager
    std::string baseAddress;   // no trailing '/'
    std::optional<PublicKey> publicKey;
    std::string settingsProblem; // shown instead of connecting, when set
    DownloadLimits listLimits{64u << 10, std::chrono::seconds(15), std::chrono::seconds(30),
                              std::chrono::minutes(2)};
    DownloadLimits fileLimits{};
    // The pauses after each download and each move, so that a person can
    // read the status line.
    std::chrono::milliseconds pause{500};
    // The time a list's expiry is compared with.
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };
};

enum class Outcome {
    Ok,
    DownloadFailed, // no connection, an HTTP error, a cut-off transfer
    Refused,        // a missing or bad signature, an old or expired list, a link in a path
    LocalFailure,   // a folder or file of the program folder could not be made
    NotAvailable,   // not configured, or an installed program
};

// The texts the status line shows.
namespace text {
inline constexpr const char* kConnecting = "Connecting...";
inline constexpr const char* kReceivingList = "Recieving updates...";
inline constexpr const char* kDownloadError = "Error while downloading";
inline constexpr const char* kDisconnecting = "Disconnecting...";
inline constexpr const char* kAvailable = "Available updates:";
inline constexpr const char* kNoNewUpdates = "No New Updates...";
inline constexpr const char* kAllUpdated = "All Updated";
inline constexpr const char* kInstalled = "Installed by the package manager: update it there";
inline constexpr const char* kListNotSigned = "Update list not signed: refused";
inline constexpr const char* kListBadSignature = "Update list signature bad: refused";
inline constexpr const char* kListOlder = "Update list is older than the installed one: refused";
inline constexpr const char* kListExpired = "Update list has expired: refused";
// Entry states other than "<n> Kb" and "Done".
inline constexpr const char* kStateRefused = "Refused";
inline constexpr const char* kStateFailed = "Failed";
} // namespace text

class TUpdater {
public:
    explicit TUpdater(UpdaterConfig config, UpdateObserver* observer = nullptr,
                      UpdateFileOps& ops = SystemUpdateFileOps());

    // Fetches and checks the list: its signature, that its release is not
    // older than the installed one and that it has not expired. On success
    // UpdateList holds its entries.
    Outcome Check();

    // Installs every installable entry of the list (checking first when the
    // list is empty). On success the list is emptied and the status is
    // "All Updated", and the list's release is the installed one; on failure
    // no file of the program folder has changed.
    Outcome Install();

    const std::vector<Tupdate>& UpdateList() const { return list_; }
    const std::string& Status() const { return status_; }

private:
    // A file on its way into the program folder: a list entry's, or the
    // record of the installed release (no entry).
    struct Staged {
        std::optional<std::size_t> entry;
        std::string title;      // for the status texts
        std::string listFolder; // Folder as the list gives it
        std::string folder;     // below the program folder, '/' separated
        std::string fileName;
        bool executable = false;
        std::unique_ptr<TStagedFile> file;
        int targetFolder = -1; // open while the install's folder walk lives
    };

    void SetStatus(std::string text);
    void Notify();
    void Pause() const;
    // Downloads `url` whole (list and signatures); sets the status on failure.
    Outcome FetchSignature(const std::string& url, std::string& signature,
                           const std::string& notSignedStatus);
    Outcome LocalFailure(Tupdate* entry, const std::string& what, int error);
    Outcome Refuse(Tupdate* entry, const std::string& status);
    // The installed release's sequence; sets the status on failure.
    Outcome ReadInstalled(int programFolder, std::uint64_t& sequence);
    Outcome StageEntry(std::size_t index, int staging, std::vector<Staged>& staged);
    Outcome StageRelease(int programFolder, int staging, std::vector<Staged>& staged);
    Outcome MoveIntoPlace(TFolderWalk& folders, const std::string& stagingName,
                          std::vector<Staged>& staged);
    Tupdate* EntryOf(const Staged& s) { return s.entry ? &list_[*s.entry] : nullptr; }

    UpdaterConfig config_;
    UpdateObserver* observer_;
    UpdateFileOps& ops_;
    std::vector<Tupdate> list_;
    ReleaseStamp release_; // of the list checked last
    std::string status_;
};

} // namespace kt::update
