// Autostart entries: the program (or a plug-in) asks to be started at the next
// log-on, once or every time. They are per-user XDG autostart entries,
// <autostart folder>/KTPro-<name>.desktop; a once-entry carries
// X-KTPro-Once=true and is deleted by the next start of the program.
#pragma once

#include <string>
#include <string_view>

#include "atomic_file.h"

namespace kt::platform {

// The name reduced to letters, digits, "-" and "_", so that it can only name
// a file in the autostart folder. Empty when nothing is left.
std::string AutostartFileName(std::string_view name);

// Writes the entry `name` that starts `path` (both Windows-1251 texts).
// Fails for a name that reduces to nothing and for a path with a line break.
FileResult SetAutoRun(const std::string& folder, std::string_view name, std::string_view path,
                      bool once, FileOps& ops = SystemFileOps());

// Deletes the entry `name` when it exists and is of the given kind (a once
// entry or a permanent one).
bool DelAutoRun(const std::string& folder, std::string_view name, bool once);

// Deletes every once-entry of the program; returns how many.
int DeleteOnceEntries(const std::string& folder);

// The text of an entry, for tests and the log.
std::string AutostartEntryText(std::string_view nameUtf8, std::string_view pathUtf8, bool once);

} // namespace kt::platform
