// Whether this machine has the libraries the web engine library needs,
// told without loading them: the program offers the mode only where it can
// run, and loading the engine at every start is what the split avoids.
#pragma once

#include <string>
#include <vector>

namespace webloop {

// The first of `libraries` (file names such as "libQt6WebEngineCore.so.6")
// that is a file in none of `folders`; "" when every one is there.
std::string FirstMissingLibrary(const std::vector<std::string>& libraries,
                                const std::vector<std::string>& folders);

// Where the dynamic loader looks for them, as far as this process tells:
// the folders of LD_LIBRARY_PATH, `ownFolder` (the engine's run path) and
// the folder that Qt's own core library was loaded from, where a Qt
// installation keeps its other libraries.
std::vector<std::string> EngineLibraryFolders(const std::string& ownFolder);

} // namespace webloop
