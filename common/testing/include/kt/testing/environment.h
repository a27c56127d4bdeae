// Changing the process environment from tests.
#pragma once

#include <string>

namespace kt::testing {

// setenv/unsetenv for a test's own set-up and clean-up. Tests change the
// environment only between cases and before they start threads of their own,
// never while a thread of theirs may read it.
void SetEnv(const std::string& name, const std::string& value, bool replace = true);
void UnsetEnv(const std::string& name);

} // namespace kt::testing
