// A main view in a window of its own over a private work root, with every
// message box answered by script, and the damaged samples copied in.
#pragma once

#include "app/CPellamView.h"
#include "controls/CVeskListCtrl.h"
#include "engine/WorkArea.h"
#include "msgbox/MessageBoxScript.h"
#include "tests/support/TempDir.h"

#include <QTest>

#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

// Each test gets a fresh temporary folder holding copies of the three damaged samples under "in",
// and a shown 1000x700 view whose work root is "ImpTmp" inside that folder. Message boxes are
// recorded in m_boxes, where tests read them back.
class ViewFixture : public ::testing::Test
{
protected:
    // Declared first, so it is destroyed last, after the view that works inside it.
    TempDir m_temp;
    ScriptedMessageBoxes m_boxes;
    std::unique_ptr<CPellamView> m_view;

    void SetUp() override
    {
        std::filesystem::create_directories(m_temp / "in");
        for (const char* name :
             {"harbour-talk-cut-60.odp", "harbour-talk-no-directory.odp", "harbour-talk-zeroed-block.odp"})
            std::filesystem::copy_file(std::filesystem::path(DECKMEND_SOURCE_DIR) / "samples/damaged" / name,
                                       m_temp / "in" / name);
        // With the work root inside m_temp, a test that deletes it removes only this test's files.
        m_view = std::make_unique<CPellamView>(nullptr, nullptr, m_temp / "ImpTmp");
        m_view->resize(1000, 700);
        m_view->show();
        // Waiting for exposure means grabs, geometry checks and mouse events meet a painted,
        // laid-out window. A failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void TearDown() override
    {
        // No worker job may still run when the view is destroyed. The result is ignored because
        // the test has already reported.
        WaitForJob();
        m_view.reset();
    }

    QString Input(const char* name) const { return QString::fromStdString((m_temp / "in" / name).string()); }
    QStringList Samples() const
    {
        return {Input("harbour-talk-cut-60.odp"), Input("harbour-talk-no-directory.odp"),
                Input("harbour-talk-zeroed-block.odp")};
    }

    bool WaitForJob()
    {
        // Processes events while polling, and returns false if the worker is still active after 30
        // seconds.
        return QTest::qWaitFor([this] { return !m_view->WorkerActive(); }, 30000);
    }

    void Repair(const QStringList& files)
    {
        // The selection must come before the job, which repairs the accepted files. The ASSERT
        // below returns only from this helper, so the calling test goes on after a timeout.
        m_view->AcceptSelection(files);
        m_view->OnStartRepairJob();
        ASSERT_TRUE(WaitForJob());
    }

    CVeskListCtrl& List() const { return *m_view->FileList(); }
};

// The hint box's text with every character that is not bold shown as "_".
inline QString BoldCharacters(QTextEdit* hint)
{
    QString bold;
    QTextCursor cursor(hint->document());
    const QString text = hint->document()->toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        // A cursor's charFormat is that of the character before its position, so position i + 1
        // reads character i.
        cursor.setPosition(i + 1);
        bold += cursor.charFormat().fontWeight() >= QFont::Bold ? text[i] : QChar('_');
    }
    return bold;
}
