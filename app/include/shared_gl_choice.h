// Whether the program must share its OpenGL contexts from the start. Only a
// plug-in that links a web engine itself needs it (the engine refuses to
// start in an application made without it; the program's own web browsing
// plug-in loads its engine later and needs nothing here), and it must be
// decided before the application object exists, that is before any plug-in
// is loaded. Sharing
// keeps a context, and with it the driver's threads, alive in every mode,
// so the plug-ins' files are looked at instead: the libraries each one
// needs, as its dynamic section names them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kt::program {

// The DT_NEEDED entries of the ELF shared object at `path`, in file order;
// nullopt when the file cannot be read or is no ELF file this program could
// load.
std::optional<std::vector<std::string>> NeededLibraries(const std::string& path);

// True when a library name is one of the web engine's.
bool IsWebEngineLibrary(const std::string& name);

// True when any plug-in candidate below `folder` (the files the loader would
// try, by the loader's own rules) needs a web engine library.
bool PluginsNeedSharedOpenGl(const std::string& folder);

} // namespace kt::program
