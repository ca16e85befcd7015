// The one top-level window: menu bar, toolbar, status bar and the maker's logo
// around the main view; it turns commands into calls on the view, applies the
// look, opens the help and web pages, holds the job-running flag and owns the
// close path.
#pragma once

#include "app/JobRunningFlag.h"
#include "app/LockIndicators.h"
#include "engine/WorkArea.h"

#include <QCursor>
#include <QMainWindow>
#include <QMap>
#include <QString>

#include <functional>

class CPellamDoc;
class CPellamView;
class QAction;
class QLabel;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    // Opens a target with the desktop; above 32 is success.
    using Opener = std::function<int(const QString& target)>;

    // workRoot: where the view keeps each listed file's work folder.
    explicit CMainFrame(QWidget* parent = nullptr, std::filesystem::path workRoot = DefaultWorkRoot());
    ~CMainFrame() override;

    // The creation steps: splash (when asked for), look, bars, status pane, logo,
    // then the view. False when a bar cannot be made.
    bool Create(bool showSplash = true);

    CPellamView* View() const { return m_view; }
    CPellamDoc* Document() const { return m_doc; }
    JobRunningFlag& JobFlag() { return m_jobFlag; }
    QAction* Action(int id) const { return m_actions.value(id); }
    QToolBar* ToolBar() const { return m_toolBar; }
    QLabel* StatusPane() const { return m_statusPane; }
    QLabel* Logo() const { return m_logo; }
    QLabel* LockIndicator(int index) const { return m_locks[index]; }
    const QCursor& HandCursor() const { return m_handCursor; }

    // Enables the view's commands by its three allowed flags; runs on a timer,
    // as menus open and after every job.
    void UpdateCommandUi();
    void UpdateLockIndicators();
    void SetLockStateSource(LockStateSource source);

    int Look() const { return m_look; }
    void ApplyLook(int id);
    // The stored look, 215 when none is stored.
    static int StoredLook();

    // The product's page below the maker's site.
    static QString ProductPage();
    // The guide beside the executable.
    static QString HelpPathFor(const QString& executablePath);
    void SetExecutablePath(const QString& path) { m_executablePath = path; }
    void SetOpener(Opener opener) { m_opener = std::move(opener); }

    // The close path: true when the window may close (the work area is cleared).
    bool OnCloseMainWindow();

public slots:
    void OnSoftwareHelp();
    void OnVisitWebPage();
    void OnLogoClicked();
    void OnAbout();
    void OnCommand(int id);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenuBar();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();
    void CreateLogo();
    void CreateView();
    void PlaceLogo();
    void ForwardEdit(int id);
    QAction* MakeAction(int id, const QString& text);
    QAction* MakeMenuAction(int id, const QString& itemText);

    JobRunningFlag m_jobFlag;
    std::filesystem::path m_workRoot;
    CPellamView* m_view = nullptr;
    CPellamDoc* m_doc = nullptr;
    QMap<int, QAction*> m_actions;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_statusPane = nullptr;
    QLabel* m_locks[3] = {};
    QLabel* m_logo = nullptr;
    QTimer* m_updateTimer = nullptr;
    QCursor m_handCursor;
    LockStateSource m_lockStates;
    QString m_executablePath;
    Opener m_opener;
    int m_look;
};
