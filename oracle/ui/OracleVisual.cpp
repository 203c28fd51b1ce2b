/*
 * Passes what the library's windows ask of the screen on to the plat layer. ConfirmBox,
 * ShowLibraryException and the handler installed by UseLibraryMessageBoxes each fill a
 * MessageBoxRequest for showMessageBox, while the cursor functions forward to Screen. No state is
 * kept here between calls.
 */
#include "OracleVisual.h"

#include "MessageBoxPresenter.h"
#include "OracleQuery.h"
#include "OracleText.h"

#include "Exception.h"

#include <QCoreApplication>

#include <exception>

plat::ModalResult ConfirmBox(const QString& message, const QString& caption, const QString& buttons)
{
    Q_UNUSED(caption);
    struct Letter {
        char letter;
        plat::ModalResult result;
    };
    static const Letter letters[] = {{'Y', plat::mrYes},    {'N', plat::mrNo},     {'O', plat::mrOk},
                                     {'C', plat::mrCancel}, {'I', plat::mrIgnore}, {'A', plat::mrAll}};
    plat::MessageBoxRequest request;
    request.title = QStringLiteral("Confirm");
    request.text = message;
    request.kind = plat::MessageKind::Confirmation;
    request.buttons.clear();
    // The table, not the string, sets the order of the buttons: "NY" gives Yes, then No. Letters
    // match by case, so "y" adds nothing.
    for (const Letter& l : letters)
        if (buttons.contains(QLatin1Char(l.letter)))
            request.buttons.append(l.result);
    // Enter takes OK, else Yes; Escape takes Cancel, else No, else OK.
    auto has = [&](plat::ModalResult r) { return request.buttons.contains(r); };
    // For "NY" this gives mrYes here and mrNo for cancelButton below. With no known letter the
    // list is empty and value() falls back to mrOk.
    request.defaultButton = has(plat::mrOk) ? plat::mrOk : has(plat::mrYes) ? plat::mrYes : request.buttons.value(0, plat::mrOk);
    request.cancelButton = has(plat::mrCancel) ? plat::mrCancel
                           : has(plat::mrNo)   ? plat::mrNo
                                               : (has(plat::mrOk) ? plat::mrOk : plat::mrCancel);
    return plat::showMessageBox(request);
}

plat::TCursor GetScreenCursor()
{
    return plat::Screen::cursor();
}

void SetScreenCursor(plat::TCursor cursor)
{
    plat::Screen::setCursor(cursor);
}

void ShowLibraryException(QObject* sender)
{
    Q_UNUSED(sender);
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    QString text;
    try {
        // Rethrowing recovers the type behind the pointer. One that is neither an Exception nor a
        // std::exception ends without a box.
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        return;
    }
    plat::MessageBoxRequest request;
    request.title = QCoreApplication::applicationName();
    request.text = text;
    request.kind = plat::MessageKind::Error;
    plat::showMessageBox(request);
}

void UseLibraryMessageBoxes()
{
    // The lambda captures nothing, so it stays valid after this function returns.
    SetQueryDebugDisplay([](const QString& title, const QString& text) {
        plat::MessageBoxRequest request;
        request.title = title;
        request.text = text;
        plat::showMessageBox(request);
    });
}
