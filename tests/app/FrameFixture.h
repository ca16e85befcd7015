// A created main frame (without the splash) over a private work root, its
// settings in a test folder, every message box answered by script and the
// desktop replaced by a recorder of what it was asked to open.
#pragma once

#include "app/CMainFrame.h"
#include "app/CPellamView.h"
#include "controls/CVeskListCtrl.h"
#include "engine/WorkArea.h"
#include "msgbox/MessageBoxScript.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

// Each test gets a fresh frame over m_temp. m_boxes records every message box and answers it from
// queued answers, and m_opened collects each target the frame asked the desktop to open.
class FrameFixture : public ::testing::Test
{
protected:
    TempDir m_temp;
    ScriptedMessageBoxes m_boxes;
    std::unique_ptr<CMainFrame> m_frame;
    QStringList m_opened;

    void SetUp() override
    {
        // User-scope native settings are pointed at the temporary folder. Removing ApplicationLook
        // makes every frame start from the default look.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((m_temp / "config").string()));
        QSettings().remove("ApplicationLook");
        std::filesystem::create_directories(m_temp / "in");
        for (const char* name : {"harbour-talk-cut-60.odp", "harbour-talk-no-directory.odp"})
            std::filesystem::copy_file(std::filesystem::path(DECKMEND_SOURCE_DIR) / "samples/damaged" / name,
                                       m_temp / "in" / name);
        m_frame = MakeFrame();
    }

    std::unique_ptr<CMainFrame> MakeFrame()
    {
        auto frame = std::make_unique<CMainFrame>(nullptr, m_temp / "ImpTmp");
        EXPECT_TRUE(frame->Create(false));
        // The opener records the target instead of opening it. The number it returns is what the
        // frame receives as the result of the open call.
        frame->SetOpener([this](const QString& target) {
            m_opened << target;
            return 33;
        });
        frame->resize(1000, 700);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }

    void TearDown() override
    {
        if (m_frame && m_frame->View()) {
            // Waits up to 30 seconds for the view's worker to stop before the frame and its view
            // are destroyed.
            EXPECT_TRUE(QTest::qWaitFor([this] { return !m_frame->View()->WorkerActive(); }, 30000));
        }
        m_frame.reset();
    }

    QString Input(const char* name) const { return QString::fromStdString((m_temp / "in" / name).string()); }
    CPellamView& View() const { return *m_frame->View(); }

    void Repair()
    {
        View().AcceptSelection({Input("harbour-talk-cut-60.odp"), Input("harbour-talk-no-directory.odp")});
        // 32775 is the Repair command, whose status tip reads "Repair corrupt .odp file(s)".
        // UpdateCommandUi brings the enabling up to date now instead of waiting for the frame's
        // timer.
        m_frame->OnCommand(32775);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !View().WorkerActive(); }, 30000));
        m_frame->UpdateCommandUi();
    }
};
