// The small shell windows: the wait window, the action-log viewer, the About
// box, the help-video buttons and the player window they open.
#include "ShellTestScope.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/ActionLogViewForm.h"
#include "shell/forms/VorneTubePlayerForm.h"
#include "shell/forms/WaitForm.h"
#include "shell/qvHelpVideos.h"
#include "shell/qvSplash.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class SmallWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No web engine in the tests: a stand-in records the addresses.
        SavedBrowser = TVorneTubePlayerForm::CreateBrowser;
        TVorneTubePlayerForm::CreateBrowser = [](QWidget* AParent) {
            return TVorneTubePlayerForm::TBrowser{new QWidget(AParent), nullptr};
        };
        SavedOpen = TAboutForm::OpenAddress;
        // Captures the fixture, so the hook must be put back before the fixture goes; TearDown
        // does that.
        TAboutForm::OpenAddress = [this](const QUrl& AUrl) { Opened << AUrl.toString(); };
    }
    void TearDown() override
    {
        // Deletes directly instead of closing, because a closed player is only freed once its
        // deferred delete is delivered. The loop ends because a deleted form leaves the form list,
        // so this has to run while the list still exists.
        while (TqvForm* f = player())
            delete f;
        TVorneTubePlayerForm::CreateBrowser = SavedBrowser;
        TAboutForm::OpenAddress = SavedOpen;
    }
    static TVorneTubePlayerForm* player()
    {
        // The cast keeps a null result null, so the tests take null to mean that no player window
        // exists.
        return static_cast<TVorneTubePlayerForm*>(FormList()->FindByClass(TVorneTubePlayerForm::staticMetaObject));
    }
    static int players()
    {
        int n = 0;
        // Each comparison adds 0 or 1. Walking the whole list reveals a second player, which
        // player() alone would not show.
        for (int i = 0; i < FormList()->Count(); ++i)
            n += qobject_cast<TVorneTubePlayerForm*>(FormList()->GetItem(i)) != nullptr;
        return n;
    }
    TqvTreeObject* showMeHow()
    {
        // Creates the folder on first use, which changes the stored data, so the tests call this
        // inside WithoutUndo.
        return Settings()->Items()->FindOrNew(QStringLiteral("Show Me How"), TqvFolder::StaticClass());
    }
    static QString maker() { return MakerWebAddress(); }

    std::function<TVorneTubePlayerForm::TBrowser(QWidget*)> SavedBrowser;
    std::function<void(const QUrl&)> SavedOpen;
    // Addresses the About box asked to open, in click order.
    QStringList Opened;
    // With this choice the scope neither installs the shell services nor clears them at the end.
    ShellTestScope Shell{ShellTestScope::WithoutShellServices};
};

TEST_F(SmallWindowsTest, CancelSetsTheCallersFlagAndTheWaitWindowStaysUntilFreed)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    // Starts as true so that the check after construction proves the window resets the caller's
    // flag. The window writes to this variable again on a click, so it must outlive the window.
    bool cancel = true;
    auto* wait = new TWaitForm(QStringLiteral("Copying pages..."), &owner, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->size(), QSize(242, 146));
    EXPECT_EQ(wait->Label1->text(), "Copying pages...");
    EXPECT_EQ(wait->JvProgressBar1->minimum(), 0);
    // A range of 0 to 0 makes a QProgressBar show a busy indicator instead of a percentage.
    EXPECT_EQ(wait->JvProgressBar1->maximum(), 0);
    EXPECT_EQ(wait->btnCancel->text(), "&Cancel");
    // The log text has its newest entry on top, so section 0 is the entry just written.
    EXPECT_EQ(GetActionLogText().section(QLatin1Char('\n'), 0, 0).contains("Wait Form Shown"), true);
    QTest::mouseClick(wait->btnCancel, Qt::LeftButton);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(wait->isVisible());
    // Cancelling only sets the flag; the caller that made the window has to free it, and that
    // writes the closing entry.
    delete wait;
    EXPECT_TRUE(GetActionLogText().section(QLatin1Char('\n'), 0, 0).contains("Wait Form Closed"));
}

TEST_F(SmallWindowsTest, AMoveableWaitWindowIsDraggedByItsBody)
{
    // Static so that the lambda can count without a capture, as the hook is a plain pointer. A
    // static keeps its value when the test is repeated, hence the reset on the next line.
    static int moves = 0;
    moves = 0;
    auto* saved = TWaitForm::StartWindowMove;
    // Counts the call and reports success in one expression, without starting a real move.
    TWaitForm::StartWindowMove = [](QWidget*) { return ++moves > 0; };
    bool cancel = false;
    TWaitForm wait(QString(), nullptr, cancel);
    // An empty text falls back to a default caption.
    EXPECT_EQ(wait.Label1->text(), "Waiting...");
    QTest::mousePress(&wait, Qt::LeftButton, {}, QPoint(5, 5));
    // The press on the progress bar matters as well: a child widget covers part of the body, and
    // dragging has to work from there too.
    QTest::mousePress(wait.JvProgressBar1, Qt::LeftButton);
    EXPECT_EQ(moves, 0);
    wait.SetMoveable(true);
    QTest::mousePress(&wait, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(wait.JvProgressBar1, Qt::LeftButton);
    // One move for the press on the window and one for the press on the bar; the two presses
    // before SetMoveable added none.
    EXPECT_EQ(moves, 2);
    // The fixture does not save this hook, so the test restores it. Only EXPECT checks stand
    // above, so a failed one cannot skip this line.
    TWaitForm::StartWindowMove = saved;
}

TEST_F(SmallWindowsTest, TheLogViewerShowsTheNewestLineFirstAndCopiesItsText)
{
    AddToActionLog(QStringLiteral("older entry"));
    AddToActionLog(QStringLiteral("newest entry"));
    QString first, copied, memo;
    // Has to be arranged before Execute, which returns only when the modal window has closed. The
    // results go into outer variables and are checked after that.
    whenModal([&](QWidget* AWindow) {
        auto* form = qobject_cast<TViewActionLogForm*>(AWindow);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "View Action Log");
        memo = form->Memo1->toPlainText();
        first = memo.section(QLatin1Char('\n'), 0, 0);
        form->BitBtn2->click();
        copied = QGuiApplication::clipboard()->text();
        form->BitBtn1->click();
    });
    TViewActionLogForm::Execute();
    EXPECT_TRUE(first.contains("newest entry")) << first.toStdString();
    EXPECT_TRUE(memo.contains("older entry"));
    EXPECT_EQ(copied, memo);
}

TEST_F(SmallWindowsTest, TheAboutBoxShowsTheVersionOpensTheContactsAndClosesOnEscOrEnter)
{
    // The action log outlives the test (a repeated run finds earlier lines).
    const QString earlier = GetActionLogText();
    // Each round opens a new box and closes it with one of the two keys, so the checks after the
    // loop expect everything twice.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        QString version;
        bool picture = false;
        whenModal([&](QWidget* AWindow) {
            auto* form = qobject_cast<TAboutForm*>(AWindow);
            ASSERT_NE(form, nullptr);
            version = form->Version->text();
            picture = !form->imgApp->pixmap().isNull();
            QTest::mouseClick(form->lblHomePage, Qt::LeftButton);
            QTest::mouseClick(form->lblEmail, Qt::LeftButton);
            // The key goes to a child of the form, not to the form itself, so closing must also
            // work while the child has the focus.
            QTest::keyClick(form->mmo, key);
        });
        TAboutForm::Execute();
        EXPECT_EQ(version, "Version " + Version());
        EXPECT_TRUE(picture);
    }
    EXPECT_EQ(Opened, (QStringList{MakerWebAddress(), "mailto:" + MakerEmailAddress(), MakerWebAddress(),
                                   "mailto:" + MakerEmailAddress()}));
    const QString log = GetActionLogText();
    // Subtracting the earlier count leaves this test's own entries: with 2 lines from a previous
    // run and 4 now, the result is 2.
    EXPECT_EQ(log.count("About Form Shown") - earlier.count("About Form Shown"), 2);
    EXPECT_EQ(log.count("About Form Closed") - earlier.count("About Form Closed"), 2);
}

TEST_F(SmallWindowsTest, ATagWithThreeVideosGetsAMenuWhoseSecondItemPlaysTheSecondVideo)
{
    // The video settings are stored outside the undo history.
    WithoutUndo([this] {
        TqvTreeObject* tag = TqvTreeObject::New<TqvItem>(showMeHow(), false, QString(), QStringLiteral("Scale Dialog"));
        for (auto [name, number] : {std::pair{"Scaling a page", 94}, std::pair{"Custom scales", 96},
                                    std::pair{"Checking the scale", 97}}) {
            TqvProperty* p = tag->Properties()->New(TqvNumberProperty::StaticClass(), QString::fromLatin1(name),
                                                    QString::number(number));
            // The group is what makes a number a menu entry. "Not a video" below gets no group, so
            // the menu has three items and not four.
            p->SetGroup(QStringLiteral("Videos"));
        }
        tag->Properties()->SetValue(QStringLiteral("Not a video"), Value(5));
    });
    QToolButton button;
    button.hide();
    SetShowMeHowButtonVisible(&button, QStringLiteral("Scale Dialog"));
    EXPECT_FALSE(button.isHidden());
    QMenu* menu = ShowMeHowMenu(&button);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[1]->text(), "Custom scales");
    EXPECT_EQ(button.toolTip(), "");
    // Items keep the order in which the properties were added, so index 1 is number 96.
    menu->actions()[1]->trigger();
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->Address(), VideoAddress(96));
    // Set up again with Debug on: the same menu, numbers shown, hint set.
    WithoutUndo([this] { showMeHow()->Properties()->SetValue(QStringLiteral("Debug"), Value(true)); });
    SetShowMeHowButtonVisible(&button, QStringLiteral("Scale Dialog"));
    EXPECT_EQ(ShowMeHowMenu(&button), menu);
    // The menu is emptied before it is filled again; appending would give 6 items.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[2]->text(), "Checking the scale 97");
    EXPECT_EQ(button.toolTip(), "Scale Dialog");
}

TEST_F(SmallWindowsTest, ATagWithoutVideosHidesTheButtonAndDebugShowsItWithTheTagAsHint)
{
    // A tag with a single video is a number right in the folder, under the tag's name; no item of
    // its own is needed.
    WithoutUndo([this] { showMeHow()->Properties()->SetValue(QStringLiteral("Print Dialog"), Value(101)); });
    QPushButton button;
    button.show();
    SetShowMeHowButtonVisible(&button, QStringLiteral("Export Dialog"));
    EXPECT_TRUE(button.isHidden());
    EXPECT_EQ(GetVideoID(QStringLiteral("Export Dialog")), -1);
    EXPECT_EQ(GetVideoID(QStringLiteral("Print Dialog")), 101);
    WithoutUndo([this] { showMeHow()->Properties()->SetValue(QStringLiteral("Debug"), Value(true)); });
    SetShowMeHowButtonVisible(&button, QStringLiteral("Export Dialog"));
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.toolTip(), "Export Dialog");
    // The button carries its video number, and -1 stands for none, which is why the click below
    // opens no window.
    EXPECT_EQ(ShowMeHowTag(&button), -1);
    // Clicking a button without a video plays nothing.
    button.click();
    EXPECT_EQ(player(), nullptr);

    // The number form: visible for a number, the hint shows it under Debug.
    SetShowMeHowButtonVisible(&button, 92);
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.toolTip(), "\n92");
    button.click();
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->Address(), VideoAddress(92));
    // Debug goes off first, because under Debug a button stays visible even without a video, as
    // shown above.
    WithoutUndo([this] { showMeHow()->Properties()->SetValue(QStringLiteral("Debug"), Value(false)); });
    SetShowMeHowButtonVisible(&button, 0);
    EXPECT_TRUE(button.isHidden());
    EXPECT_EQ(button.toolTip(), "");
}

TEST_F(SmallWindowsTest, VideoNumbersPlayTheEmbeddedVideoOrTheMakersPlayerInOneReusedWindow)
{
    ExecuteVideo(-1);
    EXPECT_EQ(player(), nullptr);
    ExecuteVideo(96);
    TVorneTubePlayerForm* first = player();
    ASSERT_NE(first, nullptr);
    // Number 96 has no service ID, so the address falls back to the maker's player with the number
    // as VID. Number 92 has one, and its address ends with that ID instead.
    EXPECT_EQ(first->Address().toString(), maker() + "/vornetube/player/VorneTubePlayer2.swf?VID=96");
    EXPECT_EQ(first->windowTitle(), "VorneTube");
    EXPECT_EQ(first->size(), QSize(800, 600));
    EXPECT_TRUE(first->isVisible());
    ExecuteVideo(92);
    // The same pointer shows that the open window was given the new address, not replaced.
    EXPECT_EQ(player(), first);
    EXPECT_EQ(players(), 1);
    EXPECT_EQ(first->Address(), VideoAddress(92));
    EXPECT_TRUE(first->Address().toString().endsWith(VideoServiceID(92)));
    EXPECT_FALSE(first->Address().toString().contains("VID="));
    // Shared videos and numbers without an entry.
    EXPECT_EQ(VideoServiceID(98), VideoServiceID(129));
    EXPECT_EQ(VideoServiceID(104), VideoServiceID(121));
    EXPECT_EQ(VideoServiceID(111), VideoServiceID(122));
    // Guards the three equalities above, which would also hold if every lookup returned an empty
    // string.
    EXPECT_NE(VideoServiceID(98), VideoServiceID(104));
    for (int none : {93, 96, 100, 105, 109, 127, 130, 137, 142})
        EXPECT_TRUE(VideoServiceID(none).isEmpty()) << none;
    // Both addresses are settings.
    Settings()->SetSetting(QStringLiteral("MakerWebAddress"), Value(QStringLiteral("http://127.0.0.1:9")), false);
    Settings()->SetSetting(QStringLiteral("VideoServiceAddress"), Value(QStringLiteral("http://127.0.0.1:8/e/")),
                           false);
    // The maker's address is set without a final slash because the path brings its own. The
    // service address needs one, since the ID is appended directly.
    EXPECT_EQ(VideoAddress(96).toString(), "http://127.0.0.1:9/vornetube/player/VorneTubePlayer2.swf?VID=96");
    EXPECT_EQ(VideoAddress(92).toString(), "http://127.0.0.1:8/e/" + VideoServiceID(92));
    // Closing frees the player; the next request makes a new one.
    first->close();
    // Closing only schedules the deletion. No event loop runs here, so the deferred deletes are
    // delivered by hand, and "first" must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(player(), nullptr);
}

TEST_F(SmallWindowsTest, TheAlternativeTagPlaysTheFixedVideo)
{
    QPushButton button;
    button.hide();
    // This tag works without any stored entry and with Debug never set; its address has no VID, so
    // it does not use the maker's player.
    SetShowMeHowButtonVisible(&button, QStringLiteral("ZuriZezir"));
    EXPECT_FALSE(button.isHidden());
    button.click();
    ASSERT_NE(player(), nullptr);
    EXPECT_FALSE(player()->Address().isEmpty());
    EXPECT_FALSE(player()->Address().toString().contains("VID="));
}
}
