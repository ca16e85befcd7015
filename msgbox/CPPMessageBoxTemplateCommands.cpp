// What the box does: commands of its buttons and keys, the countdown, the more-info
// toggle, Help and Report, and links under the mouse.
#include "msgbox/CPPMessageBoxTemplate.h"

#include "msgbox/MessageBoxMemory.h"
#include "msgbox/MessageBoxTexts.h"
#include "msgbox/MessageTextArea.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

void CPPMessageBoxTemplate::Command(unsigned key)
{
    switch (key) {
    case 0: // the checkbox
        return;
    case IDCANCEL:
        if (m_cancelAllowed)
            EndWith(key);
        return;
    case IDHELP: OpenHelp(); return;
    case ID_REPORT: SendReport(); return;
    case ID_MORE_INFO: ToggleMoreInfo(); return;
    default: EndWith(key); return;
    }
}

void CPPMessageBoxTemplate::EndWith(unsigned key)
{
    m_timer.stop();
    unsigned result = key;
    if (m_checkbox != nullptr && m_checkbox->isChecked()) {
        result |= RMB_CHECKBOX_ON;
        if (const std::optional<RememberedAnswerKey> remembered = RememberedKeyFor(m_params))
            StoreRememberedAnswer(*remembered, result);
    }
    done(static_cast<int>(result));
}

void CPPMessageBoxTemplate::reject()
{
    // Escape. A Cancel button that the countdown holds disabled holds Escape too.
    if (QPushButton* cancel = Button(IDCANCEL); cancel != nullptr && !cancel->isEnabled())
        return;
    Command(IDCANCEL);
}

void CPPMessageBoxTemplate::closeEvent(QCloseEvent* event)
{
    // The box ends only through Command; a close that it allows comes back as Cancel.
    event->ignore();
    if (m_closeEnabled)
        Command(IDCANCEL);
}

void CPPMessageBoxTemplate::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused button (the dialog's own handling); Enter on the
    // checkbox presses the default button, as the system dialog manager does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == m_checkbox) {
        for (const auto& [key, button] : m_buttons) {
            if (button->isDefault() && button->isEnabled()) {
                button->click();
                return;
            }
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPPMessageBoxTemplate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_buttons.empty()) {
        QPushButton* focus = m_buttons[m_defaultIndex].second;
        if (focus->isEnabled() && focusWidget() == nullptr)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    if (m_params.m_style & MB_SETFOREGROUND) {
        raise();
        activateWindow();
    }
}

void CPPMessageBoxTemplate::Tick()
{
    if (m_countdown <= 0) {
        m_timer.stop();
        return;
    }
    --m_countdown;
    const bool disabled = m_params.m_disabledSeconds > 0;
    const bool countdownInTitle = disabled && m_params.m_countdownInCaption;
    QPushButton* defaultButton = m_buttons.empty() ? nullptr : m_buttons[m_defaultIndex].second;
    if (m_countdown > 0) {
        if (countdownInTitle)
            setWindowTitle(FormatTextAndNumber(m_countdownFormat, m_caption, m_countdown));
        else if (defaultButton != nullptr)
            defaultButton->setText(CountdownButtonCaption(m_defaultCaption, m_countdown));
        return;
    }
    m_timer.stop();
    if (disabled) {
        if (m_cancelAllowed && !m_closeEnabled)
            SetCloseEnabled(true);
        if (countdownInTitle) {
            setWindowTitle(m_caption);
            for (const auto& [key, button] : m_buttons)
                button->setEnabled(true);
        } else if (defaultButton != nullptr) {
            defaultButton->setText(m_defaultCaption);
        }
        if (defaultButton != nullptr) {
            defaultButton->setEnabled(true);
            SetDefaultPush(defaultButton);
            defaultButton->setFocus(Qt::OtherFocusReason);
        }
    } else if (m_params.m_timeoutSeconds > 0 && defaultButton != nullptr) {
        defaultButton->setText(m_defaultCaption);
        defaultButton->click();
    }
}

void CPPMessageBoxTemplate::ToggleMoreInfo()
{
    QPushButton* toggle = Button(ID_MORE_INFO);
    const int extra = m_geometry.m_moreInfoHeight;
    m_expanded = !m_expanded;
    const QSize size(width(), m_geometry.m_client.height() + (m_expanded ? extra : 0));
    setFixedSize(size);
    if (toggle != nullptr)
        toggle->setText(m_expanded ? m_lessCaption : m_moreCaption);
    if (m_moreInfoArea != nullptr)
        m_moreInfoArea->setVisible(m_expanded);
    update();
}

void CPPMessageBoxTemplate::OpenHelp()
{
    // The help file is named like the program with the extension ".hlp"; a topic id
    // cannot be passed to a viewer opened by file name.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString help = program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral(".hlp");
    QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void CPPMessageBoxTemplate::SendReport()
{
    if (m_params.m_owner == nullptr || m_params.m_reportMessage == 0)
        return;
    QEvent report(static_cast<QEvent::Type>(m_params.m_reportMessage));
    QCoreApplication::sendEvent(m_params.m_owner, &report);
}

std::vector<CPPHtmlDrawer*> CPPMessageBoxTemplate::LinkDrawers()
{
    // The collapsed more-info text is not drawn, so its links are not there.
    if (m_expanded)
        return {&m_headerDrawer, &m_messageDrawer, &m_moreInfoDrawer};
    return {&m_headerDrawer, &m_messageDrawer};
}

void CPPMessageBoxTemplate::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        for (CPPHtmlDrawer* drawer : LinkDrawers()) {
            const int link = drawer->LinkAt(point);
            if (link >= 0) {
                drawer->ActivateLink(link);
                return;
            }
        }
    }
    QDialog::mousePressEvent(event);
}

void CPPMessageBoxTemplate::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    for (CPPHtmlDrawer* drawer : LinkDrawers()) {
        if (drawer->UpdateCursor(point, this)) {
            event->accept();
            return;
        }
    }
    QDialog::mouseMoveEvent(event);
}
