/*
 * Connects the data set library to Qt windows by handing it callbacks for prompts and for finding
 * components. Nothing is shown during the call itself; boxes and the dialog appear when a callback
 * runs. The lambdas capture nothing, so they stay valid after the function returns.
 */
#include "OracleDataSetWidgets.h"

#include "OracleMasterDetail.h"
#include "OracleSelForm.h"

#include "MessageBoxPresenter.h"
#include "OracleDataSetSupport.h"

#include <QApplication>
#include <QWidget>

void UseDataSetWidgets()
{
    TMasterDetailPrompts prompts;
    prompts.ShowMessage = [](const QString& text) {
        plat::MessageBoxRequest request;
        request.text = text;
        request.kind = plat::MessageKind::Information;
        plat::showMessageBox(request);
    };
    prompts.Confirm = [](const QString& text) {
        plat::MessageBoxRequest request;
        request.text = text;
        request.kind = plat::MessageKind::Confirmation;
        request.buttons = {plat::mrYes, plat::mrNo};
        request.defaultButton = plat::mrYes;
        request.cancelButton = plat::mrNo;
        // Any answer other than Yes counts as a refusal.
        return plat::showMessageBox(request) == plat::mrYes;
    };
    prompts.SelectCollectionColumn = [](const QStringList& names, int& index, bool& readOnly) {
        return SelectMasterCollectionColumn(names, index, readOnly);
    };
    SetMasterDetailPrompts(prompts);
    SetApplicationComponentSource([] {
        // Built anew on each call, so windows created later are found too.
        QObjectList windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows << w;
        return windows;
    });
}
