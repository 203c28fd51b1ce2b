#include "BlendColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

namespace {

QPalette currentPalette()
{
    return qGuiApp ? QGuiApplication::palette() : QPalette();
}

// The palette entry that stands for each system colour index.
QColor systemColor(int index)
{
    const QPalette p = currentPalette();
    switch (index) {
    case 0:  // scroll bar
    case 10: // active border
    case 11: // inactive border
    case 15: // button face
        return p.color(QPalette::Active, QPalette::Button);
    case 1:  // desktop
    case 12: // application work space
        return p.color(QPalette::Active, QPalette::Dark);
    case 2:  // active caption
    case 13: // highlight
    case 27: // gradient of the active caption
    case 29: // menu highlight
        return p.color(QPalette::Active, QPalette::Highlight);
    case 3:  // inactive caption
    case 28: // gradient of the inactive caption
        return p.color(QPalette::Inactive, QPalette::Mid);
    case 4:  // menu
    case 30: // menu bar
        return p.color(QPalette::Active, QPalette::Window);
    case 5: // window
        return p.color(QPalette::Active, QPalette::Base);
    case 6: // window frame
    case 21: // 3-D dark shadow
        return p.color(QPalette::Active, QPalette::Shadow);
    case 7: // menu text
        return p.color(QPalette::Active, QPalette::WindowText);
    case 8: // window text
        return p.color(QPalette::Active, QPalette::Text);
    case 9: // caption text
    case 14: // highlight text
        return p.color(QPalette::Active, QPalette::HighlightedText);
    case 16: // button shadow
        return p.color(QPalette::Active, QPalette::Dark);
    case 17: // grey text
    case 19: // inactive caption text
        return p.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return p.color(QPalette::Active, QPalette::ButtonText);
    case 20: // button highlight
        return p.color(QPalette::Active, QPalette::Light);
    case 22: // 3-D light
        return p.color(QPalette::Active, QPalette::Midlight);
    case 23: // tool tip text
        return p.color(QPalette::Active, QPalette::ToolTipText);
    case 24: // tool tip background
        return p.color(QPalette::Active, QPalette::ToolTipBase);
    case 26: // hot-tracked item
        return p.color(QPalette::Active, QPalette::Link);
    default:
        return QColor(0, 0, 0);
    }
}

} // namespace

TColor ColorToRGB(TColor color)
{
    if (color >= 0)
        return color;
    return QColorToTColor(systemColor(color & 0xFF));
}

QColor TColorToQColor(TColor color)
{
    const uint32_t rgb = uint32_t(ColorToRGB(color));
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

TColor QColorToTColor(const QColor& color)
{
    const QColor c = color.toRgb();
    return TColor(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

TColor BlendColors(TColor c1, TColor c2, double factor)
{
    if (!std::isfinite(factor))
        return c1;
    const uint32_t a = uint32_t(ColorToRGB(c1));
    const uint32_t b = uint32_t(ColorToRGB(c2));
    uint32_t result = a & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int x = int((a >> shift) & 0xFF);
        const int y = int((b >> shift) & 0xFF);
        // nearbyint rounds halves to even in the default rounding mode.
        const double c = x + std::nearbyint(factor * (y - x));
        // A factor outside 0 to 1 would carry into the next channel.
        const int channel = c < 0 ? 0 : c > 255 ? 255 : int(c);
        result |= uint32_t(channel) << shift;
    }
    return TColor(result);
}
