// The status text: before a mouse move reaches a window of the view, that
// window's text goes to the frame's status pane.
#include "app/CEstProgressCtrl.h"
#include "app/CPellamView.h"
#include "controls/CXEditPrompt.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextEdit>

namespace {
constexpr int kMaxWindowText = 260;
} // namespace

QString CPellamView::WindowTextOf(QWidget* widget) const
{
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* edit = qobject_cast<CXEditPrompt*>(widget))
        text = edit->WindowText();
    else if (auto* bar = qobject_cast<CEstProgressCtrl*>(widget))
        text = bar->text();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* log = qobject_cast<QPlainTextEdit*>(widget))
        text = log->document()->toPlainText().left(kMaxWindowText);
    else if (auto* rich = qobject_cast<QTextEdit*>(widget))
        text = rich->document()->toPlainText().left(kMaxWindowText);
    return text.left(kMaxWindowText);
}

bool CPellamView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        // The window of the view the move is for: the view or one of its controls
        // (a control's inner viewport counts as the control).
        QWidget* widget = static_cast<QWidget*>(watched);
        while (widget && widget != this && widget->parentWidget() != this)
            widget = widget->parentWidget();
        // The view's own surface has no text; a move a control ignored travels on
        // to the view and must not wipe the control's text. A dialog the view
        // owns (the file dialog at start) is a window of its own, not a control.
        if (widget && widget != this && !widget->isWindow())
            emit StatusText(WindowTextOf(widget));
    }
    return QWidget::eventFilter(watched, event);
}
