#include "control/com/drawing.h"

namespace control::com {

void DrawControlPicture(HDC dc, const RECT& bounds) {
  const COLORREF face = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF outline = GetSysColor(COLOR_APPWORKSPACE);

  // The rectangle's edge comes out in whatever pen the caller left selected; the outline drawn
  // next covers it, so the picture does not depend on that pen.
  HBRUSH brush = CreateSolidBrush(face);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);

  HPEN pen = CreatePen(PS_SOLID, 1, outline);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, bounds.left, bounds.top, nullptr);
  LineTo(dc, bounds.right - 1, bounds.top);
  LineTo(dc, bounds.right - 1, bounds.bottom - 1);
  LineTo(dc, bounds.left, bounds.bottom - 1);
  LineTo(dc, bounds.left, bounds.top);

  SetBkColor(dc, face);
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2 + 4, kCaption,
           static_cast<int>(sizeof(kCaption) - 1));

  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

SIZE ScreenPixelsPerInch() {
  SIZE ppi{96, 96};
  if (HDC screen = GetDC(nullptr)) {
    const int x = GetDeviceCaps(screen, LOGPIXELSX);
    const int y = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (x > 0) ppi.cx = x;
    if (y > 0) ppi.cy = y;
  }
  return ppi;
}

}  // namespace control::com
