// The update list ("update/to.dat"): one entry per line, TAB-separated
// columns FileName, Title, Folder, in Windows-1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt::update {

// One entry of the update list. Texts are Windows-1251 bytes.
struct Tupdate {
    std::string FileName; // name on the server and on disk
    std::string Title;    // shown for the entry and in progress messages
    std::string Folder;   // target below the program folder; empty: the folder itself
    std::string State;    // progress: "<n> Kb" while downloading, "Done" when installed
};

// Splits the list's bytes into entries. A TAB moves to the next column (the
// fourth and later columns are dropped); a CR starts a new entry and skips
// the byte after it (the LF of CR LF). The list starts with one empty entry,
// so a list ending in CR LF ends with an empty entry, and an empty list is
// one empty entry.
std::vector<Tupdate> ParseUpdateList(std::string_view bytes);

// True when the entry may be downloaded: FileName is one plain name (not
// empty, no '/' or '\\', no drive or ':' and not "." or ".."), and Folder is
// relative (no leading separator, no drive) without a ".." step. Zero bytes
// are refused in both, since no file name can hold them.
bool IsInstallable(const Tupdate& entry);

// The entry's target folder below the program folder with '/' separators
// and without empty or "." steps ("" for the program folder itself), or
// std::nullopt when the entry is not installable.
std::optional<std::string> TargetFolder(const Tupdate& entry);

} // namespace kt::update
