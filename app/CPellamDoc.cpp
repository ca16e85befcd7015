// The document's three keyboard commands, each checked against the view's flags.
// The keys do what the File menu shows beside its items: Ctrl+N Select, Ctrl+O
// Remove, Ctrl+S Repair.
#include "app/CPellamDoc.h"
#include "app/CMainFrame.h"
#include "app/CPellamView.h"

CPellamDoc::CPellamDoc(CMainFrame* frame)
    : QObject(frame)
    , m_frame(frame)
{
}

void CPellamDoc::OnFileNew()
{
    CPellamView* view = m_frame ? m_frame->View() : nullptr;
    if (view && view->SelectAllowed())
        view->OnSelectFiles();
}

void CPellamDoc::OnFileOpen()
{
    CPellamView* view = m_frame ? m_frame->View() : nullptr;
    if (view && view->RepairAllowed())
        view->OnRemoveFiles();
}

void CPellamDoc::OnFileSave()
{
    CPellamView* view = m_frame ? m_frame->View() : nullptr;
    if (view && view->RepairAllowed())
        view->OnStartRepairJob();
}
