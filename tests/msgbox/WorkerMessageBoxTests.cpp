// A box asked for by a worker: the window thread keeps serving events while the
// worker waits, the box's answer reaches the worker, and destroying the box (or its
// owner) releases the worker.
#include "tests/richtext/MarkupTestSupport.h"

#include "msgbox/CPPMessageBoxTemplate.h"
#include "msgbox/MessageBoxScript.h"
#include "msgbox/WorkerMessageBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

CPPMessageBoxTemplate* ShownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<CPPMessageBoxTemplate*>(widget); box != nullptr && box->isVisible())
            return box;
    }
    return nullptr;
}

// Serves events on this (the window) thread until the box shows, within 5 s.
CPPMessageBoxTemplate* WaitForBox()
{
    CPPMessageBoxTemplate* box = nullptr;
    (void)QTest::qWaitFor([&] { return (box = ShownBox()) != nullptr; }, 5000);
    return box;
}

// A worker that asks once and reports its answer.
class AskingWorker
{
public:
    template <typename Ask>
    explicit AskingWorker(Ask ask)
        : m_thread([this, ask] {
            m_answer = ask();
            m_done = true;
        })
    {
    }
    ~AskingWorker()
    {
        // Joined only once it is done, so this thread never blocks on it.
        (void)QTest::qWaitFor([this] { return m_done.load(); }, 5000);
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Done() const { return m_done; }
    int Answer() const { return m_answer; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<int> m_answer{-1};
    std::thread m_thread;
};

} // namespace

TEST(WorkerMessageBox, AnswerReachesTheWaitingWorker)
{
    QWidget mainWindow;
    mainWindow.show();
    int clicks = 0;
    QPushButton stop(QStringLiteral("Stop"), &mainWindow);
    QObject::connect(&stop, &QPushButton::clicked, [&clicks] { ++clicks; });

    AskingWorker worker([] { return WorkerMessage(QStringLiteral("Do you really want to stop?"), 0x24); });
    CPPMessageBoxTemplate* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->parentWidget(), nullptr); // no owner from a worker
    EXPECT_FALSE(worker.Done());

    // The window thread serves events while the worker waits: the main window's button works.
    stop.click();
    QTest::qWait(20);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(worker.Done());

    box->Button(IDNO)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.Done(); }, 5000));
    EXPECT_EQ(worker.Answer(), IDNO);
}

TEST(WorkerMessageBox, CompletionNoticeIsWindowModalOverItsOwner)
{
    QWidget mainView;
    mainView.show();
    AskingWorker worker([&mainView] {
        WorkerCompletionNotice(&mainView, QStringLiteral("File(s) saving process has been completed."));
        return 0;
    });
    CPPMessageBoxTemplate* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &mainView);
    EXPECT_EQ(box->windowTitle(), "Tavrel Deckmend");
    EXPECT_NE(box->Button(IDOK), nullptr);
    QTest::keyClick(box, Qt::Key_Escape); // OK only: Cancel allowed
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.Done(); }, 5000));
}

TEST(WorkerMessageBox, DestroyingTheBoxReleasesTheWorker)
{
    AskingWorker worker([] { return WorkerMessage(QStringLiteral("Question"), 0x24); });
    CPPMessageBoxTemplate* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    delete box;
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.Done(); }, 5000));
    EXPECT_EQ(worker.Answer(), IDCANCEL);
}

TEST(WorkerMessageBox, DestroyingTheOwnerReleasesTheWorker)
{
    auto* mainView = new QWidget;
    mainView->show();
    AskingWorker worker([mainView] {
        WorkerCompletionNotice(mainView, QStringLiteral("Done"));
        return 1;
    });
    ASSERT_NE(WaitForBox(), nullptr);
    delete mainView;
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.Done(); }, 5000));
    EXPECT_EQ(ShownBox(), nullptr);
}

TEST(WorkerMessageBox, ScriptAnswersTheWorkerWithoutAWindow)
{
    ScriptedMessageBoxes script;
    script.QueueAnswer(IDYES);
    AskingWorker worker([] { return WorkerMessage(QStringLiteral("Overwrite?"), 0x24); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.Done(); }, 5000));
    EXPECT_EQ(worker.Answer(), IDYES);
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].m_text, "Overwrite?");
    EXPECT_FALSE(script.Boxes()[0].m_hasOwner);
    EXPECT_EQ(ShownBox(), nullptr);
}

TEST(WorkerMessageBox, OnTheWindowThreadItIsTheModalBox)
{
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->Button(IDYES)->click();
    });
    EXPECT_EQ(WorkerMessage(QStringLiteral("Sure?"), 0x24 | 0x40000000), IDYES);
}
