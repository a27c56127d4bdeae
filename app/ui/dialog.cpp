/*
 * Builds a fixed-size dialog from child boxes and paints it through their OnPaint callbacks, which
 * read Progress and StatusText at the moment of painting. A caller shows it with ShowAndPaint,
 * then sets those fields and calls RepaintProgress for each step; setting them alone draws
 * nothing.
 */
#include "dialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QWindow>

#include <algorithm>

#include "kt/cp1251.h"
#include "kt/frame.h"
#include "kt/rounding.h"
#include "language.h"
#include "main_painting.h"
#include "paint_box.h"

namespace kt::ui {

int ProgressBarEnd(int width, std::uint8_t percent) {
    if (percent == 0) {
        return 0;
    }
    // A progress past 100 stops at the bar's full length.
    const int p = std::min<int>(percent, 100);
    // For width 401, 1 percent gives 3.98, rounded to 4, a bar one pixel wide from x 3; 50 gives
    // 199 and 100 gives 398, short of the last three columns.
    return static_cast<int>(kt::RoundHalfEven(static_cast<long double>(width - 3) / 100 * p));
}

TFDialog::TFDialog(const QImage& topPicture, const TLanguage& lang, QWidget* parent)
    : QDialog(parent), lang_(lang) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(417, 138);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kWindowColour);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(FormFont());

    // Created first so that it lies beneath its later siblings, which overlap it.
    PaintBox9 = new TPaintBox(this);
    PaintBox9->setGeometry(0, 0, 417, 138);
    PaintBox9->OnPaint = [this](QPainter& p) { TileBackground(p, PaintBox9->height()); };
    Image1 = new TImage(this);
    Image1->setGeometry(8, 8, 401, 49);
    PaintBox1 = new TPaintBox(this);
    PaintBox1->setGeometry(8, 64, 401, 33);
    PaintBox1->OnPaint = [this](QPainter& p) { PaintBox1Paint(p); };
    PaintBox3 = new TPaintBox(this);
    PaintBox3->setGeometry(8, 104, 401, 25);
    PaintBox3->OnPaint = [this](QPainter& p) { PaintBox3Paint(p); };
    FormCreate(topPicture);
}

void TFDialog::FormCreate(const QImage& topPicture) {
    // Qt paints through a back buffer already: nothing to switch on.
    Image1->SetPicture(topPicture.copy());
}

// repaint() paints before it returns; update() would only queue the work until the event loop runs
// again.
void TFDialog::RepaintProgress() {
    PaintBox3->repaint();
}

void TFDialog::ShowAndPaint() {
    show();
    raise();
    QElapsedTimer waited;
    waited.start();
    // The window handle can be null before the native window exists, so it is tested first. Each
    // pass handles events for up to 10 ms; once the time limit passes, the code goes on to paint
    // anyway.
    while (!(windowHandle() != nullptr && windowHandle()->isExposed()) &&
           waited.elapsed() < kExposeWaitMs) {
        // Only the display's answers: no click reaches a window meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    repaint();
}

void TFDialog::PaintBox1Paint(QPainter& p) {
    DrawFrameBorder(p, PaintBox1->width(), PaintBox1->height());
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(Qt::white);
    DrawTextTop(p, 8, 8, QString::fromStdU16String(lang_.BenchWait));
}

void TFDialog::PaintBox3Paint(QPainter& p) {
    const int w = PaintBox3->width();
    const int h = PaintBox3->height();
    DrawFrameBorder(p, w, h);
    if (Progress > 0) {
        FillRectTo(p, 3, 3, ProgressBarEnd(w, Progress), h - 2, kBarColour);
    }
    QFont bold = PaintBox3->font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    const QString text = QString::fromStdU16String(kt::cp1251::ToUtf16(StatusText));
    // Centres the text by its width in the bold font: in a box 401 wide, a text of 101 pixels
    // starts at 199 - 50 = 149.
    DrawTextTop(p, (w - 3) / 2 - QFontMetrics(bold).horizontalAdvance(text) / 2, 6, text);
}

} // namespace kt::ui
