// The splash window: shape from the key colour, centring, fades and self-removal.
#include "controls/CSplashScreenEx.h"

#include "res/Resources.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <vector>

#ifdef DECKMEND_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

class QtSplashTimer : public ISplashTimer
{
public:
    void Start(int ms, std::function<void()> fire) override
    {
        m_timer.setSingleShot(true);
        // Dropping earlier connections means a restarted timer fires only the newest callback, not
        // every callback given so far.
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start(ms);
    }
    void Stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

CSplashScreenEx::CSplashScreenEx(QWidget* owner, int displayTimeMs, unsigned style)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_displayTimeMs(displayTimeMs)
    , m_style(style)
    , m_animate(CanAnimate())
    , m_timer(std::make_unique<QtSplashTimer>())
{
    setObjectName(QStringLiteral("SplashScreenEx"));
    // A reader meets the picture as the program's name while it shows.
    setAccessibleName(QStringLiteral("Tavrel Deckmend"));
    setAccessibleDescription(QStringLiteral("Starting"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the window also frees it; the timer path frees it through deleteLater instead.
    setAttribute(Qt::WA_DeleteOnClose);
    // The picture covers the whole window: no background is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The window has no size until a picture is set.
    resize(0, 0);
}

CSplashScreenEx::~CSplashScreenEx() = default;

void CSplashScreenEx::SetTimer(std::unique_ptr<ISplashTimer> timer)
{
    m_timer = std::move(timer);
}

bool CSplashScreenEx::SetBitmap(int id, QColor key)
{
    deckmend::InitDeckmendResources();
    if (!SetBitmap(QImage(deckmend::BitmapPath(id)), key))
        return false;
    // The shape always comes from the plain picture; the dense one only paints it.
    const QImage dense(deckmend::DenseBitmapPath(id));
    // The dense picture is kept only at exactly twice the plain size: a 400x300 picture needs an
    // 800x600 one. Otherwise m_densePicture stays null, as the other overload left it.
    if (dense.size() == 2 * m_picture.size())
        m_densePicture = dense.convertToFormat(QImage::Format_RGB32);
    return true;
}

bool CSplashScreenEx::SetBitmap(const QImage& picture, QColor key)
{
    if (picture.isNull())
        return false;
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    // A dense picture from an earlier call is cleared so it never paints over a new plain one.
    m_densePicture = QImage();
    resize(m_picture.size());
    if (m_style & CentreOnScreen) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect full = screen ? screen->geometry() : QRect();
        // For example, a 400x300 picture on a 1920x1080 screen at the origin moves to (760, 390).
        move(full.left() + (full.width() - m_picture.width()) / 2,
             full.top() + (full.height() - m_picture.height()) / 2);
    }
    // The mask hides every key-coloured pixel, so the window takes the picture's outline.
    setMask(KeyColourRegion(m_picture, key));
    update();
    return true;
}

QRegion CSplashScreenEx::KeyColourRegion(const QImage& picture, QColor key)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // Alpha is masked off on both sides, so only red, green and blue are compared.
    const QRgb keyRgb = key.rgb() & 0xFFFFFF;
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            // Each pass skips a run of key pixels and then takes the following run of non-key
            // pixels. A row of key, A, A, key, B yields rectangles at x 1 width 2 and at x 4 width
            // 1.
            while (x < image.width() && (line[x] & 0xFFFFFF) == keyRgb)
                ++x;
            const int start = x;
            while (x < image.width() && (line[x] & 0xFFFFFF) != keyRgb)
                ++x;
            if (x > start)
                runs.emplace_back(start, y, x - start, 1);
        }
    }
    // Runs come row by row, left to right, and never overlap: the banded order
    // setRects expects, so the region is built in one step.
    QRegion region;
    // A picture made entirely of the key colour gives an empty region.
    if (!runs.empty())
        region.setRects(runs.data(), int(runs.size()));
    return region;
}

bool CSplashScreenEx::CanAnimate()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true; // every Wayland compositor blends
#ifdef DECKMEND_HAVE_XCB
    if (platform == QLatin1String("xcb")) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return false;
        // A compositing manager owns the selection _NET_WM_CM_S<screen>.
        const QByteArray name = "_NET_WM_CM_S0";
        // only_if_exists is 1, so the atom comes back NONE when no client has created the name,
        // which means no compositor.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return false;
        const xcb_atom_t selection = atom->atom;
        // xcb replies are allocated for the caller, who must free them.
        free(atom);
        if (selection == XCB_ATOM_NONE)
            return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        const bool composited = owner && owner->owner != XCB_NONE;
        free(owner);
        return composited;
    }
#endif
    return false;
}

void CSplashScreenEx::Show()
{
    const bool fade = (m_style & FadeIn) && m_animate;
    // Opacity is set before show, so a fading window never appears opaque for a frame.
    setWindowOpacity(fade ? 0.0 : 1.0);
    show();
    if (fade) {
        auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
        animation->setDuration(kFadeInMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // The animation is a child of the window and deletes itself when it stops.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The display time counts from showing, so the fade-in falls within it.
    m_timer->Start(m_displayTimeMs, [this] { OnTimer(); });
}

void CSplashScreenEx::OnTimer()
{
    m_timer->Stop();
    // A window that is already hidden skips the fade and finishes at once.
    if ((m_style & FadeOut) && m_animate && isVisible()) {
        auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
        animation->setDuration(kFadeOutMs);
        // Fading starts from the current opacity, so a fade-in still under way does not jump to
        // opaque first.
        animation->setStartValue(windowOpacity());
        animation->setEndValue(0.0);
        // Finish runs only when the fade ends.
        connect(animation, &QPropertyAnimation::finished, this, &CSplashScreenEx::Finish);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    Finish();
}

void CSplashScreenEx::Finish()
{
    hide();
    emit Hidden();
    // Destroyed once control is back in the event loop, never under its caller.
    deleteLater();
}

void CSplashScreenEx::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // On a dense display the double-size picture is drawn into the picture's logical rect, so each
    // logical pixel gets two device pixels across.
    if (devicePixelRatioF() > 1.0 && !m_densePicture.isNull())
        painter.drawImage(QRect(QPoint(0, 0), m_picture.size()), m_densePicture);
    else
        painter.drawImage(0, 0, m_picture);
}
