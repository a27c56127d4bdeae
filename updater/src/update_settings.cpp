/*
 * Finds and reads the updater's settings and escapes names for use in addresses. LoadSettings
 * takes the first existing file from SettingsCandidates, then validates the address and the key.
 * It reports trouble through the problem text rather than by failing, so callers must look at that
 * before using the other fields.
 */
#include "update_settings.h"

#include <sys/stat.h>

#include <cstdlib>

#include "ini_file.h"

namespace kt::update {
namespace {

constexpr const char* kSection = "Update";

// Only s is lowered, and only for ASCII letters, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG rules ask, and HOME is tried next. With neither
    // usable, the result is empty and only the program folder is searched.
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config";
    }
    return {};
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<std::string> SettingsCandidates(const std::string& programFolder) {
    std::vector<std::string> files;
    const std::string config = ConfigHome();
    if (!config.empty()) {
        files.push_back(config + "/KTPro/ktupdate.ini");
    }
    files.push_back(programFolder + "/Data/ktupdate.ini");
    return files;
}

UpdaterSettings LoadSettings(const std::string& programFolder) {
    UpdaterSettings settings;
    for (const std::string& file : SettingsCandidates(programFolder)) {
        // Existence alone decides. If this file turns out to be unreadable or incomplete, the next
        // candidate is not tried.
        if (IsFile(file)) {
            settings.source = file;
            break;
        }
    }
    if (settings.source.empty()) {
        settings.problem = "No ktupdate.ini found";
        return settings;
    }
    std::error_code error;
    const IniFile ini = IniFile::Load(settings.source, &error);
    if (error) {
        settings.problem = "Cannot read " + settings.source;
        return settings;
    }
    std::string base = ini.ReadString(kSection, "BaseAddress", "");
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (StartsWithNoCase(base, "http://") || StartsWithNoCase(base, "https://")) {
        settings.baseAddress = base;
    }
    settings.publicKey = DecodePublicKey(ini.ReadString(kSection, "PublicKey", ""));
    // One problem is reported at a time, the address before the key.
    if (settings.baseAddress.empty()) {
        settings.problem = "No update server address in ktupdate.ini";
    } else if (!settings.publicKey) {
        settings.problem = "No valid update key in ktupdate.ini";
    }
    return settings;
}

std::string EscapeUrlName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte of 0x80 or above must not turn negative before it indexes
    // kHex. A space (0x20) gives "%20" and '/' (0x2F) gives "%2F".
    for (unsigned char c : name) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace kt::update
