/*
 * Builds the report section of a plug-in mode from the text of a session's log. Each line is
 * matched against the plug-in line form, the first match decides whose lines count, and its labels
 * and values become rows. Without a match there is no section.
 */
#include "plugin_mode_section.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace kt::report {

std::optional<ReportSection> PluginModeSection(std::string_view logText) {
    // "[hh:mm:ss]  name version: label: value"; the name and the version
    // are single words, the version begins with a digit.
    static const std::regex line(
        R"(^\[[^\]]*\]  ([A-Za-z][A-Za-z0-9_-]*) ([0-9][A-Za-z0-9.]*): ([^:]+): (.*)$)");
    static const std::regex sample(R"(^sample [0-9]+$)");
    ReportSection section;
    section.heading = "Plug-in mode";
    std::string plugin;
    std::istringstream in{std::string(logText)};
    std::string text;
    while (std::getline(in, text)) {
        // getline leaves the "\r" of a CRLF line in place, and it would hinder the match or end up
        // in the value.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            continue;
        }
        const std::string who = m[1].str() + " " + m[2].str();
        if (plugin.empty()) {
            plugin = who;
            section.rows.emplace_back("Plug-in", who);
        } else if (who != plugin) {
            continue; // another plug-in's line: only the mode's own count
        }
        std::string label = m[3].str();
        // Numbered samples share one row, so a long run does not fill the report: after "sample 1"
        // and "sample 2" the row reads "Last sample (sample 2)" with the second value.
        if (std::regex_match(label, sample)) {
            label = "Last sample (" + label + ")";
            auto last = section.rows.end();
            for (auto it = section.rows.begin(); it != section.rows.end(); ++it) {
                if (it->first.rfind("Last sample", 0) == 0) {
                    last = it;
                }
            }
            // The row is overwritten where it stands, so it keeps the place of the first sample
            // among the other rows.
            if (last != section.rows.end()) {
                *last = {label, m[4].str()};
                continue;
            }
        } else if (!label.empty()) {
            label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        }
        section.rows.emplace_back(label, m[4].str());
    }
    if (plugin.empty()) {
        return std::nullopt;
    }
    return section;
}

std::optional<ReportSection> PluginModeSectionOf(const std::filesystem::path& sessionFolder) {
    // A log that cannot be opened gives no section, the same result as a log without plug-in
    // lines.
    std::ifstream file(sessionFolder / "Log.txt", std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return PluginModeSection(text.str());
}

} // namespace kt::report
