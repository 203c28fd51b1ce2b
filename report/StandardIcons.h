// The style's standard icons as the window's buttons show them.
#pragma once

#include <QIcon>
#include <QSize>
#include <QStyle>

class QWidget;

// The icon of a standard kind for a button that shows it at one size. It
// draws exactly as the style's own icon does at that size, in every mode.
// The style's icon decodes each of its images (up to 128 px) when it is made,
// though a button draws only the one that its size picks: where the style
// draws the kind from its built-in images, the icon made here holds only that
// image. An icon theme of the desktop, another style, a screen that is not at
// a scale of 1 or a kind not known here gets the style's whole icon.
QIcon ShownStandardIcon(const QWidget* widget, QStyle::StandardPixmap kind, QSize shown);
