// A static text that works as a link: link colours, hover tracking, underline
// modes, a tooltip with the target, and opening the target through the desktop.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPoint>

#include <functional>

class CHyperLink : public QLabel
{
    Q_OBJECT

public:
    // Results of opening a target; above kOpenedResult's threshold (32) is success.
    static constexpr int kOpenedResult = 33;
    static constexpr int kHoverTimerMs = 200;

    explicit CHyperLink(QWidget* parent = nullptr);
    CHyperLink(const QString& text, QWidget* parent = nullptr);

    // The hook run when the dialog attaches the control: target from the text (or
    // text from the target), the two fonts, fitting, cursor, underline mode, tooltip.
    void PreSubclassWindow();

    void SetLinkTarget(const QString& target);
    QString GetLinkTarget() const { return m_target; }
    void SetLinkText(const QString& text); // sets the text and fits the control to it

    void SetColours(const QColor& link, const QColor& visited, const QColor& hover);
    QColor GetLinkColour() const { return m_linkColour; }
    QColor GetVisitedColour() const { return m_visitedColour; }
    QColor GetHoverColour() const { return m_hoverColour; }
    QColor CurrentTextColour() const;

    // -1 underline while hovered, 0 never, 1 always.
    void SetUnderline(int mode);
    int GetUnderline() const { return m_underline; }
    bool IsUnderlined() const { return font().underline(); }

    void SetVisited(bool visited);
    bool GetVisited() const { return m_visited; }
    bool IsOver() const { return m_over; }
    void SetAutoSize(bool autoSize);

    // Clicking does this: open the target, fall back to $BROWSER, report a failure.
    void OpenTarget();

    // Seams for tests: where the cursor is (global coordinates), how a target is
    // opened (a result code), and how a failure is shown.
    using CursorSource = std::function<QPoint()>;
    using Opener = std::function<int(const QString& target)>;
    using FailureReporter = std::function<void(CHyperLink* link, const QString& message)>;
    void SetCursorSource(CursorSource source) { m_cursorSource = std::move(source); }
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    void SetFailureReporter(FailureReporter reporter) { m_reporter = std::move(reporter); }

    // The desktop's way: QDesktopServices, then the command in $BROWSER.
    static int OpenWithDesktop(const QString& target);
    // "Unable to open hyperlink:\n\n" followed by the text for the result.
    static QString FailureMessage(int result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void FitToText();
    void Redraw();

    QColor m_linkColour{0, 0, 238};
    QColor m_visitedColour{85, 26, 139};
    QColor m_hoverColour{255, 0, 0};
    bool m_over = false;
    bool m_visited = false;
    int m_underline = -1;
    bool m_adjustToFit = true;
    QString m_target;
    QFont m_standardFont;
    QFont m_underlineFont;
    QBasicTimer m_hoverTimer;
    CursorSource m_cursorSource;
    Opener m_opener;
    FailureReporter m_reporter;
};
