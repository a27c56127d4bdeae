/*
 * Tells whether libraries are present by looking for their files, without loading them.
 * EngineLibraryFolders gives the search order: LD_LIBRARY_PATH, the caller's own folder, then the
 * folder Qt came from. FirstMissingLibrary tries each name in those folders.
 */
#include "engine_libraries.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QtGlobal>

#include <cstdlib>
#include <string_view>

namespace webloop {
namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string FirstMissingLibrary(const std::vector<std::string>& libraries,
                                const std::vector<std::string>& folders) {
    for (const std::string& library : libraries) {
        bool found = false;
        for (const std::string& folder : folders) {
            // An empty folder would turn into "/" + library and search the root directory.
            if (!folder.empty() && IsFile(folder + "/" + library)) {
                found = true;
                break;
            }
        }
        if (!found) {
            return library;
        }
    }
    return {};
}

std::vector<std::string> EngineLibraryFolders(const std::string& ownFolder) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            // "/a::/b" gives "/a", "" and "/b"; the empty entry is kept here and passed over by
            // FirstMissingLibrary.
            const auto colon = rest.find(':');
            folders.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    folders.push_back(ownFolder);
    Dl_info info{};
    // The address of a Qt function leads to the file Qt was loaded from.
    if (::dladdr(reinterpret_cast<const void*>(&qVersion), &info) != 0 && info.dli_fname != nullptr) {
        folders.push_back(FolderOf(info.dli_fname));
    }
    return folders;
}

} // namespace webloop
