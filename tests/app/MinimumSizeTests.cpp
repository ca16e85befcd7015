// The window at its least size, 650 x 450: every control keeps room for a line of
// its text with or without the progress rows, nothing overlaps, and the maker's
// logo stays clear of the toolbar. CTest runs it once more at scale factor 2.
#include "FrameFixture.h"

#include "app/CPictureBox.h"
#include "app/FrameCommands.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>

namespace {

// The width the edit's text area leaves for its prompt.
int PromptRoom(const CXEditPrompt* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2; // the edit's own two pixels a side
}

TEST_F(FrameFixture, AtTheLeastSizeEveryControlShowsALineOfItsText)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_DOUBLE_EQ(m_frame->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    m_frame->resize(kMinimumWidth - 100, kMinimumHeight - 100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_frame->size() == QSize(kMinimumWidth, kMinimumHeight); }, 5000))
        << m_frame->width() << "x" << m_frame->height();
    View().AcceptSelection({Input("harbour-talk-cut-60.odp"), Input("harbour-talk-no-directory.odp")});
    CPellamView& view = View();

    // Idle, a repair (both rows) and a save (the total row).
    for (const auto& [fileRow, totalRow] : {std::pair{false, false}, std::pair{true, true}, std::pair{false, true}}) {
        SCOPED_TRACE(testing::Message() << "rows " << fileRow << totalRow);
        view.ShowProgressRows(fileRow, totalRow);
        QCoreApplication::processEvents();

        QPlainTextEdit* log = view.Log();
        const QFontMetrics logMetrics(log->document()->defaultFont());
        EXPECT_GE(log->viewport()->height() - 2 * log->document()->documentMargin(), logMetrics.lineSpacing())
            << "the log keeps a line";
        // And the line it keeps is the last one written, not the empty one after it.
        view.AppendLog(QStringLiteral("talk.odp file is open....\r\n"), 0);
        QCoreApplication::processEvents();
        const int written = log->document()->blockCount() - 2; // the last block is the empty one after it
        const int linesShown = static_cast<int>(log->viewport()->height() - 2 * log->document()->documentMargin()) /
                               logMetrics.lineSpacing();
        const int top = log->cursorForPosition(QPoint(4, 4)).blockNumber();
        EXPECT_LE(top, written);
        EXPECT_LT(written, top + linesShown);
        // A job's closing rule ends with an empty line: the rule stays in view.
        view.AppendLog(QStringLiteral("________\r\n\r\n"), 0);
        QCoreApplication::processEvents();
        const int rule = log->document()->blockCount() - 3;
        ASSERT_EQ(log->document()->findBlockByNumber(rule).text(), QStringLiteral("________"));
        const int ruleTop = log->cursorForPosition(QPoint(4, 4)).blockNumber();
        EXPECT_LE(ruleTop, rule);
        EXPECT_LT(rule, ruleTop + linesShown);

        CXEditPrompt* edit = view.Destination();
        EXPECT_GE(PromptRoom(edit), edit->fontMetrics().horizontalAdvance(edit->Prompt())) << "the whole prompt";
        EXPECT_GE(edit->height(), edit->fontMetrics().height());

        QTableWidget* list = view.FileList();
        EXPECT_GE(list->viewport()->height(), list->verticalHeader()->defaultSectionSize()) << "a row under the header";
        EXPECT_GE(view.Preview()->height(), 20 + view.Preview()->fontMetrics().height()) << "the notice's first line";
        EXPECT_GE(view.Hint()->viewport()->height(), view.Hint()->fontMetrics().lineSpacing());

        // Labels and buttons hold their whole caption; nothing overlaps or leaves the view.
        std::vector<QWidget*> shown;
        for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isHidden())
                continue;
            shown.push_back(child);
            EXPECT_TRUE(view.rect().contains(child->geometry())) << child->objectName().toStdString();
            QString caption;
            if (auto* label = qobject_cast<QLabel*>(child))
                caption = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(child))
                caption = button->text();
            if (!caption.isEmpty()) {
                EXPECT_GE(child->width(), child->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
                EXPECT_GE(child->height(), child->fontMetrics().height()) << caption.toStdString();
            }
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString();
    }

    // The logo beside the toolbar's last button (About), not over it.
    QToolBar* bar = m_frame->ToolBar();
    QWidget* about = bar->widgetForAction(m_frame->Action(ID_HELP_ABOUT_BOX));
    ASSERT_NE(about, nullptr);
    const QRect aboutRect(about->mapTo(m_frame.get(), QPoint(0, 0)), about->size());
    const QRect logo = m_frame->Logo()->geometry();
    EXPECT_FALSE(logo.intersects(aboutRect.adjusted(-2, 0, 2, 0)))
        << "logo " << logo.x() << " About ends at " << aboutRect.right();
    EXPECT_GT(logo.width(), 100);
    EXPECT_TRUE(m_frame->rect().contains(logo));
}

} // namespace
