// One export call's view of the power-supply tree.
//
// The root is opened and listed once, and every attribute file is read at
// most once per call, however many requests of the call need it (the nested
// status request of the record call, and exports called by other exports,
// included): on real hardware a read can make the driver ask the battery's
// firmware, and one call should describe one state of the battery, not
// several. Nothing outlives the call; the next call reads everything afresh.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktb {

class CallReads {
public:
    // The power-supply root (/sys/class/power_supply or KTBATTERY_SYSFS).
    CallReads();
    // Another folder taken as the root (a device opened by its path alone).
    explicit CallReads(std::string root);
    ~CallReads();
    CallReads(const CallReads&) = delete;
    CallReads& operator=(const CallReads&) = delete;

    const std::string& root() const { return root_; }
    // -1 when the root cannot be opened: then every read fails.
    int root_fd() const { return root_fd_; }

    // The folder `entry` below the root, opened once per call and closed
    // with the object; -1 when it cannot be opened.
    int Folder(const std::string& entry);

    // The root's entry names without dot-names, in bytewise order.
    const std::vector<std::string>& Entries();

    // Attribute `name` of the folder `entry` below the root, trailing white
    // space removed; nullopt when it cannot be read. Read through the folder
    // when it is open (a device: its link is not resolved again), else by
    // its path. The reference stays valid for the object's life.
    const std::optional<std::string>& Read(std::string_view entry, std::string_view name);

private:
    std::string root_;
    int root_fd_ = -1;
    std::optional<std::vector<std::string>> entries_;
    std::map<std::string, std::optional<std::string>, std::less<>> read_;
    std::map<std::string, int, std::less<>> folders_;
    std::string key_; // reused for lookups
};

// The reads of the export call running on this thread. An export that
// another export calls (the derived values each take a fresh record, the
// total-time estimate four of them) reads through the outermost call's
// reads, so that the whole call describes one state of the battery and
// reads each attribute once. The outermost scope owns the reads; they end
// with it.
class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    CallReads& reads() const { return *reads_; }

private:
    std::optional<CallReads> own_;
    CallReads* reads_ = nullptr;
};

} // namespace ktb
