#include "mode_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlatformSurfaceEvent>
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
    content->installEventFilter(this);
    host->installEventFilter(this);
    Attach();
    content->show();
    return true;
}

void ModeWindow::Attach() {
    QWindow* own = content_ ? content_->windowHandle() : nullptr;
    if (own == nullptr || !host_) {
        return;
    }
    if (own->parent() != host_) {
        own->setParent(host_);
    }
    content_->setGeometry(QRect(QPoint(0, 0), host_->size()));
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
    if (watched == host_ && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        // The program is deleting its render window with the mode still in
        // it (it was closed during a session): the content goes first, while
        // its own window is still whole.
        Release();
    } else if (watched == host_ && event->type() == QEvent::Resize && content_) {
        content_->setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size()));
    } else if (watched == content_ && event->type() == QEvent::WinIdChange) {
        // Qt makes a new native window for a widget whose surface changes
        // kind (a web view turns it into an OpenGL one); the new window is a
        // top-level one until it is put back into the render window.
        Attach();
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
