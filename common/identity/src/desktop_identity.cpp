#include "kt/desktop_identity.h"

#include <QGuiApplication>

// The resources of a static library are registered by hand; the macro must
// stand outside any namespace.
static void RegisterIcons() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(kt_identity_icons);
        return true;
    }();
    (void)registered;
}

namespace kt::identity {

QIcon ProgramIcon() {
    RegisterIcons();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/kt/identity/%1/org.ktpro.KTPro.png").arg(size), QSize(size, size));
    }
    return icon;
}

void ApplyDesktopIdentity() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    QGuiApplication::setWindowIcon(ProgramIcon());
}

} // namespace kt::identity
