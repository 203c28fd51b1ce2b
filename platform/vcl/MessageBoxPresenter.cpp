#include "MessageBoxPresenter.h"

#include "Thread.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace plat {

namespace {

std::mutex g_mutex;
MessageBoxPresenterFn g_presenter;
std::atomic<bool> g_unattended{false};
std::atomic<int> g_unattendedErrors{0};
std::atomic<MessageBoxDialogFn> g_dialog{nullptr};

void printUnattended(const MessageBoxRequest& request)
{
    QString text = request.text;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString line = request.title.isEmpty() ? text : request.title + QStringLiteral(": ") + text;
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

ModalResult present(const MessageBoxRequest& request)
{
    MessageBoxPresenterFn presenter;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        presenter = g_presenter;
    }
    // A presenter a test installed answers even in an unattended run.
    if (presenter)
        return presenter(request);
    // Without windows linked there is no one to ask: the box is printed
    // as in an unattended run.
    const MessageBoxDialogFn dialog = g_dialog;
    if (g_unattended || !dialog) {
        if (request.kind == MessageKind::Error)
            ++g_unattendedErrors;
        printUnattended(request);
        return request.defaultButton;
    }
    return dialog(request);
}

} // namespace

ModalResult showMessageBox(const MessageBoxRequest& request)
{
    if (isGuiThread())
        return present(request);
    // Dialogs live on the GUI thread; a worker that reports waits for it.
    ModalResult result = mrNone;
    synchronize([&] { result = present(request); });
    return result;
}

void setMessageBoxPresenter(MessageBoxPresenterFn presenter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_presenter = std::move(presenter);
}

void setMessageBoxDialog(MessageBoxDialogFn dialog) { g_dialog = dialog; }

void setUnattended(bool unattended) { g_unattended = unattended; }

bool isUnattended() { return g_unattended; }

int unattendedErrorCount() { return g_unattendedErrors; }

ScopedMessageBoxPresenter::ScopedMessageBoxPresenter(MessageBoxPresenterFn presenter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    saved_ = std::move(g_presenter);
    g_presenter = std::move(presenter);
}

ScopedMessageBoxPresenter::~ScopedMessageBoxPresenter()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_presenter = std::move(saved_);
}

} // namespace plat
