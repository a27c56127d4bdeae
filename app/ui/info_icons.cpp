// The tree's nine icons, drawn in white lines on the window's blue so that
// they need no picture files: processor, memory, display, power supply,
// system, hard disk, battery library, performance, plug-in.
#include <QPainter>

#include <algorithm>

#include "info_window.h"

namespace kt::info {

namespace {

void Processor(QPainter& p) {
    p.drawRect(4, 4, 7, 7);
    p.fillRect(6, 6, 4, 4, Qt::white);
    for (int k = 5; k <= 10; k += 2) {
        p.drawLine(k, 1, k, 3);
        p.drawLine(k, 12, k, 14);
        p.drawLine(1, k, 3, k);
        p.drawLine(12, k, 14, k);
    }
}

void Memory(QPainter& p) {
    p.drawRect(1, 4, 13, 6);
    for (int x = 3; x <= 11; x += 3) {
        p.fillRect(x, 6, 2, 3, Qt::white);
    }
    for (int x = 2; x <= 13; x += 2) {
        p.drawPoint(x, 12);
    }
}

void Display(QPainter& p) {
    p.drawRect(1, 2, 13, 9);
    p.drawLine(7, 12, 8, 12);
    p.drawLine(4, 14, 11, 14);
}

void Battery(QPainter& p) {
    p.drawRect(2, 4, 10, 7);
    p.fillRect(13, 6, 2, 4, Qt::white);
    p.fillRect(4, 6, 5, 4, Qt::white);
}

void System(QPainter& p) {
    p.drawRect(3, 2, 9, 7);
    p.drawLine(1, 11, 14, 11);
    p.drawLine(1, 11, 2, 13);
    p.drawLine(14, 11, 13, 13);
    p.drawLine(2, 13, 13, 13);
}

void HardDisk(QPainter& p) {
    p.drawRect(1, 4, 13, 8);
    p.drawLine(1, 9, 14, 9);
    p.fillRect(11, 10, 2, 1, Qt::white);
}

void Library(QPainter& p) {
    p.drawRect(3, 1, 9, 13);
    for (int y = 4; y <= 10; y += 3) {
        p.drawLine(5, y, 10, y);
    }
}

void Performance(QPainter& p) {
    p.fillRect(2, 10, 2, 4, Qt::white);
    p.fillRect(6, 7, 2, 7, Qt::white);
    p.fillRect(10, 3, 2, 11, Qt::white);
    p.drawLine(1, 14, 14, 14);
}

void Plugin(QPainter& p) {
    p.drawRect(3, 5, 9, 6);
    p.drawLine(5, 1, 5, 4);
    p.drawLine(10, 1, 10, 4);
    p.drawLine(7, 12, 7, 14);
    p.drawLine(8, 12, 8, 14);
}

} // namespace

QImage TreeIcon(int index, int scale) {
    // The same strokes at any scale, one device pixel thin: a scaled desktop
    // gets fine lines, not the 16-pixel icon blown up.
    scale = std::max(scale, 1);
    QImage icon(16 * scale, 16 * scale, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(scale, scale);
    p.setPen(QPen(Qt::white, 0));
    switch (index) {
    case 0: Processor(p); break;
    case 1: Memory(p); break;
    case 2: Display(p); break;
    case 3: Battery(p); break;
    case 4: System(p); break;
    case 5: HardDisk(p); break;
    case 6: Library(p); break;
    case 7: Performance(p); break;
    default: Plugin(p); break;
    }
    p.end();
    icon.setDevicePixelRatio(scale);
    return icon;
}

} // namespace kt::info
