// The information window TFInfo: a topic tree on the left, the selected
// topic's panel on the right, and the Report, Bench and Ok buttons. The
// panels' texts come from info_pages.h; this class only paints them, keeps
// the tree and runs the buttons.
//
// Everything runs on the user-interface thread.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "info_pages.h"
#include "kt/dl_buttons.h"
#include "performance_tests.h"
#include "program_state.h"
#include "result_file.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace kt::ui {
class TPaintBox;
class TImage;
} // namespace kt::ui

namespace kt::info {

// What the window needs from the rest of the program. Every member may stay
// unset; the defaults are the real ones (or nothing, where there is no
// sensible default).
struct InfoWindowHost {
    TProgramState* state = &ProgramState;
    const TLanguage* lang = &Lang;
    // The main window's banner picture.
    QImage banner;
    // The product's web site, opened by a click on the banner; empty: none.
    std::function<QString()> website;
    // Replaces that: what a click on the banner does (the main window's own
    // banner rule, which falls back to the help).
    std::function<void()> bannerClick;
    // The shell's "open" action; default QDesktopServices::openUrl.
    std::function<bool(const QUrl&)> openUrl;
    // The save dialog for the machine report: the chosen file, or nothing
    // when the user cancels. Default: a file dialog offering "report.html".
    std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseReportFile;
    // An error for the user; default: an "Error" message box.
    std::function<void(const QString& message)> showError;
    // After Ok: the main window repaints its state.
    std::function<void()> refreshMainWindow;
    // True while a benchmark session runs or the graphics test's render
    // window is open: the Bench button is then disabled, since closing the
    // render window at the end of the graphics test would abort a session.
    std::function<bool()> busy;
    // The environment of the performance tests: the wait dialog's callbacks
    // and the graphics test. The window sets the captions from the language.
    std::function<kt::sysinfo::PerformanceEnvironment()> performanceEnvironment;
    // The tests themselves; default kt::sysinfo::RunPerformanceTests.
    std::function<kt::sysinfo::PerformanceOutcome(TProgramState&,
                                                  const kt::sysinfo::PerformanceEnvironment&)>
        runPerformanceTests;
    // The true memory size; default the program's TotalMemoryBytes (when set).
    std::function<std::optional<std::uint64_t>()> totalMemoryBytes;
    // The folder whose sessions the Results entry lists; default the
    // program's results root.
    std::function<std::filesystem::path()> resultsRoot;
    // Where the comparison page of the chosen sessions is written; default
    // Compare.html in the writable root.
    std::function<std::filesystem::path()> comparePage;
};

// Client size and the places of the controls, in client pixels.
inline constexpr int kInfoWidth = 417;
inline constexpr int kInfoHeight = 386;

class TFInfo : public QWidget {
public:
    // Creates the window: caption, banner, button strip (Bench disabled) and
    // the tree with one entry per plug-in panel, in the plug-in list's order.
    explicit TFInfo(InfoWindowHost host, QWidget* parent = nullptr);
    ~TFInfo() override;

    // The Report button: the save dialog, the machine report, then the
    // shell opens it. A failed save is shown as an error; nothing is opened.
    void SaveMachineReport();

    // The Bench button: runs the performance tests, unless they may not run
    // now (see BenchEnabled).
    void RunPerformanceTests();

    // The Ok button: hides the window and refreshes the main window.
    void Ok();

    // The Compare button: the comparison page of the sessions selected in
    // the Results list, written and opened by the shell. A failed save is
    // shown as an error.
    void CompareSelectedResults();

    // Repaints the panel and the buttons: for the end of the graphics test,
    // which stores its score after the Bench handler has returned, and for a
    // session that begins or ends while the window is open.
    void Refresh();

    // Bench is usable only while the performance entry is selected and
    // nothing busy is going on.
    bool BenchEnabled() const;

    // --- For tests and the screenshots -----------------------------------
    QTreeWidget* Tree() const { return tree_; }
    // Selects the entry showing `page` (battery 1 or 2 for battery pages;
    // for a plug-in the entry named `pluginPanel`). False when none exists.
    bool Select(Page page, int battery = 0, const std::string& pluginPanel = {});
    // The entry of an item, or null.
    const TreeEntry* EntryOf(const QTreeWidgetItem* item) const;
    // The texts of the last panel paint, built-in and plug-in ones alike.
    const std::vector<PanelText>& LastPanelTexts() const { return lastTexts_; }
    const TDLButtons& Buttons() const { return strip_; }
    // The Results entry's list of sessions (date, mode, running time,
    // comparable), newest first; shown while that entry is selected.
    QTreeWidget* ResultsList() const { return results_; }
    // Passes a mouse event to the button strip as the background box does.
    void StripMouse(int x, int y, bool down);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildTree();
    void ApplyTexts();
    void RefreshBench();
    void ShowResults(bool shown);
    void PaintStrip(QPainter& p);
    void PaintPanel(QPainter& p);
    std::vector<PanelText> PluginTexts(const TreeEntry& entry, int width, int height);
    PanelFacts Facts() const;
    void ShowError(const QString& message);
    bool OpenUrl(const QUrl& url);

    InfoWindowHost host_;
    TDLButtons strip_;
    kt::ui::TPaintBox* background_ = nullptr; // PaintBox9
    kt::ui::TImage* banner_ = nullptr;        // Image1
    kt::ui::TPaintBox* treeFrame_ = nullptr;  // PaintBox1
    QTreeWidget* tree_ = nullptr;             // TreeView1
    kt::ui::TPaintBox* panel_ = nullptr;      // PaintBox4
    std::vector<TreeEntry> entries_;          // as the tree shows them
    std::vector<std::pair<QTreeWidgetItem*, const TreeEntry*>> items_;
    std::vector<PanelText> lastTexts_;
    QTreeWidget* results_ = nullptr;
    std::vector<kt::results::RunResult> runs_; // as results_ lists them
    bool testsRunning_ = false;
};

// Points of a font size as pixels on the 96-dpi grid the window is laid out
// on, rounded to the nearest: 10 -> 13, 7 -> 9.
int PointsToPixels(int points);

// The icon of tree image `index` (0 to 8), 16 x 16 logical pixels drawn at
// `scale` device pixels each (its device pixel ratio).
QImage TreeIcon(int index, int scale = 1);

} // namespace kt::info
