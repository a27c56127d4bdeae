#include "kt/testing/environment.h"

#include <cstdlib>

namespace kt::testing {

// NOLINTBEGIN(concurrency-mt-unsafe): see the header; tests call these while no thread of theirs
// runs.
void SetEnv(const std::string& name, const std::string& value, bool replace) {
    ::setenv(name.c_str(), value.c_str(), replace ? 1 : 0);
}

void UnsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}
// NOLINTEND(concurrency-mt-unsafe)

} // namespace kt::testing
