// What the host object does to a window: apart from the host object, so
// that the units without windows that read it link no Qt Widgets.

#include "DravikForm.h"

#include "Translations.h"

#include <QWidget>

void ApplyMainFont(QWidget* form)
{
    if (!form)
        return;
    ApplyFormFont(form, DravikForm().MainFont);
    if (LanguageFile)
        LanguageFile->TranslateForm(form);
}
