// The updater's work without a window: checking the signed update list and
// installing the signed files into a portable program folder, whole or not
// at all. Every change of the status text or of the list is reported to the
// observer at once, because both operations run on the window's thread and
// the window must repaint while they work.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "http_download.h"
#include "signature.h"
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
};

enum class Outcome {
    Ok,
    DownloadFailed, // no connection, an HTTP error, a cut-off transfer
    Refused,        // a missing or bad signature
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
// Entry states other than "<n> Kb" and "Done".
inline constexpr const char* kStateRefused = "Refused";
inline constexpr const char* kStateFailed = "Failed";
} // namespace text

class TUpdater {
public:
    explicit TUpdater(UpdaterConfig config, UpdateObserver* observer = nullptr,
                      FileOps& ops = SystemFileOps());

    // Fetches and checks the list; on success UpdateList holds its entries.
    Outcome Check();

    // Installs every installable entry of the list (checking first when the
    // list is empty). On success the list is emptied and the status is
    // "All Updated"; on failure no file of the program folder has changed.
    Outcome Install();

    const std::vector<Tupdate>& UpdateList() const { return list_; }
    const std::string& Status() const { return status_; }

private:
    struct Staged {
        std::size_t entry;
        std::string tempPath;
        std::string target;
        std::string backup; // a link to the file replaced, empty when none
        bool executable = false;
    };

    void SetStatus(std::string text);
    void Notify();
    void Pause() const;
    // Downloads `url` whole (list and signatures); sets the status on failure.
    Outcome FetchSignature(const std::string& url, std::string& signature,
                           const std::string& notSignedStatus);
    Outcome LocalFailure(Tupdate* entry, const std::string& what, int error);
    Outcome StageEntry(std::size_t index, Staged& staged);
    Outcome MoveIntoPlace(std::vector<Staged>& staged);
    void Discard(const std::vector<Staged>& staged);
    std::string TempFolder() const { return config_.programFolder + "/temp"; }

    UpdaterConfig config_;
    UpdateObserver* observer_;
    FileOps& ops_;
    std::vector<Tupdate> list_;
    std::string status_;
};

} // namespace kt::update
