// A paint box: a widget without a background of its own whose paint and
// mouse events go to handlers, as the windows' drawn surfaces need. Pens are
// one pixel wide and antialiasing is off, so that what the handlers draw
// lands on exact pixels.
#pragma once

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

namespace kt::ui {

class TPaintBox : public QWidget {
public:
    using PaintHandler = std::function<void(QPainter&)>;
    using MouseHandler = std::function<void(int x, int y)>;

    explicit TPaintBox(QWidget* parent) : QWidget(parent) {}

    PaintHandler OnPaint;
    MouseHandler OnMouseDown, OnMouseMove, OnMouseUp;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent*) override {
        if (OnPaint) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(font());
            OnPaint(p);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (OnMouseDown) {
            OnMouseDown(e->position().toPoint().x(), e->position().toPoint().y());
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (OnMouseMove) {
            OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        if (OnMouseUp) {
            OnMouseUp(at.x(), at.y());
        }
        if (OnClick && e->button() == Qt::LeftButton && rect().contains(at)) {
            OnClick();
        }
    }
};

// A picture at the widget's top left corner; a click runs OnClick.
class TImage : public TPaintBox {
public:
    explicit TImage(QWidget* parent) : TPaintBox(parent) {
        OnPaint = [this](QPainter& p) {
            if (!Picture.isNull()) {
                p.drawImage(0, 0, Picture);
            }
        };
    }
    void SetPicture(QImage picture) {
        Picture = std::move(picture);
        update();
    }
    QImage Picture;
};

} // namespace kt::ui
