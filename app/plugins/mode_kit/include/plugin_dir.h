#pragma once

#include <string>

namespace kt::modekit {

// The folder of the shared library that holds `anyFunction` (a plug-in's own
// function), without a trailing slash; empty when it cannot be told. A
// plug-in keeps its files beside itself.
std::string LibraryFolder(const void* anyFunction);

} // namespace kt::modekit
