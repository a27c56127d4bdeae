// The results folder of a session that is being begun. A begin that does not
// go through leaves no empty folder behind: the guard removes the folder it
// created unless Commit ran. A folder that holds something by then (the log
// of a begin whose marker failed) stays, so that the failure can be read.
#pragma once

#include <string>
#include <system_error>

namespace kt::session {

class ResultsFolderGuard {
public:
    // Makes `folder` (one level; the writable root is made first) unless it
    // exists as a folder already. Error() says why it could not.
    explicit ResultsFolderGuard(std::string folder);
    ~ResultsFolderGuard();
    ResultsFolderGuard(const ResultsFolderGuard&) = delete;
    ResultsFolderGuard& operator=(const ResultsFolderGuard&) = delete;

    const std::error_code& Error() const { return error_; }
    // The folder stays whatever happens next.
    void Commit() { created_ = false; }

private:
    std::string folder_;
    std::error_code error_;
    bool created_ = false;
};

} // namespace kt::session
