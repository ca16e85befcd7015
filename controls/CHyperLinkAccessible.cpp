// What assistive technologies see of a link: its text, its target, and a press
// action that opens it.
#include "controls/CHyperLink.h"

#include <QAccessibleWidget>

namespace {

class HyperLinkAccessible : public QAccessibleWidget
{
public:
    explicit HyperLinkAccessible(CHyperLink* link)
        : QAccessibleWidget(link, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        // The shown text is read as the name, and the target as both description and value.
        case QAccessible::Name: return Link()->text();
        case QAccessible::Description:
        case QAccessible::Value: return Link()->GetLinkTarget();
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        s.focusable = true;
        // traversed mirrors the visited flag, so a link opened once is announced as visited.
        s.traversed = Link()->GetVisited();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // The single press action runs OpenTarget, the same path as a click or Enter.
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            Link()->OpenTarget();
    }

private:
    CHyperLink* Link() const { return static_cast<CHyperLink*>(widget()); }
};

QAccessibleInterface* HyperLinkFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CHyperLink") && object && object->isWidgetType())
        return new HyperLinkAccessible(static_cast<CHyperLink*>(object));
    // Returning nullptr for anything else leaves other objects to the default factories.
    return nullptr;
}

} // namespace

void InstallHyperLinkAccessibility()
{
    // The function-local static is initialised once, so the factory is registered on the first
    // call only, however many links are built.
    static const bool installed = (QAccessible::installFactory(&HyperLinkFactory), true);
    (void)installed;
}
