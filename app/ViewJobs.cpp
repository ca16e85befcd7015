// The job commands of the view and the worker thread the window owns: started
// after the engine's window-thread part, joined from a queued call once the
// procedure has returned, so the window thread never waits for it.
#include "app/CPellamView.h"
#include "app/CViewJobUi.h"
#include "engine/RepairJob.h"
#include "engine/SaveJob.h"

#include <QTimer>

void CPellamView::OnStartRepairJob()
{
    if (m_worker.joinable() || m_jobFlag->IsSet())
        return; // one job at a time
    m_repairHasRun = true;
    StartRepairJob(*m_jobUi, m_params);
    StartWorker(&RepairJobProc);
}

void CPellamView::OnStopJob()
{
    (void)StopJob(*m_jobUi, m_jobFlag->Flag());
}

void CPellamView::OnStartSaveJob()
{
    if (m_worker.joinable())
        return;
    if (!StartSaveJob(*m_jobUi, m_params))
        return;
    StartWorker(&SaveJobProc);
}

void CPellamView::StartWorker(int (*procedure)(JobThreadParams))
{
    auto returned = std::make_shared<std::atomic<bool>>(false);
    m_workerReturned = returned;
    const JobThreadParams params = m_params;
    m_worker = std::thread([procedure, params, returned] {
        procedure(params);
        returned->store(true);
    });
}

void CPellamView::ReleaseWorker()
{
    if (!m_worker.joinable())
        return;
    if (m_workerReturned && !m_workerReturned->load()) {
        // JobFinished came just before the procedure returned: look again soon.
        QTimer::singleShot(1, this, &CPellamView::ReleaseWorker);
        return;
    }
    m_worker.join();
    emit JobEnded();
}
