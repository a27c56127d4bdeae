#include "results_folder_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "paths.h"

namespace kt::session {

ResultsFolderGuard::ResultsFolderGuard(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) {
        error_ = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    if ((error_ = kt::paths::MakeWritableRoot())) {
        return;
    }
    if (::mkdir(folder_.c_str(), 0755) == 0) {
        created_ = true;
        return;
    }
    struct stat st {};
    if (errno != EEXIST) {
        error_ = {errno, std::generic_category()};
    } else if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error_ = std::make_error_code(std::errc::not_a_directory);
    }
}

ResultsFolderGuard::~ResultsFolderGuard() {
    if (created_) {
        (void)::rmdir(folder_.c_str()); // only when empty
    }
}

} // namespace kt::session
