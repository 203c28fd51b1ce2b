// The common routines that move a window: apart from the others, so that
// units without windows use them without Qt Widgets.

#include "CommonRoutines.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CenterForm(QWidget* Form)
{
    if (!Form)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = Form->frameGeometry().size();
    // C++ division truncates toward zero, as the form's old arithmetic did.
    Form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}
