// Every shipped language fits the windows of fixed layout: each text,
// measured with the metrics of the font it is drawn in, ends before the
// next element begins. A table of the windows' texts and their room.
#include <QFont>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini_file.h"
#include "kt/cp1251.h"
#include "kt/frame.h"
#include "language.h"
#include "main_painting.h"
#include "mainmenu.h"
#include "mainwin_test_support.h"
#include "sysfs_tree.h"

namespace {

// Arial as the windows ask for it: in pixels, or in points on the 96-dpi grid.
QFont Arial(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont ArialPoints(int points, bool bold = false) {
    QFont f = Arial(1, bold);
    f.setPointSize(points);
    return f;
}

struct Room {
    const char* where;
    std::u16string text;
    QFont font;
    int left;  // where the text begins
    int limit; // where the next element (or the frame) begins
};

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

std::vector<Room> Rooms(const TLanguage& l, const kt::ui::TFMenu& menu) {
    const QFont label = menu.Label11->font();
    const std::u16string longest = u"99:59:59";
    std::vector<Room> rooms = {
        {"main: AC label before its value", l.ACStatus, label, menu.Label11->x(), menu.Label7->x() - 2},
        {"main: battery label before its value", l.BatStatus, label, menu.Label12->x(),
         menu.Label8->x() - 2},
        {"main: elapsed time inside the frame", l.ElapsedTime + longest, label, menu.Label1->x(), 406},
        {"main: total time inside the frame", l.TotalTime + longest, label, menu.Label2->x(), 406},
        {"main: total time unknown inside the frame", l.TotalTime + l.Unknown, label,
         menu.Label2->x(), 406},
        {"main: check box text inside the window", l.BeginTest, label, menu.Label13->x(), 409},
    };
    for (const std::u16string* t : {&l.Offline, &l.Online, &l.Unknown}) {
        rooms.push_back({"main: AC state before the elapsed time", *t, label, menu.Label7->x(),
                         menu.Label1->x() - 4});
    }
    for (const std::u16string* t :
         {&l.High, &l.Low, &l.Critical, &l.Charging, &l.NoBattery, &l.UnknownStatus}) {
        rooms.push_back({"main: battery state before the total time", *t, label, menu.Label8->x(),
                         menu.Label2->x() - 4});
    }
    for (const std::u16string* t : {&l.Unavailable1, &l.Unavailable2}) {
        rooms.push_back({"main: gauge text inside the gauge", *t, Arial(13, true), 3, 398});
    }
    // Buttons: 77 wide, the caption in bold 10 points with 4 pixels each side.
    for (const std::u16string* t : {&l.ButtonInfo, &l.ButtonOptions, &l.ButtonAbout,
                                    &l.ButtonExit, &l.ButtonOk, &l.ButtonReport,
                                    &l.ButtonBenchmark, &l.ButtonDefault}) {
        rooms.push_back({"a button of 77 pixels", *t, ArialPoints(10, true), 4, 73});
    }
    rooms.push_back({"options: the load button of 127 pixels", l.ButtonLoad,
                     ArialPoints(10, true), 4, 123});
    // Options: the labels at x 16 before the fields at 248, the toggles' at 373.
    for (const std::u16string* t : {&l.Language, &l.TestMode, &l.GraphWidth, &l.Resolution}) {
        rooms.push_back({"options: a label before its field", *t, ArialPoints(10), 16, 244});
    }
    for (const std::u16string* t : {&l.Fullscreen, &l.ChargeGraph}) {
        rooms.push_back({"options: a label before its toggle", *t, ArialPoints(10), 16, 369});
    }
    // Reader: status panels of 100 pixels in 11-pixel Arial, with their frame.
    rooms.push_back({"reader: elapsed panel", l.ElapsedTime + longest, Arial(11), 2, 98});
    rooms.push_back({"reader: total panel", l.TotalTime + longest, Arial(11), 2, 98});
    rooms.push_back({"reader: total panel, unknown", l.TotalTime + l.Unknown, Arial(11), 2, 98});
    // Wait dialog: the wait text in its frame of 401 pixels.
    rooms.push_back({"wait dialog: the wait text", l.BenchWait, ArialPoints(10), 8, 397});
    return rooms;
}

TEST(LanguageFit, EveryShippedLanguageFitsTheFixedLayouts) {
    kt::testing::ProgramFolder folder;
    SysfsTree battery("one_energy");
    kt::CreateBackgroundStripe();
    kt::ProgramContext program;
    kt::ui::TFMenu menu(program, nullptr);
    const kt::IniFile file = kt::IniFile::Load(KT_LANGUAGE_FILE);
    const std::vector<std::string> languages = file.Sections();
    ASSERT_GE(languages.size(), 3u);
    for (const std::string& name : languages) {
        const TLanguage lang = kt::lang::Read(file, name);
        for (const Room& r : Rooms(lang, menu)) {
            const int right = r.left + QFontMetrics(r.font).horizontalAdvance(Q(r.text));
            EXPECT_LE(right, r.limit) << kt::cp1251::ToUtf8(name) << ", " << r.where << ": \""
                                      << Q(r.text).toStdString() << "\" ends at " << right;
        }
    }
}

} // namespace
