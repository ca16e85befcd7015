// The frame's creation: splash, look, menu bar, toolbar, status bar with its
// lock indicators, the accelerators, the maker's logo and the view; and the
// events the frame watches (status prompts, resizing, the logo).
#include "app/CMainFrame.h"
#include "app/AccessibleParts.h"
#include "app/AppResources.h"
#include "app/CPellamDoc.h"
#include "app/CPellamView.h"
#include "app/FrameCommands.h"
#include "controls/CSplashScreenEx.h"
#include "res/Resources.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

// How often the command items and lock lamps are brought up to date, as the
// framework's idle update did.
constexpr int kUpdateIntervalMs = 100;

// A command of the menu and the toolbar. A menu item shows the keys of the
// accelerator table beside its text; the keys belong to that table, so the
// item only shows them (and names them to assistive technology) and never
// answers them itself.
class CommandAction : public QAction
{
public:
    using QAction::QAction;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Shortcut)
            return true;
        return QAction::event(e);
    }
};

} // namespace

CMainFrame::CMainFrame(QWidget* parent, std::filesystem::path workRoot)
    : QMainWindow(parent)
    , m_workRoot(std::move(workRoot))
    , m_lockStates(SystemLockStates())
    , m_executablePath(QCoreApplication::applicationFilePath())
    , m_look(StoredLook())
{
    deckmend::InitDeckmendResources();
    InstallAccessibleParts();
    const QPixmap hand(deckmend::CursorPath(deckmend::kHandCursorId));
    m_handCursor = hand.isNull() ? QCursor(Qt::PointingHandCursor)
                                 : QCursor(hand, deckmend::kHandCursorHotSpot.x(), deckmend::kHandCursorHotSpot.y());
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(QIcon(deckmend::IconPath(48)));
    // The document's name, a dash and the template's window title.
    setWindowTitle(QStringLiteral("%1 - v1.0").arg(QLatin1String(kAppTitle)));
    setAccessibleName(QLatin1String(kAppTitle));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

CMainFrame::~CMainFrame()
{
    // The view's worker holds the frame's job flag: it ends while the frame is whole.
    if (m_view)
        m_view->EndJobAndWait();
}

bool CMainFrame::Create(bool showSplash)
{
    if (showSplash) {
        // Owned by the frame and gone by itself once it has faded out.
        auto* splash = new CSplashScreenEx(this);
        if (splash->SetBitmap(CSplashScreenEx::kPictureId, QColor(255, 0, 255)))
            splash->Show();
        else
            splash->deleteLater();
    }
    ApplyLook(m_look);
    CreateMenuBar();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();
    CreateLogo();
    CreateView();

    m_updateTimer = new QTimer(this);
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        UpdateCommandUi();
        UpdateLockIndicators();
    });
    m_updateTimer->start(kUpdateIntervalMs);
    UpdateCommandUi();
    UpdateLockIndicators();
    return menuBar() && m_toolBar && statusBar();
}

QAction* CMainFrame::MakeAction(int id, const QString& text)
{
    auto* action = new CommandAction(text, this);
    action->setProperty(kCommandIdProperty, id);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setStatusTip(CommandPrompt(id));
    action->setToolTip(CommandTooltip(id));
    action->setIconText(CommandTooltip(id));
    connect(
        action, &QAction::triggered, this, [this, id] { OnCommand(id); },
        CommandMayOpenABox(id) ? Qt::QueuedConnection : Qt::AutoConnection);
    m_actions.insert(id, action);
    return action;
}

// "Text\tKeys": the text is the item's name, the keys are shown beside it.
QAction* CMainFrame::MakeMenuAction(int id, const QString& itemText)
{
    QAction* action = MakeAction(id, itemText.section(QLatin1Char('\t'), 0, 0));
    if (itemText.contains(QLatin1Char('\t'))) {
        action->setShortcut(QKeySequence(itemText.section(QLatin1Char('\t'), 1), QKeySequence::PortableText));
        // Live only while the item's own menu has the keyboard, where the
        // action ignores it; the frame's accelerators are never made ambiguous.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    return action;
}

void CMainFrame::CreateMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    bar->setAccessibleName(QStringLiteral("Menu Bar"));
    for (const MenuPopup& popup : MainMenu()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(popup.m_text));
        // The items follow the view's flags as the menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        for (const MenuItem& item : popup.m_items) {
            if (item.m_id == 0)
                menu->addSeparator();
            else
                menu->addAction(MakeMenuAction(item.m_id, QString::fromUtf8(item.m_text)));
        }
    }
}

void CMainFrame::CreateToolBar()
{
    m_toolBar = new QToolBar(QLatin1String(kToolbarTitle), this);
    m_toolBar->setObjectName(QStringLiteral("StandardToolBar"));
    m_toolBar->setAccessibleName(QLatin1String(kToolbarTitle));
    m_toolBar->setIconSize(QSize(48, 48));
    m_toolBar->setMovable(false); // no gripper
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const std::vector<int>& buttons = ToolbarButtons();
    const QVector<QIcon> icons =
        LoadIconStrip(QStringLiteral("toolbar"), kToolbarId, 48, static_cast<int>(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i) {
        QAction* action = m_actions.value(buttons[i]);
        if (i < static_cast<size_t>(icons.size()))
            action->setIcon(icons[static_cast<int>(i)]);
        m_toolBar->addAction(action);
    }
    // Menu items stay text-only, as menu 128 has no images.
    for (QAction* action : m_actions)
        action->setIconVisibleInMenu(false);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_toolBar->installEventFilter(this);
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setAccessibleName(QStringLiteral("Status Bar"));
    bar->setSizeGripEnabled(true);
    m_statusPane = new QLabel(QLatin1String(kAppTitle), bar);
    m_statusPane->setObjectName(QStringLiteral("StatusPane0"));
    m_statusPane->setFixedWidth(kStatusPaneWidth);
    m_statusPane->setAccessibleName(QStringLiteral("Status"));
    bar->addWidget(m_statusPane);
    const char* names[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (int i = 0; i < 3; ++i) {
        m_locks[i] = new QLabel(bar);
        m_locks[i]->setObjectName(QStringLiteral("LockIndicator%1").arg(0xE701 + i, 0, 16));
        m_locks[i]->setAccessibleName(QLatin1String(names[i]));
        m_locks[i]->setAlignment(Qt::AlignCenter);
        m_locks[i]->setMinimumWidth(m_locks[i]->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        m_locks[i]->setFrameShape(QFrame::StyledPanel);
        m_locks[i]->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(m_locks[i]);
    }
}

void CMainFrame::SetLockStateSource(LockStateSource source)
{
    m_lockStates = std::move(source);
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators()
{
    if (!m_locks[0] || !m_lockStates)
        return;
    const LockStates states = m_lockStates();
    const bool on[3] = {states.m_caps, states.m_num, states.m_scroll};
    const char* texts[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        // A lamp that is off shows an empty pane, as the indicators always did.
        const QString text = on[i] ? QLatin1String(texts[i]) : QString();
        if (m_locks[i]->text() != text) {
            m_locks[i]->setText(text);
            m_locks[i]->setAccessibleDescription(on[i] ? QStringLiteral("on") : QStringLiteral("off"));
        }
    }
}

void CMainFrame::CreateAccelerators()
{
    m_doc = new CPellamDoc(this);
    struct Key
    {
        int m_id;
        QList<QKeySequence> m_keys;
    };
    const Key keys[] = {
        {ID_FILE_NEW, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {ID_FILE_OPEN, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {ID_FILE_SAVE, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {ID_FILE_EXTRACT_MEDIA, {QKeySequence(Qt::CTRL | Qt::Key_M)}},
        {ID_EDIT_UNDO, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {ID_EDIT_CUT, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {ID_EDIT_COPY, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {ID_EDIT_PASTE, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
    };
    for (const Key& key : keys) {
        auto* action = new QAction(this);
        action->setProperty(kCommandIdProperty, key.m_id);
        action->setShortcuts(key.m_keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = key.m_id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        addAction(action);
        // A command that has a menu item keeps the item as its action.
        if (!m_actions.contains(id))
            m_actions.insert(id, action);
    }
}

void CMainFrame::CreateLogo()
{
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("IDC_MAKER_LOGO"));
    m_logo->setProperty("controlId", IDC_MAKER_LOGO);
    m_logo->setPixmap(QPixmap::fromImage(LoadBitmapResource(kLogoBitmapId, devicePixelRatioF() > 1.0 ? 2.0 : 1.0)));
    m_logo->setAlignment(Qt::AlignCenter);
    // The label's text, read into the status bar under the mouse.
    m_logo->setAccessibleName(QLatin1String(kAppTitle));
    m_logo->setAccessibleDescription(QStringLiteral("Opens the maker's web site"));
    m_logo->setCursor(m_handCursor);
    m_logo->setMouseTracking(true);
    m_logo->installEventFilter(this);
    PlaceLogo();
}

void CMainFrame::CreateView()
{
    m_view = new CPellamView(&m_jobFlag, this, m_workRoot);
    setCentralWidget(m_view);
    connect(m_view, &CPellamView::StatusText, m_statusPane, &QLabel::setText);
    connect(m_view, &CPellamView::ExitRequested, this, &QWidget::close);
    connect(m_view, &CPellamView::JobEnded, this, &CMainFrame::UpdateCommandUi);
    m_logo->raise();
}

void CMainFrame::PlaceLogo()
{
    if (!m_logo)
        return;
    // At the right end of the toolbar row, never over its last button: where
    // the row is too short the logo shrinks, keeping its proportions.
    constexpr int kGap = 8;
    int left = width() - 250;
    if (m_toolBar && !m_toolBar->actions().isEmpty())
        if (const QWidget* last = m_toolBar->widgetForAction(m_toolBar->actions().constLast());
            last && last->isVisible())
            left = std::max(left, last->mapTo(this, QPoint(last->width(), 0)).x() + kGap);
    const int w = std::clamp(width() - 5 - left, 0, 245);
    const int h = w < 245 ? 50 * w / 250 : 50;
    m_logo->setScaledContents(w < 245);
    m_logo->setGeometry(left, 28 + (50 - h) / 2, w, h);
    m_logo->raise();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    PlaceLogo();
}

bool CMainFrame::event(QEvent* event)
{
    // Prompts go into pane 0 itself: showMessage would hide the pane meanwhile.
    if (event->type() == QEvent::StatusTip) {
        if (m_statusPane) {
            const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
            m_statusPane->setText(tip.isEmpty() ? QLatin1String(kAppTitle) : tip);
        }
        return true;
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The toolbar lays its buttons out as it is resized; the logo follows them.
    if (watched == m_toolBar && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &CMainFrame::PlaceLogo);
    if (watched == m_logo) {
        if (event->type() == QEvent::MouseMove)
            m_statusPane->setText(m_logo->accessibleName().left(260));
        else if (event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                 m_logo->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            OnLogoClicked();
    }
    return QMainWindow::eventFilter(watched, event);
}
