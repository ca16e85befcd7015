// The frame's commands: forwarded to the view, enabled by its three allowed
// flags; the About box; undo, cut, copy and paste for the focused edit.
#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CPellamDoc.h"
#include "app/CPellamView.h"
#include "app/FrameCommands.h"
#include "app/ModalState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

void CMainFrame::OnCommand(int id)
{
    // A command reached while a box waits for its answer (by an assistive
    // technology, or posted before the box opened) does nothing.
    if (ModalBoxShown())
        return;
    switch (id) {
    case ID_FILE_NEW: m_doc->OnFileNew(); return;
    case ID_FILE_OPEN: m_doc->OnFileOpen(); return;
    case ID_FILE_SAVE: m_doc->OnFileSave(); return;
    case ID_EDIT_UNDO:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE: ForwardEdit(id); return;
    case ID_APP_EXIT: close(); return;
    case ID_HELP_ABOUT_BOX: OnAbout(); return;
    case ID_HELP_SOFTWARE_HELP: OnSoftwareHelp(); return;
    case ID_HELP_VISIT_WEBPAGE: OnVisitWebPage(); return;
    default: break;
    }
    if (!m_view)
        return;
    switch (id) {
    case ID_FILE_SELECT_FILES:
        if (m_view->SelectAllowed())
            m_view->OnSelectFiles();
        break;
    case ID_FILE_REMOVE_FILES: m_view->OnRemoveFiles(); break;
    case ID_FILE_REPAIR_FILES: m_view->OnStartRepairJob(); break;
    case ID_FILE_BROWSE_FOLDER: m_view->OnBrowseFolder(); break;
    case ID_FILE_SAVE_FILES:
        if (m_view->SaveAllowed())
            m_view->OnStartSaveJob();
        break;
    case ID_FILE_EXTRACT_MEDIA:
        if (m_view->ExtractMedia()->isEnabled())
            m_view->ExtractMedia()->toggle();
        break;
    default: break;
    }
    UpdateCommandUi();
}

void CMainFrame::UpdateCommandUi()
{
    // Until the view exists the items stay as they were made.
    if (!m_view)
        return;
    const bool select = m_view->SelectAllowed();
    const bool repair = m_view->RepairAllowed();
    const bool save = m_view->SaveAllowed();
    const std::pair<int, bool> states[] = {
        {ID_FILE_SELECT_FILES, select}, {ID_FILE_REMOVE_FILES, repair}, {ID_FILE_REPAIR_FILES, repair},
        {ID_FILE_BROWSE_FOLDER, save},  {ID_FILE_SAVE_FILES, save},
    };
    for (const auto& [id, enabled] : states)
        if (QAction* action = m_actions.value(id); action && action->isEnabled() != enabled)
            action->setEnabled(enabled);
    // The media item mirrors the view's check box.
    if (QAction* media = m_actions.value(ID_FILE_EXTRACT_MEDIA)) {
        const QCheckBox* box = m_view->ExtractMedia();
        media->setCheckable(true);
        if (media->isChecked() != box->isChecked())
            media->setChecked(box->isChecked());
        if (media->isEnabled() != box->isEnabled())
            media->setEnabled(box->isEnabled());
    }
}

void CMainFrame::OnAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

// The accelerator table binds these keys; an edit line with the focus (the
// destination) is where they belong.
void CMainFrame::ForwardEdit(int id)
{
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!edit || !isAncestorOf(edit))
        return;
    switch (id) {
    case ID_EDIT_UNDO: edit->undo(); break;
    case ID_EDIT_CUT: edit->cut(); break;
    case ID_EDIT_COPY: edit->copy(); break;
    case ID_EDIT_PASTE: edit->paste(); break;
    default: break;
    }
}
