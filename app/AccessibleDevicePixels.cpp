// A wrapper around each accessible interface that turns its geometry into
// device pixels and passes everything else through. A widget's interface is
// wrapped as Qt makes it (a factory asked before all others); the parts that
// are no widget (a table's cells, a menu's items) are wrapped as a wrapper
// hands them out. Interfaces handed back to Qt are unwrapped first: Qt's own
// classes read their own kind out of them.
#include "app/AccessibleDevicePixels.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSet>

namespace {

// A screen keeps its top-left corner in both measures; from there, device
// pixels are the screen's ratio times Qt's.
QScreen* ScreenAtLogical(const QPoint& point)
{
    // QGuiApplication::screenAt returns null for a point that lies on no screen, so such points
    // fall back to the primary screen. The primary screen is null only when there is no screen at
    // all, and ToDevice handles that case.
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Worked example: a screen at logical (1920,0) with ratio 2, and a rect at (2000,100) sized 50x20.
// The offset from the origin is (80,100), which doubles to (160,200). The result is (2080,200)
// sized 100x40. The screen's origin itself does not move.
QRect ToDevice(const QRect& rect)
{
    // The screen is picked by the rect's centre. A rect that spans two screens is therefore scaled
    // by the ratio of whichever screen holds its centre. An empty rect is returned unchanged.
    QScreen* screen = rect.isEmpty() ? nullptr : ScreenAtLogical(rect.center());
    if (!screen || screen->devicePixelRatio() == 1.0)
        return rect;
    const qreal ratio = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    // Position and size are scaled separately. The position is scaled relative to the screen
    // origin, and the size is scaled through QSizeF, so each one is rounded once.
    return QRect(origin + (rect.topLeft() - origin) * ratio, (QSizeF(rect.size()) * ratio).toSize());
}

// Off every screen, a point is read as the primary screen's, as ToDevice does.
QPoint ToLogical(const QPoint& point)
{
    // Each screen's device extent starts at its logical top-left and spans its logical size times
    // its ratio. Scaled extents can overlap a neighbour's, and the loop keeps the last screen that
    // matches. Example: with screen (1920,0) 1280x800 at ratio 2, the extent is 2560x1600. The
    // device point (2080,200) maps back to (2000,100), which undoes the ToDevice example.
    QScreen* screen = QGuiApplication::primaryScreen();
    for (QScreen* candidate : QGuiApplication::screens()) {
        const QRect logical = candidate->geometry();
        if (QRect(logical.topLeft(), (QSizeF(logical.size()) * candidate->devicePixelRatio()).toSize()).contains(point))
            screen = candidate;
    }
    // The screen is still null only when the application has no screen; the point is then returned
    // as given.
    if (!screen)
        return point;
    const QPoint origin = screen->geometry().topLeft();
    // Dividing a QPoint by a qreal rounds each coordinate to the nearest integer.
    return origin + (point - origin) / screen->devicePixelRatio();
}

class DevicePixelAccessible;

// Maps each part interface that is not a widget to the one wrapper handed out for it, so clients
// see a stable object. Entries are removed by the wrapper's destructor, or replaced in Wrap. The
// wrappers are registered with Qt and are destroyed through
// QAccessible::deleteAccessibleInterface, never directly.
QHash<const QAccessibleInterface*, DevicePixelAccessible*>& PartWrappers()
{
    static QHash<const QAccessibleInterface*, DevicePixelAccessible*> wrappers;
    return wrappers;
}

QAccessibleInterface* Wrap(QAccessibleInterface* inner);
const QAccessibleInterface* Unwrap(const QAccessibleInterface* iface);

// The list is taken by value and its entries are replaced in place. Null entries stay null, and
// entries that are already wrappers are kept as they are.
QList<QAccessibleInterface*> WrapAll(QList<QAccessibleInterface*> list)
{
    for (QAccessibleInterface*& iface : list)
        iface = Wrap(iface);
    return list;
}

// Each of the four extra interfaces answers only when interface_cast finds that the inner
// interface supports it. Through them, every geometry value is converted and every interface
// handed out is wrapped.
class DevicePixelAccessible final : public QAccessibleInterface,
                                    public QAccessibleTextInterface,
                                    public QAccessibleImageInterface,
                                    public QAccessibleTableInterface,
                                    public QAccessibleTableCellInterface
{
public:
    // A widget's wrapper owns the interface Qt made for it; a part's belongs to
    // the widget's interface, which may drop it at any time.
    DevicePixelAccessible(QAccessibleInterface* inner, bool ownsInner)
        : m_inner(inner)
        , m_innerId(QAccessible::uniqueId(inner))
        , m_ownsInner(ownsInner)
    {
    }

    // The map entry is erased only if it still points at this wrapper, because a newer wrapper for
    // a reused address may have replaced it. The inner interface is deleted through its registry
    // id, and only while that id still resolves to it, so an interface someone else already
    // dropped is never deleted twice.
    ~DevicePixelAccessible() override
    {
        auto& wrappers = PartWrappers();
        if (const auto it = wrappers.constFind(m_inner); it != wrappers.cend() && it.value() == this)
            wrappers.erase(it);
        if (m_ownsInner && InnerAlive())
            QAccessible::deleteAccessibleInterface(m_innerId);
    }

    // Returns null once the inner interface has been dropped. Unwrap and DropWrappersOfGoneParts
    // rely on that null.
    QAccessibleInterface* Inner() const { return InnerAlive() ? m_inner : nullptr; }

    // QAccessibleInterface
    bool isValid() const override { return InnerAlive() && m_inner->isValid(); }
    QObject* object() const override { return InnerAlive() ? m_inner->object() : nullptr; }
    QWindow* window() const override { return InnerAlive() ? m_inner->window() : nullptr; }
    // Each related interface is wrapped, so a client that follows a relation stays among converted
    // interfaces.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override
    {
        if (!InnerAlive())
            return {};
        auto list = m_inner->relations(match);
        for (auto& relation : list)
            relation.first = Wrap(relation.first);
        return list;
    }
    // The focused child is wrapped too, which lets a magnifier that follows the focus get
    // device-pixel rectangles.
    QAccessibleInterface* focusChild() const override { return InnerAlive() ? Wrap(m_inner->focusChild()) : nullptr; }
    // Some interfaces map the point themselves, in Qt's pixels (a table to its
    // cell, a menu to its item); a widget compares its children's rectangles,
    // which are in device pixels here. Ask in Qt's pixels, keep the answer if
    // it holds the point, else look through the children.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!InnerAlive())
            return nullptr;
        // The client gives device pixels; the inner interface expects Qt's pixels.
        const QPoint logical = ToLogical(QPoint(x, y));
        // Example at ratio 2: a table maps logical (2000,100) to its cell. The cell's wrapper rect
        // is in device pixels and contains (2080,200), so it is returned at once. A plain widget
        // compares its children's rects, which are in device pixels here, against the logical
        // point, so its answer may miss or land on the wrong child.
        QAccessibleInterface* found = Wrap(m_inner->childAt(logical.x(), logical.y()));
        if (found && found->rect().contains(x, y))
            return found;
        // The children are searched only when there are at most 500 of them, which bounds the cost
        // on large views. Above that, the first answer is returned even if it does not hold the
        // point.
        constexpr int kMostChildrenToLookThrough = 500;
        const int count = childCount();
        for (int i = 0; i < count && count <= kMostChildrenToLookThrough; ++i) {
            QAccessibleInterface* candidate = child(i);
            // The first valid, visible child in index order whose device rect holds the point
            // wins.
            if (candidate && candidate->isValid() && !candidate->state().invisible && candidate->rect().contains(x, y))
                return candidate;
        }
        // Falls back to the inner answer, wrapped, which may be null or may not contain the point.
        return found;
    }
    QAccessibleInterface* parent() const override { return InnerAlive() ? Wrap(m_inner->parent()) : nullptr; }
    QAccessibleInterface* child(int index) const override
    {
        return InnerAlive() ? Wrap(m_inner->child(index)) : nullptr;
    }
    int childCount() const override { return InnerAlive() ? m_inner->childCount() : 0; }
    // A client passes wrappers, but the inner interface compares against its own interfaces, so
    // the child is unwrapped first. A wrapper whose part is gone unwraps to null and gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QAccessibleInterface* own = child ? Unwrap(child) : nullptr;
        return InnerAlive() && own ? m_inner->indexOfChild(own) : -1;
    }
    QString text(QAccessible::Text t) const override { return InnerAlive() ? m_inner->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (InnerAlive())
            m_inner->setText(t, text);
    }
    QRect rect() const override { return InnerAlive() ? ToDevice(m_inner->rect()) : QRect(); }
    QAccessible::Role role() const override { return InnerAlive() ? m_inner->role() : QAccessible::NoRole; }
    // Once the inner interface is gone, the state reports invalid so that clients stop using this
    // object.
    QAccessible::State state() const override
    {
        if (InnerAlive())
            return m_inner->state();
        QAccessible::State gone;
        gone.invalid = true;
        return gone;
    }
    QColor foregroundColor() const override { return InnerAlive() ? m_inner->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return InnerAlive() ? m_inner->backgroundColor() : QColor(); }
    void virtual_hook(int id, void* data) override
    {
        if (InnerAlive())
            m_inner->virtual_hook(id, data);
    }
    // The interfaces that carry geometry or hand out interfaces are this
    // wrapper's own; the rest are the inner one's.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The inner interface is asked first, so the wrapper never claims an interface the inner
        // one lacks. For the four types this class implements, it returns itself so their geometry
        // is converted. Every other type returns the inner interface's own pointer unchanged.
        void* own = InnerAlive() ? m_inner->interface_cast(type) : nullptr;
        if (!own)
            return nullptr;
        switch (type) {
        case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::ImageInterface: return static_cast<QAccessibleImageInterface*>(this);
        case QAccessible::TableInterface: return static_cast<QAccessibleTableInterface*>(this);
        case QAccessible::TableCellInterface: return static_cast<QAccessibleTableCellInterface*>(this);
        default: return own;
        }
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The out values are zeroed above, so the caller still gets defined offsets when there is
        // no text interface.
        if (auto* t = Text())
            t->selection(selectionIndex, startOffset, endOffset);
    }
    int selectionCount() const override { return Text() ? Text()->selectionCount() : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        if (auto* t = Text())
            t->addSelection(startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (auto* t = Text())
            t->removeSelection(selectionIndex);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (auto* t = Text())
            t->setSelection(selectionIndex, startOffset, endOffset);
    }
    int cursorPosition() const override { return Text() ? Text()->cursorPosition() : 0; }
    void setCursorPosition(int position) override
    {
        if (auto* t = Text())
            t->setCursorPosition(position);
    }
    QString text(int startOffset, int endOffset) const override
    {
        return Text() ? Text()->text(startOffset, endOffset) : QString();
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        // The offsets preset to -1 remain when the inner text interface is gone.
        return Text() ? Text()->textBeforeOffset(offset, boundaryType, startOffset, endOffset) : QString();
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        return Text() ? Text()->textAfterOffset(offset, boundaryType, startOffset, endOffset) : QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        return Text() ? Text()->textAtOffset(offset, boundaryType, startOffset, endOffset) : QString();
    }
    int characterCount() const override { return Text() ? Text()->characterCount() : 0; }
    // A character's rectangle is converted like every other rect, so a review cursor lands on the
    // right spot.
    QRect characterRect(int offset) const override
    {
        return Text() ? ToDevice(Text()->characterRect(offset)) : QRect();
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The client's point is in device pixels and is turned back into Qt's pixels before the
        // lookup.
        return Text() ? Text()->offsetAtPoint(ToLogical(point)) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        if (auto* t = Text())
            t->scrollToSubstring(startIndex, endIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        // The out values start at the given offset, so an empty run is reported at that offset
        // when there is no text.
        return Text() ? Text()->attributes(offset, startOffset, endOffset) : QString();
    }

    // QAccessibleImageInterface
    QString imageDescription() const override { return Image() ? Image()->imageDescription() : QString(); }
    // Size and position both come from the converted rect, so the size scales along with the
    // position.
    QSize imageSize() const override { return ImageRect().size(); }
    QPoint imagePosition() const override { return ImageRect().topLeft(); }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return Table() ? Wrap(Table()->caption()) : nullptr; }
    QAccessibleInterface* summary() const override { return Table() ? Wrap(Table()->summary()) : nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        return Table() ? Wrap(Table()->cellAt(row, column)) : nullptr;
    }
    int selectedCellCount() const override { return Table() ? Table()->selectedCellCount() : 0; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        // Every selected cell is wrapped, so each cell's rect is reported in device pixels.
        return Table() ? WrapAll(Table()->selectedCells()) : QList<QAccessibleInterface*>();
    }
    QString columnDescription(int column) const override
    {
        return Table() ? Table()->columnDescription(column) : QString();
    }
    QString rowDescription(int row) const override { return Table() ? Table()->rowDescription(row) : QString(); }
    int selectedColumnCount() const override { return Table() ? Table()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return Table() ? Table()->selectedRowCount() : 0; }
    int columnCount() const override { return Table() ? Table()->columnCount() : 0; }
    int rowCount() const override { return Table() ? Table()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return Table() ? Table()->selectedColumns() : QList<int>(); }
    QList<int> selectedRows() const override { return Table() ? Table()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return Table() && Table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return Table() && Table()->isRowSelected(row); }
    bool selectRow(int row) override { return Table() && Table()->selectRow(row); }
    bool selectColumn(int column) override { return Table() && Table()->selectColumn(column); }
    bool unselectRow(int row) override { return Table() && Table()->unselectRow(row); }
    bool unselectColumn(int column) override { return Table() && Table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        if (auto* t = Table())
            t->modelChange(event);
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return Cell() && Cell()->isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        return Cell() ? WrapAll(Cell()->columnHeaderCells()) : QList<QAccessibleInterface*>();
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override
    {
        return Cell() ? WrapAll(Cell()->rowHeaderCells()) : QList<QAccessibleInterface*>();
    }
    int columnIndex() const override { return Cell() ? Cell()->columnIndex() : -1; }
    int rowIndex() const override { return Cell() ? Cell()->rowIndex() : -1; }
    int columnExtent() const override { return Cell() ? Cell()->columnExtent() : 0; }
    int rowExtent() const override { return Cell() ? Cell()->rowExtent() : 0; }
    // The table a cell belongs to is wrapped too, so navigation from a cell reaches the table's
    // wrapper and not the bare one.
    QAccessibleInterface* table() const override { return Cell() ? Wrap(Cell()->table()) : nullptr; }

private:
    // The inner interface may have been dropped by whoever owns it (a table
    // drops its cells when its rows change): the cache then no longer knows it.
    bool InnerAlive() const { return QAccessible::accessibleInterface(m_innerId) == m_inner; }

    // Each helper returns null once the inner interface is gone, and every forwarding method above
    // then falls back to its default.
    QAccessibleTextInterface* Text() const { return InnerAlive() ? m_inner->textInterface() : nullptr; }
    QAccessibleImageInterface* Image() const { return InnerAlive() ? m_inner->imageInterface() : nullptr; }
    QAccessibleTableInterface* Table() const { return InnerAlive() ? m_inner->tableInterface() : nullptr; }
    QAccessibleTableCellInterface* Cell() const { return InnerAlive() ? m_inner->tableCellInterface() : nullptr; }
    QRect ImageRect() const
    {
        // Position and size are joined into one rect, so a single screen is chosen for both.
        return Image() ? ToDevice(QRect(Image()->imagePosition(), Image()->imageSize())) : QRect();
    }

    // Not dereferenced until InnerAlive has confirmed that the registry still maps m_innerId to
    // this pointer.
    QAccessibleInterface* m_inner;
    // Taken at construction. It lets the wrapper check whether the inner interface is still alive
    // without touching it.
    QAccessible::Id m_innerId;
    bool m_ownsInner;
};

// A non-wrapper is returned as it is. A wrapper whose part is gone gives null.
const QAccessibleInterface* Unwrap(const QAccessibleInterface* iface)
{
    if (auto* wrapper = dynamic_cast<const DevicePixelAccessible*>(iface))
        return wrapper->Inner();
    return iface;
}

// Wrappers whose part is gone are dropped now and then, so a list whose rows
// change often does not leave them behind.
void DropWrappersOfGoneParts()
{
    // Gone wrappers are collected first and deleted afterwards, because each deletion runs the
    // destructor, which erases from the map being iterated.
    QList<DevicePixelAccessible*> gone;
    for (DevicePixelAccessible* wrapper : std::as_const(PartWrappers()))
        if (!wrapper->Inner())
            gone << wrapper;
    for (DevicePixelAccessible* wrapper : gone)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(wrapper));
}

// Null and already-wrapped interfaces pass through, so wrapping twice is harmless.
QAccessibleInterface* Wrap(QAccessibleInterface* inner)
{
    if (!inner || dynamic_cast<DevicePixelAccessible*>(inner))
        return inner;
    // A widget's interface is wrapped by the factory; the cache hands out the wrapper.
    if (QObject* object = inner->object(); object && object->isWidgetType()) {
        // For a widget, Qt's query reaches Factory and returns the cached wrapper. That wrapper is
        // used only if it wraps this very inner interface; otherwise the inner interface is
        // returned bare.
        QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(object);
        return cached && Unwrap(cached) == inner ? cached : inner;
    }
    auto& wrappers = PartWrappers();
    // A known wrapper is reused while its inner interface is the same live object. If the address
    // now belongs to a new part, the old wrapper is deleted first, and its destructor clears the
    // map entry.
    if (DevicePixelAccessible* known = wrappers.value(inner)) {
        if (known->Inner() == inner)
            return known;
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    }
    // The sweep threshold starts at 256 and is reset to twice the remaining size, never below 256.
    // Example: a sweep at 257 entries that leaves 200 moves the next sweep to above 400, so sweeps
    // grow rarer as the map grows.
    static qsizetype dropAbove = 256;
    if (wrappers.size() > dropAbove) {
        DropWrappersOfGoneParts();
        dropAbove = std::max<qsizetype>(256, wrappers.size() * 2);
    }
    // A part's wrapper does not own its inner interface, which belongs to the widget's interface.
    auto* wrapper = new DevicePixelAccessible(inner, false);
    wrappers.insert(inner, wrapper);
    // Registration gives the wrapper an id, which is later used to delete it through Qt.
    QAccessible::registerAccessibleInterface(wrapper);
    return wrapper;
}

// Asked first for the most derived class of every object. For a widget, it asks
// Qt (and so the other factories) for the interface once more, and wraps what
// comes back; while it asks, it answers nothing for that widget.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    // Recursion guard: the inner query calls every factory again, including this one. While the
    // object is in the set, this factory answers null and the others make the real interface.
    static QSet<QObject*> asking;
    if (!object || !object->isWidgetType() || asking.contains(object))
        return nullptr;
    asking.insert(object);
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    asking.remove(object);
    // This wrapper owns the widget's interface and deletes it through the registry when the
    // wrapper is destroyed.
    return inner ? new DevicePixelAccessible(inner, true) : nullptr;
}

} // namespace

void InstallDevicePixelAccessibility()
{
    // The lambda runs once. Only the application's ratio at the first call is checked, and a false
    // result is never retried.
    static const bool installed = [] {
        if (qGuiApp->devicePixelRatio() == 1.0)
            return false;
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}
