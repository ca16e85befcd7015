// Ending the window while a repair runs: the view and the frame wait for the
// worker, which calls into the view until its procedure returns, before they go.
#include "FrameFixture.h"
#include "ViewFixture.h"

#include "tests/support/ZipBytes.h"

#include <QPushButton>

#include <fstream>

namespace {

// A container without its central directory, of many stored entries, so that its
// repair writes file after file for a good while.
void WriteSlowInput(const std::filesystem::path& path)
{
    ZipBytes zip;
    zip.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    for (int i = 0; i < 600; ++i)
        zip.Stored("Pictures/picture" + std::to_string(i) + ".bin", IncompressibleBytes(32 * 1024, i + 1));
    std::ofstream(path, std::ios::binary) << zip.Bytes();
}

// Every file and folder below root.
std::size_t TreeSize(const std::filesystem::path& root)
{
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// Three slow inputs in folder; their paths.
QStringList SlowInputs(const std::filesystem::path& folder)
{
    QStringList paths;
    for (const char* name : {"slow-1.odp", "slow-2.odp", "slow-3.odp"}) {
        WriteSlowInput(folder / name);
        paths << QString::fromStdString((folder / name).string());
    }
    return paths;
}

// True once the worker has written more than a few files below root.
bool ExtractionUnderWay(const std::filesystem::path& root)
{
    return QTest::qWaitFor([&] { return TreeSize(root) > 20; }, 30000);
}

// The view fixture whose test may destroy the view itself.
class ViewTeardown : public ViewFixture
{
protected:
    void TearDown() override
    {
        if (m_view)
            ViewFixture::TearDown();
    }
};

TEST_F(ViewTeardown, DestroyingTheViewDuringARepairEndsTheJobFirst)
{
    const std::filesystem::path root = m_temp / "ImpTmp";
    m_view->AcceptSelection(SlowInputs(m_temp / "in"));
    m_view->OnStartRepairJob();
    ASSERT_TRUE(ExtractionUnderWay(root));
    ASSERT_TRUE(m_view->WorkerActive());

    m_view.reset();

    // The worker has returned: the work area no longer changes, and it stopped at
    // the file it was in, never starting the last one. A worker left running would
    // call into the freed view here (caught by AddressSanitizer) and write on.
    const std::size_t written = TreeSize(root);
    QTest::qWait(500);
    EXPECT_EQ(TreeSize(root), written);
    std::size_t workFolders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        workFolders += entry.is_directory() ? 1 : 0;
    EXPECT_LT(workFolders, 3u);
}

TEST_F(FrameFixture, ClosingAfterStopWaitsForTheFinishingWorker)
{
    const std::filesystem::path root = m_temp / "ImpTmp";
    View().AcceptSelection(SlowInputs(m_temp / "in"));
    m_frame->OnCommand(32775);
    ASSERT_TRUE(ExtractionUnderWay(root));
    m_boxes.QueueAnswer(6); // Stop: yes
    m_boxes.QueueAnswer(6); // exit: yes
    View().OnStopJob();
    ASSERT_FALSE(View().JobRunning());
    // The stopped worker may still be finishing its entry; the close waits for
    // it before the work area is cleared, so nothing is left of it afterwards.
    m_frame->close();
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_FALSE(View().WorkerActive());
    EXPECT_FALSE(std::filesystem::exists(root));
    m_frame.reset();
}

TEST_F(FrameFixture, DestroyingTheFrameDuringARepairEndsTheJobFirst)
{
    const std::filesystem::path root = m_temp / "ImpTmp";
    View().AcceptSelection(SlowInputs(m_temp / "in"));
    m_frame->OnCommand(32775);
    ASSERT_TRUE(ExtractionUnderWay(root));

    m_frame.reset(); // as at the end of the program, with no close asked

    const std::size_t written = TreeSize(root);
    QTest::qWait(500);
    EXPECT_EQ(TreeSize(root), written);
}

} // namespace
