#include "mode_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWindow>

namespace kt::modekit {

QWindow* FindRenderWindow() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->title() == QLatin1String(kRenderCaption)) {
            return w;
        }
    }
    return nullptr;
}

ModeWindow::~ModeWindow() {
    Release();
}

bool ModeWindow::Embed(QWidget* content) {
    Release();
    QWindow* host = FindRenderWindow();
    if (host == nullptr || content == nullptr) {
        delete content;
        return false;
    }
    host_ = host;
    content_ = content;
    content->setAttribute(Qt::WA_NativeWindow);
    content->setCursor(host->cursor());
    content->winId(); // makes the native window that is parented below
    content->windowHandle()->setParent(host);
    content->setGeometry(QRect(QPoint(0, 0), host->size()));
    content->installEventFilter(this);
    host->installEventFilter(this);
    content->show();
    return true;
}

void ModeWindow::Release() {
    if (host_) {
        host_->removeEventFilter(this);
    }
    delete content_.data();
    content_ = nullptr;
    host_ = nullptr;
}

bool ModeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize && content_) {
        content_->setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size()));
    } else if (watched == content_ &&
               (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
               host_) {
        // Escape and the rest belong to the render window, which ends the
        // session as in every other mode.
        const auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       key->count());
        QCoreApplication::sendEvent(host_, &copy);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kt::modekit
