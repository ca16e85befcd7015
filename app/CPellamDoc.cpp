// The document's three keyboard commands, each checked against the view's flags.
// Ctrl+N and Ctrl+O open the file dialog, Ctrl+S saves, as the File menu shows
// beside Select and Save.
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
    OnFileNew();
}

void CPellamDoc::OnFileSave()
{
    CPellamView* view = m_frame ? m_frame->View() : nullptr;
    if (view && view->SaveAllowed())
        view->OnStartSaveJob();
}
