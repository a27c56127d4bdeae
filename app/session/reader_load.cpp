/*
 * Shows the reader window through the session host as the load, and hides it to stop.
 */
#include "reader_load.h"

#include "session_controller.h"
#include "session_host.h"

namespace kt::session {

bool ReaderLoad::Start(std::u16string&) {
    host_.ShowReaderWindow();
    return true;
}

void ReaderLoad::Stop() {
    host_.HideReaderWindow();
}

int ReaderLoad::RefreshInterval() const {
    return kReaderRefresh;
}

} // namespace kt::session
