#include "video_surface.h"

#include <QPainter>

namespace videoplay {

VideoSurface::VideoSurface() {
    // Every pixel is painted, so Qt need not clear the window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void VideoSurface::ShowFrame(const QImage& frame) {
    frame_ = frame;
    fresh_ = true;
    update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (frame_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The frame comes at the window's size; a window resized since is
    // letterboxed in black around it rather than scaled here.
    const QRect target(QPoint((width() - frame_.width()) / 2, (height() - frame_.height()) / 2),
                       frame_.size());
    if (target != rect()) {
        painter.fillRect(rect(), Qt::black);
    }
    painter.drawImage(target.topLeft(), frame_);
    if (fresh_) {
        fresh_ = false;
        ++shown_;
    }
}

} // namespace videoplay
