// The window thread shows the worker's box and fulfils a promise when it ends; the
// promise is also kept when the box, or the request itself, is destroyed first.
#include "msgbox/WorkerMessageBox.h"

#include "msgbox/CPPMessageBoxTemplate.h"
#include "msgbox/RichMessageBox.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>

namespace {

// The worker's answer. Whoever ends the box sets it; when the last holder lets go
// unanswered (a request never run, a box destroyed) the answer is Cancel.
class PendingAnswer
{
public:
    ~PendingAnswer() { Set(IDCANCEL); }

    std::future<int> Future() { return m_promise.get_future(); }
    void Set(int answer)
    {
        if (!m_set.exchange(true))
            m_promise.set_value(answer);
    }

private:
    std::promise<int> m_promise;
    std::atomic<bool> m_set{false};
};

void ShowForWorker(const RichMessageBoxParams& params, const std::shared_ptr<PendingAnswer>& pending)
{
    PreparedMessageBox prepared = PrepareMessageBox(params, false);
    if (prepared.m_answer) {
        pending->Set(*prepared.m_answer);
        return;
    }
    auto* box = new CPPMessageBoxTemplate(prepared.m_params);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(prepared.m_params.m_owner != nullptr ? Qt::WindowModal : Qt::NonModal);
    QObject::connect(box, &QDialog::finished, box, [pending](int result) { pending->Set(result); });
    // The box holds the answer too, so destroying it (with its owner, or at exit) releases the worker.
    QObject::connect(box, &QObject::destroyed, [pending] { pending->Set(IDCANCEL); });
    box->show();
}

} // namespace

int RichMessageBoxFromWorker(const RichMessageBoxParams& params)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(app) == nullptr)
        return IDCANCEL;
    if (QThread::currentThread() == app->thread())
        return RichMessageBox(params);

    auto pending = std::make_shared<PendingAnswer>();
    std::future<int> answer = pending->Future();
    QPointer<QWidget> owner = params.m_owner;
    const bool hadOwner = params.m_owner != nullptr;
    QMetaObject::invokeMethod(
        app,
        [params, pending, owner, hadOwner] {
            if (hadOwner && owner.isNull()) {
                pending->Set(IDCANCEL); // the owner is gone: nothing to show the box over
                return;
            }
            RichMessageBoxParams shown = params;
            shown.m_owner = owner.data();
            ShowForWorker(shown, pending);
        },
        Qt::QueuedConnection);
    // The request holds the only other reference; once it has run (or been
    // dropped with the event queue), the box or the destructor answers.
    pending.reset();
    return answer.get();
}

int WorkerMessage(const QString& text, unsigned style)
{
    return RichMessageBoxFromWorker(AppMessageBoxParams(nullptr, text, style));
}

void WorkerCompletionNotice(QWidget* mainView, const QString& text, unsigned style)
{
    RichMessageBoxFromWorker(AppMessageBoxParams(mainView, text, style));
}
