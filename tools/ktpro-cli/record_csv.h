// A discharge record's samples as a table that spreadsheets and data tools
// open without an import dialog (RFC 4180): comma-separated, a point as the
// decimal separator whatever the locale, CR LF line ends, and a header row
// whose names carry the units.
#pragma once

#include <string>

#include "ktgraph.h"

namespace kt::cli {

// "Battery,Time (min),Charge (%),Rate (mW)" followed by one row per sample:
// the first battery's samples, then the second's, each in recorded order.
// The time is the shortest text that reads back as the stored minutes; a
// time that is not a finite number (a damaged record) is an empty field.
std::string RecordCsv(const TKTgraph& graph);

} // namespace kt::cli
