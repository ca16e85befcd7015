// At a scale factor of 2, what a reader gets through Qt's interfaces is measured
// in device pixels, and a point it gives is read as one: widgets, a table's
// cells, text, and parts that come and go. Runs as app.AccessibilityAtScale2;
// at scale factor 1 the interfaces are Qt's own and these tests skip.
#include "FrameFixture.h"

#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPushButton>

namespace {

qreal Ratio()
{
    return qGuiApp->devicePixelRatio();
}

// A rectangle of widget in device pixels (the one screen starts at 0,0).
QRect DeviceRect(QWidget* widget, const QRect& local)
{
    return QRect(widget->mapToGlobal(local.topLeft()) * Ratio(), local.size() * Ratio());
}

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// What a reader's "what is under this point" finds, going down from root.
QAccessibleInterface* DeepestAt(QAccessibleInterface* root, const QPoint& point)
{
    QAccessibleInterface* at = root;
    while (QAccessibleInterface* below = at->childAt(point.x(), point.y()))
        at = below;
    return at;
}

class DevicePixels : public FrameFixture
{
protected:
    void SetUp() override
    {
        if (Ratio() == 1.0)
            GTEST_SKIP() << "runs at scale factor 2 as app.AccessibilityAtScale2";
        FrameFixture::SetUp();
    }
};

} // namespace

TEST_F(DevicePixels, WidgetsAndCellsAreMeasuredAndFoundInDevicePixels)
{
    Repair();
    QAccessibleInterface* frame = Accessible(m_frame.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->rect(), DeviceRect(m_frame.get(), m_frame->rect()));

    QPushButton* select = View().Button(ID_VESK_BTN_SELECT_FILES);
    QAccessibleInterface* button = Accessible(select);
    EXPECT_EQ(button->rect(), DeviceRect(select, select->rect()));
    EXPECT_EQ(DeepestAt(frame, button->rect().center()), button);

    CVeskListCtrl* list = View().FileList();
    QAccessibleInterface* table = Accessible(list);
    ASSERT_NE(table->tableInterface(), nullptr);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rect(), DeviceRect(list->viewport(), list->visualRect(list->model()->index(1, 0))));
    EXPECT_EQ(DeepestAt(frame, cell->rect().center()), cell);
    // Handed back to the table, a cell is still its own.
    const int index = table->indexOfChild(cell);
    ASSERT_GE(index, 0);
    EXPECT_EQ(table->child(index), cell);
    EXPECT_EQ(cell->parent(), table);
    ASSERT_NE(cell->tableCellInterface(), nullptr);
    EXPECT_EQ(cell->tableCellInterface()->table(), table);
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
}

TEST_F(DevicePixels, TextGivesCharactersAndTakesPointsInDevicePixels)
{
    CXEditPrompt* edit = View().Destination();
    edit->SetWindowText(QStringLiteral("harbour talks, spring"));
    QAccessibleInterface* iface = Accessible(edit);
    ASSERT_NE(iface->textInterface(), nullptr);
    const QRect box = DeviceRect(edit, edit->rect());
    for (int offset : {0, 6, 12}) {
        const QRect character = iface->textInterface()->characterRect(offset);
        EXPECT_TRUE(box.contains(character)) << offset;
        EXPECT_EQ(iface->textInterface()->offsetAtPoint(character.center()), offset);
    }
}

TEST_F(DevicePixels, PartsThatAreGoneAreInvalidAndWidgetsComeAndGo)
{
    Repair();
    CVeskListCtrl* list = View().FileList();
    QAccessibleInterface* cell = Accessible(list)->tableInterface()->cellAt(0, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->isValid());
    list->setRowCount(0);
    EXPECT_FALSE(cell->isValid());
    EXPECT_TRUE(cell->rect().isEmpty());
    EXPECT_EQ(Accessible(list)->tableInterface()->rowCount(), 0);

    for (int round = 0; round < 3; ++round) {
        auto* button = new QPushButton(QStringLiteral("Passing"), &View());
        button->setGeometry(10, 10, 80, 20);
        button->show();
        QAccessibleInterface* iface = Accessible(button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), "Passing");
        EXPECT_EQ(iface->rect(), DeviceRect(button, button->rect()));
        const QAccessible::Id id = QAccessible::uniqueId(iface);
        delete button;
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    }
}
