// The settings component's form placement: what it reads of a window and
// the screens, and how it puts a window back. Apart from the component, so
// that units without windows keep their settings without Qt Widgets.

#include "EasyRegistry.h"

#include "Exception.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace placement {

// Turns live widgets and screens into the plain values that the placement calculations take, and
// carries the results back to the window. Saving hands FormOf and CurrentScreens to ValuesToSave
// and writes what it yields; restoring hands the same two snapshots to Restore, with a callback
// for the stored values, then applies position, size and state in that order. The main form is the
// first top-level widget whose mainForm property is true, looked up afresh for each snapshot.
QWidget* MainForm()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property("mainForm").toBool())
            return w;
    return nullptr;
}

Screens CurrentScreens()
{
    Screens s;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* sc : screens)
        s.monitors << sc->geometry();
    if (const QScreen* p = QGuiApplication::primaryScreen()) {
        s.workArea = p->availableGeometry();
        s.desktop = p->virtualGeometry();
    }
    // Without a main form, mainFormMonitor keeps the value that Screens starts with.
    if (const QWidget* main = MainForm())
        s.mainFormMonitor = MonitorOf(QRect(main->pos(), main->size()), s.monitors);
    return s;
}

bool IsDialogForm(const QWidget* form)
{
    if (form->property("borderStyle").toString() == QLatin1String("bsDialog"))
        return true;
    // A window of fixed size counts as a dialog too, for example after setFixedSize(300, 200).
    return form->minimumSize() == form->maximumSize();
}

Form FormOf(const QWidget* form)
{
    Form f;
    // For a window, pos() counts the frame and size() does not; move() and resize() take the same
    // pair, so the restore compares like with like.
    f.rect = QRect(form->pos(), form->size());
    const Qt::WindowStates st = form->windowState();
    // Minimized is tested first: a maximized window that is now minimized counts as minimized.
    // Full screen counts as maximized.
    f.state = st.testFlag(Qt::WindowMinimized) ? wsMinimized
              : (st.testFlag(Qt::WindowMaximized) || st.testFlag(Qt::WindowFullScreen)) ? wsMaximized
                                                                                        : wsNormal;
    f.dialog = IsDialogForm(form);
    return f;
}

} // namespace placement

void TRegistry::SaveFormPlacement(QWidget* form)
{
    const placement::Form f = placement::FormOf(form);
    for (const placement::Value& v : placement::ValuesToSave(f, placement::CurrentScreens())) {
        if (v.ignoreErrors) {
            try {
                WriteValue(v.name, Variant(v.value));
            } catch (const Exception&) {
                // A value marked so is a nicety: the placement saves without it.
            }
        } else {
            // An exception here ends the save, with the earlier values already written.
            WriteValue(v.name, Variant(v.value));
        }
    }
}

void TRegistry::RestoreFormPlacement(QWidget* form, bool keepPosition)
{
    const placement::Form f = placement::FormOf(form);
    const placement::Result r = placement::Restore(f, keepPosition, placement::CurrentScreens(),
                                                   [this](const QString& name, int32_t def) {
                                                       return ReadValue(name, Variant(def)).toInt();
                                                   });
    if (r.rect.topLeft() != f.rect.topLeft())
        form->move(r.rect.topLeft());
    if (r.rect.size() != f.rect.size())
        form->resize(r.rect.size());
    if (!r.applyState)
        return;
    // Only these three bits are replaced; others, such as Qt::WindowActive, are carried over.
    Qt::WindowStates st = form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (r.state == placement::wsMinimized)
        st |= Qt::WindowMinimized;
    else if (r.state == placement::wsMaximized)
        st |= Qt::WindowMaximized;
    if (st != form->windowState())
        form->setWindowState(st);
}
