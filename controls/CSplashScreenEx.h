// The start-up picture: a shaped, top-most window in the middle of the screen
// that fades in, stays two seconds, fades out and deletes itself.
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>

// The display timer, replaceable so that a test decides when it fires.
class ISplashTimer
{
public:
    virtual ~ISplashTimer() = default;
    virtual void Start(int ms, std::function<void()> fire) = 0;
    virtual void Stop() = 0;
};

class CSplashScreenEx : public QWidget
{
    Q_OBJECT

public:
    enum Style : unsigned
    {
        FadeIn = 0x01,
        FadeOut = 0x02,
        DropShadow = 0x04,
        CentreOnScreen = 0x08,
    };
    static constexpr int kPictureId = 319;
    static constexpr int kDisplayTimeMs = 2000;
    static constexpr int kFadeInMs = 500;
    static constexpr int kFadeOutMs = 200;

    // Owned by `owner` (the main frame); nothing outside refers to it once shown.
    explicit CSplashScreenEx(QWidget* owner, int displayTimeMs = kDisplayTimeMs,
                             unsigned style = FadeIn | FadeOut | DropShadow | CentreOnScreen);
    ~CSplashScreenEx() override;

    // Loads the picture (resource 319 by default) and cuts the window's shape out
    // of it; a picture that cannot be loaded leaves the window at size 0.
    bool SetBitmap(int id = kPictureId, QColor key = QColor(255, 0, 255));
    bool SetBitmap(const QImage& picture, QColor key = QColor(255, 0, 255));
    // Shows the window (fading in where windows can blend) and starts the timer.
    void Show();

    // The shape of a picture: every row's maximal runs of non-key pixels, one pixel high.
    static QRegion KeyColourRegion(const QImage& picture, QColor key);
    // Whether a compositor blends windows here, so a fade can be seen.
    static bool CanAnimate();

    void SetTimer(std::unique_ptr<ISplashTimer> timer);
    void SetAnimate(bool animate) { m_animate = animate; }
    bool Animates() const { return m_animate; }
    int DisplayTime() const { return m_displayTimeMs; }

signals:
    void Hidden();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer();
    void Finish();

    QImage m_picture;
    QImage m_densePicture; // the same at twice the size, shown on dense displays
    int m_displayTimeMs;
    unsigned m_style;
    bool m_animate;
    std::unique_ptr<ISplashTimer> m_timer;
};
