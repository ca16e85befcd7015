// CPPMessageBoxTemplate: one rich message box. It is built at run time: the
// buttons, the checkbox and its label are created and placed by the box itself,
// and every text is painted by three renderers (header, message, more-info)
// over a background cached once per box.
#pragma once

#include "msgbox/MessageBoxButtons.h"
#include "msgbox/MessageBoxLayout.h"
#include "msgbox/RichMessageBoxParams.h"
#include "richtext/HtmlDrawer.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class MessageTextArea;

class CPPMessageBoxTemplate : public QDialog
{
    Q_OBJECT

public:
    // Builds the box from a resolved record (owner and caption already settled)
    // and places it; it is shown by the caller.
    explicit CPPMessageBoxTemplate(const RichMessageBoxParams& params);
    ~CPPMessageBoxTemplate() override;

    // Carries out a command key as its button, Escape or the close box would.
    void Command(unsigned key);
    // One step of the countdown; the timer calls it.
    void Tick();

    const MessageBoxGeometry& Geometry() const { return m_geometry; }
    const std::vector<std::pair<unsigned, QPushButton*>>& Buttons() const { return m_buttons; }
    QPushButton* Button(unsigned key) const;
    QCheckBox* Checkbox() const { return m_checkbox; }
    QLabel* CheckboxLabel() const { return m_checkboxLabel; }
    int DefaultIndex() const { return m_defaultIndex; }
    bool IsCancelAllowed() const { return m_cancelAllowed; }
    // Whether the close box answers (the system menu's Close item is not greyed).
    bool IsCloseEnabled() const { return m_closeEnabled; }
    bool IsExpanded() const { return m_expanded; }
    int Countdown() const { return m_countdown; }
    bool TimerRunning() const { return m_timer.isActive(); }
    // The message text as handed to the renderer, after alignment and icon wrapping.
    const QString& PreparedMessage() const { return m_preparedMessage; }
    const QFont& MessageFont() const { return m_font; }

    // The countdown's step; one second unless a test shortens it.
    static void SetTickInterval(int milliseconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    // Escape: Cancel, by the Cancel rule.
    void reject() override;

private:
    void ResolveTexts();
    void PrepareMessage();
    void CreateControls();
    void SetCloseEnabled(bool enabled);
    void SetDefaultPush(QPushButton* button);
    void EndWith(unsigned key);
    void ToggleMoreInfo();
    void OpenHelp();
    void SendReport();
    // The renderers a point is tried on, in order.
    std::vector<CPPHtmlDrawer*> LinkDrawers();

    // Painting.
    void BuildBackground(qreal devicePixelRatio);
    void PaintTexts(QPainter& painter);
    QRect HeaderBand() const;
    QRect MessageBand() const;
    QRect ControlBand() const;
    QRect MoreInfoBand() const;
    void RepaintTextBands();

    RichMessageBoxParams m_params;
    QFont m_font;
    QImage m_icon;
    MessageBoxGeometry m_geometry;

    std::vector<std::pair<unsigned, QPushButton*>> m_buttons;
    QCheckBox* m_checkbox = nullptr;
    QLabel* m_checkboxLabel = nullptr;
    MessageTextArea* m_headerArea = nullptr;
    MessageTextArea* m_messageArea = nullptr;
    MessageTextArea* m_moreInfoArea = nullptr;
    int m_defaultIndex = 0;

    bool m_cancelAllowed = false;
    bool m_closeEnabled = true;
    bool m_expanded = false;
    int m_countdown = 0;
    QTimer m_timer;

    QString m_caption;
    QString m_countdownFormat;
    QString m_headerSeparatorText;
    QString m_controlSeparatorText;
    QString m_moreInfoSeparatorText;
    QString m_messageText;     // resolved, before preparation
    QString m_preparedMessage; // as handed to the renderer
    QString m_headerText;
    QString m_moreInfoText;
    QString m_lessCaption;
    QString m_moreCaption;
    QString m_defaultCaption; // the default button's own caption, without countdown

    CPPHtmlDrawer m_headerDrawer;
    CPPHtmlDrawer m_messageDrawer;
    CPPHtmlDrawer m_moreInfoDrawer;

    QImage m_background; // the whole box with the more-info band, made on the first paint
};
