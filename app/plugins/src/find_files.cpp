/*
 * Searches a folder tree for regular files whose names contain a text, and passes over files and
 * folders that an account other than the program's user or root owns or could write to. FindFiles
 * resolves and checks the top folder, then a Walker descends from it, gathering matches and
 * reporting what it skips to the log callback. Each ownership and permission check goes through
 * Refusal, which asks Accounts whether a group has members besides the owner.
 */
#include "find_files.h"

#include "kt/sysfs.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace kt::plugins {

namespace {

// Only ASCII a to z change, whatever the locale; other bytes compare exactly.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ContainsNoCase(std::string_view name, std::string_view text) {
    if (text.empty()) {
        return true;
    }
    return std::search(name.begin(), name.end(), text.begin(), text.end(), [](char a, char b) {
               return Upper(a) == Upper(b);
           }) != name.end();
}

// An empty result means the path could not be resolved. realpath allocates the buffer with malloc,
// hence the free deleter.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The slash after the root matters: with root "/a/plug", "/a/plug/x" is inside but "/a/plugins" is
// not. Root "/" already ends in its slash, so it is matched separately.
bool Inside(const std::string& path, const std::string& root) {
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
            (root == "/" || path[root.size()] == '/'));
}

// The user id of the account `name`; nullopt when there is none or it
// cannot be read.
std::optional<uid_t> UserIdOf(const char* name) {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    int rc = 0;
    // ERANGE means the entry did not fit, so the same lookup is repeated with twice the room.
    while ((rc = ::getpwnam_r(name, &pw, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc != 0 || found == nullptr) {
        return std::nullopt;
    }
    return pw.pw_uid;
}

// Holds the search text as a view and the accounts and log by reference, so all three must outlive
// the walker.
class Walker {
public:
    Walker(std::string root, std::string_view text, const Accounts& accounts, const RefusalLog& log)
        : root_(std::move(root)), text_(text), accounts_(accounts), log_(log) {}

    // Takes the files of a folder first and descends into its subfolders afterwards. Folders are
    // entered whatever their name; the text filters only files and the messages about links.
    void Walk(const std::string& dir) {
        std::vector<std::string> folders;
        for (const std::string& name : kt::sysfs::ListFolder(dir)) {
            const std::string path = dir + "/" + name;
            struct stat st {};
            // lstat describes the link itself; stat would follow it and the link test below would
            // never hold.
            if (::lstat(path.c_str(), &st) != 0) {
                continue; // gone since the listing
            }
            const bool candidate = ContainsNoCase(name, text_);
            if (S_ISLNK(st.st_mode)) {
                const std::string real = RealPath(path);
                // This overwrites `st` with the target's data, so the type, owner and mode checks
                // below judge the target, while the path kept is still the link's.
                if (real.empty() || ::stat(real.c_str(), &st) != 0) {
                    if (candidate) {
                        Skip(path, "a symbolic link that leads nowhere");
                    }
                    continue;
                }
                // Comes before the containment check so that unrelated links pass without a log
                // line.
                if (!S_ISDIR(st.st_mode) && !candidate) {
                    continue; // a link to some other file is never used
                }
                if (!Inside(real, root_)) {
                    Skip(path, "a symbolic link that leads outside " + root_);
                    continue;
                }
            }
            if (S_ISDIR(st.st_mode)) {
                if (Allowed(path, st)) {
                    folders.push_back(path);
                }
            } else if (candidate) {
                if (!S_ISREG(st.st_mode)) {
                    Skip(path, "not a regular file");
                } else if (Allowed(path, st)) {
                    files.push_back(path);
                }
            }
        }
        for (const std::string& folder : folders) {
            struct stat st {};
            // Device and inode identify a folder however it was reached, so a link to a parent
            // folder ends here instead of recursing forever.
            if (::stat(folder.c_str(), &st) == 0 && Visit(st)) {
                Walk(folder);
            }
        }
    }

    // False when the folder has been searched already (a link back into the tree).
    bool Visit(const struct stat& st) { return visited_.insert({st.st_dev, st.st_ino}).second; }

    bool Allowed(const std::string& path, const struct stat& st) {
        const std::string why = Refusal(st, accounts_);
        if (why.empty()) {
            return true;
        }
        Skip(path, why);
        return false;
    }

    void Skip(const std::string& path, const std::string& why) {
        if (log_) {
            log_("Plug-in skipped: " + path + " is " + why);
        }
    }

    std::vector<std::string> files;

private:
    std::string root_;
    std::string_view text_;
    const Accounts& accounts_;
    const RefusalLog& log_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

} // namespace

uid_t Accounts::ProgramUser() const {
    return ::geteuid();
}

// True when someone besides `owner` belongs to the group, either as a listed member or through
// their primary group. Answers are cached per group and owner, so later account changes do not
// alter a cached one.
bool Accounts::GroupHasOthers(gid_t gid, uid_t owner) const {
    const auto key = std::make_pair(gid, owner);
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        return hit->second;
    }
    bool others = false;
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    group grp {};
    group* found = nullptr;
    int rc = 0;
    while ((rc = ::getgrgid_r(gid, &grp, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // A group id without an entry gives rc 0 and a null `found`; it has no listed members, but
    // accounts may still have it as primary group.
    if (rc != 0) {
        others = true; // a group that cannot be read is not known to be private
    } else if (found != nullptr && found->gr_mem != nullptr) {
        for (char** member = found->gr_mem; *member != nullptr && !others; ++member) {
            const std::optional<uid_t> uid = UserIdOf(*member);
            // A member name that resolves to no account counts as another user.
            others = !uid || *uid != owner;
        }
    }
    // gr_mem usually omits accounts whose primary group this is, so the whole account list is
    // searched for them too.
    if (!others) {
        // The account database has one cursor per process: one walk at a time.
        static std::mutex cursor;
        const std::lock_guard<std::mutex> lock(cursor);
        // NOLINTBEGIN(concurrency-mt-unsafe): the cursor is serialised by the lock above
        ::setpwent();
        std::vector<char> entryBuffer(16384);
        passwd pw{};
        passwd* entry = nullptr;
        for (;;) {
            const int got = ::getpwent_r(&pw, entryBuffer.data(), entryBuffer.size(), &entry);
            if (got == ERANGE) {
                entryBuffer.resize(entryBuffer.size() * 2); // the same entry comes again
                continue;
            }
            if (got != 0 || entry == nullptr) {
                break;
            }
            if (entry->pw_gid == gid && entry->pw_uid != owner) {
                others = true;
                break;
            }
        }
        ::endpwent();
        // NOLINTEND(concurrency-mt-unsafe)
    }
    cache_[key] = others;
    return others;
}

Accounts& SystemAccounts() {
    static Accounts accounts;
    return accounts;
}

// Gives the reason for a refusal, or an empty string for none. A root-owned file with mode 0664
// passes if its group holds nobody but root; with 0666 it is refused as writable by others, before
// the group is looked at.
std::string Refusal(const struct stat& st, const Accounts& accounts) {
    if (st.st_uid != accounts.ProgramUser() && st.st_uid != 0) {
        return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        return "writable by others";
    }
    if ((st.st_mode & S_IWGRP) != 0 && accounts.GroupHasOthers(st.st_gid, st.st_uid)) {
        return "writable by the shared group " + std::to_string(st.st_gid);
    }
    return {};
}

std::vector<std::string> FindFiles(const std::string& folder, std::string_view text,
                                   const Accounts& accounts, const RefusalLog& log) {
    std::string given = folder;
    // "plugins//" becomes "plugins", so joined paths get a single slash; a lone "/" is kept.
    while (given.size() > 1 && given.back() == '/') {
        given.pop_back();
    }
    // The resolved root serves the containment check, since link targets are resolved too; the
    // walk uses the caller's spelling, which the returned paths keep.
    const std::string root = RealPath(given);
    struct stat st {};
    if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return {}; // no plug-in folder: nothing to load and nothing to say
    }
    Walker walker(root, text, accounts, log);
    if (!walker.Allowed(given, st)) {
        return {};
    }
    // Marks the top folder as searched before the walk; otherwise a link back to it would have its
    // files listed twice.
    walker.Visit(st);
    walker.Walk(given);
    return std::move(walker.files);
}

} // namespace kt::plugins
