/*
 * Asks the dynamic linker which file holds an address and cuts that file's path at its last slash.
 */
#include "plugin_dir.h"

#include <dlfcn.h>

namespace kt::modekit {

std::string LibraryFolder(const void* anyFunction) {
    Dl_info info{};
    if (::dladdr(anyFunction, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    // "/a/b.so" gives "/a"; a bare "b.so" gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace kt::modekit
