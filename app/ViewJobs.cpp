// The job commands of the view and the worker thread the window owns: started
// after the engine's window-thread part, joined from a queued call once the
// procedure has returned, so the window thread never waits for it.
#include "app/CPellamView.h"
#include "app/CViewJobUi.h"
#include "app/ModalState.h"
#include "jobs/RepairJob.h"
#include "jobs/SaveJob.h"

#include <QTimer>

void CPellamView::OnStartRepairJob()
{
    if (!IdleForCommands())
        return; // one job at a time, never under a modal box
    m_repairHasRun = true;
    StartRepairJob(*m_jobUi, m_params);
    StartWorker(&RepairJobProc);
}

void CPellamView::OnStopJob()
{
    if (ModalBoxShown())
        return;
    // The question is modal but the job runs on: it may end, and another may
    // start, before the answer comes. A Yes stops only the job that asked.
    const unsigned askingJob = m_jobGeneration;
    std::atomic<bool> answeredYes{true};
    if (!StopJob(*m_jobUi, answeredYes))
        return;
    if (askingJob == m_jobGeneration) {
        m_jobFlag->Flag().store(false);
        return;
    }
    // The Yes disabled Stop; give it back to the job now running.
    if (m_jobFlag->IsSet())
        m_jobUi->EnableControl(JobControl::Stop, true);
}

void CPellamView::OnStartSaveJob()
{
    // A running job is the save job's own to refuse (it says so); a modal box is not.
    if (m_worker.joinable() || ModalBoxShown())
        return;
    if (!StartSaveJob(*m_jobUi, m_params))
        return;
    StartWorker(&SaveJobProc);
}

void CPellamView::StartWorker(int (*procedure)(JobThreadParams))
{
    ++m_jobGeneration;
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
