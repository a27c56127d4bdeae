// The system's description of an error number, for messages.
#pragma once

#include <string>

namespace kt {

// What std::strerror says, without its buffer shared by all threads.
std::string ErrnoText(int error);

} // namespace kt
