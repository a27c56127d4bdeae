// The shipped pictures of the data package, drawn from code.
#pragma once

#include "canvas.h"

namespace kt::assets {

// 340 x 290: the splash window's picture. The window draws the version label
// at (8, 8), its status line into (16, 219, 305 x 25) and the web address at
// (8, 272) in white, so those places stay dark and calm.
Image DrawSplash();

// 401 x 49: the header picture of the main window and the wait dialog.
// At scale 2 the same picture for displays of twice the density (802 x 98
// stored pixels), with its hair lines and letters drawn finer rather than
// enlarged.
Image DrawTop(int scale);
inline Image DrawTop() {
    return DrawTop(1);
}

// 512 x 256: the battery wrapper texture. The long side runs along the
// battery from the negative end (left) to the positive end (right); the
// short side goes once round the battery, and its top and bottom rows meet
// without a seam.
Image DrawBatteryLabel();

// 256 x 256: brushed metal for sphere mapping, a bright sky above a darker
// horizon seen in a metal brushed along its rows.
Image DrawMetal();

} // namespace kt::assets
