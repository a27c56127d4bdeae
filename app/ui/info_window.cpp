/*
 * Runs the information window: a topic tree on the left, a painted panel or the list of earlier
 * runs on the right, and a strip of painted buttons below. The selected entry decides what shows:
 * PaintPanel fetches its texts anew at each paint, and ShowResults reads the result files and lays
 * the list over the panel. The buttons save a report, run the performance tests, compare selected
 * runs or hide the window. BuildTree fills entries_ and items_, through which the other methods
 * find the selected entry. Optional functions in host_ replace the default actions.
 */
#include "info_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidget>

#include <algorithm>

#include "atomic_file.h"
#include "compare_page.h"
#include "comparison.h"
#include "kt/cp1251.h"
#include "kt/frame.h"
#include "locale_text.h"
#include "machine_report_facts.h"
#include "paint_box.h"
#include "paths.h"
#include "plugin_host.h"
#include "report.h"

namespace kt::info {

namespace {

constexpr int kButtonWidth = 77;
constexpr int kButtonHeight = 25;
constexpr int kButtonY = 352;
// Indexes into strip_.Buttons, so they must match the order of the AddButton calls in the
// constructor. Compare is added last and has index 3, although it stands third from the left.
constexpr int kReportButton = 0;
constexpr int kBenchButton = 1;
constexpr int kOkButton = 2;
constexpr int kCompareButton = 3;
// The Results entry's icon, beside the performance scores'.
constexpr int kResultsImage = 7;

const QColor kPanelBlue{0, 102, 255};
const QColor kWhite{255, 255, 255};

QFont ArialPoints(int points) {
    QFont font(QStringLiteral("Arial"));
    // A plug-in may ask for size 0; Qt needs at least one pixel.
    font.setPixelSize(std::max(1, PointsToPixels(points)));
    return font;
}

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

std::string Utf8(const std::u16string& text) {
    return Q(text).toStdString();
}

} // namespace

int PointsToPixels(int points) {
    // Rounded as the 96-dpi conversion of the window's design does it.
    const int scaled = points * 96;
    // Adding half of 72 rounds to the nearest pixel: 7 points give 672 + 36 = 708 and so 9, 10
    // points give 13. Division truncates toward zero, so a negative size is mirrored to round the
    // same way.
    return scaled >= 0 ? (scaled + 36) / 72 : -((-scaled + 36) / 72);
}

// host.lang and host.state must be set and must outlive the window, since they are read from here
// on, at later paints too, without a check.
TFInfo::TFInfo(InfoWindowHost host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      host_(std::move(host)) {
    setWindowTitle(QStringLiteral("Kestrolt '05 - System Info"));
    setFixedSize(kInfoWidth, kInfoHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelBlue);
    setPalette(pal);
    setAutoFillBackground(true);

    // PaintBox9 first, so that every other control lies above it.
    background_ = new kt::ui::TPaintBox(this);
    background_->setGeometry(0, 0, kInfoWidth, kInfoHeight);
    // Without tracking, move events arrive only while a mouse button is held, and the strip
    // wouldn't follow a free pointer.
    background_->setMouseTracking(true);
    background_->OnPaint = [this](QPainter& p) { PaintStrip(p); };
    background_->OnMouseDown = [this](int x, int y) { StripMouse(x, y, true); };
    background_->OnMouseUp = [this](int x, int y) { StripMouse(x, y, false); };
    background_->OnMouseMove = [this](int x, int y) {
        strip_.MouseX = x;
        strip_.MouseY = y;
        background_->update();
    };

    banner_ = new kt::ui::TImage(this);
    banner_->setGeometry(8, 8, 401, 49);
    banner_->setCursor(Qt::WhatsThisCursor);
    banner_->SetPicture(host_.banner);
    banner_->OnClick = [this] {
        if (host_.bannerClick) {
            host_.bannerClick();
            return;
        }
        const QString site = host_.website ? host_.website() : QString();
        if (!site.isEmpty()) {
            OpenUrl(QUrl(site));
        }
    };

    treeFrame_ = new kt::ui::TPaintBox(this);
    treeFrame_->setGeometry(8, 64, 153, 281);
    treeFrame_->OnPaint = [this](QPainter& p) {
        kt::DrawFrameBorder(p, treeFrame_->width(), treeFrame_->height());
    };

    tree_ = new QTreeWidget(this);
    // Inset by 4 pixels on each side, so the frame painted by treeFrame_ stays visible round it;
    // results_ lies within panel_ in the same way.
    tree_->setGeometry(12, 68, 145, 273);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setHeaderHidden(true);
    tree_->setIndentation(19);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setIconSize(QSize(16, 16));
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont treeFont(QStringLiteral("Arial"));
    treeFont.setPixelSize(13);
    tree_->setFont(treeFont);
    QPalette tp = tree_->palette();
    tp.setColor(QPalette::Base, kPanelBlue);
    tp.setColor(QPalette::Window, kPanelBlue);
    tp.setColor(QPalette::Text, kWhite);
    tp.setColor(QPalette::WindowText, kWhite);
    tp.setColor(QPalette::Highlight, QColor(0, 51, 204));
    tp.setColor(QPalette::HighlightedText, kWhite);
    tree_->setPalette(tp);

    panel_ = new kt::ui::TPaintBox(this);
    panel_->setGeometry(168, 64, 241, 281);
    panel_->OnPaint = [this](QPainter& p) { PaintPanel(p); };

    strip_.AddButton(8, kButtonY, kButtonWidth, kButtonHeight, Q(host_.lang->ButtonReport));
    strip_.AddButton(91, kButtonY, kButtonWidth, kButtonHeight, Q(host_.lang->ButtonBenchmark));
    strip_.AddButton(332, kButtonY, kButtonWidth, kButtonHeight, Q(host_.lang->ButtonOk));
    strip_.Buttons[kReportButton].OnClick = [this] { SaveMachineReport(); };
    strip_.Buttons[kBenchButton].OnClick = [this] { RunPerformanceTests(); };
    strip_.Buttons[kOkButton].OnClick = [this] { Ok(); };
    strip_.Buttons[kBenchButton].Enabled = false;
    strip_.AddButton(249, kButtonY, kButtonWidth, kButtonHeight, QStringLiteral("Compare"));
    strip_.Buttons[kCompareButton].OnClick = [this] { CompareSelectedResults(); };
    strip_.Buttons[kCompareButton].Enabled = false;

    results_ = new QTreeWidget(this);
    results_->setGeometry(172, 68, 233, 273);
    results_->setColumnCount(4);
    results_->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Mode"),
                               QStringLiteral("Time"), QStringLiteral("Comp.")});
    results_->setRootIsDecorated(false);
    results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPixelSize(11);
    results_->setFont(listFont);
    results_->setPalette(tp);
    for (const auto& [column, width] : {std::pair{0, 66}, {1, 58}, {2, 50}, {3, 40}}) {
        results_->setColumnWidth(column, width);
    }
    results_->hide();
    connect(results_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool enabled = !results_->selectedItems().isEmpty();
        // One selected run is enough to enable Compare. Down is cleared as well, so a button
        // pressed at the moment of the change isn't left marked as pressed.
        if (strip_.Buttons[kCompareButton].Enabled != enabled) {
            strip_.Buttons[kCompareButton].Enabled = enabled;
            strip_.Buttons[kCompareButton].Down = false;
            background_->update();
        }
    });

    // Filled before the handlers below are connected, so filling the tree triggers none of them.
    BuildTree();

    // Selections by mouse, by keyboard and through Select all arrive here. The current item may be
    // null, and then the results list is closed as it is for the other pages.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        const TreeEntry* entry = EntryOf(tree_->currentItem());
        ShowResults(entry != nullptr && entry->page == Page::Results);
        RefreshBench();
        panel_->update();
        background_->update();
    });
    connect(tree_, &QTreeWidget::itemClicked, this, [this] { background_->update(); });
    // The tree view offers no veto before it opens an entry, so an entry that
    // may not open is closed again before anything is painted.
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        const TreeEntry* entry = EntryOf(item);
        if (entry != nullptr && !MayExpand(*entry, *host_.state)) {
            tree_->collapseItem(item);
        }
    });
}

TFInfo::~TFInfo() = default;

void TFInfo::BuildTree() {
    std::vector<std::string> panels = kt::plugins::PanelNames();
    entries_ = TopicTree(*host_.lang, panels);
    items_.clear();
    tree_->clear();
    std::function<void(const TreeEntry&, QTreeWidgetItem*)> add = [&](const TreeEntry& e,
                                                                       QTreeWidgetItem* parent) {
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, Q(e.text));
        QIcon icon(QPixmap::fromImage(TreeIcon(e.image)));
        icon.addPixmap(QPixmap::fromImage(TreeIcon(e.image, 2)));
        item->setIcon(0, icon);
        items_.emplace_back(item, &e);
        for (const TreeEntry& c : e.children) {
            add(c, item);
        }
    };
    // Added before the loop below takes addresses, since push_back may move the entries and leave
    // the pointers in items_ dangling. It must also stay last: ApplyTexts matches by position
    // against a fresh TopicTree, which has no such entry.
    TreeEntry results;
    results.page = Page::Results;
    results.image = kResultsImage;
    results.text = u"Results";
    entries_.push_back(std::move(results));
    for (const TreeEntry& e : entries_) {
        add(e, nullptr);
    }
}

void TFInfo::ShowResults(bool shown) {
    if (!shown) {
        // The list items hold indexes into runs_, so both are emptied together.
        results_->hide();
        results_->clear();
        runs_.clear();
        return;
    }
    // Read afresh at every selection: sessions end while the window is open.
    const std::filesystem::path root =
        host_.resultsRoot ? host_.resultsRoot() : std::filesystem::path(kt::paths::ResultsParent());
    std::string error;
    runs_.clear();
    for (const std::filesystem::path& file : kt::results::FindResultFiles(root, &error)) {
        if (std::optional<kt::results::RunResult> run = kt::results::ReadRunResult(file, &error)) {
            runs_.push_back(std::move(*run));
        }
    }
    // Newest first. A run without a start time counts as 0 and goes to the end, and runs with
    // equal times keep the order in which they were found.
    std::stable_sort(runs_.begin(), runs_.end(), [](const auto& a, const auto& b) {
        return a.beginUtc.value_or(0) > b.beginUtc.value_or(0);
    });
    results_->clear();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const kt::results::RunResult& run = runs_[i];
        auto* item = new QTreeWidgetItem(results_);
        item->setText(0, run.beginUtc ? QString::fromStdString(kt::results::DateText(*run.beginUtc))
                                      : QStringLiteral("?"));
        item->setText(1, QString::fromStdString(run.modeText.empty() ? run.modeId : run.modeText));
        item->setText(2, QString::fromStdString(kt::results::DurationText(run.durationS)));
        item->setText(3, !run.comparable   ? QStringLiteral("?")
                         : *run.comparable ? QStringLiteral("yes")
                                           : QStringLiteral("no"));
        // The position in the sorted runs_, by which CompareSelectedResults finds the run again.
        // It holds until runs_ is next refilled, and the list is then rebuilt with it.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
        item->setToolTip(0, QString::fromStdString(run.file.string()));
    }
    strip_.Buttons[kCompareButton].Enabled = false;
    results_->show();
    results_->raise();
    background_->update();
}

void TFInfo::CompareSelectedResults() {
    std::vector<kt::results::RunResult> chosen;
    for (const QTreeWidgetItem* item : results_->selectedItems()) {
        const auto i = static_cast<std::size_t>(item->data(0, Qt::UserRole).toULongLong());
        if (i < runs_.size()) {
            // Copied, because the chosen runs are moved into Compare while the list still needs
            // runs_.
            chosen.push_back(runs_[i]);
        }
    }
    if (chosen.empty()) {
        return;
    }
    std::filesystem::path page;
    if (host_.comparePage) {
        page = host_.comparePage();
    } else {
        (void)kt::paths::MakeWritableRoot();
        page = std::filesystem::path(kt::paths::WritableRoot()) / kt::results::kCompareName;
    }
    const kt::FileResult result = kt::WriteFileAtomically(
        page, kt::results::ComparePage(kt::results::Compare(std::move(chosen))));
    // The page is opened only after a successful write. The error code's text stands in when the
    // result has no message of its own.
    if (!result) {
        ShowError(QString::fromStdString(result.message.empty() ? result.error.message()
                                                                 : result.message));
        return;
    }
    OpenUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

void TFInfo::ApplyTexts() {
    // The tree keeps its shape and selection; only the texts follow the
    // language, which may have changed since the last showing.
    std::vector<std::string> panels;
    // The plug-in names come from the entries already in the tree and not from a new query, so the
    // fresh tree has the same shape and entries pair up by position.
    for (const TreeEntry& e : entries_) {
        if (e.page == Page::Plugin) {
            panels.push_back(e.pluginPanel);
        }
    }
    const std::vector<TreeEntry> fresh = TopicTree(*host_.lang, panels);
    std::function<void(std::vector<TreeEntry>&, const std::vector<TreeEntry>&)> copy =
        [&](std::vector<TreeEntry>& to, const std::vector<TreeEntry>& from) {
            // Stops at the shorter list: the results entry, last in entries_, has no counterpart
            // and keeps its text. Strings are replaced in place, so the pointers in items_ stay
            // valid.
            for (std::size_t i = 0; i < to.size() && i < from.size(); ++i) {
                to[i].text = from[i].text;
                copy(to[i].children, from[i].children);
            }
        };
    copy(entries_, fresh);
    for (auto& [item, entry] : items_) {
        item->setText(0, Q(entry->text));
    }
    strip_.Buttons[kReportButton].Caption = Q(host_.lang->ButtonReport);
    strip_.Buttons[kBenchButton].Caption = Q(host_.lang->ButtonBenchmark);
    strip_.Buttons[kOkButton].Caption = Q(host_.lang->ButtonOk);
}

void TFInfo::showEvent(QShowEvent* event) {
    ApplyTexts();
    // A battery that went away while the window was hidden closes its entry.
    for (auto& [item, entry] : items_) {
        if (!MayExpand(*entry, *host_.state)) {
            tree_->collapseItem(item);
        }
    }
    // Spontaneous events come from the window system, as when a minimized window is restored; the
    // window then stays where the user put it. It is centred when the program itself shows it.
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    RefreshBench();
    QWidget::showEvent(event);
}

// Returns null for a null item, as no entry is stored under one. The pointer stays valid until
// BuildTree runs again.
const TreeEntry* TFInfo::EntryOf(const QTreeWidgetItem* item) const {
    for (const auto& [it, entry] : items_) {
        if (it == item) {
            return entry;
        }
    }
    return nullptr;
}

// battery is compared for every page, so for an entry without a battery it must equal that entry's
// own value. A match sets the current item, which runs the selection handler if the item changes;
// without a match the selection stays as it is.
bool TFInfo::Select(Page page, int battery, const std::string& pluginPanel) {
    for (auto& [item, entry] : items_) {
        if (entry->page == page && entry->battery == battery &&
            (page != Page::Plugin || entry->pluginPanel == pluginPanel)) {
            tree_->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

bool TFInfo::BenchEnabled() const {
    const TreeEntry* selected = EntryOf(tree_->currentItem());
    // Needs the performance page selected, no test run in progress from this window and a host
    // that isn't busy; a host without a busy function counts as free.
    if (selected == nullptr || selected->page != Page::Performance || testsRunning_) {
        return false;
    }
    return !(host_.busy && host_.busy());
}

void TFInfo::Refresh() {
    RefreshBench();
    panel_->update();
}

void TFInfo::RefreshBench() {
    const bool enabled = BenchEnabled();
    TDLButton& bench = strip_.Buttons[kBenchButton];
    // Repaints only on a change. PaintPanel calls this while painting, and an unconditional update
    // would ask for another repaint at each paint.
    if (bench.Enabled != enabled) {
        bench.Enabled = enabled;
        if (!enabled) {
            bench.Down = false;
        }
        background_->update();
    }
}

void TFInfo::StripMouse(int x, int y, bool down) {
    // The position is stored first, because MouseDown and MouseUp are given none of their own.
    strip_.MouseX = x;
    strip_.MouseY = y;
    if (down) {
        strip_.MouseDown();
    } else {
        strip_.MouseUp();
    }
    background_->update();
}

void TFInfo::PaintStrip(QPainter& p) {
    kt::TileBackground(p, background_->height());
    p.setFont(QFont(QStringLiteral("Arial")));
    strip_.Paint(p);
}

PanelFacts TFInfo::Facts() const {
    PanelFacts facts;
    // The host's function comes first, then a nonzero TotalMemoryBytes. With neither, the field
    // stays empty and the memory page falls back to the 32-bit figure in the state.
    if (host_.totalMemoryBytes) {
        facts.totalMemoryBytes = host_.totalMemoryBytes();
    } else if (TotalMemoryBytes != 0) {
        facts.totalMemoryBytes = TotalMemoryBytes;
    }
    facts.decimalSeparator = kt::locale::DecimalSeparator();
    return facts;
}

std::vector<PanelText> TFInfo::PluginTexts(const TreeEntry& entry, int width, int height) {
    std::vector<PanelText> texts;
    // A plug-in draws from inside PluginDrawInfo only; the handler is in
    // place for exactly that call.
    kt::plugins::SetDrawInfoTextHandler(
        [&texts](std::uint16_t x, std::uint16_t y, std::uint16_t size, std::string_view text) {
            // The text is converted into a string of its own at once, so the list doesn't refer to
            // the plug-in's buffer after the call.
            texts.push_back({x, y, size, kt::cp1251::ToUtf16(text)});
        });
    const int drawn = kt::plugins::DrawPanels(entry.pluginPanel);
    // The handler refers to the local `texts`, so it must be gone before this method returns.
    kt::plugins::SetDrawInfoTextHandler(nullptr);
    if (drawn > 0) {
        texts.push_back({width - 40, height - 13, 7, u"PLUGIN"});
    }
    return texts;
}

void TFInfo::PaintPanel(QPainter& p) {
    const int w = panel_->width();
    const int h = panel_->height();
    const TreeEntry* selected = EntryOf(tree_->currentItem());
    // The host's busy state is asked for, not signalled, so the Bench button is brought up to date
    // at each paint too.
    if (selected != nullptr) {
        RefreshBench();
    }
    kt::DrawFrameBorder(p, w, h);
    kt::RectangleTo(p, 4, 4, w - 4, h - 4, kPanelBlue, kPanelBlue);
    lastTexts_.clear();
    if (selected == nullptr) {
        return;
    }
    lastTexts_ = selected->page == Page::Plugin
                     ? PluginTexts(*selected, w, h)
                     : PanelTexts(selected->page, selected->battery, *host_.state, *host_.lang,
                                  Facts());
    // Texts are written on the panel's blue brush, so one running past the
    // inner rectangle still reads on blue.
    p.setPen(kWhite);
    p.setBackground(kPanelBlue);
    p.setBackgroundMode(Qt::OpaqueMode);
    for (const PanelText& t : lastTexts_) {
        p.setFont(ArialPoints(t.size));
        // t.y is the top of the text, while drawText wants the baseline, so the font's ascent is
        // added.
        p.drawText(t.x, t.y + QFontMetrics(p.font()).ascent(), Q(t.text));
    }
    p.setBackgroundMode(Qt::TransparentMode);
}

void TFInfo::ShowError(const QString& message) {
    if (host_.showError) {
        host_.showError(message);
        return;
    }
    QMessageBox::critical(this, QStringLiteral("Error"), message, QMessageBox::Ok);
}

bool TFInfo::OpenUrl(const QUrl& url) {
    return host_.openUrl ? host_.openUrl(url) : QDesktopServices::openUrl(url);
}

void TFInfo::SaveMachineReport() {
    std::optional<std::filesystem::path> file;
    if (host_.chooseReportFile) {
        file = host_.chooseReportFile(this);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("HTML files (*.html)"));
        dialog.setDefaultSuffix(QStringLiteral("html"));
        dialog.setDirectory(QDir::homePath());
        dialog.selectFile(QStringLiteral("report.html"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            file = std::filesystem::path(dialog.selectedFiles().front().toStdString());
            // A desktop's own dialog may ignore the default suffix.
            if (!file->has_extension()) {
                // "report" becomes "report.html"; a name that already has some extension is left
                // as chosen.
                file->replace_extension(".html");
            }
        }
    }
    if (!file) {
        return;
    }
    const std::optional<std::uint64_t> memory = Facts().totalMemoryBytes;
    const kt::FileResult result =
        kt::report::WriteReport(*file, kt::report::kReportTitle, *host_.state, 0, false,
                                kt::sysinfo::MachineReportFacts(memory));
    if (!result) {
        ShowError(QString::fromStdString(result.message.empty() ? result.error.message()
                                                                 : result.message));
        return;
    }
    OpenUrl(QUrl::fromLocalFile(QString::fromStdString(file->string())));
}

void TFInfo::RunPerformanceTests() {
    if (!BenchEnabled()) {
        return;
    }
    // Makes BenchEnabled answer false during the tests, so a click handled meanwhile can't start a
    // second run.
    testsRunning_ = true;
    RefreshBench();
    kt::sysinfo::PerformanceEnvironment env =
        host_.performanceEnvironment ? host_.performanceEnvironment()
                                     : kt::sysinfo::PerformanceEnvironment{};
    env.hddCaption = Utf8(host_.lang->PERF_HDD);
    env.cpuCaption = Utf8(host_.lang->PERF_CPU);
    env.videoCaption = Utf8(host_.lang->PERF_VIDEO);
    // The graphics test ends after this call returns; its score, and the
    // Bench button its render window held off, show as soon as it closes
    // the dialog.
    auto close = env.closeDialog;
    env.closeDialog = [this, close] {
        if (close) {
            close();
        }
        Refresh();
    };
    const kt::sysinfo::PerformanceOutcome outcome =
        host_.runPerformanceTests ? host_.runPerformanceTests(*host_.state, env)
                                  : kt::sysinfo::RunPerformanceTests(*host_.state, env);
    testsRunning_ = false;
    RefreshBench();
    panel_->update();
    // Shown last, since the default message box blocks until it is closed; the button state is
    // already set by then and the panel's repaint requested.
    if (!outcome.ok) {
        ShowError(QString::fromStdString(outcome.error));
    }
}

void TFInfo::Ok() {
    // The window is hidden, not destroyed, and keeps its tree and selection; the next showing goes
    // through showEvent, which renews the texts.
    hide();
    if (host_.refreshMainWindow) {
        host_.refreshMainWindow();
    }
}

} // namespace kt::info
