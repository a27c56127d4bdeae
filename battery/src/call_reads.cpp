#include "call_reads.h"

#include "KTbattery_snapshot.h"

#include "kt/sysfs.h"

#include <fcntl.h>
#include <unistd.h>

namespace ktb {

namespace {
thread_local CallReads* t_callReads = nullptr; // the outermost scope's
} // namespace

CallScope::CallScope() {
    if (t_callReads == nullptr) {
        t_callReads = &own_.emplace();
    }
    reads_ = t_callReads;
}

CallScope::~CallScope() {
    if (own_) {
        t_callReads = nullptr;
    }
}

CallReads::CallReads() : CallReads(kt::sysfs::PowerSupplyRoot()) {}

CallReads::CallReads(std::string root) : root_(std::move(root)) {
    root_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

CallReads::~CallReads() {
    for (const auto& [entry, fd] : folders_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (root_fd_ >= 0) {
        ::close(root_fd_);
    }
}

int CallReads::Folder(const std::string& entry) {
    if (const auto it = folders_.find(entry); it != folders_.end()) {
        return it->second;
    }
    const int fd =
        root_fd_ >= 0 ? ::openat(root_fd_, entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    folders_.emplace(entry, fd);
    return fd;
}

const std::vector<std::string>& CallReads::Entries() {
    if (!entries_) {
        entries_ = root_fd_ >= 0 ? kt::sysfs::ListEntries(root_fd_) : std::vector<std::string>{};
    }
    return *entries_;
}

const std::optional<std::string>& CallReads::Read(std::string_view entry, std::string_view name) {
    key_.assign(entry);
    key_ += '/';
    key_ += name;
    if (const auto it = read_.find(key_); it != read_.end()) {
        return it->second;
    }
    // Entry names come from the listing or a device's own folder name (no
    // slashes) and attribute names from this library, so the path stays
    // below the root; the attribute itself is not followed if it is a link.
    const char* path = key_.c_str();
    const auto folder = folders_.find(entry);
    auto value = folder != folders_.end() && folder->second >= 0
                     ? kt::sysfs::ReadAttribute(folder->second, path + entry.size() + 1)
                     : kt::sysfs::ReadAttribute(root_fd_, path);
    return read_.emplace(key_, std::move(value)).first->second;
}

// The public snapshot is the outermost scope of every call made while it
// lives.
struct ReadingSnapshot::State {
    CallScope scope;
};

ReadingSnapshot::ReadingSnapshot() : state_(std::make_unique<State>()) {}

ReadingSnapshot::~ReadingSnapshot() = default;

} // namespace ktb
