// Creation of the main view's controls in their fixed order, their start state,
// and the window operations the commands and the jobs share.
#include "app/CPellamView.h"

#include "app/AppResources.h"
#include "app/CEstProgressCtrl.h"
#include "app/CPictureBox.h"
#include "app/CViewJobUi.h"
#include "app/ModalState.h"
#include "app/PathText.h"
#include "app/RowImages.h"
#include "app/ViewAccessibleText.h"
#include "app/ViewIds.h"
#include "controls/CVeskListCtrl.h"
#include "controls/CXEditPrompt.h"
#include "controls/ColorConversion.h"
#include "engine/Leftovers.h"
#include "engine/WorkArea.h"
#include "jobs/WorkAreaClearing.h"
#include "platform/FileSystem.h"
#include "richtext/HtmlFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <iterator>

const char16_t kStartHint[] =
    u"Click Select files to select .odp file(s) to repair.\nClick Repair files to see the preview of the .odp file(s).";

std::vector<HintRange> StartHintRanges()
{
    return {{6, 18}, {29, 33}, {59, 72}, {99, 103}};
}
std::vector<HintRange> ResetHintRanges()
{
    return {{6, 18}, {29, 33}, {59, 72}, {83, 91}, {99, 103}};
}

namespace {

const QString kStartLog = QStringLiteral("Click Select files to select .odp file(s) to repair....");

// The font narrowed just enough for the whole text to fit width pixels: the
// destination label's text is wider than its fixed 290 pixels in the heading font.
QFont FittedFont(QFont font, const QString& text, int width)
{
    for (int stretch = 99; QFontMetrics(font).horizontalAdvance(text) > width && stretch >= 70; --stretch)
        font.setStretch(stretch);
    return font;
}

template <typename Control>
Control* Named(Control* control, const char* name, int id)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setProperty(kControlIdProperty, id);
    return control;
}

} // namespace

CPellamView::CPellamView(JobRunningFlag* jobFlag, QWidget* parent, std::filesystem::path workRoot)
    : QWidget(parent)
    , m_jobFlag(jobFlag ? jobFlag : &m_ownFlag)
    , m_jobUi(std::make_unique<CViewJobUi>(*this))
{
    setObjectName(QStringLiteral("CPellamView"));
    setAccessibleName(QStringLiteral("Main view"));
    setAttribute(Qt::WA_OpaquePaintEvent); // the view paints every pixel itself
    m_headingFont = CellFont(QStringLiteral("Arial"), 16, 700);
    m_bodyFont = CellFont(QStringLiteral("Times New Roman"), 18, 400);
    m_params.jobRunning = &m_jobFlag->Flag();
    m_params.view = m_jobUi.get();
    m_params.workRoot = std::move(workRoot);
    CreateControls();
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    setMinimumSize(1, 1);
}

CPellamView::~CPellamView()
{
    qApp->removeEventFilter(this);
    // Whoever listened may be half destroyed already (the view goes with its frame):
    // while the worker is waited for, the view tells nobody anything. Its signals
    // are blocked, not cut: Qt unblocks them for destroyed(), which tells the
    // accessibility cache to drop the view's interface.
    blockSignals(true);
    EndJobAndWait();
}

void CPellamView::EndJobAndWait()
{
    if (!m_worker.joinable())
        return;
    m_jobFlag->Flag().store(false); // the worker stops at its next look at the flag
    // The worker's calls and its release arrive as events; the timer wakes the
    // wait to answer a box the worker may have shown over the view meanwhile.
    QTimer wake;
    wake.start(20);
    while (m_worker.joinable()) {
        for (QDialog* box : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
            if (box->isVisible())
                box->reject();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

bool CPellamView::IdleForCommands() const
{
    return !ModalBoxShown() && !m_jobFlag->IsSet() && !m_worker.joinable();
}

IJobUi& CPellamView::JobUi()
{
    return *m_jobUi;
}

void CPellamView::CreateControls()
{
    // 1. The file list.
    m_list = Named(new CVeskListCtrl(this), "ID_VESK_LIST_CTRL", ID_VESK_LIST_CTRL);
    m_list->setAccessibleName(QStringLiteral("File list"));
    m_list->SetTextShown(ShownText); // a name that is not UTF-8 with its bytes escaped
    // Arrows move between rows; Tab leaves the list for the next control.
    m_list->setTabKeyNavigation(false);
    connect(m_list, &CVeskListCtrl::ListItemSelect, this, &CPellamView::OnListItemSelect);
    connect(m_list, &CVeskListCtrl::CellStatusText, this, &CPellamView::StatusText);

    // 2-7. The command buttons.
    struct ButtonSpec
    {
        QPushButton** member;
        const char* name;
        int id;
        const char* text;
        const char* tip;
        int image;
    };
    const ButtonSpec buttons[] = {
        {&m_selectButton, "ID_VESK_BTN_SELECT_FILES", ID_VESK_BTN_SELECT_FILES, "Select files", "Select file(s)", 331},
        {&m_removeButton, "ID_VESK_BTN_REMOVE_FILES", ID_VESK_BTN_REMOVE_FILES, "Remove files", "Remove file(s)", 333},
        {&m_repairButton, "ID_VESK_BTN_RECOVER_FILES", ID_VESK_BTN_RECOVER_FILES, "Repair files", "Repair file(s)",
         332},
        {&m_saveButton, "ID_VESK_BTN_SAVE_FILES", ID_VESK_BTN_SAVE_FILES, "Save...", "Save file(s)", 337},
        {&m_stopButton, "ID_VESK_BTN_STOP", ID_VESK_BTN_STOP, "Stop", "Stop", 334},
        {&m_exitButton, "ID_VESK_BTN_EXIT", ID_VESK_BTN_EXIT, "Exit", "Exit", 335},
    };
    // The framework's regular font (9-point Segoe UI) drew these buttons; Arial
    // a pixel smaller fits their texts beside the pictures with room to spare.
    const QFont buttonFont = CellFont(QStringLiteral("Arial"), 13, 400);
    auto makeButton = [this, &buttonFont](const ButtonSpec& entry) {
        auto* button = Named(new QPushButton(QString::fromLatin1(entry.text), this), entry.name, entry.id);
        button->setToolTip(QString::fromLatin1(entry.tip));
        button->setFont(buttonFont);
        button->setIcon(LoadPngIcon(entry.image));
        button->setIconSize(entry.image == 337 ? QSize(20, 20) : QSize(23, 20));
        button->setFocusPolicy(Qt::TabFocus);
        *entry.member = button;
    };
    for (const ButtonSpec& entry : buttons)
        makeButton(entry);
    connect(m_selectButton, &QPushButton::clicked, this, &CPellamView::OnSelectFiles);
    connect(m_removeButton, &QPushButton::clicked, this, &CPellamView::OnRemoveFiles);
    connect(m_repairButton, &QPushButton::clicked, this, &CPellamView::OnStartRepairJob);
    connect(m_saveButton, &QPushButton::clicked, this, &CPellamView::OnStartSaveJob);
    connect(m_stopButton, &QPushButton::clicked, this, &CPellamView::OnStopJob);
    connect(m_exitButton, &QPushButton::clicked, this, [this] {
        if (!ModalBoxShown())
            emit ExitRequested();
    });

    // 8. The destination label.
    m_destinationLabel = Named(new QLabel(QStringLiteral("Please select location to save repaired file(s):"), this),
                               "IDC_VESK_STATIC", IDC_VESK_STATIC);
    m_destinationLabel->setFont(FittedFont(m_headingFont, m_destinationLabel->text(), kDestinationLabelWidth));

    // 9. The preview pane.
    m_picture = Named(new CPictureBox(this), "IDC_VESK_STATIC_PICTURE_CTRL", IDC_VESK_STATIC_PICTURE_CTRL);

    // 10. The log pane: bold by default, coloured line by line.
    m_log = Named(new QPlainTextEdit(this), "ID_VESK_EDIT_CTRL", ID_VESK_EDIT_CTRL);
    m_log->setAccessibleName(QStringLiteral("Log"));
    ExposeTextToAccessibility(m_log);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setUndoRedoEnabled(false);
    QFont logFont = m_log->font();
    logFont.setBold(true);
    m_log->document()->setDefaultFont(logFont);
    m_log->setPlainText(kStartLog);
    m_log->setReadOnly(true);

    // 11. The hint box, transparent on the yellow strip.
    m_hint = Named(new QTextEdit(this), "ID_VESK_RICH_EDIT_CTRL", ID_VESK_RICH_EDIT_CTRL);
    m_hint->setAccessibleName(QStringLiteral("Hint"));
    ExposeTextToAccessibility(m_hint);
    m_hint->setFrameShape(QFrame::NoFrame);
    m_hint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hint->setLineWrapMode(QTextEdit::NoWrap);
    m_hint->setUndoRedoEnabled(false);
    m_hint->viewport()->setAutoFillBackground(false);
    m_hint->setAttribute(Qt::WA_TranslucentBackground);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::Base, Qt::transparent);
    hintPalette.setColor(QPalette::Text, Qt::black);
    m_hint->setPalette(hintPalette);
    QFont hintFont(HtmlFontFamily(QStringLiteral("Arial")));
    hintFont.setPointSize(9);
    m_hint->document()->setDefaultFont(hintFont);
    m_hint->document()->setDocumentMargin(1);
    SetHint(kStartHint, StartHintRanges());
    m_hint->setReadOnly(true);
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // 12. The destination edit.
    m_destination = Named(new CXEditPrompt(this), "ID_VESK_BROWSE_EDIT_CTRL", ID_VESK_BROWSE_EDIT_CTRL);
    m_destination->setAccessibleName(QStringLiteral("Destination folder"));
    m_destination->setFont(m_bodyFont);
    m_destination->ReplacePrompt(QStringLiteral("<Please enter valid path to save repaired impress file(s)> "));
    m_destination->SetPromptColour(QColor(158, 158, 158));

    // 13. The browse button.
    ButtonSpec browse{&m_browseButton, "ID_VESK_BTN_BROWSE", ID_VESK_BTN_BROWSE, "...", "Browse folder", 336};
    makeButton(browse);
    m_browseButton->setAccessibleName(QStringLiteral("Browse folder"));
    connect(m_browseButton, &QPushButton::clicked, this, &CPellamView::OnBrowseFolder);

    // The row images: bitmap 351's three cells and the crossed-out document.
    m_rowImages = LoadRowImages();
    m_list->SetImageList(m_rowImages);

    // 14. The "File preview:" label.
    m_previewLabel = Named(new QLabel(QStringLiteral("File preview:"), this), "IDC_VESK_STATIC", IDC_VESK_STATIC);
    m_previewLabel->setFont(m_headingFont);

    // 15. The hidden entry table (the engine keeps the entries themselves).
    m_entryTable = Named(new QTableWidget(0, 1, this), "ID_VESK_SCAN_LIST_CTRL", ID_VESK_SCAN_LIST_CTRL);
    m_entryTable->setHorizontalHeaderLabels({QStringLiteral("File Name")});
    m_entryTable->setAccessibleName(QStringLiteral("Entries"));
    m_entryTable->setColumnWidth(0, 0);
    m_entryTable->hide();

    // 16. The media check box.
    m_extractMedia = Named(new QCheckBox(QStringLiteral("Extract Media.."), this), "ID_CHECK_BTN_EXTRACT_FILE_CONTENT",
                           ID_CHECK_BTN_EXTRACT_FILE_CONTENT);
    m_extractMedia->setFont(m_bodyFont);

    // The start state.
    SetDestinationGroup(false);
    SetMenuFlag(MenuFlag::RepairAllowed, false);
    m_repairButton->setEnabled(false);
    m_removeButton->setEnabled(false);
    m_stopButton->hide();
    m_extractMedia->setChecked(true);
    const std::filesystem::path& root = WorkRoot();
    if (!root.empty())
        m_housekeeping.Start(LeftoverSweepPlan(root));
    if (!root.empty() && platform::KindOf(root) == platform::PathKind::Folder)
        ClearWorkAreaFromWindow();
    m_selectButton->setEnabled(true);
    SetMenuFlag(MenuFlag::SelectAllowed, true);

    // Tab follows the reading order: the commands above the list, the list,
    // the destination row left to right, the log, the hint, Stop and Exit.
    QWidget* const readingOrder[] = {m_selectButton, m_removeButton, m_repairButton, m_list,
                                     m_destination,  m_browseButton, m_saveButton,   m_extractMedia,
                                     m_log,          m_hint,         m_stopButton,   m_exitButton};
    for (size_t i = 1; i < std::size(readingOrder); ++i)
        setTabOrder(readingOrder[i - 1], readingOrder[i]);

    // 17-20. The progress rows, hidden until a job shows them.
    m_fileProgressLabel = Named(new QLabel(QStringLiteral("File progress:"), this), "IDC_VESK_STATIC", IDC_VESK_STATIC);
    m_totalProgressLabel =
        Named(new QLabel(QStringLiteral("Total files progress:"), this), "IDC_VESK_STATIC", IDC_VESK_STATIC);
    // The two labels keep the view's own font (no font of their own), so that
    // they read like the rest of the window in every look.
    m_fileProgress = Named(new CEstProgressCtrl(this), "ID_FIRST_PROGRESS_CTRL", ID_FIRST_PROGRESS_CTRL);
    m_totalProgress = Named(new CEstProgressCtrl(this), "ID_SECOND_PROGRESS_CTRL", ID_SECOND_PROGRESS_CTRL);
    m_fileProgress->setAccessibleName(QStringLiteral("File progress"));
    m_totalProgress->setAccessibleName(QStringLiteral("Total files progress"));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_fileProgressLabel, m_totalProgressLabel, m_fileProgress, m_totalProgress})
        widget->hide();

    // Labels and the check box write black on the yellow body, with no box.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_destinationLabel, m_previewLabel, m_fileProgressLabel,
                                                           m_totalProgressLabel, m_extractMedia}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor(252, 230, 154));
        palette.setColor(QPalette::WindowText, Qt::black);
        widget->setPalette(palette);
        widget->setAutoFillBackground(false);
    }
}

QPushButton* CPellamView::Button(int id) const
{
    switch (id) {
    case ID_VESK_BTN_SELECT_FILES: return m_selectButton;
    case ID_VESK_BTN_REMOVE_FILES: return m_removeButton;
    case ID_VESK_BTN_RECOVER_FILES: return m_repairButton;
    case ID_VESK_BTN_SAVE_FILES: return m_saveButton;
    case ID_VESK_BTN_STOP: return m_stopButton;
    case ID_VESK_BTN_EXIT: return m_exitButton;
    case ID_VESK_BTN_BROWSE: return m_browseButton;
    default: return nullptr;
    }
}

QWidget* CPellamView::Control(JobControl control) const
{
    switch (control) {
    case JobControl::SelectFiles: return m_selectButton;
    case JobControl::RemoveFiles: return m_removeButton;
    case JobControl::RepairFiles: return m_repairButton;
    case JobControl::Stop: return m_stopButton;
    case JobControl::Browse: return m_browseButton;
    case JobControl::Save: return m_saveButton;
    case JobControl::ExtractMedia: return m_extractMedia;
    case JobControl::DestinationEdit: return m_destination;
    }
    return nullptr;
}

void CPellamView::SetMenuFlag(MenuFlag flag, bool on)
{
    switch (flag) {
    case MenuFlag::SelectAllowed: m_selectAllowed = on; break;
    case MenuFlag::RepairAllowed: m_repairAllowed = on; break;
    case MenuFlag::SaveAllowed: m_saveAllowed = on; break;
    }
}

void CPellamView::SetHint(std::u16string_view text, const std::vector<HintRange>& boldRanges)
{
    m_hint->setPlainText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCursor cursor(m_hint->document());
    const int end = m_hint->document()->characterCount() - 1;
    for (const HintRange& range : boldRanges) {
        const int from = std::clamp(range.from, 0, end);
        const int to = std::clamp(range.to, 0, end);
        if (from >= to)
            continue;
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(bold);
    }
}

void CPellamView::ShowProgressRows(bool fileRow, bool totalRow)
{
    m_fileProgressLabel->setVisible(fileRow);
    m_fileProgress->setVisible(fileRow);
    m_totalProgressLabel->setVisible(totalRow);
    m_totalProgress->setVisible(totalRow);
    LayOut();
}

void CPellamView::SetDestinationGroup(bool on)
{
    SetMenuFlag(MenuFlag::SaveAllowed, on);
    m_browseButton->setEnabled(on);
    m_saveButton->setEnabled(on);
    m_extractMedia->setEnabled(on);
    m_destination->setEnabled(on);
}

void CPellamView::ShowPreview(const QString& path, int noticeCode)
{
    m_picture->LoadPicture(path, noticeCode);
    m_picture->SetDrawMode(CPictureBox::DrawStretched);
    m_picture->update();
}

namespace {

// The last line of the log that holds text (the first line when none does).
QTextBlock LastLineWithText(const QTextDocument& document)
{
    QTextBlock block = document.lastBlock();
    while (block.previous().isValid() && block.text().isEmpty())
        block = block.previous();
    return block;
}

} // namespace

void CPellamView::AppendLog(const QString& text, ColorRef colour)
{
    QTextDocument* document = m_log->document();
    const int linesBefore = document->blockCount();
    QScrollBar* bar = m_log->verticalScrollBar();
    const bool followsTheEnd = bar->value() >= LastLineWithText(*document).blockNumber();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(ToQColor(colour));
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cursor.insertText(lines, format);
    // Scroll down by the lines added, as the log pane always did.
    bar->setValue(bar->value() + document->blockCount() - linesBefore);
    // A log one line high (the window at its least size) that follows the end
    // shows the last line with text, not the empty ones after it (a line end,
    // a job's closing rule).
    const int lineHeight = QFontMetrics(document->defaultFont()).lineSpacing();
    if (followsTheEnd &&
        m_log->viewport()->height() < 2 * lineHeight + 2 * static_cast<int>(document->documentMargin()))
        bar->setValue(LastLineWithText(*document).blockNumber());
}

// The old tree may be hundreds of megabytes: it is moved aside at once and
// deleted by the housekeeping thread, which nothing waits for.
void CPellamView::ClearWorkAreaFromWindow()
{
    m_jobUi->SetPreviewState(kPreviewBlank);
    const std::filesystem::path aside = SetAsideWorkRoot(WorkRoot());
    if (aside.empty())
        ClearWorkArea(*m_jobUi, WorkRoot());
    else
        m_housekeeping.Discard(aside);
}
