// The widget that shows the clip's frames, laid over the render window.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace videoplay {

class VideoSurface final : public QWidget {
public:
    VideoSurface();

    // The newest frame; it is painted at the next repaint.
    void ShowFrame(const QImage& frame);

    // Frames that reached the screen: each new frame counts once, when it is
    // painted.
    std::uint64_t Shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
    bool fresh_ = false;
    std::uint64_t shown_ = 0;
};

} // namespace videoplay
