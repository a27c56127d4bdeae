#include "splash.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "KTbattery.h"
#include "dialog.h"
#include "gl_info.h"
#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/frame.h"
#include "kt/package/files_package.h"
#include "language.h"
#include "log.h"
#include "main_painting.h"
#include "mainmenu.h"
#include "paint_box.h"
#include "paths.h"
#include "plugin_host.h"
#include "program_context.h"
#include "settings.h"

namespace kt::ui {
namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 290;


QImage Member(kt::package::TFilesPackage& package, const char* name, bool logMissing = true) {
    std::vector<std::uint8_t> bytes;
    std::string extra;
    if (package.Extract(name, bytes, extra) != kt::package::kExtractOk) {
        if (logMissing) {
            (void)kt::session::RunLog::Instance().Add(std::string("The data package has no ") +
                                                      name);
        }
        return {};
    }
    QImage img = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
    return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB888);
}

} // namespace

// The fade-in without window opacity, which Wayland and X servers without a
// compositor cannot show: a cover in the window's own colour over the whole
// window that grows more transparent, so the picture comes up out of the
// empty window on every platform.
class FadeCover : public QWidget {
public:
    explicit FadeCover(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // 0 shows only the cover, 255 only the window beneath.
    void SetAlpha(int alpha) {
        alpha_ = std::clamp(alpha, 0, 255);
        setVisible(alpha_ < 255);
        raise();
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor c = kWindowColour;
        c.setAlpha(255 - alpha_);
        QPainter(this).fillRect(rect(), c);
    }

private:
    int alpha_ = 0;
};

SplashPictures LoadSplashPictures(const std::string& packagePath, qreal devicePixelRatio) {
    SplashPictures pictures;
    if (::access(packagePath.c_str(), F_OK) != 0) {
        // Opening would create an empty package in the program folder.
        (void)kt::session::RunLog::Instance().Add("The data package " + packagePath +
                                                  " is missing");
        return pictures;
    }
    try {
        kt::package::TFilesPackage package(packagePath, 1);
        pictures.splash = Member(package, "Splash.bmp");
        pictures.top = Member(package, "Top.bmp");
        if (devicePixelRatio > 1 && !pictures.top.isNull()) {
            // The same header drawn at twice the density, so that a scaled
            // desktop shows fine lines rather than the picture enlarged. A
            // package made before it existed, or one whose two pictures do
            // not belong together, keeps the picture it has.
            QImage fine = Member(package, "Top@2x.bmp", false);
            if (fine.size() == pictures.top.size() * 2) {
                fine.setDevicePixelRatio(2);
                pictures.top = std::move(fine);
            }
        }
    } catch (const std::exception& e) {
        (void)kt::session::RunLog::Instance().Add("Cannot read the data package " + packagePath +
                                                  ": " + e.what());
    }
    return pictures;
}

TFSplash::TFSplash(kt::ProgramContext& program, SplashOptions options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), program_(program),
      options_(std::move(options)) {
    setFixedSize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kWindowColour);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(FormFont());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }

    Image1 = new TImage(this);
    Image1->setGeometry(0, 0, kWidth, kHeight);
    PaintBox1 = new TPaintBox(this);
    PaintBox1->setGeometry(16, 219, 305, 25);
    PaintBox1->OnPaint = [this](QPainter& p) { PaintBox1Paint(p); };
    QFont arial(QStringLiteral("Arial"));
    arial.setStyleHint(QFont::SansSerif);
    for (QLabel** l : {&Label1, &Label2}) {
        *l = new QLabel(this);
        (*l)->setFont(arial);
        (*l)->setAttribute(Qt::WA_TranslucentBackground);
        QPalette lp = (*l)->palette();
        lp.setColor(QPalette::WindowText, Qt::white);
        (*l)->setPalette(lp);
    }
    Label1->move(8, 8);
    Label2->move(8, 272);

    cover_ = new FadeCover(this);
    cover_->setGeometry(0, 0, kWidth, kHeight);

    Timer1.setInterval(1);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FormCreate();
}

TFSplash::~TFSplash() {
    // The main window releases the plug-ins and the stripe; the other
    // windows it refers to go before it.
    dialog_.reset();
    menu_.reset();
}

void TFSplash::FormCreate() {
    // AppDir is the executable's folder and the results folder's name is
    // chosen by the session controller; both are fixed for the run.
    SplashPictures pictures =
        LoadSplashPictures(kt::paths::DataPackage(), qApp->devicePixelRatio());
    Image1->SetPicture(std::move(pictures.splash));
    topPicture_ = std::move(pictures.top);
    Label1->setText(QString::fromLatin1(kVersionText));
    Label1->adjustSize();
    kt::settings::SettingsFile ownSettings;
    const std::string site =
        (options_.settings != nullptr ? *options_.settings : ownSettings).Website();
    Label2->setText(QString::fromStdString(site));
    Label2->adjustSize();
    Label2->setVisible(!site.empty());
    cover_->SetAlpha(0);
    show();
    repaint();
    kt::StoreCounted(program_.state.RenderMode, "800x600x32");
    program_.state.ChargeGraph = 0;
    Timer1.start();
}

void TFSplash::Timer1Timer() {
    Alpha += 2;
    cover_->SetAlpha(Alpha);
    if (Alpha < 254) {
        return;
    }
    Timer1.stop();
    Alpha = 255;
    cover_->SetAlpha(Alpha);
    RunStartUp();

    menu_ = std::make_unique<TFMenu>(program_, &guards_);
    menu_->RunRecovery(options_.arguments);
    menu_->show();
    menu_->activateWindow();
    menu_->SetHeaderPicture(std::move(topPicture_));
    topPicture_ = QImage();

    dialog_ = std::make_unique<TFDialog>(menu_->HeaderPicture(), program_.lang);
    if (options_.createOtherWindows) {
        options_.createOtherWindows(*menu_, *dialog_);
    }
    hide();
    menu_->StartUpFinished();
}

void TFSplash::SetProgress(const std::string& text, std::uint8_t percent) {
    StatusText = text;
    Percent = percent;
    ProgressLog.push_back(text);
    // repaint draws at once; update would only queue the drawing until the event loop runs again,
    // after the start-up.
    PaintBox1->repaint();
    if (!options_.noPauses) {
        QThread::msleep(100);
    }
}

void TFSplash::Warn(const char* text) {
    QMessageBox::warning(nullptr, QStringLiteral("Warning"), QString::fromLatin1(text));
}

void TFSplash::RunStartUp() {
    SetProgress("Deleting temporary files...", 10);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    (void)::unlink(kt::paths::DiskScratchFile().c_str());

    SetProgress("Loading configuration...", 20);
    kt::settings::SettingsFile ownSettings;
    program_.lang =
        LoadLanguage((options_.settings != nullptr ? *options_.settings : ownSettings).Language());

    // Every Linux is of the family the program needs: no warning. The
    // operating system's name is read with the other machine facts.
    SetProgress("Detecting System OS...", 20);

    SetProgress("Extracting Batteries Info...", 30);
    KT_GetDllInfo(&program_.state.LibraryInfo);
    KT_GetBatteryInfo(0, &program_.state.Battery1);
    KT_GetBatteryInfo(1, &program_.state.Battery2);
    TBatteryInfo* batteries[2] = {&program_.state.Battery1, &program_.state.Battery2};
    for (std::uint8_t i = 0; i < 2; ++i) {
        std::uint32_t temperature = batteries[i]->Temperature;
        KT_GetBatteryTemperature(i, &temperature);
        batteries[i]->Temperature = temperature;
    }
    for (std::uint8_t i = 0; i < 2; ++i) {
        TBatteryManDate date;
        std::memcpy(&date, &batteries[i]->ManufactureDate, sizeof date);
        KT_GetBatteryManDate(i, &date);
        std::memcpy(&batteries[i]->ManufactureDate, &date, sizeof date);
    }
    for (std::uint8_t i = 0; i < 2; ++i) {
        std::uint8_t cells = batteries[i]->CellCount;
        KT_GetBatteryCellCount(i, &cells);
        batteries[i]->CellCount = cells;
    }
    for (std::uint8_t i = 0; i < 2; ++i) {
        std::int32_t voltage = batteries[i]->DesignedVoltage;
        KT_GetBatteryDesVoltage(i, &voltage);
        batteries[i]->DesignedVoltage = voltage;
    }

    // Neither the screen saver nor a suspend while the program runs.
    guards_.InhibitScreenSaver();
    guards_.HoldSleepLock();

    // The video facts come from a helper process where one is named: a
    // context made here would leave the driver's threads in every session.
    std::function<std::optional<kt::sysinfo::GlFacts>()> openGl;
    if (!options_.glFactsProgram.empty()) {
        openGl = [program = options_.glFactsProgram]() -> std::optional<kt::sysinfo::GlFacts> {
            const auto facts = kt::sysinfo::RunFactsHelper(program);
            return facts ? facts->gl : std::nullopt;
        };
    }
    kt::sysinfo::CollectSystemInfo(
        program_.state, program_.totalMemoryBytes,
        [this](const char* text, int percent) {
            SetProgress(text, static_cast<std::uint8_t>(percent));
        },
        std::move(openGl));

    SetProgress("Building Graphics User Interface...", 90);
    CreateBackgroundStripe();

    SetProgress("Initializing Plugins...", 100);
    kt::plugins::LoadPlugins();

    if (program_.state.Battery1.Present != 0 && program_.state.Battery1.RelativeCapacity != 0) {
        Warn("Your battery not support information. Your Battery capacity value may be not in "
             "mWh.");
    }
}

void TFSplash::PaintBox1Paint(QPainter& p) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QString text = QString::fromStdU16String(kt::cp1251::ToUtf16(StatusText));
    // Centres the text on the inner width: in a box 305 wide the middle is (305 - 3) / 2 = 151,
    // and a text 100 wide starts at 151 - 50 = 101.
    DrawTextTop(p, (PaintBox1->width() - 3) / 2 - QFontMetrics(f).horizontalAdvance(text) / 2, 6,
                text);
}

} // namespace kt::ui
