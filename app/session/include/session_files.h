// The files of a session: the results folder's name, the two record files in
// it and the session marker that names them for the next start.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kt::session {

inline constexpr std::string_view kRecordName = "Discharge.ktg";
inline constexpr std::string_view kSecondRecordName = "_Discharge.ktg";
inline constexpr std::string_view kLogName = "Log.txt";
inline constexpr std::string_view kReportName = "Report.html";
inline constexpr std::string_view kPictureName = "Discharge.gif";
inline constexpr std::string_view kTableName = "Discharge.csv";
inline constexpr std::string_view kChargePictureName = "Charge.gif";

// "day_month_year_N" for the first N from 1 on for which `taken` says no,
// numbers without leading zeros ("21_12_2005_3"). Gives up with an empty name
// after a million taken names.
std::string ChooseResultsFolderName(const std::tm& today,
                                    const std::function<bool(const std::string&)>& taken);

// The marker's text: the first record file, the second record file and the
// results folder with a trailing slash, each line ended by CR LF. The paths
// are kept as the file system names them (UTF-8), so that a folder name
// outside Windows-1251 still finds its files.
std::string MarkerText(const std::string& resultsFolder);

// What the next start makes of a marker: the two record files and the
// output folder (trailing slash). A marker of fewer than three lines is
// damaged: the record paths it holds are used, the second one empty when
// missing, and the output folder is the first record's folder (empty when
// that path names no folder: the caller then picks one).
struct MarkerContents {
    std::string firstFile;
    std::string secondFile;
    std::string outputFolder;
    bool complete = false; // three lines or more
    bool empty = true;     // no record path at all
};

MarkerContents ParseMarker(std::string_view text);

// The longest marker the start-up reads; a bigger file is damaged anyway.
inline constexpr std::size_t kMaxMarkerSize = 64 * 1024;

} // namespace kt::session
