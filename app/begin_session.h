// Carries out a command line's --begin once the windows exist: the mode as
// the options window would choose it, the quick length of --stop-after, and
// the begin itself as Shift+F3 gives it, or at the unplug when on mains.
#pragma once

#include "begin_option.h"

namespace kt::ui {
class TFMenu;
class TFOptions;
} // namespace kt::ui

namespace kt::program {

void StartRequestedSession(const BeginRequest& request, kt::ui::TFMenu& menu,
                           kt::ui::TFOptions& options);

} // namespace kt::program
