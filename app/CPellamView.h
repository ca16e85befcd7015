// The main view: the whole working surface of the window. It creates and places
// every control, paints the yellow body with its banner, mirrors the text of the
// control under the mouse, keeps the three allowed flags of the frame's menu and
// carries out the window side of the repair and save jobs.
#pragma once

#include "app/JobRunningFlag.h"
#include "engine/WorkArea.h"
#include "jobs/JobUi.h"
#include "platform/BackgroundSweep.h"

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <memory>
#include <thread>
#include <vector>

class CEstProgressCtrl;
class CPictureBox;
class CVeskListCtrl;
class CXEditPrompt;
class CViewJobUi;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;

// The start hint and its bold ranges; Remove's reset adds "preview ".
extern const char16_t kStartHint[];
std::vector<HintRange> StartHintRanges();
std::vector<HintRange> ResetHintRanges();

// The destination label's fixed width in the layout.
inline constexpr int kDestinationLabelWidth = 290;

class CPellamView : public QWidget
{
    Q_OBJECT

public:
    // The frame hands over its job-running flag; without one the view keeps its own.
    // workRoot: the folder below which each listed file has its work folder.
    explicit CPellamView(JobRunningFlag* jobFlag = nullptr, QWidget* parent = nullptr,
                         std::filesystem::path workRoot = DefaultWorkRoot());
    ~CPellamView() override;

    // The three allowed flags the frame enables its commands by.
    bool SelectAllowed() const { return m_selectAllowed; }
    bool RepairAllowed() const { return m_repairAllowed; }
    bool SaveAllowed() const { return m_saveAllowed; }
    bool RepairHasRun() const { return m_repairHasRun; }
    bool JobRunning() const { return m_jobFlag->IsSet(); }
    bool WorkerActive() const { return m_worker.joinable(); }
    // No job runs and no modal box is up: the commands that change the list,
    // the work area or the destination may run.
    bool IdleForCommands() const;
    // Ends a running job and returns once its worker has been released. The worker
    // calls into the view until its procedure returns, so the window's events are
    // served meanwhile and a box it waits on over the view is answered Cancel.
    void EndJobAndWait();

    // Window operations (also the window side of the job interface).
    void SetHint(std::u16string_view text, const std::vector<HintRange>& boldRanges);
    void ShowProgressRows(bool fileRow, bool totalRow);
    void SetDestinationGroup(bool on);
    void ShowPreview(const QString& path, int noticeCode);
    void SetMenuFlag(MenuFlag flag, bool on);
    QWidget* Control(JobControl control) const;
    void AppendLog(const QString& text, ColorRef colour);

    // The rows of one confirmed selection, as the file dialog returns them.
    void AcceptSelection(const QStringList& paths);
    // The rows of one drop, as the drop delivers them.
    void AddDroppedFiles(const QStringList& paths);
    bool IsNewFile(const QString& path) const;
    // Depth-first search of a work folder for the first picture that can be
    // decoded; shows it.
    bool FindFirstImage(const QString& folder);

    // The job interface the workers call; the view carries each call out itself.
    IJobUi& JobUi();
    // The folder below which each listed file has its work folder.
    const std::filesystem::path& WorkRoot() const { return m_params.workRoot; }

    // The controls, for the frame and for tests.
    CVeskListCtrl* FileList() const { return m_list; }
    CPictureBox* Preview() const { return m_picture; }
    QPlainTextEdit* Log() const { return m_log; }
    QTextEdit* Hint() const { return m_hint; }
    CXEditPrompt* Destination() const { return m_destination; }
    QCheckBox* ExtractMedia() const { return m_extractMedia; }
    CEstProgressCtrl* FileProgress() const { return m_fileProgress; }
    CEstProgressCtrl* TotalProgress() const { return m_totalProgress; }
    QTableWidget* EntryTable() const { return m_entryTable; }
    QPushButton* Button(int id) const;
    QLabel* FileProgressLabel() const { return m_fileProgressLabel; }
    QLabel* TotalProgressLabel() const { return m_totalProgressLabel; }

    const QFont& HeadingFont() const { return m_headingFont; }
    const QFont& BodyFont() const { return m_bodyFont; }

public slots:
    void OnSelectFiles();
    void OnRemoveFiles();
    void OnStartRepairJob();
    void OnStopJob();
    void OnStartSaveJob();
    void OnBrowseFolder();
    void OnListItemSelect(int row);

signals:
    // The text for pane 0 of the frame's status bar: the control under the mouse.
    void StatusText(const QString& text);
    // The "Exit" button: the frame's close path.
    void ExitRequested();
    // A job's worker has been released; the window is idle again.
    void JobEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void LayOut();
    void RebuildListBackground();
    void ClearWorkAreaFromWindow();
    bool ShowsPicture(const QString& path);
    void StartWorker(int (*procedure)(JobThreadParams));
    void ReleaseWorker();
    QString WindowTextOf(QWidget* widget) const;
    friend class CViewJobUi;

    JobRunningFlag m_ownFlag;
    JobRunningFlag* m_jobFlag;
    std::unique_ptr<CViewJobUi> m_jobUi;
    JobThreadParams m_params;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_workerReturned; // set once the procedure returned
    unsigned m_jobGeneration = 0;                        // counts started workers; Stop's answer is for one
    // Removes what killed runs left, and the work roots this view set aside, at
    // the idle priority; stopped when the view goes, whatever it has not done
    // yet is left to the next start.
    platform::BackgroundSweep m_housekeeping;

    QFont m_headingFont;
    QFont m_bodyFont;
    QVector<QIcon> m_rowImages;

    bool m_selectAllowed = false;
    bool m_repairAllowed = false;
    bool m_saveAllowed = false;
    bool m_repairHasRun = false;
    bool m_imageFound = false;

    // In creation order.
    CVeskListCtrl* m_list = nullptr;
    QPushButton* m_selectButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_repairButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLabel* m_destinationLabel = nullptr;
    CPictureBox* m_picture = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QTextEdit* m_hint = nullptr;
    CXEditPrompt* m_destination = nullptr;
    QPushButton* m_browseButton = nullptr;
    QLabel* m_previewLabel = nullptr;
    QTableWidget* m_entryTable = nullptr;
    QCheckBox* m_extractMedia = nullptr;
    QLabel* m_fileProgressLabel = nullptr;
    QLabel* m_totalProgressLabel = nullptr;
    CEstProgressCtrl* m_fileProgress = nullptr;
    CEstProgressCtrl* m_totalProgress = nullptr;
};
