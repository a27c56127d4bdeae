/*
 * Builds path strings by joining fixed names onto the executable's folder or an XDG folder.
 * WritableRoot and SettingsFile ask IsPortable on each call, so the layout follows the marker file
 * as it stands at that moment. The executable's folder and its override are the only state kept,
 * both under one mutex. Building a path creates nothing, so a folder that may be missing has to be
 * made with the Make functions before a file is written there.
 */
#include "paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace kt::paths {
namespace {

constexpr const char* kFolderName = "KTPro";
constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kPortableFolderMode = 0755;

// Guards both optionals below. It is not recursive, so code that holds it must not call AppDir or
// anything built on it.
std::mutex g_mutex;
std::optional<std::string> g_override;
std::optional<std::string> g_exeDir;

// Stops at one character, so "/" survives while "/opt/kt//" becomes "/opt/kt".
std::string StripTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

std::string ExecutableDir() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return ".";
        }
        // readlink cuts a long path without an error and adds no terminator, so only a result
        // shorter than the buffer is known to be whole. 4096 bytes from the first buffer lead to
        // another try with 8192.
        if (static_cast<std::size_t>(n) < buf.size()) {
            std::string exe(buf.data(), static_cast<std::size_t>(n));
            const std::size_t slash = exe.rfind('/');
            if (slash == std::string::npos) {
                return ".";
            }
            return slash == 0 ? std::string("/") : exe.substr(0, slash);
        }
        buf.resize(buf.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// An environment value is used only when it is an absolute path; the XDG
// rules say a relative one is invalid and must be ignored.
std::optional<std::string> AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // The first-character test also turns away a variable that is set but empty.
    if (v == nullptr || v[0] != '/') {
        return std::nullopt;
    }
    return StripTrailingSlashes(v);
}

std::optional<std::string> HomeDir() {
    if (auto home = AbsoluteEnv("HOME")) {
        return home;
    }
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
    // strings in pw point into buf, so the folder is copied out before buf is destroyed.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return StripTrailingSlashes(result->pw_dir);
    }
    return std::nullopt;
}

// $NAME, else $HOME/fallback. Without any home folder at all the program's
// own folder stands in for it.
std::string XdgBase(const char* name, const char* homeRelative) {
    if (auto v = AbsoluteEnv(name)) {
        return *v;
    }
    if (auto home = HomeDir()) {
        // A home of "/" is dropped to nothing first, giving "/.config" and not "//.config".
        return (*home == "/" ? std::string() : *home) + "/" + homeRelative;
    }
    return AppDir();
}

std::string Join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

// Accepts one path component only, so a joined name stays directly below its folder. A zero byte
// would end the path early once it is passed on as a C string.
bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string AppDir() {
    std::lock_guard lock(g_mutex);
    if (g_override) {
        return *g_override;
    }
    if (!g_exeDir) {
        // Looked up at the first call without an override and then kept, the "." fallback
        // included.
        g_exeDir = ExecutableDir();
    }
    return *g_exeDir;
}

void SetAppDirOverride(std::optional<std::string> dir) {
    std::lock_guard lock(g_mutex);
    if (dir) {
        g_override = StripTrailingSlashes(std::move(*dir));
    } else {
        g_override.reset();
    }
}

bool IsPortable() {
    return FileExists(Join(AppDir(), "portable"));
}

std::string WritableRoot() {
    if (IsPortable()) {
        return AppDir();
    }
    return Join(XdgBase("XDG_DATA_HOME", ".local/share"), kFolderName);
}

std::string SettingsFile() {
    if (IsPortable()) {
        return Join(AppDir(), "Data/ktPro.ini");
    }
    return Join(Join(XdgBase("XDG_CONFIG_HOME", ".config"), kFolderName), "ktPro.ini");
}

std::string SessionMarker() {
    return Join(WritableRoot(), "Discharge.txt");
}

std::string ResultsParent() {
    return WritableRoot();
}

std::optional<std::string> ResultsFolder(std::string_view name) {
    if (!PlainName(name)) {
        return std::nullopt;
    }
    return Join(ResultsParent(), name);
}

std::string DiskScratchFile() {
    return Join(WritableRoot(), "delete.me");
}

std::string RunLogFile() {
    return Join(WritableRoot(), "KTPro.log");
}

std::string AutostartFolder() {
    return Join(XdgBase("XDG_CONFIG_HOME", ".config"), "autostart");
}

std::string ScratchTemplate(std::string_view prefix) {
    std::string name(prefix);
    name += "XXXXXX";
    return Join(WritableRoot(), name);
}

std::string LanguageFile() {
    return Join(AppDir(), "Data/language.ini");
}

std::string DataPackage() {
    return Join(AppDir(), "Data/ktPro.kt3");
}

std::string PluginsFolder() {
    return Join(AppDir(), "plugins");
}

std::optional<std::string> HelpFile(std::string_view languageUtf8) {
    if (!PlainName(languageUtf8)) {
        return std::nullopt;
    }
    std::string name(languageUtf8);
    name += ".html";
    return Join(Join(AppDir(), "Data"), name);
}

// Walks the path one slash at a time: "/a/b" tries "/a", then "/a/b", where find returns npos and
// ends the loop. The umask still applies to the mode, existing folders keep theirs, and folders
// already made stay when a later one fails.
std::error_code MakeFolders(const std::string& dir, unsigned mode) {
    if (dir.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        const std::string part = dir.substr(0, pos);
        if (part.empty() || part == "/") {
            continue;
        }
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) == 0) {
            continue;
        }
        // Saved at once, because the stat below may overwrite errno.
        const int err = errno;
        struct stat st {};
        // Also covers another process making the folder first. stat follows links, so a link to a
        // folder passes, while a dangling link returns EEXIST.
        if (err == EEXIST && ::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return std::make_error_code(std::errc::not_a_directory);
            }
            continue;
        }
        return {err, std::generic_category()};
    }
    return {};
}

std::error_code MakeWritableRoot() {
    return MakeFolders(WritableRoot(), IsPortable() ? kPortableFolderMode : kPrivateFolderMode);
}

std::error_code MakeSettingsFolder() {
    // Parent drops the file name, so the portable layout makes the Data folder below AppDir.
    return MakeFolders(Parent(SettingsFile()),
                       IsPortable() ? kPortableFolderMode : kPrivateFolderMode);
}

} // namespace kt::paths
