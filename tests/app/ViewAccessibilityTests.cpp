// What an assistive technology reads of the view: the log's and the hint's text
// at any offsets, the log's colours and bold, and the progress values while a
// job runs. Read through Qt's accessibility interfaces, as the bridge does.
#include "ViewFixture.h"

#include "app/CEstProgressCtrl.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace {

QAccessibleTextInterface* TextOf(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->textInterface() : nullptr;
}

TEST_F(ViewFixture, LogAndHintTextIsReadableAtAnyOffsets)
{
    QAccessibleTextInterface* log = TextOf(m_view->Log());
    QAccessibleTextInterface* hint = TextOf(m_view->Hint());
    ASSERT_NE(log, nullptr);
    ASSERT_NE(hint, nullptr);
    const QString start = "Click Select files to select .odp file(s) to repair....";
    // A reader asks for more than there is (as the bridge's tree printer does), or for all (-1).
    EXPECT_EQ(log->characterCount(), start.size());
    EXPECT_EQ(log->text(0, 80), start);
    EXPECT_EQ(log->text(0, -1), start);
    EXPECT_EQ(log->text(6, 18), "Select files");
    EXPECT_EQ(log->text(200, 300), QString());
    EXPECT_EQ(hint->text(0, 1000), QString::fromUtf16(kStartHint));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(m_view->Log())->text(QAccessible::Name), "Log");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(m_view->Log())->state().readOnly);

    // The hint's bold ranges reach the reader as runs of weight 700.
    int from = 0, to = 0;
    EXPECT_TRUE(hint->attributes(6, &from, &to).contains("font-weight:700"));
    EXPECT_EQ(hint->text(from, to), "Select files");
    EXPECT_TRUE(hint->attributes(2, &from, &to).contains("font-weight:400"));

    // A job's coloured lines: readable at once, the colour a reader sees.
    m_view->AppendLog("\r\nfirst.odp  Repaired....\r\n", 0x009900);
    m_view->AppendLog("second.odp not Repaired....\r\n", 0x0000FF);
    const QString all = log->text(0, log->characterCount());
    EXPECT_TRUE(all.endsWith("\nfirst.odp  Repaired....\nsecond.odp not Repaired....\n")) << all.toStdString();
    const int red = static_cast<int>(all.indexOf("second.odp"));
    EXPECT_TRUE(log->attributes(red, &from, &to).contains("fg-color:255,0,0"))
        << log->attributes(red, &from, &to).toStdString();
    EXPECT_EQ(log->text(from, to), "second.odp not Repaired....");
}

TEST_F(ViewFixture, LogKeepsItsScrollingAndColoursWhileReadable)
{
    QPlainTextEdit* log = m_view->Log();
    ASSERT_NE(TextOf(log), nullptr);
    for (int i = 0; i < 60; ++i)
        m_view->AppendLog(QString("line %1\r\n").arg(i), 0x000000);
    QScrollBar* bar = log->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    bar->setValue(0);
    m_view->AppendLog("a\r\nb\r\nc\r\n", 0x0000FF);
    EXPECT_EQ(bar->value(), 3); // down by the lines added, not to the end
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.movePosition(QTextCursor::EndOfBlock); // inside "c"
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(log->document()->defaultFont().bold()); // the colour alone was set
    EXPECT_FALSE(log->document()->isUndoAvailable());
}

TEST_F(ViewFixture, ProgressValuesAreReadableWhileARepairRuns)
{
    int seen = 0;
    for (CEstProgressCtrl* bar : {m_view->FileProgress(), m_view->TotalProgress()}) {
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar, &seen](int value) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
            ASSERT_NE(iface, nullptr);
            ASSERT_NE(iface->valueInterface(), nullptr);
            EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), value);
            EXPECT_EQ(iface->valueInterface()->maximumValue().toInt(), bar->maximum());
            if (bar->isVisible() && value > 0)
                ++seen;
        });
    }
    Repair(Samples());
    EXPECT_GT(seen, 0);
}

} // namespace
