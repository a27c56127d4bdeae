/*
 * Picks a free name for a results folder and converts the marker, a short text that points to a
 * session's files, in both directions. MarkerText writes two record paths and the folder as three
 * CRLF lines. ParseMarker reads that layout back, also with bare LF ends or with lines lacking at
 * the end.
 */
#include "session_files.h"

#include <cstdio>

namespace kt::session {

std::string ChooseResultsFolderName(const std::tm& today,
                                    const std::function<bool(const std::string&)>& taken) {
    char date[64];
    (void)std::snprintf(date, sizeof date, "%d_%d_%d", today.tm_mday, today.tm_mon + 1,
                        today.tm_year + 1900);
    // The first free number wins: on 5 March 2026, with 5_3_2026_1 taken, the result is
    // 5_3_2026_2.
    for (int n = 1; n <= 1'000'000; ++n) {
        std::string name = std::string(date) + "_" + std::to_string(n);
        if (!taken(name)) {
            return name;
        }
    }
    // An empty name means that all the numbers were taken.
    return {};
}

std::string MarkerText(const std::string& resultsFolder) {
    std::string text;
    text += resultsFolder + "/" + std::string(kRecordName) + "\r\n";
    text += resultsFolder + "/" + std::string(kSecondRecordName) + "\r\n";
    text += resultsFolder + "/\r\n";
    return text;
}

MarkerContents ParseMarker(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < 3) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        // Leave before the remove_prefix below: npos + 1 wraps to 0, so the same line would be
        // read again.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    MarkerContents m;
    m.complete = lines.size() >= 3;
    if (!lines.empty()) {
        m.firstFile = lines[0];
    }
    if (lines.size() > 1) {
        m.secondFile = lines[1];
    }
    if (m.complete && !lines[2].empty()) {
        m.outputFolder = lines[2];
    } else {
        // A cut-off marker still yields the folder: "a/b/rec" gives "a/b/".
        const std::string& ref = m.firstFile.empty() ? m.secondFile : m.firstFile;
        const std::size_t slash = ref.rfind('/');
        if (slash != std::string::npos) {
            m.outputFolder = ref.substr(0, slash + 1);
        }
    }
    if (!m.outputFolder.empty() && m.outputFolder.back() != '/') {
        m.outputFolder += '/';
    }
    m.empty = m.firstFile.empty() && m.secondFile.empty();
    return m;
}

} // namespace kt::session
