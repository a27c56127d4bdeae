#include "session_journal.h"

#include "kt/json_writer.h"
#include "log.h"

namespace kt::session {

SessionJournal::SessionJournal(const std::string& folder, kt::FileOps* ops)
    : path_(folder + "/" + std::string(kJournalName)), ops_(ops) {}

std::error_code SessionJournal::Append(const JsonWriter& line) {
    kt::FileOps& ops = ops_ != nullptr ? *ops_ : kt::SystemFileOps();
    if (!started_) {
        // An earlier session of this run wrote into the same folder.
        (void)ops.Unlink(path_.c_str());
        started_ = true;
    }
    return AppendFlushedLine(ops, path_, line.str(), "\n");
}

} // namespace kt::session
