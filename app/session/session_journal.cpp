#include "session_journal.h"

#include <unistd.h>

#include "kt/json_writer.h"
#include "log.h"

namespace kt::session {

SessionJournal::SessionJournal(const std::string& folder)
    : path_(folder + "/" + std::string(kJournalName)) {}

std::error_code SessionJournal::Append(const JsonWriter& line) {
    if (!started_) {
        // An earlier session of this run wrote into the same folder.
        (void)::unlink(path_.c_str());
        started_ = true;
    }
    return AppendFlushedLine(path_, line.str(), "\n");
}

} // namespace kt::session
