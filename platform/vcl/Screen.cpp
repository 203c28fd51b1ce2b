#include "Screen.h"

#include "Thread.h"

#include <QCursor>
#include <QGuiApplication>

namespace plat {

namespace {

// Only the GUI thread reads or writes it.
TCursor g_cursor = crDefault;

bool canShow()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && isGuiThread();
}

Qt::CursorShape shapeOf(TCursor c)
{
    switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

TCursor Screen::cursor() { return canShow() ? g_cursor : crDefault; }

void Screen::setCursor(TCursor cursor)
{
    if (!canShow() || cursor == g_cursor)
        return;
    // One entry of ours on Qt's override stack at most, however often the
    // cursor changes.
    if (cursor == crDefault)
        QGuiApplication::restoreOverrideCursor();
    else if (g_cursor == crDefault)
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(cursor)));
    else
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(cursor)));
    g_cursor = cursor;
}

BusyCursor::BusyCursor(TCursor cursor) : saved_(Screen::cursor()), active_(canShow())
{
    Screen::setCursor(cursor);
}

BusyCursor::~BusyCursor()
{
    if (active_)
        Screen::setCursor(saved_);
}

} // namespace plat
