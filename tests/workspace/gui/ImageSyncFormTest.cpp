// The "Download to Mobile Device" dialog driven offscreen: the device check
// before it opens, the page tree, Sync with its progress and cancel, and a
// failing WebDAV server that leaves the dialog open.
#include "../qvImageSyncTestSupport.h"
#include "model/qvChangeGroupSteps.h"

#include "ScriptedDialogService.h"
#include "WhenModal.h"
#include "model/qvProgress.h"
#include "workspace/gui/ImageSyncForm.h"
#include "workspace/tools/qvActiveView.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace ImageSyncFormTestFile {

namespace {

// Records what the progress window was told; can press Cancel when a
// status line appears.
class RecordingProgress : public IqvProgress
{
public:
    // Keeps nothing itself: each call goes into the owner's lists, which a test can read after the
    // window is gone. The owner must outlive it.
    class Window : public IqvProgressWindow
    {
    public:
        Window(RecordingProgress* AOwner, bool* ACancel) : FOwner(AOwner), FCancel(ACancel) {}
        ~Window() override { ++FOwner->Closed; }
        void SetCaption(const QString& ACaption) override { FOwner->Captions << ACaption; }
        // Joins both texts and the position into one line, as "Level 1|Page 1 of 3|0". The second
        // text has to equal CancelAt exactly; a match sets the caller's flag, which works when the
        // caller next reads it.
        void UpdateStatus(const QString& AFirst, const QString& ASecond, int APosition) override
        {
            FOwner->Lines << AFirst + QLatin1Char('|') + ASecond + QLatin1Char('|') + QString::number(APosition);
            if (!FOwner->CancelAt.isEmpty() && ASecond == FOwner->CancelAt)
                *FCancel = true;
        }

    private:
        RecordingProgress* FOwner;
        bool* FCancel;
    };
    // The window keeps the pointer ACancel, not a copy of the flag, so the flag must live as long
    // as the window.
    std::unique_ptr<IqvProgressWindow> Start(QObject*, bool* ACancel, int AMaximum) override
    {
        Maximums << AMaximum;
        return std::make_unique<Window>(this, ACancel);
    }
    QList<int> Maximums;
    QStringList Captions;
    QStringList Lines;
    QString CancelAt;
    int Closed = 0;
};

class ImageSyncFormTest : public ImageSyncFixture
{
protected:
    void SetUp() override
    {
        ImageSyncFixture::SetUp();
        SetProgressService(&Progress);
        // A folder with no page in it and a folder with one.
        WithoutUndo([this] {
            // This folder does hold a child, just no page: leaving it out of the dialog takes a
            // search for pages, not a test for an empty folder.
            TqvTreeObject* empty = Pages->Items()->FindOrNew(QStringLiteral("Empty"), TqvFolder::StaticClass());
            TqvTreeObject::New<TqvItem>(empty, false, QString(), QStringLiteral("Not a page"));
            TqvTreeObject* upper = Pages->Items()->FindOrNew(QStringLiteral("Upper"), TqvFolder::StaticClass());
            Level2 = NewPage(upper, QStringLiteral("Level 2"), 200, 100, QRect());
            Store->SaveTree();
        });
    }
    // The active page and the progress service both point at objects of this test, so they are
    // cleared before the base fixture takes its part down.
    void TearDown() override
    {
        SetFActivePage(nullptr);
        SetProgressService(nullptr);
        ImageSyncFixture::TearDown();
    }
    // Names the folder without making it; a test that wants a reachable device calls mkpath first.
    QString DeviceFolder() const { return Device.filePath(QStringLiteral("Device")); }
    // Lists the tree depth first, two spaces per level, with " [x]" for a fully checked row. A
    // partly checked folder gets no mark, the same as an unchecked one.
    static QStringList Captions(QTreeWidget* ATree)
    {
        QStringList r;
        std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* N, const QString& AIndent) {
            r << AIndent + N->text(0) + (N->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QString());
            for (int i = 0; i < N->childCount(); ++i)
                walk(N->child(i), AIndent + QStringLiteral("  "));
        };
        for (int i = 0; i < ATree->topLevelItemCount(); ++i)
            walk(ATree->topLevelItem(i), QString());
        return r;
    }
    // Runs the dialog; AAct drives it once it shows. Returns Execute's result.
    bool Run(std::function<void(TImageSyncForm*)> AAct)
    {
        // Must be registered before Execute, which returns after the dialog has closed.
        whenModal([AAct](QWidget* w) {
            auto* form = qobject_cast<TImageSyncForm*>(w);
            if (!form) {
                ADD_FAILURE() << "not the sync dialog: " << w->metaObject()->className();
                w->close();
                return;
            }
            AAct(form);
            // A dialog left open would keep Execute from returning, so it is cancelled here, which
            // makes Run return false. Tests that expect it to stay open must look at isVisible
            // inside AAct.
            if (form->isVisible())
                form->btnCancel->click();
        });
        return TImageSyncForm::Execute(nullptr, nullptr);
    }

    RecordingProgress Progress;
    TqvPage* Level2 = nullptr;
};

} // namespace

// No whenModal handler is set, so both calls have to return by themselves: the first without a
// path, the second with a path to a folder that isn't there.
TEST_F(ImageSyncFormTest, AMissingOrUnreachableDeviceIsReportedBeforeTheDialog)
{
    ScriptedDialogService dialogs;
    EXPECT_FALSE(TImageSyncForm::Execute(nullptr, nullptr));
    SetMobilePath(Device.filePath(QStringLiteral("Unplugged")));
    EXPECT_FALSE(TImageSyncForm::Execute(nullptr, nullptr));
    ASSERT_EQ(dialogs.Calls.size(), 2);
    EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Mobile device path not set up in the settings."));
    EXPECT_EQ(dialogs.Calls[1].Msg, QStringLiteral("Unable to connect to mobile device. Please check your settings."));
    EXPECT_EQ(dialogs.Calls[1].Type, mtError);
    EXPECT_TRUE(FilesUnder(Device.path()).isEmpty());
}

TEST_F(ImageSyncFormTest, SyncWritesTheCheckedPagesAndCloses)
{
    ScriptedDialogService dialogs;
    QDir().mkpath(DeviceFolder());
    SetMobilePath(DeviceFolder());
    // Set before the dialog opens, as the first check marks come from the active page and reach up
    // to its folder.
    SetFActivePage(Level2);
    bool sawNoPages = false;
    const bool done = Run([&](TImageSyncForm* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Download to Mobile Device"));
        EXPECT_EQ(Captions(F->ctPages), (QStringList{QStringLiteral("Level 1"), QStringLiteral("../x"),
                                                      QStringLiteral("Upper [x]"), QStringLiteral("  Level 2 [x]")}))
            << "the active page checked; a folder without pages left out";
        EXPECT_TRUE(F->rbImagesOnly->isChecked());
        // First a Sync with nothing checked, then one with every page; the message is looked up in
        // between, while it is the sole call recorded.
        F->btnUnselectAll->click();
        F->btnSync->click();
        sawNoPages = dialogs.Calls.size() == 1 && dialogs.Calls[0].Msg == QStringLiteral("No pages selected.");
        EXPECT_TRUE(F->isVisible()) << "it stays open";
        F->btnSelectAll->click();
        F->btnSync->click();
    });
    EXPECT_TRUE(sawNoPages);
    EXPECT_TRUE(done);
    // The page "../x" becomes "..x.jpg", without the slash that would lead out of the job's
    // folder. Level 2 sits in Upper but is written straight into the job's folder.
    EXPECT_EQ(FilesUnder(Device.path()),
              (QStringList{QStringLiteral("Device/North Wing/..x.jpg"), QStringLiteral("Device/North Wing/Level 1.jpg"),
                           QStringLiteral("Device/North Wing/Level 2.jpg")}));
    // Three pages give a maximum of 2 because positions count from 0. The single entry also shows
    // that the refused Sync opened no progress window.
    EXPECT_EQ(Progress.Maximums, QList<int>{2});
    EXPECT_EQ(Progress.Captions, QStringList{QStringLiteral("Sync Progress")});
    EXPECT_EQ(Progress.Lines, (QStringList{QStringLiteral("Connecting...||0"), QStringLiteral("Level 1|Page 1 of 3|0"),
                                           QStringLiteral("../x|Page 2 of 3|1"), QStringLiteral("Level 2|Page 3 of 3|2")}));
    EXPECT_EQ(Progress.Closed, 1);
}

TEST_F(ImageSyncFormTest, CancelStopsBeforeTheNextPageAndKeepsTheDialogOpen)
{
    ScriptedDialogService dialogs;
    QDir().mkpath(DeviceFolder());
    SetMobilePath(DeviceFolder());
    // The flag is raised while the status line of page 2 is shown, after Level 1 was written and
    // before "../x" is, so exactly one file is expected.
    Progress.CancelAt = QStringLiteral("Page 2 of 3");
    bool openAfterCancel = false;
    const bool done = Run([&](TImageSyncForm* F) {
        F->btnSelectAll->click();
        F->btnSync->click();
        openAfterCancel = F->isVisible() && F->isEnabled();
    });
    EXPECT_TRUE(openAfterCancel);
    EXPECT_FALSE(done);
    EXPECT_EQ(FilesUnder(Device.path()), QStringList{QStringLiteral("Device/North Wing/Level 1.jpg")})
        << "the page delivered before the cancel stays";
    EXPECT_TRUE(dialogs.Calls.isEmpty());
}

TEST_F(ImageSyncFormTest, AFailingServerShowsAnErrorAndKeepsWhatWasDelivered)
{
    ScriptedDialogService dialogs;
    WebDAVStub stub;
    // Just the PUT of "..x.jpg" gets 500; the folders and "Level 1.jpg" get 201, so the failure
    // falls on the second of three pages.
    stub.Status = [](const WebDAVRequest& R) { return R.Method == "PUT" && R.Path.contains("x.jpg") ? 500 : 201; };
    SetMobilePath(stub.Address(QStringLiteral("/dav")));
    bool open = false;
    const bool done = Run([&](TImageSyncForm* F) {
        F->rbImageWithItems->setChecked(true);
        F->btnSelectAll->click();
        F->btnSync->click();
        open = F->isVisible() && F->isEnabled();
    });
    EXPECT_FALSE(done);
    EXPECT_TRUE(open);
    // Folders are made from the outside in, then the pages follow in tree order. There is no PUT
    // for Level 2: the first failure ends the run.
    EXPECT_EQ(stub.Lines(), (QStringList{QStringLiteral("MKCOL /dav/"), QStringLiteral("MKCOL /dav/North%20Wing/"),
                                         QStringLiteral("PUT /dav/North%20Wing/Level%201.jpg"),
                                         QStringLiteral("PUT /dav/North%20Wing/..x.jpg")}));
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
    EXPECT_TRUE(dialogs.Calls[0].Msg.contains(QStringLiteral("500"))) << dialogs.Calls[0].Msg.toStdString();

    // A server that refuses the folders: the write failure text.
    dialogs.Calls.clear();
    // Now MKCOL is refused as well. The calls were cleared above so that the count of 1 below
    // applies to this run alone.
    stub.Status = [](const WebDAVRequest&) { return 403; };
    Run([](TImageSyncForm* F) {
        F->btnSelectAll->click();
        F->btnSync->click();
    });
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Unable to write to the device. Please check your settings."));
}

} // namespace ImageSyncFormTestFile
