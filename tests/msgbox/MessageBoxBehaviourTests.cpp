// What a shown box does: keys, the close box, the toggle, the countdowns, the
// checkbox with remembered answers, the scripted answers, and what assistive
// technologies read.
#include "tests/richtext/MarkupTestSupport.h"

#include "msgbox/CPPMessageBoxTemplate.h"
#include "msgbox/MessageBoxMemory.h"
#include "msgbox/MessageBoxPlainText.h"
#include "msgbox/MessageBoxScript.h"
#include "msgbox/RichMessageBox.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Every box in these tests gets RMB_NO_SOUND added to its style and a fixed caption, so titles can
// be compared exactly.
RichMessageBoxParams Params(unsigned style, const QString& text = QStringLiteral("Message"))
{
    RichMessageBoxParams params = AppMessageBoxParams(nullptr, text, style | RMB_NO_SOUND);
    params.m_caption = QStringLiteral("Caption");
    return params;
}

// The box's answer once it has ended, or -1 while it is still open.
int Answer(const QSignalSpy& finished)
{
    // The finished signal carries the dialog result as its first argument, and the last emission
    // is the one taken.
    return finished.isEmpty() ? -1 : finished.last().at(0).toInt();
}

// A value name no earlier run has stored under.
QString FreshValueName()
{
    // A random UUID in its 32-hex-digit form without braces, so no answer stored by an earlier run
    // can match.
    return QStringLiteral("Question") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

TEST(MessageBoxKeys, EscapeAndCloseBoxFollowTheCancelRule)
{
    struct Case
    {
        unsigned style;
        bool closeEnabled;
        int answer; // -1: the box stays open
    };
    // The close box is enabled exactly when the box has a Cancel answer to give; otherwise both
    // Escape and the close event are ignored and the box stays open.
    const std::vector<Case> cases{
        {0x40, true, IDCANCEL}, // OK only: Cancel allowed
        {0x24, false, -1},      // Yes and No: ignored
        {0x1, true, IDCANCEL},  // OK and Cancel
        {0x2, false, -1},       // Abort, Retry, Ignore
        {0x9, true, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Escape and the window's close event are each tried on a fresh box, and both must give
        // the same result.
        for (bool escape : {true, false}) {
            CPPMessageBoxTemplate box(Params(c.style));
            QSignalSpy finished(&box, &QDialog::finished);
            box.show();
            EXPECT_EQ(box.IsCloseEnabled(), c.closeEnabled);
            if (escape) {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                QCloseEvent close;
                QApplication::sendEvent(&box, &close);
            }
            EXPECT_EQ(Answer(finished), c.answer);
            // A box that answered is hidden, and one that ignored the key is still shown.
            EXPECT_EQ(box.isVisible(), c.answer == -1);
        }
    }
}

TEST(MessageBoxKeys, EnterSpaceAndTab)
{
    struct Case
    {
        unsigned style;
        std::vector<Qt::Key> keys;
        int answer;
    };
    // Return presses the default button, the first unless MB_DEFBUTTON2 picks the second; one Tab
    // then Space presses No; after two Tabs, Return still answers Yes.
    const std::vector<Case> cases{
        {0x24, {Qt::Key_Return}, IDYES},
        {0x24 | MB_DEFBUTTON2, {Qt::Key_Return}, IDNO},
        {0x24, {Qt::Key_Tab, Qt::Key_Space}, IDNO},
        {0x24, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, IDYES},
        {0x3 | MB_DEFBUTTON4, {Qt::Key_Return}, IDYES}, // index past the last: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CPPMessageBoxTemplate box(Params(c.style));
        QSignalSpy finished(&box, &QDialog::finished);
        box.show();
        // Waiting for activation makes the box's focused button the application's focus widget
        // before any key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        for (Qt::Key key : c.keys) {
            // Keys go to whatever has focus, as a user's would, so Tab moves between the box's
            // controls; the box itself is the fallback.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
            QTest::keyClick(target, key);
        }
        EXPECT_EQ(Answer(finished), c.answer);
    }
}

TEST(MessageBoxKeys, SpaceTicksTheCheckboxAndTheAnswerCarriesIt)
{
    RichMessageBoxParams params = Params(0x24 | RMB_CHECKBOX);
    CPPMessageBoxTemplate box(params);
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    ASSERT_NE(box.Checkbox(), nullptr);
    EXPECT_EQ(box.CheckboxLabel()->text(), "Do not show again");
    EXPECT_FALSE(box.Checkbox()->isChecked());
    // Two Tabs from the initial focus land on the checkbox, which Space then ticks.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), box.Checkbox());
    QTest::keyClick(box.Checkbox(), Qt::Key_Space);
    EXPECT_TRUE(box.Checkbox()->isChecked());
    box.Button(IDNO)->click();
    // The ticked checkbox is reported by OR-ing RMB_CHECKBOX_ON into the pressed button's id.
    EXPECT_EQ(Answer(finished), IDNO | RMB_CHECKBOX_ON);
}

TEST(MessageBoxToggle, TwiceReturnsToTheFirstHeight)
{
    RichMessageBoxParams params = Params(0x40);
    params.m_moreInfoText = QStringLiteral("Line one<br>Line two<br>Line three");
    CPPMessageBoxTemplate box(params);
    box.show();
    const QRect first = box.geometry();
    QPushButton* toggle = box.Button(ID_MORE_INFO);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "More >>");
    toggle->click();
    EXPECT_TRUE(box.IsExpanded());
    EXPECT_EQ(toggle->text(), "<< More");
    // Expanding grows only the height, by exactly m_moreInfoHeight, and the button text flips to
    // show the direction.
    EXPECT_EQ(box.height(), first.height() + box.Geometry().m_moreInfoHeight);
    EXPECT_EQ(box.width(), first.width());
    toggle->click();
    EXPECT_FALSE(box.IsExpanded());
    EXPECT_EQ(toggle->text(), "More >>");
    // Collapsing restores the whole first geometry, position included, and leaves the box open.
    EXPECT_EQ(box.geometry(), first);
    EXPECT_TRUE(box.isVisible());
}

TEST(MessageBoxCountdown, TimeoutPressesTheDefaultButton)
{
    RichMessageBoxParams params = Params(0x1);
    params.m_timeoutSeconds = 5;
    CPPMessageBoxTemplate box(params);
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    QPushButton* ok = box.Button(IDOK);
    EXPECT_EQ(ok->text(), "OK = 5");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(box.TimerRunning());
    // Tick is called directly, counting down one each call, so the test does not wait on the
    // timer.
    box.Tick();
    EXPECT_EQ(ok->text(), "OK = 4");
    for (int i = 0; i < 3; ++i)
        box.Tick();
    EXPECT_EQ(ok->text(), "OK = 1");
    EXPECT_TRUE(finished.isEmpty());
    // The fifth tick reaches zero: the label loses its count, the default OK is pressed and the
    // timer stops.
    box.Tick();
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(Answer(finished), IDOK);
    EXPECT_FALSE(box.TimerRunning());
}

TEST(MessageBoxCountdown, DisabledSecondsInTheCaption)
{
    RichMessageBoxParams params = Params(0x1 | MB_HELP);
    params.m_disabledSeconds = 3;
    params.m_countdownInCaption = true;
    CPPMessageBoxTemplate box(params);
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    // With m_countdownInCaption set, the remaining seconds are shown in the title.
    EXPECT_EQ(box.windowTitle(), "Caption (3 seconds remaining)");
    EXPECT_FALSE(box.IsCloseEnabled());
    box.Tick();
    EXPECT_EQ(box.windowTitle(), "Caption (2 seconds remaining)");
    // While the countdown runs, OK and Cancel are off but Help stays usable, and the close box is
    // off too.
    EXPECT_FALSE(box.Button(IDOK)->isEnabled());
    EXPECT_FALSE(box.Button(IDCANCEL)->isEnabled());
    EXPECT_TRUE(box.Button(IDHELP)->isEnabled());
    QTest::keyClick(&box, Qt::Key_Escape); // the disabled Cancel holds Escape
    EXPECT_TRUE(finished.isEmpty());
    box.Tick();
    box.Tick();
    // After the third tick the title is plain again, the buttons and close box come back and OK is
    // the default, but nothing is pressed.
    EXPECT_EQ(box.windowTitle(), "Caption");
    EXPECT_TRUE(box.Button(IDOK)->isEnabled());
    EXPECT_TRUE(box.Button(IDCANCEL)->isEnabled());
    EXPECT_TRUE(box.Button(IDOK)->isDefault());
    EXPECT_TRUE(box.IsCloseEnabled());
    EXPECT_TRUE(finished.isEmpty()); // it only re-enables
    EXPECT_FALSE(box.TimerRunning());
}

TEST(MessageBoxCountdown, DisabledSecondsOnTheDefaultButton)
{
    RichMessageBoxParams params = Params(0x24 | MB_DEFBUTTON2);
    params.m_disabledSeconds = 2;
    CPPMessageBoxTemplate box(params);
    box.show();
    EXPECT_EQ(box.windowTitle(), "Caption");
    // Without the caption option the count sits on the default button, No here, and only that
    // button is disabled.
    EXPECT_EQ(box.Button(IDNO)->text(), "No = 2");
    EXPECT_FALSE(box.Button(IDNO)->isEnabled());
    EXPECT_TRUE(box.Button(IDYES)->isEnabled());
    box.Tick();
    EXPECT_EQ(box.Button(IDNO)->text(), "No = 1");
    box.Tick();
    EXPECT_EQ(box.Button(IDNO)->text(), "No");
    EXPECT_TRUE(box.Button(IDNO)->isEnabled());
    EXPECT_TRUE(box.Button(IDNO)->isDefault());
}

TEST(MessageBoxCountdown, RunsOnItsTimerThroughTheModalCall)
{
    // The tick interval is shared by every box, so 10 ms lets the three-second timeout end after
    // three fast ticks; it is set back to 1000 afterwards.
    CPPMessageBoxTemplate::SetTickInterval(10);
    RichMessageBoxParams params = Params(0x24 | MB_DEFBUTTON2);
    params.m_timeoutSeconds = 3;
    const int answer = RichMessageBox(params);
    CPPMessageBoxTemplate::SetTickInterval(1000);
    // The modal call runs on the real timer, and the timeout presses the default No.
    EXPECT_EQ(answer, IDNO);
}

TEST(MessageBoxMemory, RememberedAnswers)
{
    const QString name = FreshValueName();
    RichMessageBoxParams params = Params(0x24 | RMB_CHECKBOX);
    // The stored value name is m_rememberValueName with m_rememberIndex appended, kept under the
    // company's PPMessageBox group.
    params.m_rememberValueName = name;
    params.m_rememberIndex = 4;
    params.m_rememberCompany = QStringLiteral("Test Company");

    // Nothing stored: the box is shown; ticked, its answer is stored with the tick bit.
    QTimer::singleShot(0, [] {
        // The zero-delay shot runs once the modal loop below has started, so the active modal
        // widget is the box.
        auto* box = qobject_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->Checkbox()->setChecked(true);
        box->Button(IDYES)->click();
    });
    EXPECT_EQ(RichMessageBox(params), IDYES | RMB_CHECKBOX_ON);
    const std::optional<RememberedAnswerKey> key = RememberedKeyFor(params);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->m_valueName, name + "4");
    EXPECT_EQ(key->m_group, "Test Company/PPMessageBox");
    EXPECT_EQ(ReadRememberedAnswer(*key), unsigned(IDYES | RMB_CHECKBOX_ON));

    // Stored non-zero: answered with no box; another index is not remembered.
    {
        ScriptedMessageBoxes script;
        // A stored non-zero answer is returned as it is, tick bit included, and no box is
        // recorded.
        EXPECT_EQ(RichMessageBox(params), IDYES | RMB_CHECKBOX_ON);
        EXPECT_TRUE(script.Boxes().empty());
        RichMessageBoxParams other = params;
        other.m_rememberIndex = 5;
        script.QueueAnswer(IDNO);
        // Index 5 makes a different value name, so the box is asked and the queued No answers it.
        EXPECT_EQ(RichMessageBox(other), IDNO);
        EXPECT_EQ(script.Boxes().size(), 1u);
        // Without the checkbox style the stored answer is not asked for.
        RichMessageBoxParams plain = params;
        plain.m_style &= ~unsigned(RMB_CHECKBOX);
        // The only queued answer was used above, so this box takes its default Yes, without the
        // tick bit.
        EXPECT_EQ(RichMessageBox(plain), IDYES);
        EXPECT_EQ(script.Boxes().size(), 2u);
    }

    // Stored 0: the box is shown again; unticked, nothing is stored.
    StoreRememberedAnswer(*key, 0);
    ScriptedMessageBoxes script;
    script.QueueAnswer(IDNO);
    EXPECT_EQ(RichMessageBox(params), IDNO);
    EXPECT_EQ(script.Boxes().size(), 1u);
    // The scripted answer carried no tick, so the stored zero is left as it is.
    EXPECT_EQ(ReadRememberedAnswer(*key), 0u);
}

TEST(MessageBoxScript, RecordsAndAnswersWithoutAWindow)
{
    ScriptedMessageBoxes script;
    script.QueueAnswer(IDNO);
    // The script answers from its queue in order and records each box's text, style and caption
    // without opening a window.
    EXPECT_EQ(AppMessageBox(nullptr, "Do you really want to exit?", 0x24), IDNO);
    // Out of answers: the default button.
    EXPECT_EQ(AppMessageBox(nullptr, "Do you really want to exit?", 0x24 | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AppMessageBox(nullptr, "/srv/talks/a.odpalready exist in the list.", 0x40), IDOK);
    const std::vector<ScriptedMessageBox> boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].m_text, "Do you really want to exit?");
    EXPECT_EQ(boxes[0].m_style, 0x24u);
    // AppMessageBox supplies the application's own caption rather than leaving it empty.
    EXPECT_EQ(boxes[0].m_caption, "Tavrel Deckmend");
    EXPECT_EQ(boxes[2].m_text, "/srv/talks/a.odpalready exist in the list.");
    EXPECT_EQ(boxes[2].m_style, 0x40u);
    EXPECT_EQ(boxes[2].m_answer, IDOK);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() || QApplication::activeModalWidget() == nullptr);
}

TEST(MessageBoxCaption, EmptyCaptionTakesTheOwnersTitleElseError)
{
    ScriptedMessageBoxes script;
    RichMessageBoxParams params = Params(0x40);
    // With no owner the caption falls back to Error; the second call, with an owner, takes the
    // owner's window title.
    params.m_caption = MessageText();
    RichMessageBox(params);
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Main window"));
    params.m_owner = &owner;
    RichMessageBox(params);
    ASSERT_EQ(script.Boxes().size(), 2u);
    EXPECT_EQ(script.Boxes()[0].m_caption, "Error");
    EXPECT_EQ(script.Boxes()[1].m_caption, "Main window");
}

TEST(MessageBoxReport, SendsItsEventToTheOwner)
{
    class Owner : public QWidget
    {
    public:
        int reports = 0;

    protected:
        // Counts events whose type equals the m_reportMessage value given below.
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::Type(1234))
                ++reports;
            return QWidget::event(e);
        }
    };
    Owner owner;
    RichMessageBoxParams params = Params(0x40);
    params.m_owner = &owner;
    params.m_reportMessage = 1234;
    CPPMessageBoxTemplate box(params);
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    ASSERT_NE(box.Button(ID_REPORT), nullptr);
    box.Button(ID_REPORT)->click();
    // The count is already 1 right after the click, so the event is delivered synchronously, and
    // reporting leaves the box open.
    EXPECT_EQ(owner.reports, 1);
    EXPECT_TRUE(finished.isEmpty());
}

TEST(MessageBoxAccessibility, DialogTitleTextAndButtonsAreReadAndPressed)
{
    CPPMessageBoxTemplate box(
        Params(0x24, QStringLiteral("Save <b>all</b> files?<br>Links: <a href='x'>here</a> &amp; now")));
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Caption");
    // The description is the plain text of the markup: tags are dropped, the line break becomes a
    // newline and the entity is decoded.
    EXPECT_EQ(dialog->text(QAccessible::Description), "Save all files?\nLinks: here & now");

    QString staticText;
    QAccessibleInterface* no = nullptr;
    std::vector<QString> buttons;
    // Children are walked in order, so the collected button names also check the button order.
    for (int i = 0; i < dialog->childCount(); ++i) {
        QAccessibleInterface* child = dialog->child(i);
        if (child->role() == QAccessible::StaticText && child->text(QAccessible::Name).startsWith("Save"))
            staticText = child->text(QAccessible::Name);
        if (child->role() == QAccessible::Button) {
            buttons.push_back(child->text(QAccessible::Name));
            if (child->text(QAccessible::Name) == "No")
                no = child;
        }
    }
    EXPECT_EQ(staticText, "Save all files?\nLinks: here & now");
    EXPECT_EQ(buttons, (std::vector<QString>{"Yes", "No"}));
    ASSERT_NE(no, nullptr);
    ASSERT_NE(no->actionInterface(), nullptr);
    no->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 2000)); // pressed as a click is animated
    EXPECT_EQ(Answer(finished), IDNO);
}

TEST(MessageBoxAccessibility, PlainTextOfMarkup)
{
    struct Case
    {
        const char* markup;
        const char* plain;
    };
    // A link keeps only its text, cells in a row are joined by a space and rows by a newline, a
    // trailing line break is dropped, and empty stays empty.
    const std::vector<Case> cases{
        {"File(s) saving process has been completed.Saved file(s) location is:<br><a href='/srv/t'>/srv/t</a>",
         "File(s) saving process has been completed.Saved file(s) location is:\n/srv/t"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc"},
        {"Line\r\n", "Line"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(HtmlPlainText(QString::fromUtf8(c.markup)), QString::fromUtf8(c.plain));
    }
}
