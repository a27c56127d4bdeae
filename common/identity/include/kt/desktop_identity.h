// The program's identity on the desktop, shared by every executable that
// opens windows.
#pragma once

#include <QIcon>
#include <QString>

namespace kt::identity {

// The desktop entry's name without ".desktop"; on Wayland it is the app id.
inline constexpr const char* kDesktopFileName = "org.ktpro.KTPro";

// The program's icon in every size it is drawn in.
QIcon ProgramIcon();

// Sets the desktop file name and makes the program's icon the default icon
// of every window. Call once, right after the application object exists.
void ApplyDesktopIdentity();

} // namespace kt::identity
