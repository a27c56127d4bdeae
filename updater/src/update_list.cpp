/*
 * Turns the raw bytes of the update list into entries and decides where each may be installed.
 * Parsing accepts anything and never fails; the checks come later in TargetFolder, on which
 * IsInstallable relies, so both answer alike.
 */
#include "update_list.h"

namespace kt::update {
namespace {

constexpr char kTab = '\t';
constexpr char kCr = '\r';

bool HasForbiddenByte(std::string_view s, std::string_view forbidden) {
    return s.find_first_of(forbidden) != std::string_view::npos;
}

// Splits a folder at both separators, since lists are written with '\'.
std::vector<std::string_view> Steps(std::string_view folder) {
    std::vector<std::string_view> steps;
    std::size_t start = 0;
    // Runs one past the end so that the last step is added too. An empty folder gives one empty
    // step.
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/' || folder[i] == '\\') {
            steps.push_back(folder.substr(start, i - start));
            start = i + 1;
        }
    }
    return steps;
}

} // namespace

// Only CR ends an entry: a lone LF is kept as part of the current column's text.
std::vector<Tupdate> ParseUpdateList(std::string_view bytes) {
    std::vector<Tupdate> list(1);
    int column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == kTab) {
            ++column;
        } else if (c == kCr) {
            list.emplace_back();
            ++i; // the LF of CR LF, whatever byte it is
            column = 0;
        } else if (column == 0) {
            list.back().FileName += c;
        } else if (column == 1) {
            list.back().Title += c;
        } else if (column == 2) {
            list.back().Folder += c;
        }
    }
    return list;
}

bool IsInstallable(const Tupdate& entry) {
    return TargetFolder(entry).has_value();
}

std::optional<std::string> TargetFolder(const Tupdate& entry) {
    const std::string_view name = entry.FileName;
    // The explicit length 4 keeps the zero byte in the set; a plain literal would end before it.
    if (name.empty() || name == "." || name == ".." ||
        HasForbiddenByte(name, std::string_view("/\\:\0", 4))) {
        return std::nullopt;
    }
    const std::string_view folder = entry.Folder;
    // ':' covers drives ("C:") and alternate streams alike.
    if (HasForbiddenByte(folder, std::string_view(":\0", 2))) {
        return std::nullopt;
    }
    if (!folder.empty() && (folder.front() == '/' || folder.front() == '\\')) {
        return std::nullopt;
    }
    std::string target;
    for (std::string_view step : Steps(folder)) {
        // Refused even where the path would stay inside, as in "Data/../Help".
        if (step == "..") {
            return std::nullopt;
        }
        if (step.empty() || step == ".") {
            continue;
        }
        if (!target.empty()) {
            target += '/';
        }
        // Rebuilt from the kept steps, so "Data\.\Help\" becomes "Data/Help".
        target += step;
    }
    return target;
}

} // namespace kt::update
