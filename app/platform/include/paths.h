// Every path that the program reads its resources from or writes its files
// to. Nothing else in the program builds these paths.
//
// Read-only resources stand beside the executable, in AppDir. Files that the
// program writes go to a writable root: AppDir itself when a file `portable`
// stands beside the executable (the build tree and the portable archive),
// else the user's XDG folders ($XDG_DATA_HOME/KTPro for data,
// $XDG_CONFIG_HOME/KTPro/ktPro.ini for the settings).
//
// All paths are UTF-8 byte strings with no trailing slash. The functions only
// build names; the Make* functions create folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kt::paths {

// The folder of the running executable (/proc/self/exe), no trailing slash.
std::string AppDir();

// Replaces AppDir for tests and tools; std::nullopt restores the real one.
void SetAppDirOverride(std::optional<std::string> dir);

// True when a file `portable` stands beside the executable.
bool IsPortable();

// --- Files the program writes -------------------------------------------

// The folder that holds everything the program writes apart from the
// settings: AppDir when portable, else $XDG_DATA_HOME/KTPro.
std::string WritableRoot();

// Data/ktPro.ini in AppDir when portable, else $XDG_CONFIG_HOME/KTPro/ktPro.ini.
std::string SettingsFile();

// The session marker "Discharge.txt" in the writable root.
std::string SessionMarker();

// The folder below which the results folders (day_month_year_n) are made.
std::string ResultsParent();

// The results folder `name` below ResultsParent; a name that is not a single
// plain folder name (a slash, a zero byte, "." or "..") gives std::nullopt.
std::optional<std::string> ResultsFolder(std::string_view name);

// The disk thread's scratch file "delete.me" in the writable root.
std::string DiskScratchFile();

// The log of the run, "KTPro.log" in the writable root.
std::string RunLogFile();

// The per-user autostart folder, $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart), in both layouts: log-on starts are the desktop's,
// not the program folder's.
std::string AutostartFolder();

// A mkstemp template for short-lived scratch files in the writable root
// (the disk score's test files), ending in "XXXXXX".
std::string ScratchTemplate(std::string_view prefix);

// --- Read-only resources under AppDir ------------------------------------

std::string LanguageFile();  // Data/language.ini
std::string DataPackage();   // Data/ktPro.kt3
std::string PluginsFolder(); // plugins

// The help page of a language, Data/<language>.html. A name that could leave
// the Data folder (a slash, a zero byte, "." or "..") gives std::nullopt.
std::optional<std::string> HelpFile(std::string_view languageUtf8);

// --- Creating the writable folders ---------------------------------------

// Creates the writable root and its parents when missing. In the installed
// layout new folders get mode 0700 (the user's private data).
std::error_code MakeWritableRoot();

// Creates the folder of the settings file when missing (0700 when installed).
std::error_code MakeSettingsFolder();

// mkdir -p: creates `dir` and its missing parents with `mode`. An existing
// folder is fine; an existing non-folder is ENOTDIR.
std::error_code MakeFolders(const std::string& dir, unsigned mode);

} // namespace kt::paths
