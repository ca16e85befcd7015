// Building one rich message box: texts, the prepared message, the controls, the
// measured size and the places of the buttons and the checkbox.
#include "msgbox/CPPMessageBoxTemplate.h"

#include "msgbox/MessageBoxIcons.h"
#include "msgbox/MessageBoxPlainText.h"
#include "msgbox/MessageBoxSeparator.h"
#include "msgbox/MessageBoxTexts.h"
#include "msgbox/MessageTextArea.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

int g_tickMilliseconds = 1000;

// The message renderer's handle of the box's icon.
constexpr std::uint64_t kIconHandle = 1;

QSize TextExtent(const QFontMetrics& metrics, const QString& text)
{
    return {metrics.horizontalAdvance(text), metrics.height()};
}

} // namespace

void CPPMessageBoxTemplate::SetTickInterval(int milliseconds)
{
    g_tickMilliseconds = milliseconds;
}

CPPMessageBoxTemplate::CPPMessageBoxTemplate(const RichMessageBoxParams& params)
    : QDialog(params.m_owner)
    , m_params(params)
    , m_font(QApplication::font("QMessageBox"))
{
    setObjectName(QStringLiteral("RichMessageBox"));
    // The box paints every pixel itself, from its cached background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setSizeGripEnabled(false);

    ResolveTexts();
    m_icon = MessageBoxIcon(m_params, qApp->devicePixelRatio());

    // 1. The countdown: disabled seconds, or the timeout when one is set.
    if (m_params.m_disabledSeconds > 0)
        m_countdown = m_params.m_disabledSeconds;
    if (m_params.m_timeoutSeconds > 0)
        m_countdown = m_params.m_timeoutSeconds;

    // 2. The renderers ask for a repaint when the hovered link changes.
    for (CPPHtmlDrawer* drawer : {&m_headerDrawer, &m_messageDrawer, &m_moreInfoDrawer})
        drawer->SetRepaintCallback([this](int, std::intptr_t) { RepaintTextBands(); });

    // 3. and 4.
    PrepareMessage();
    CreateControls();

    // 5. The title.
    const bool countdownInTitle = m_params.m_disabledSeconds > 0 && m_params.m_countdownInCaption;
    setWindowTitle(countdownInTitle ? FormatTextAndNumber(m_countdownFormat, m_caption, m_countdown) : m_caption);

    // 6. The close box answers only where Cancel may.
    const bool cancelIsDefault = !m_buttons.empty() && m_buttons[m_defaultIndex].first == IDCANCEL;
    SetCloseEnabled(m_cancelAllowed &&
                    !(m_params.m_disabledSeconds > 0 && (m_params.m_countdownInCaption || cancelIsDefault)));

    // 7. Centred on the owner's window, else on the screen.
    QRect around;
    if (m_params.m_owner != nullptr)
        around = m_params.m_owner->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    move(CentredPosition(around, m_geometry.m_client));

    // 9. Topmost comes with the window flags above; foreground when shown.

    // 10. The countdown timer.
    m_timer.setInterval(g_tickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CPPMessageBoxTemplate::Tick);
    if (m_countdown > 0)
        m_timer.start();
}

CPPMessageBoxTemplate::~CPPMessageBoxTemplate() = default;

void CPPMessageBoxTemplate::ResolveTexts()
{
    m_caption = ResolveMessageText(m_params.m_caption, m_params);
    m_countdownFormat = KeyText(TEXT_KEY_COUNTDOWN_CAPTION, m_params);
    m_headerSeparatorText = ResolveMessageText(m_params.m_headerArea.m_separatorText, m_params);
    m_controlSeparatorText = ResolveMessageText(m_params.m_controlArea.m_separatorText, m_params);
    m_moreInfoSeparatorText = ResolveMessageText(m_params.m_moreInfoArea.m_separatorText, m_params);
    m_messageText = ResolveMessageText(m_params.m_messageText, m_params);
    m_headerText = ResolveMessageText(m_params.m_headerText, m_params);
    m_moreInfoText = ResolveMessageText(m_params.m_moreInfoText, m_params);
    m_lessCaption = KeyText(ID_LESS_INFO, m_params);
    m_moreCaption = KeyText(ID_MORE_INFO, m_params);
}

void CPPMessageBoxTemplate::PrepareMessage()
{
    QString text = m_messageText;
    if (m_params.m_style & MB_RIGHT)
        text = QStringLiteral("<right>%1</right>").arg(text);
    if (!m_icon.isNull()) {
        m_messageDrawer.SetImageHandle(kIconHandle, m_icon);
        text = QStringLiteral("<table cellpadding=%1><tr><td width=%2><icon handle=0x%3></td><td>%4</td></tr></table>")
                   .arg(kSeparatorMargin)
                   .arg(GetSystemMetric(kMetricCxIcon))
                   .arg(QString::number(kIconHandle, 16).toUpper())
                   .arg(text);
    }
    m_preparedMessage = text;
}

void CPPMessageBoxTemplate::CreateControls()
{
    const QFontMetrics metrics(m_font);
    MessageBoxMeasures measures;

    // 1. Header.
    if (m_params.m_headerMinHeight != 0) {
        measures.m_hasHeader = true;
        measures.m_headerMinHeight = m_params.m_headerMinHeight;
        measures.m_headerText = m_headerDrawer.Measure(m_headerText);
        if (m_params.m_headerArea.m_separatorStyle != 0)
            measures.m_headerSeparatorCaption = SeparatorCaptionWidth(m_headerSeparatorText, m_font);
    }
    // 2. Message, and 3. more-info.
    if (!m_preparedMessage.isEmpty())
        measures.m_messageText = m_messageDrawer.Measure(m_preparedMessage);
    if (!m_moreInfoText.isEmpty())
        measures.m_moreInfoText = m_moreInfoDrawer.Measure(m_moreInfoText);

    // 4. The control band.
    const MessageBoxArea& control = m_params.m_controlArea;
    measures.m_controlBandDecorated = control.m_backgroundEffect >= 0 || control.m_separatorStyle != 0;
    if (control.m_separatorStyle != 0)
        measures.m_controlSeparatorCaption = SeparatorCaptionWidth(m_controlSeparatorText, m_font);

    // 5. The checkbox and its label.
    if (m_params.m_style & RMB_CHECKBOX) {
        const QString label =
            KeyText(TEXT_KEY_CHECKBOX, m_params, ResolveMessageText(m_params.m_checkboxText, m_params));
        measures.m_checkboxLabel = metrics.horizontalAdvance(label);
        m_checkbox = new QCheckBox(this);
        m_checkbox->setObjectName(QStringLiteral("checkbox"));
        m_checkbox->setChecked(m_params.m_style & RMB_CHECKBOX_ON);
        m_checkbox->setFocusPolicy(Qt::StrongFocus);
        // The label is a separate static, so the box itself carries its name.
        m_checkbox->setAccessibleName(label);
        m_checkboxLabel = new QLabel(label, this);
        m_checkboxLabel->setTextFormat(Qt::PlainText);
        m_checkboxLabel->setFont(m_font);
        m_checkboxLabel->setBuddy(m_checkbox);
    }

    // 6. to 10. The buttons and the default one.
    const std::vector<MessageBoxButton> buttons = MessageBoxButtons(m_params);
    const bool custom =
        std::any_of(buttons.begin(), buttons.end(), [](const MessageBoxButton& b) { return b.m_key == ID_CUSTOM_1; });
    m_cancelAllowed = CancelAllowed(m_params.m_style, custom);
    m_defaultIndex = DefaultButtonIndex(m_params.m_style, buttons.size());

    // 11. Button size from the widest caption (both toggle captions count).
    for (const MessageBoxButton& button : buttons) {
        QSize extent = TextExtent(metrics, button.m_caption);
        if (button.m_key == ID_MORE_INFO)
            extent = extent.expandedTo(TextExtent(metrics, m_lessCaption));
        measures.m_buttonCaptions.push_back(extent);
    }
    measures.m_checkboxBelowButtons = m_params.m_style & RMB_CHECKBOX_BELOW_BUTTONS;
    measures.m_buttonAlignment = m_params.m_buttonAlignment;
    // A window manager cuts a caption its title bar cannot hold ("Tavr... mend"):
    // the box is at least as wide as the caption in a title font a fifth larger
    // than the box's, beside the title bar's icon and buttons.
    constexpr int kTitleBarButtons = 120;
    QFont titleFont = m_font;
    titleFont.setBold(true);
    measures.m_captionWidth = QFontMetrics(titleFont).horizontalAdvance(m_caption) * 6 / 5 + kTitleBarButtons;
    m_geometry = LayoutMessageBox(measures);

    // 12. and 13. Create them.
    const bool disabled = m_params.m_disabledSeconds > 0;
    const bool countdownInTitle = disabled && m_params.m_countdownInCaption;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const MessageBoxButton& entry = buttons[i];
        const bool isDefault = static_cast<int>(i) == m_defaultIndex;
        auto* button = new QPushButton(entry.m_caption, this);
        button->setObjectName(QStringLiteral("button%1").arg(entry.m_key));
        button->setFont(m_font);
        button->setAutoDefault(true);
        button->setFocusPolicy(Qt::StrongFocus);
        QString caption = entry.m_caption;
        if (isDefault)
            m_defaultCaption = caption;
        if (entry.m_key == IDHELP) {
            if (isDefault) {
                button->setDefault(true);
                if (m_params.m_timeoutSeconds > 0 || (disabled && !countdownInTitle))
                    caption = CountdownButtonCaption(caption, m_countdown);
            }
        } else if (countdownInTitle) {
            button->setEnabled(false);
        } else if (isDefault) {
            if (disabled)
                button->setEnabled(false);
            else
                button->setDefault(true);
            if (m_countdown > 0)
                caption = CountdownButtonCaption(caption, m_countdown);
        }
        button->setText(caption);
        // A caption is text, never a mnemonic.
        button->setShortcut(QKeySequence());
        button->setGeometry(m_geometry.m_buttons[i]);
        const unsigned key = entry.m_key;
        connect(button, &QPushButton::clicked, this, [this, key] { Command(key); });
        m_buttons.emplace_back(key, button);
    }
    if (!m_buttons.empty())
        m_buttons[m_defaultIndex].second->setFocus(Qt::OtherFocusReason);

    // 14. The box's size (the client area; the window manager adds the frame).
    setFixedSize(m_geometry.m_client);

    // 8. The checkbox and its label.
    if (m_checkbox != nullptr) {
        m_checkbox->setGeometry(m_geometry.m_checkbox);
        m_checkboxLabel->setGeometry(m_geometry.m_checkboxLabel);
    }

    // What assistive technologies read: the title, the words of each text area.
    if (!m_headerText.isEmpty()) {
        m_headerArea = new MessageTextArea(HtmlPlainText(m_headerText), QStringLiteral("header"), this);
        m_headerArea->setGeometry(HeaderBand());
    }
    if (!m_messageText.isEmpty()) {
        const QString plain = HtmlPlainText(m_messageText);
        m_messageArea = new MessageTextArea(plain, QStringLiteral("message"), this);
        m_messageArea->setGeometry(MessageBand());
        setAccessibleDescription(plain);
    }
    if (!m_moreInfoText.isEmpty()) {
        m_moreInfoArea = new MessageTextArea(HtmlPlainText(m_moreInfoText), QStringLiteral("moreInfo"), this);
        m_moreInfoArea->setGeometry(MoreInfoBand());
        m_moreInfoArea->hide();
    }
    // Tab order: the buttons in order, then the checkbox.
    QWidget* previous = nullptr;
    for (const auto& [key, button] : m_buttons) {
        if (previous != nullptr)
            setTabOrder(previous, button);
        previous = button;
    }
    if (m_checkbox != nullptr && previous != nullptr)
        setTabOrder(previous, m_checkbox);
}

QPushButton* CPPMessageBoxTemplate::Button(unsigned key) const
{
    for (const auto& [buttonKey, button] : m_buttons) {
        if (buttonKey == key)
            return button;
    }
    return nullptr;
}

void CPPMessageBoxTemplate::SetCloseEnabled(bool enabled)
{
    m_closeEnabled = enabled;
    const bool wasVisible = isVisible();
    const QPoint position = pos();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   (enabled ? Qt::WindowCloseButtonHint : Qt::WindowType(0)) |
                   ((m_params.m_style & MB_TOPMOST) ? Qt::WindowStaysOnTopHint : Qt::WindowType(0)));
    // Changing the flags hides a shown window; it comes back where it was.
    if (wasVisible) {
        move(position);
        show();
    }
}

void CPPMessageBoxTemplate::SetDefaultPush(QPushButton* button)
{
    for (const auto& [key, other] : m_buttons)
        other->setDefault(other == button);
}

QRect CPPMessageBoxTemplate::HeaderBand() const
{
    return {0, 0, m_geometry.m_client.width(), m_geometry.m_headerHeight};
}

QRect CPPMessageBoxTemplate::MessageBand() const
{
    return {0, m_geometry.m_headerHeight, m_geometry.m_client.width(), m_geometry.m_messageHeight};
}

QRect CPPMessageBoxTemplate::ControlBand() const
{
    return {0, m_geometry.m_headerHeight + m_geometry.m_messageHeight, m_geometry.m_client.width(),
            m_geometry.m_controlHeight};
}

QRect CPPMessageBoxTemplate::MoreInfoBand() const
{
    return {0, m_geometry.m_client.height(), m_geometry.m_client.width(), m_geometry.m_moreInfoHeight};
}
