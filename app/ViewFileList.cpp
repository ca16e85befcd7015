// Rows into the file list (the selection dialog and drops) and out of it
// (Remove), with what each does to the work area, log, hint and preview.
#include "app/CPellamView.h"
#include "app/CPictureBox.h"
#include "app/CViewJobUi.h"
#include "app/PathText.h"
#include "app/SelectFilesDialog.h"
#include "controls/CVeskListCtrl.h"
#include "controls/CXEditPrompt.h"
#include "engine/WorkArea.h"
#include "msgbox/RichMessageBox.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <set>

namespace {

// Copies the QString's UTF-16 units one for one, with no conversion, so units that do not form
// valid text pass through unchanged.
std::u16string ToU16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// Restores the cursor when the command ends, however it ends.
struct WaitCursor
{
    // The override lasts as long as the object, and it is used as a local, so each early return
    // restores the cursor too.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A path placed into a message box's markup: its kept bytes shown, never read as markup.
QString ShownMarkup(const QString& path)
{
    // The path goes through ShownText, then markup escaping, then back into a QString for the
    // message box.
    const std::u16string escaped = platform::EscapeMarkup(ToU16(ShownText(path)));
    return QString::fromUtf16(escaped.data(), static_cast<qsizetype>(escaped.size()));
}

bool WorkRootExists(const std::filesystem::path& root)
{
    // An empty root counts as missing; KindOf is then not asked about an empty path.
    return !root.empty() && platform::KindOf(root) == platform::PathKind::Folder;
}

} // namespace

void CPellamView::OnSelectFiles()
{
    if (!IdleForCommands())
        return;
    SelectFilesDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    AcceptSelection(dialog.Files());
}

void CPellamView::AcceptSelection(const QStringList& paths)
{
    if (m_jobFlag->IsSet() || m_worker.joinable())
        return; // a job reads the rows and fills the work area
    WaitCursor wait;
    // A work area left from earlier is cleared before the new rows go in.
    if (WorkRootExists(WorkRoot()))
        ClearWorkAreaFromWindow();
    // Once a repair has run, a new selection starts an empty list instead of adding to the
    // repaired rows.
    if (m_repairHasRun) {
        m_list->setRowCount(0);
        m_repairHasRun = false;
    }
    m_log->setPlainText(QStringLiteral("Select .odp file(s) to Repair...."));
    // An empty selection still resets the log and clears the work area, but leaves the buttons as
    // they were.
    if (paths.isEmpty())
        return;
    ShowPreview(QString(), 1);
    // Each duplicate, as IsNewFile judges it, gets its own message box and is skipped; every other
    // path is appended with the plain row image.
    for (const QString& path : paths) {
        if (IsNewFile(path))
            m_list->AppendRow(path, RowImagePlain, 0);
        else
            AppMessageBox(nullptr, ShownMarkup(path) + QStringLiteral("already exist in the list."), kStyleInfoOk);
    }
    // Enabled even when every chosen path was a duplicate.
    SetMenuFlag(MenuFlag::RepairAllowed, true);
    m_repairButton->setEnabled(true);
    m_removeButton->setEnabled(true);
}

bool CPellamView::IsNewFile(const QString& path) const
{
    // Only the letters A to Z fold, as the list always compared.
    auto fold = [](QString text) {
        for (QChar& c : text)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
        return text;
    };
    // "Deck.ODP" matches a row "deck.odp", but "É" and "é" stay different.
    const QString wanted = fold(path);
    // A linear scan, so each added path costs one pass over every row.
    for (int row = 0; row < m_list->rowCount(); ++row)
        if (fold(m_list->RowText(row)) == wanted)
            return false;
    return true;
}

void CPellamView::OnRemoveFiles()
{
    if (!IdleForCommands())
        return;
    if (m_list->selectionModel()->selectedRows().isEmpty()) {
        AppMessageBox(nullptr, QStringLiteral("No file(s) selected to remove."), kStyleInfoOk);
        return;
    }
    const std::filesystem::path& root = WorkRoot();
    // Each pass removes the lowest selected row and reads the selection again, because removing a
    // row shifts every row after it.
    for (;;) {
        const QModelIndexList selected = m_list->selectionModel()->selectedRows();
        if (selected.isEmpty())
            break;
        int p = selected.front().row();
        for (const QModelIndex& index : selected)
            p = std::min(p, index.row());
        // The work folder depends on both the row's text and its index, so it is found before the
        // row goes.
        const std::filesystem::path folder = WorkFolderOf(root, ToU16(m_list->RowText(p)), p);
        ShowPreview(QString(), kPreviewBlank); // no picture of the folder stays open
        if (!folder.empty()) {
            DeleteFolderTree(folder);
            (void)platform::RemoveFolder(folder);
        }
        // Every later row's work folder follows its row to its new position.
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
        // Moves are gathered while the rows still read at their old indexes. With p = 1, row 3's
        // folder is moved to the name that index 2 gives the same text. Nothing is gathered when
        // there is no work root.
        for (int row = p + 1; row < m_list->rowCount() && !root.empty(); ++row) {
            const std::u16string text = ToU16(m_list->RowText(row));
            moves.emplace_back(WorkFolderOf(root, text, row), WorkFolderOf(root, text, row - 1));
        }
        m_list->removeRow(p);
        for (const auto& [from, to] : moves) {
            std::error_code error;
            // A folder moves only when it exists and its new name is free. Errors go into error
            // and are not checked, so a failed rename leaves the folder where it was.
            if (platform::KindOf(from) == platform::PathKind::Folder && !std::filesystem::exists(to, error))
                std::filesystem::rename(from, to, error);
        }
    }
    // Rows remain: the preview asks for a file to be picked, and the rest of the window stays as
    // it is.
    if (m_list->rowCount() > 0) {
        ShowPreview(QString(), kPreviewSelectFile);
        return;
    }
    ShowPreview(QString(), kPreviewBlank);
    // The last row is gone: the whole work root is deleted and the window returns to its starting
    // texts, buttons and hint.
    if (!root.empty()) {
        DeleteFolderTree(root);
        (void)platform::RemoveFolder(root);
    }
    m_destination->SetWindowText(QString());
    SetDestinationGroup(false);
    SetMenuFlag(MenuFlag::RepairAllowed, false);
    m_repairButton->setEnabled(false);
    m_removeButton->setEnabled(false);
    ShowPreview(QString(), 0);
    m_log->setPlainText(QStringLiteral("Click Select files to select .odp file(s) to repair...."));
    SetHint(kStartHint, ResetHintRanges());
}

void CPellamView::AddDroppedFiles(const QStringList& paths)
{
    for (const QString& dropped : paths) {
        // Each path is cut to its first 520 UTF-16 units and trimmed before the extension check.
        // Unlike the dialog path, dropped files are not checked against the rows already in the
        // list.
        const QString path = dropped.left(520).trimmed();
        if (IsFamilyFileName(path))
            m_list->AppendRow(path, RowImagePlain, 0);
    }
}

void CPellamView::dragEnterEvent(QDragEnterEvent* event)
{
    // Every drag is accepted; what it carries is checked only on drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CPellamView::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CPellamView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    // Only local-file URLs are kept, and LocalPathOf turns each one into a path.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(LocalPathOf(url));
    AddDroppedFiles(paths);
    // Reported as not performed: the drag source is told of no effect.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}
