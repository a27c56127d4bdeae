#include "kt/errno_text.h"

#include <cstring>

namespace kt {

std::string ErrnoText(int error) {
    char buffer[256];
    // The GNU form: returns either the buffer or a constant text of its own.
    return ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace kt
