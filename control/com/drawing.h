#pragma once
// The control's picture, the same on screen, windowed or windowless, and in metafiles.
#include "platform/win32/windows_lean.h"

namespace control::com {

inline constexpr char kCaption[] = "Kestrin Ripvane 1.6.0";

// Draws into `dc` within `bounds` (device units of `dc`). The font and text colour are the
// ones the caller selected; brush and pen are made for this drawing and destroyed again.
void DrawControlPicture(HDC dc, const RECT& bounds);

// The screen's logical resolution (cx across, cy down), 96 where the screen tells none, which
// the control's pixel sizes are converted to and from HIMETRIC with.
SIZE ScreenPixelsPerInch();

}  // namespace control::com
