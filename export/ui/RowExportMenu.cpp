// The exporters' menu: the one part of the exporters that works on a
// window, apart so that the exporters themselves link no Qt Widgets.

#include "RowExportUnit.h"

#include <QAction>
#include <QMenu>

void TRowExporters::FillExportMenu(QMenu* menu, int kind, const QString& skipTitle,
                                   const std::function<void(QAction*)>& handler) const
{
    if (!menu)
        return;
    menu->clear();
    for (int i = 0; i < Count(); ++i) {
        TRowExporter* exporter = items_[size_t(i)].get();
        if (!skipTitle.isEmpty() && exporter->Title == skipTitle)
            continue;
        QAction* action = menu->addAction(exporter->GetMenuCaption());
        action->setEnabled(exporter->CanExport(kind));
        action->setProperty("tag", i);
        if (handler)
            QObject::connect(action, &QAction::triggered, action, [handler, action] { handler(action); });
    }
}
