// The text interface of the log pane and the hint box. Both are read-only rich
// text; the interface reads the document, so colours and bold ranges are
// untouched, and the editors keep their own scrolling.
#include "app/ViewAccessibleText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

// Dynamic property that marks a widget for Factory; ExposeTextToAccessibility sets it.
constexpr char kExposedProperty[] = "deckmendAccessibleText";

// One object serves both the widget interface and the text interface for a QPlainTextEdit or a
// QTextEdit. Each call reaches the editor through widget() and a cast, trying the plain editor
// first. For a widget of neither type the document is null and the cursor is a default one.
class ViewTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // The role is fixed as EditableText; state() then marks it read-only and not editable.
    explicit ViewTextAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::EditableText)
    {
    }

    // The text interface is this same object; every other interface type is answered by the widget
    // base.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        // Starts from the widget's own state, then forces read-only, multi-line and not editable,
        // whatever the editor's flags say.
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = true;
        st.multiLine = true;
        st.editable = false;
        return st;
    }

    QString text(QAccessible::Text t) const override
    {
        // The Value text is the document's whole plain text, the same string that text(start, end)
        // takes its slices from.
        if (t == QAccessible::Value)
            return Plain();
        return QAccessibleWidget::text(t);
    }

    // The text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // Only selection 0 exists. Any other index, or no selection, reports the empty range 0..0.
        const QTextCursor cursor = Cursor();
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return Cursor().hasSelection() ? 1 : 0; }
    // Adding a selection replaces the single one, since there can be only one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = Cursor();
        cursor.clearSelection();
        SetCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // The anchor goes to start and the position to end, both clamped, so a start past the end
        // gives a backwards selection. The editor's own cursor is replaced.
        QTextCursor cursor = Cursor();
        cursor.setPosition(Clamp(startOffset));
        cursor.setPosition(Clamp(endOffset), QTextCursor::KeepAnchor);
        SetCursor(cursor);
    }
    int cursorPosition() const override { return Cursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = Cursor();
        cursor.setPosition(Clamp(position));
        SetCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = Plain();
        // The start is clamped into 0..size. A negative end means up to the end; any other end is
        // clamped between from and size. With "abc", text(1, 99) gives "bc" and text(2, 1) gives
        // "".
        const int from = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        const int to =
            endOffset < 0 ? static_cast<int>(all.size()) : std::clamp(endOffset, from, static_cast<int>(all.size()));
        return all.mid(from, to - from);
    }
    int characterCount() const override
    {
        const QTextDocument* document = Document();
        // QTextDocument counts one more character than its plain text holds, the final paragraph
        // separator, so one is taken off. max keeps the result from dropping below 0.
        return document ? std::max(0, document->characterCount() - 1) : 0;
    }
    QRect characterRect(int offset) const override
    {
        // A separate cursor on the document, so the user's caret is never moved.
        QTextCursor cursor(Document());
        cursor.setPosition(Clamp(offset));
        QRect rect;
        QWidget* area = nullptr;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
            rect = plain->cursorRect(cursor);
            area = plain->viewport();
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget())) {
            rect = rich->cursorRect(cursor);
            area = rich->viewport();
        }
        if (!area)
            return {};
        // cursorRect is in viewport coordinates: only the top-left corner is mapped to the screen,
        // and the size is kept.
        return QRect(area->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The point arrives in screen coordinates and is mapped into the viewport before the
        // editor is asked.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget()))
            return plain->cursorForPosition(plain->viewport()->mapFromGlobal(point)).position();
        if (auto* rich = qobject_cast<QTextEdit*>(widget()))
            return rich->cursorForPosition(rich->viewport()->mapFromGlobal(point)).position();
        return -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        QTextCursor cursor(Document());
        cursor.setPosition(Clamp(startIndex));
        cursor.setPosition(Clamp(endIndex), QTextCursor::KeepAnchor);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
            // The editor's cursor is saved, swapped for the range only so that ensureCursorVisible
            // scrolls to it, then restored. The caret and selection end as they were; only the
            // scrolling changes.
            const QTextCursor kept = plain->textCursor();
            plain->setTextCursor(cursor);
            plain->ensureCursorVisible();
            plain->setTextCursor(kept);
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget())) {
            const QTextCursor kept = rich->textCursor();
            rich->setTextCursor(cursor);
            rich->ensureCursorVisible();
            rich->setTextCursor(kept);
        }
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // The run of one character format around offset, with its weight and colour.
        *startOffset = *endOffset = Clamp(offset);
        const QTextBlock block = Document()->findBlock(Clamp(offset));
        if (!block.isValid())
            return {};
        // Format ranges count from the start of their block, so the offset is made block-relative
        // first.
        const int inBlock = Clamp(offset) - block.position();
        for (const QTextLayout::FormatRange& range : block.textFormats()) {
            // The first range covering the offset wins, with its start inclusive and its end
            // exclusive.
            if (inBlock < range.start || inBlock >= range.start + range.length)
                continue;
            *startOffset = block.position() + range.start;
            *endOffset = *startOffset + range.length;
            // Weight is reported only as 700 or 400, with bold or heavier counting as 700. A
            // colour is added only when the format sets its own foreground. Bold red reads
            // "font-weight:700;fg-color:255,0,0;".
            QString attrs = QStringLiteral("font-weight:%1;").arg(range.format.fontWeight() >= QFont::Bold ? 700 : 400);
            if (range.format.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = range.format.foreground().color();
                attrs += QStringLiteral("fg-color:%1,%2,%3;").arg(c.red()).arg(c.green()).arg(c.blue());
            }
            return attrs;
        }
        *endOffset = block.position() + block.length();
        *startOffset = block.position();
        // An offset outside every format range reports its whole block as the run, with no
        // attributes.
        return {};
    }

private:
    QTextDocument* Document() const
    {
        // The two editor classes are tried one after the other, plain first, because each has its
        // own document() accessor.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget()))
            return plain->document();
        if (auto* rich = qobject_cast<QTextEdit*>(widget()))
            return rich->document();
        return nullptr;
    }
    QString Plain() const
    {
        const QTextDocument* document = Document();
        return document ? document->toPlainText() : QString();
    }
    // Maps any offset into 0..characterCount, so a reader asking past the end lands on the end.
    int Clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }
    QTextCursor Cursor() const
    {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget()))
            return plain->textCursor();
        if (auto* rich = qobject_cast<QTextEdit*>(widget()))
            return rich->textCursor();
        return {};
    }
    void SetCursor(const QTextCursor& cursor)
    {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget()))
            plain->setTextCursor(cursor);
        else if (auto* rich = qobject_cast<QTextEdit*>(widget()))
            rich->setTextCursor(cursor);
    }
};

// Asked first for every class name of an object's chain; answers only for the
// widgets marked by ExposeTextToAccessibility.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    // The class name is not used; only the property decides. A null return leaves the object to
    // Qt's other factories and its stock interfaces.
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(kExposedProperty).toBool())
        return nullptr;
    // Made on request and handed to Qt, which keeps it for the widget.
    return new ViewTextAccessible(widget);
}

} // namespace

void InstallViewTextAccessibility()
{
    // A function-local static runs the install once per process, however many widgets are exposed,
    // and C++ makes its first initialisation thread-safe.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

void ExposeTextToAccessibility(QWidget* widget)
{
    InstallViewTextAccessibility();
    // The property is set before the stock interface is dropped, so the interface Qt makes next
    // comes from Factory.
    widget->setProperty(kExposedProperty, true);
    // Qt may have made and kept the stock interface while the widget was being
    // set up (every change event asks for one): drop it, so ours is made.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // Only an interface of another class is deleted. Once ours exists it stays, so a repeated call
    // changes nothing.
    if (iface && !dynamic_cast<ViewTextAccessible*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
