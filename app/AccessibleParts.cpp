// Names and roles for the parts Qt's widgets leave bare for assistive
// technologies: grips have no role a reader knows, and scroll bars, menus, a
// combo box's list, a dialog's button row and the toolbar's extension button
// have no name. Every
// window of the program (the frame, its dialogs and boxes) is given them as it
// is shown, so a reader never meets an unnamed control or an object without a role.
#include "app/AccessibleParts.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QToolButton>

namespace {

// A grip is a handle to drag: a splitter's is a separator a reader may move; the
// window's size grip a picture of one, named.
class GripAccessible : public QAccessibleWidget
{
public:
    GripAccessible(QWidget* grip, QAccessible::Role role, QString name)
        : QAccessibleWidget(grip, role)
        , m_name(std::move(name))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return m_name;
        return QAccessibleWidget::text(t);
    }

private:
    QString m_name;
};

QAccessibleInterface* GripFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QSizeGrip"))
        return new GripAccessible(widget, QAccessible::Graphic, QStringLiteral("Size grip"));
    if (className == QLatin1String("QSplitterHandle"))
        return new GripAccessible(widget, QAccessible::Separator, QStringLiteral("Splitter"));
    return nullptr;
}

QString WithoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The name a bare part gets, or an empty text when it needs none.
QString NameFor(QWidget* widget)
{
    if (auto* bar = qobject_cast<QScrollBar*>(widget))
        return bar->orientation() == Qt::Vertical ? QStringLiteral("Vertical scroll bar")
                                                  : QStringLiteral("Horizontal scroll bar");
    if (auto* menu = qobject_cast<QMenu*>(widget))
        return WithoutMnemonic(menu->title());
    if (qobject_cast<QDialogButtonBox*>(widget))
        return QStringLiteral("Dialog buttons");
    if (widget->objectName() == QLatin1String("qt_toolbar_ext_button"))
        return QStringLiteral("More commands");
    return {};
}

class PartNamer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            NameAccessibleParts(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void NameAccessibleParts(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // A combo box's list of choices is made when first asked for; a reader asks.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->view()->accessibleName().isEmpty())
            combo->view()->setAccessibleName(QStringLiteral("Choices"));
        if (!widget->accessibleName().isEmpty())
            continue;
        if (const QString name = NameFor(widget); !name.isEmpty())
            widget->setAccessibleName(name);
    }
}

void InstallAccessibleParts()
{
    static const bool installed = [] {
        QAccessible::installFactory(&GripFactory);
        qApp->installEventFilter(new PartNamer(qApp));
        return true;
    }();
    (void)installed;
}
