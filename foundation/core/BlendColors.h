#pragma once
// Colour values as the system stores them, and their blending.
//
// A colour is a 32-bit value with red in the low byte, then green, then
// blue; a system colour is hexadecimal FF000000 plus the system colour
// index (clWindow = FF000005, stored as -16777211), resolved against the
// application's palette when it is used.

#include <QColor>

#include <cstdint>

using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
// Special values that stand for no colour and for the control's own one.
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = TColor(0xFF000000u);
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// The RGB value of a colour: a system colour gives the current value of its
// palette entry (0 for an index the system does not know), any other value
// is returned as it is.
TColor ColorToRGB(TColor color);

// Qt colours of system colour values, and back (the top byte is dropped).
QColor TColorToQColor(TColor color);
TColor QColorToTColor(const QColor& color);

// C1 moved toward C2 by Factor: both resolved to RGB, each channel
// c1 + round(Factor * (c2 - c1)) with halves to even, kept within 0 to 255;
// the result keeps the top byte of the resolved C1. A factor that is not a
// number returns C1 unchanged.
TColor BlendColors(TColor c1, TColor c2, double factor);
