// The search for plug-in files below the program's plugins/ folder, with the
// rules that keep other users' code out of the program: a plug-in runs with
// the rights of whoever starts the benchmark, so a file or folder that
// someone else could have written is never loaded.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kt::plugins {

// The user and group facts the rules need. Tests give a fake; the real one
// asks the system's user database.
class Accounts {
public:
    virtual ~Accounts() = default;
    // The user the program runs as (the effective user).
    virtual uid_t ProgramUser() const;
    // True when group `gid` has a member besides `owner`: a user listed in
    // the group, or a user whose primary group it is. A user's private group
    // (Debian's default) has none.
    virtual bool GroupHasOthers(gid_t gid, uid_t owner) const;

private:
    mutable std::map<std::pair<gid_t, uid_t>, bool> cache_;
};

Accounts& SystemAccounts();

// Why a file or folder with these facts must not be used; empty when it may
// be. Its owner must be the program's user or root, nobody else may write it,
// and its group may write it only when the group is the owner's alone.
std::string Refusal(const struct stat& st, const Accounts& accounts);

// Receives one line for the log of the run for every entry that is refused.
using RefusalLog = std::function<void(const std::string& line)>;

// Collects the candidate files below `folder` (a path with or without a
// trailing slash): every entry at any depth whose name contains `text`
// (ASCII letters compared without case) anywhere, names beginning with "."
// skipped together with everything below them, each folder's entries in
// bytewise order, a folder's files before those of its subfolders.
//
// The folder is made canonical first, and only that tree is searched: a
// symbolic link is followed only when it leads to a place inside it, and a
// folder is searched once however many links lead to it. Entries refused by
// Refusal, links that lead outside or nowhere, and candidates that are not
// regular files (a named pipe would hang the loader) are skipped with a line
// to `log`. The result holds paths below `folder` as given.
std::vector<std::string> FindFiles(const std::string& folder, std::string_view text,
                                   const Accounts& accounts = SystemAccounts(),
                                   const RefusalLog& log = {});

} // namespace kt::plugins
