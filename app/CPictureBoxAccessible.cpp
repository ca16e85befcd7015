// What assistive technologies see of the preview pane: a picture (image role,
// the picture's file name) while it shows one, otherwise the notice it shows as
// text, and "File preview" while it is blank.
#include "app/CPictureBox.h"

#include <QAccessibleWidget>

namespace {

const QString kPaneName = QStringLiteral("File preview");

class PictureBoxAccessible : public QAccessibleWidget
{
public:
    explicit PictureBoxAccessible(CPictureBox* box)
        : QAccessibleWidget(box, QAccessible::StaticText)
    {
    }

    QAccessible::Role role() const override { return ShowsPicture() ? QAccessible::Graphic : QAccessible::StaticText; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            if (ShowsPicture())
                return Box()->PictureName();
            if (const QString notice = CPictureBox::NoticeText(Box()->NoticeCode()); !notice.isEmpty())
                return notice.simplified(); // the notice's line break is only for the eye
            return kPaneName;
        case QAccessible::Description: return ShowsPicture() ? kPaneName : QString();
        default: return QAccessibleWidget::text(t);
        }
    }

private:
    CPictureBox* Box() const { return static_cast<CPictureBox*>(widget()); }
    bool ShowsPicture() const { return !Box()->Picture().isNull(); }
};

QAccessibleInterface* PictureBoxFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CPictureBox") && object && object->isWidgetType())
        return new PictureBoxAccessible(static_cast<CPictureBox*>(object));
    return nullptr;
}

} // namespace

void InstallPictureBoxAccessibility()
{
    static const bool installed = (QAccessible::installFactory(&PictureBoxFactory), true);
    (void)installed;
}
