// The Settings work area over a real root and settings object: loading every
// control from an empty settings object (the catalogue's defaults), storing a
// user's change in one posted change group that undo takes back, following a
// change made elsewhere without writing it back, the Under The Hood password
// and the PIN file, the hot-key controls, the default annotation buttons and
// the digitizer tablet page.
#include "../../shell/ShellTestScope.h"
#include "ScriptedDialogService.h"
#include "WhenModal.h"
#include "base/qvActionLog.h"
#include "editing/PropertiesForm.h"
#include "editing/settings/SettingsForm.h"
#include "editing/settings/qvHotKey.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvUserPIN.h"
#include "model/qvTreeObjects.h"
#include "platform/qvKeys.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvRibbon.h"
#include "storage/qvRoot.h"
#include "workspace/qvTabletControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A tablet driven by the test: a pen (with pressure) and a puck (without).
class ScriptedTabletSource : public IqvTabletSource
{
public:
    // Opening reports nothing by itself; the device data is fetched through the calls below.
    void TabletOpen(int, int) override {}
    // Reports the disconnect as a real source would, which is what lets the page clear its fields.
    void TabletClose() override { EmitDisconnect(0); }
    // Fills only some of the fields. ZSize is left out on purpose, so the page has a value the
    // device cannot tell.
    TqvTabletDeviceInfo DeviceInfo() const override
    {
        TqvTabletDeviceInfo info;
        info.ControlVersion = QStringLiteral("6.4");
        info.Make = QStringLiteral("Acme");
        info.Model = QStringLiteral("Board 12");
        info.IDString = QStringLiteral("ACME-12");
        info.XSize = 24000;
        info.YSize = 18000;
        return info;
    }
    QList<int> CursorList() const override { return {1, 2}; }
    // The values are the type, the number of buttons and the pressure range, so the puck has type
    // 3, four buttons and no pressure. An unknown id returns false and leaves AInfo as it was.
    bool CursorInfo(int AId, TqvTransducerInfo& AInfo) const override
    {
        if (AId == 1)
            AInfo = {1, 2, 1024};
        else if (AId == 2)
            AInfo = {3, 4, 0};
        else
            return false;
        return true;
    }
    // Sends one point at 10, 20 with the given button mask. The page has to compare it with the
    // point before to see a press or a release.
    void Press(int AButtons) { EmitPoint({10, 20, 0, AButtons, 1, 0, 1, 0}); }
};

// Fixture with a real root, settings object, main window and Settings form. A test writes the
// settings it needs first and then calls Create, because the form loads its controls on creation.
// Shell is declared last, so it is taken down before the Config folder that holds the PIN file.
class SettingsFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the PIN file into the temporary folder, so the tests neither read nor overwrite
        // the PIN of the user who runs them.
        SetUserPINFileName(Config.filePath(QStringLiteral("quarvelle/pin")));
        // Clears groups left by an earlier test, since the tests count groups and undo the last
        // ones.
        ResetChangeGroups();
        InstallPropertyEditing();
    }
    void TearDown() override
    {
        // Deletes the main window while the root and settings behind it still exist. The Settings
        // form was created on that window, so its pointer is only cleared. The global MainForm is
        // cleared too, because a later test makes a new one.
        delete Main;
        Main = nullptr;
        MainForm = nullptr;
        Form = nullptr;
        SetUserPINFileName(QString());
        // Frees the tablet here, so a scripted source goes even when its test stopped early.
        FreeTablet();
    }
    // Builds the window and the form and lets pending events run. After a test has deleted Main
    // and cleared both pointers it may be called again, which is how the restart test gets a
    // second form.
    TSettingsForm* Create()
    {
        Main = TMainForm::CreateMainForm();
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1100, 760);
        // Counted after the main window exists but before the Settings form does, so that a
        // difference later can only come from the form and not from the window's start.
        SettingsBeforeForm = Settings()->Properties()->Count();
        Form = TqvDockForm::Create<TSettingsForm>(Main);
        Main->show();
        Form->show();
        QApplication::processEvents();
        return Form;
    }
    // Looks the setting up by its flat name, without spaces and in upper case, so "Log Post
    // Changes" is sought as "LOGPOSTCHANGES". Null means that nothing is stored and the
    // catalogue's default applies.
    static TqvProperty* Stored(const QString& AKey)
    {
        return Settings()->Properties()->ByNameFlat(StripSpacesUpper(AKey));
    }
    // The marker text tells a setting that does not exist from one stored with an empty value.
    static QString StoredText(const QString& AKey)
    {
        TqvProperty* p = Stored(AKey);
        return p ? p->GetFormula() : QStringLiteral("<absent>");
    }
    void Click(QAbstractButton* AButton)
    {
        ASSERT_TRUE(AButton->isEnabled()) << AButton->objectName().toStdString();
        QTest::mouseClick(AButton, Qt::LeftButton, {}, QPoint(6, AButton->height() / 2));
    }
    // Opens a page by its caption in the tree. The caption has to match exactly one node, or the
    // helper ends with a failure and the page stays as it was.
    void ShowPage(const QString& ACaption)
    {
        const QList<QTreeWidgetItem*> nodes = Form->TreeView->findItems(ACaption, Qt::MatchExactly);
        ASSERT_EQ(nodes.size(), 1) << ACaption.toStdString();
        Form->TreeView->setCurrentItem(nodes.first());
        QApplication::processEvents();
    }
    // The tablet's messages come through two queued steps.
    static void Settle()
    {
        // Five rounds are more than the two queued steps need, because an event handled in one
        // round may queue the next.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Lists the top-level nodes only, which is where the Tweaks page appears.
    QStringList NodeTexts() const
    {
        QStringList r;
        for (int i = 0; i < Form->TreeView->topLevelItemCount(); ++i)
            r << Form->TreeView->topLevelItem(i)->text(0);
        return r;
    }

    TempDataDir Config;
    TMainForm* Main = nullptr;
    TSettingsForm* Form = nullptr;
    // The number of stored settings just before the form was created, set by Create.
    int SettingsBeforeForm = 0;
    ShellTestScope Shell;
};

// ---- Loading ---------------------------------------------------------------------------------------

TEST_F(SettingsFormTest, AnEmptySettingsObjectShowsTheCatalogueDefaults)
{
    // Nothing is stored, so what the controls show has to come from the catalogue. Walking the
    // form's own bindings covers a newly bound control without a change here.
    Create();
    EXPECT_EQ(Form->GetDefaultIndex(), 70);
    // Every bound control shows its key's one default from the catalogue.
    for (const TSettingsForm::TBinding& b : Form->Bindings()) {
        const std::string name = b.Control->objectName().toStdString();
        // A binding with its own loader may show something other than the plain default, so it is
        // left to the separate checks below.
        if (b.Load)
            continue;
        const Value def = SettingDefault(b.Key);
        switch (b.Kind) {
        case TSettingsForm::bkCheck: {
            // An inverse box shows the opposite of its key: a default of false for such a key
            // means a ticked box.
            const bool on = VarToBoolDef(def, false);
            EXPECT_EQ(static_cast<QCheckBox*>(b.Control)->isChecked(), b.Inverse ? !on : on) << name;
            break;
        }
        case TSettingsForm::bkSlider:
            // A default outside the slider's range shows at the nearer end, and one that is no
            // number falls back to the lower end.
            EXPECT_EQ(static_cast<QSlider*>(b.Control)->value(), std::clamp(VarToIntDef(def, b.Min), b.Min, b.Max))
                << name;
            break;
        case TSettingsForm::bkHotKey:
            EXPECT_EQ(static_cast<THotKey*>(b.Control)->HotKey(), VarToIntDef(def, 0)) << name;
            break;
        default: break;
        }
    }
    // The keyboard sliders stand at their lower ends, which the readers use too.
    EXPECT_EQ(Form->ZoomSpeedKeyboard->value(), 5);
    EXPECT_EQ(Form->PanSpeedKeyboard->value(), 1);
    // The update check runs by default, and the page says so.
    EXPECT_TRUE(Form->AutoUpdate->isChecked());
    EXPECT_FALSE(Form->AutoUpdateNone->isChecked());
    EXPECT_FALSE(Form->cbShowTypesTab->isChecked());
    EXPECT_TRUE(Form->cbWarnIfNotInstalled->isChecked());
    EXPECT_TRUE(Form->cbShowScaleDisclaimer->isChecked());
    EXPECT_TRUE(Form->cbAskDeleteItem->isChecked());
    EXPECT_EQ(Form->HotKey(QStringLiteral("hkQuickSearch"))->HotKey(), 32);
    EXPECT_EQ(Form->cmbColorScheme->currentText(), QStringLiteral("Black"));
    EXPECT_TRUE(Form->rbImageOptimize_Buffer->isChecked());
    // Loading wrote no setting.
    EXPECT_EQ(Settings()->Properties()->Count(), SettingsBeforeForm);
    EXPECT_EQ(StoredText(QStringLiteral("Ortho")), QStringLiteral("<absent>"));
}

// The point and node previews are drawn at twice the setting, so 7 gives 14 and 12 gives 24, while
// the line preview is as high as its setting.
TEST_F(SettingsFormTest, ThePreviewsMatchTheStoredSizesFromTheStart)
{
    // Stored without undo and before Create, so the sizes are already there when the form loads.
    WithoutUndo([] {
        Settings()->Properties()->SetValue(QStringLiteral("Point Size"), Value(7));
        Settings()->Properties()->SetValue(QStringLiteral("NodeSize"), Value(12));
        Settings()->Properties()->SetValue(QStringLiteral("LineSize"), Value(9));
    });
    Create();
    EXPECT_EQ(Form->Shape2->width(), 14);
    EXPECT_EQ(Form->Shape2->height(), 14);
    EXPECT_EQ(Form->Shape1->width(), 24);
    EXPECT_EQ(Form->Shape3->height(), 9);
    // A user's change moves the preview about its centre.
    const QPoint centre = Form->Shape2->geometry().center();
    Form->PointSize->setValue(3);
    EXPECT_EQ(Form->Shape2->width(), 6);
    // Rectangles have whole pixel coordinates, so a centre may be rounded by one pixel when the
    // size changes.
    EXPECT_LE((Form->Shape2->geometry().center() - centre).manhattanLength(), 1);
}

// ---- Storing and following ----------------------------------------------------------------------------

TEST_F(SettingsFormTest, EachBoxStoresItsOwnKeyInOnePostedGroupThatUndoTakesBack)
{
    // One row per box: its object name, the key it writes, the text expected there, and a key it
    // must leave alone.
    struct Case
    {
        // The object name, by which the box is found on the form.
        const char* Box;
        const char* Key;
        const char* Stored; // after one click
        // A key that has not been stored by the time of this row's click, so its presence would
        // mean that the box wrote more than its own.
        const char* Untouched;
    };
    // The boxes are clicked in this order without undoing in between, so the changes add up. An
    // Untouched key therefore must not be one that an earlier row stores.
    const Case cases[] = {
        {"cbLogPost", "Log Post Changes", "True", "Log File Saving"},
        {"cbLogSaves", "Log File Saving", "True", "Show Under The Hood Screen"},
        // An inverse box: unticking it stores true.
        {"cbWarnIfNotInstalled", "NoAskOnNotInstalled", "True", "ConfirmOnNewLocal"},
        {"cbShowTypesTab", "Hide Types Tab", "False", "FullScreenCursor"},
        {"cbOrtho", "Ortho", "True", "SmartOrtho"},
    };
    Create();
    ShowPage(QStringLiteral("Advanced"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Box);
        auto* box = Form->findChild<QCheckBox*>(QLatin1String(c.Box));
        ASSERT_NE(box, nullptr);
        const int groups = ChangeGroupList()->Count();
        box->click();
        // Compared without case, since only the truth value matters and not how it is spelt.
        EXPECT_EQ(StoredText(QLatin1String(c.Key)).compare(QLatin1String(c.Stored), Qt::CaseInsensitive), 0)
            << StoredText(QLatin1String(c.Key)).toStdString();
        // Exactly one more group for each click; two would make the user undo twice for one
        // change.
        ASSERT_EQ(ChangeGroupList()->Count(), groups + 1);
        EXPECT_EQ(UndoGroupName(), QStringLiteral("Change Setting"));
        // A group left open would collect the next change as well, and one undo would then take
        // back both.
        EXPECT_FALSE(ChangeGroupList()->Last()->Open()) << "posted";
        EXPECT_EQ(Stored(QLatin1String(c.Untouched)), nullptr) << "each box stores its own key only";
    }
    // Undo takes every change back: the settings are as they were.
    for (size_t i = 0; i < std::size(cases); ++i)
        CancelChanges();
    for (const Case& c : cases)
        EXPECT_EQ(StoredText(QLatin1String(c.Key)), QStringLiteral("<absent>")) << c.Key;
}

// Takes an inverse box through storing and loading. A sign lost on one of the two ways would show
// as a ticked box after the restart.
TEST_F(SettingsFormTest, AnInverseBoxSurvivesARestart)
{
    Create();
    Form->cbWarnIfNotInstalled->click();
    EXPECT_FALSE(Form->cbWarnIfNotInstalled->isChecked());
    // The window goes before the root is finalized, because its forms work on the objects the root
    // holds.
    delete Main;
    Main = nullptr;
    MainForm = nullptr;
    // The settings written by the posting are what the next start reads.
    FinalizeRoot();
    // Opens the same data folder again, so the settings come from the files and not from memory.
    InitializeRoot(Shell.Data.path());
    // The fallback passed here is false, so a true result has to come from the stored setting.
    EXPECT_TRUE(Settings()->GetSettingAsBoolean(QStringLiteral("NoAskOnNotInstalled"), false));
    Create();
    EXPECT_FALSE(Form->cbWarnIfNotInstalled->isChecked());
}

// Changes settings past the form. The controls must follow, yet a control moved from code must not
// store its value again, which would show as a new change group.
TEST_F(SettingsFormTest, ASettingChangedInCodeMovesItsControlWithoutWritingBack)
{
    Create();
    EXPECT_FALSE(Form->SmartOrtho->isEnabled());
    const int groups = ChangeGroupList()->Count();
    // Written without undo, so the write itself adds no group and the count below stays the same
    // unless the form writes back.
    WithoutUndo([] { Settings()->Properties()->SetValue(QStringLiteral("Ortho"), Value(true)); });
    EXPECT_TRUE(Form->cbOrtho->isChecked());
    // SmartOrtho depends on Ortho, so its enabled state has to follow the change as well as the
    // tick of its parent box.
    EXPECT_TRUE(Form->SmartOrtho->isEnabled());
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    // A hot key set by a script moves its control, nothing is written back.
    WithoutUndo([] {
        Settings()->Properties()->SetValue(QStringLiteral("ScrollUpHotkey2"), Value(int32_t(qvKeys::VK_UP)));
    });
    EXPECT_EQ(Form->HotKey(QStringLiteral("ScrollUp2"))->HotKey(), qvKeys::VK_UP);
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    // The snapping boxes follow cbDigitizerSnap.
    EXPECT_FALSE(Form->cbCADSnap->isEnabled());
    // One setting enables both snapping boxes.
    WithoutUndo([] { Settings()->Properties()->SetValue(QStringLiteral("DigitizerSnap"), Value(true)); });
    EXPECT_TRUE(Form->cbCADSnap->isEnabled());
    EXPECT_TRUE(Form->cbQuarvelleSnap->isEnabled());
}

// The three choices share two settings, AutoUpdate and AutoUpdateAll, and choosing none has to
// turn both off.
TEST_F(SettingsFormTest, ChoosingNoUpdatesTurnsTheCheckOff)
{
    Create();
    ShowPage(QStringLiteral("Notifications"));
    // Turns AutoUpdateAll on first, so that the later false is a real change.
    Form->AutoUpdateAll->click();
    EXPECT_TRUE(Settings()->GetSettingAsBoolean(QStringLiteral("AutoUpdateAll"), false));
    Form->AutoUpdateNone->click();
    // Each read passes the opposite of the expected value as its fallback, so a missing setting
    // could not satisfy the check.
    EXPECT_FALSE(Settings()->GetSettingAsBoolean(QStringLiteral("AutoUpdate"), true));
    EXPECT_FALSE(Settings()->GetSettingAsBoolean(QStringLiteral("AutoUpdateAll"), true));
}

// The optimization options belong together, so one click stores all of them, the false ones
// included, and one undo takes them all back.
TEST_F(SettingsFormTest, AnImageOptimizationStoresAllSixInOneGroup)
{
    Create();
    ShowPage(QStringLiteral("Graphics"));
    const int groups = ChangeGroupList()->Count();
    // Moves the choice away from Buffer, which is the one set by default.
    Form->rbImageOptimize_Halftone->click();
    ASSERT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_TRUE(Settings()->ImageOptimize_Halftone());
    EXPECT_FALSE(Settings()->ImageOptimize_Buffer());
    for (const char* key : {"ImageOptimize_None", "ImageOptimize_Buffer", "ImageOptimize_Halftone",
                            "ImageOptimize_UseTempFile", "ImageOptimize_LoadInThread",
                            "ImageOptimize_NoEnhanceWhilePanZoom"})
        EXPECT_NE(Stored(QLatin1String(key)), nullptr) << key;
    CancelChanges();
    EXPECT_EQ(Stored(QStringLiteral("ImageOptimize_Halftone")), nullptr);
    EXPECT_FALSE(Settings()->ImageOptimize_Halftone()) << "the cache follows the undo";
    // With the stored values gone the default is in force again, so the getters must not keep what
    // they held before the undo.
    EXPECT_TRUE(Settings()->ImageOptimize_Buffer());
}

// The new scheme has to reach the ribbon without a restart.
TEST_F(SettingsFormTest, TheColorSchemeRecoloursEveryRibbonAtOnceAndUndoes)
{
    Create();
    ShowPage(QStringLiteral("Interface"));
    // A choice made from code does not emit activated, so the signal that a user's pick would send
    // is emitted by hand.
    Form->cmbColorScheme->setCurrentIndex(1);
    emit Form->cmbColorScheme->activated(1);
    EXPECT_EQ(StoredText(QStringLiteral("Color Scheme")), QStringLiteral("Blue"));
    EXPECT_EQ(Form->dxRibbon1->ColorSchemeName(), QStringLiteral("Blue"));
    CancelChanges();
    // Read from the settings object: with the setting undone it gives the default, black, again.
    EXPECT_EQ(Settings()->GetColorScheme(), csBlack);
}

// The page stays out of the tree until the key combination is pressed.
TEST_F(SettingsFormTest, TweaksComesOnceWithCtrlShiftEndAndGoesOnClose)
{
    Create();
    // Kept to compare with at the end, so that closing is seen to remove the added node and
    // nothing else.
    const QStringList before = NodeTexts();
    ASSERT_EQ(before.size(), 14);
    EXPECT_EQ(before.first(), QStringLiteral("Data Storage"));
    QTest::keyClick(Form->TreeView, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    // The second press must not add a second node.
    QTest::keyClick(Form->TreeView, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(NodeTexts(), before + QStringList{QStringLiteral("Tweaks")});
    ShowPage(QStringLiteral("Tweaks"));
    EXPECT_EQ(Form->ActivePage(), Form->tsTweaks);
    Form->hide();
    EXPECT_EQ(NodeTexts(), before);
}

// Moves whole lines of the memo with the buttons. The first line cannot go up and the last cannot
// go down, and neither attempt stores anything.
TEST_F(SettingsFormTest, MovingPropertyGroupsKeepsTheEndsAndStoresTheMemo)
{
    WithoutUndo([] {
        Settings()->Properties()->SetValue(QStringLiteral("Property Groups"), Value(QStringLiteral("A\nB\nC")));
    });
    Create();
    QPlainTextEdit* memo = Form->txtPropertyGroups;
    const int groups = ChangeGroupList()->Count();
    // The buttons act on the line that holds the caret, so each move starts by placing it. Blocks
    // count from 0.
    memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(0)));
    Form->btnPropGrpUp->click();
    memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(2)));
    Form->btnPropGrpDown->click();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("A\nB\nC"));
    // Two clicks without effect leave no change group, so the user finds no empty step to undo.
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(2)));
    // The caret is on C, the third line; moving it up swaps it with B and gives A, C, B.
    Form->btnPropGrpUp->click();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("A\nC\nB"));
    EXPECT_EQ(memo->textCursor().blockNumber(), 1) << "the caret moves with its line";
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("Property Groups"), QString()), QStringLiteral("A\nC\nB"));
    CancelChanges();
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("Property Groups"), QString()), QStringLiteral("A\nB\nC"));
}

// ---- Under The Hood and the PIN --------------------------------------------------------------------------

TEST_F(SettingsFormTest, UnderTheHoodOpensOnlyWithThePasswordOfTheSetting)
{
    // Stands in for the dialogs: it answers the password prompts in the prepared way, and records
    // the prompts and the messages shown.
    ScriptedDialogService dialogs;
    WithoutUndo([] {
        Settings()->Properties()->SetValue(QStringLiteral("Under The Hood Password"), Value(QStringLiteral("Open Sesame")));
    });
    Create();
    ShowPage(QStringLiteral("Interface"));
    QCheckBox* box = Form->cbShowUnderTheHoodScreen;
    // Wrong (case matters), then Cancel: off, the first with its message.
    dialogs.answerPassword(QStringLiteral("open sesame"));
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls.value(0).Msg, QStringLiteral("Invalid Password"));
    // Cancelling is no wrong password: the box goes back without a message, so the number of calls
    // stays at one.
    dialogs.cancelPassword();
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(dialogs.Calls.size(), 1) << "Cancel shows nothing";
    EXPECT_FALSE(Settings()->GetSettingAsBoolean(QStringLiteral("Show Under The Hood Screen"), true));
    // The password of the setting turns it on; turning it off asks nothing.
    dialogs.answerPassword(QStringLiteral("Open Sesame"));
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(Settings()->GetSettingAsBoolean(QStringLiteral("Show Under The Hood Screen"), false));
    // Turning the box off is the fourth click but not a fourth question, hence three prompts in
    // the list below: the wrong password, the cancelled one and the right one.
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(dialogs.PasswordPrompts,
              QStringList(3, QStringLiteral("Under The Hood|Enter Password For Under The Hood")));
    // The action log never holds a typed password.
    QFile log(QDir(Shell.Log.path()).filePath(QStringLiteral("actionlog.log")));
    // Looks for both the right and the wrong text, since a mistyped password is often close to the
    // real one.
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        EXPECT_FALSE(text.contains("Open Sesame"));
        EXPECT_FALSE(text.contains("open sesame"));
    }
}

// No password is stored here, so the one from the catalogue is asked for.
TEST_F(SettingsFormTest, TheBuiltInPasswordIsTheSettingsDefault)
{
    ScriptedDialogService dialogs;
    Create();
    dialogs.answerPassword(QStringLiteral("quietwing"));
    Form->cbShowUnderTheHoodScreen->click();
    EXPECT_TRUE(Form->cbShowUnderTheHoodScreen->isChecked());
}

// The code is made from a date and a fixed text, so the test can compute it again and compare it
// with the clipboard.
TEST_F(SettingsFormTest, TheSupportCodeOfTodayGoesToTheClipboardOnCtrlShiftAltP)
{
    Create();
    ShowPage(QStringLiteral("Interface"));
    // Emptied first, so text left over from elsewhere cannot pass for the code.
    QApplication::clipboard()->clear();
    Form->cbShowUnderTheHoodScreen->setFocus();
    // Two of the three modifiers must do nothing.
    QTest::keyClick(Form->cbShowUnderTheHoodScreen, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "Alt is needed too";
    QTest::keyClick(Form->cbShowUnderTheHoodScreen, Qt::Key_P,
                    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const QString code = QApplication::clipboard()->text();
    EXPECT_EQ(code, TSettingsForm::SupportCode(QDate::currentDate(), QStringLiteral("QvDailySupport26")));
    // Tomorrow's code differs, so the date really takes part in it.
    EXPECT_NE(code, TSettingsForm::SupportCode(QDate::currentDate().addDays(1), QStringLiteral("QvDailySupport26")));
    EXPECT_FALSE(code.isEmpty());
}

// The PIN is written to its own file while it is typed, with no button to confirm it, and must not
// reach the data folder by any way that settings are saved.
TEST_F(SettingsFormTest, ATypedPinStaysOutOfTheDataFolderInAFileOnlyTheUserReads)
{
    Create();
    ShowPage(QStringLiteral("Company"));
    EXPECT_EQ(Form->Pin->echoMode(), QLineEdit::Password);
    QTest::keyClicks(Form->Pin, QStringLiteral("Z7Q4"));
    EXPECT_EQ(UserPIN(), QStringLiteral("Z7Q4"));
    // The rights are read from the file itself after it was written. Only the owner may have any.
    const QFileDevice::Permissions perms = QFile::permissions(UserPINFileName());
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther))
        << "mode 0600";
    // Posting and a clean exit write the settings: the PIN is in none of them.
    delete Main;
    Main = nullptr;
    MainForm = nullptr;
    PostChanges();
    FinalizeRoot();
    // Searches the raw bytes of each file in the folder and below it, whatever the format.
    QDirIterator it(Shell.Data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("Z7Q4")) << f.fileName().toStdString();
    }
    // Opens the root again, because the fixture's tear-down expects to find one as at the start.
    InitializeRoot(Shell.Data.path());
}

// The PIN holds letters that no GUID or hex dump in the stored files holds.
TEST_F(SettingsFormTest, APinLeftInTheSettingsMovesToItsFileAtStartUp)
{
    // Plants a PIN among the settings, as a data folder holding one would have it, and saves it so
    // that the next start reads it.
    WithoutUndo([] { Settings()->Properties()->SetValue(QStringLiteral("PIN"), Value(QStringLiteral("W8R3"))); });
    Settings()->Save();
    FinalizeRoot();
    // Starting up moves the PIN: it is removed from the settings and written to the PIN file.
    InitializeRoot(Shell.Data.path());
    EXPECT_EQ(Stored(QStringLiteral("PIN")), nullptr);
    EXPECT_EQ(UserPIN(), QStringLiteral("W8R3"));
    // The file saved above did hold the PIN, so finding none now means that the settings were
    // written again without it.
    QDirIterator it(Shell.Data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("W8R3")) << f.fileName().toStdString();
    }
    Create();
    // The control is filled from the PIN file, since the setting no longer exists.
    EXPECT_EQ(Form->Pin->text(), QStringLiteral("W8R3"));
}

// ---- Hot keys ----------------------------------------------------------------------------------------------

TEST_F(SettingsFormTest, HotKeysShowNavigationKeysAndStoreWhatIsPressed)
{
    // Gives two controls a starting key, one navigation key and one letter, so that the cases
    // below replace or clear something already shown.
    WithoutUndo([] {
        Settings()->Properties()->SetValue(QStringLiteral("ZoomToFitHotkey"), Value(int32_t(36)));
        Settings()->Properties()->SetValue(QStringLiteral("ZoomHotkey"), Value(int32_t('A')));
    });
    Create();
    ShowPage(QStringLiteral("Keyboard Hotkeys"));
    EXPECT_EQ(Form->HotKeys.size(), 38);
    // Code 36 has to appear as the Home key and not as a character.
    EXPECT_EQ(Form->HotKey(QStringLiteral("ZoomToFit"))->keySequence().toString(), QStringLiteral("Home"));

    struct Case
    {
        // One key press: the control, the key with its modifiers, the setting it goes to, and the
        // number expected there, which is the key code plus a flag for each modifier kept.
        const char* Control;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* SettingKey;
        int Stored;
    };
    // Shift+E on the primary control stores 69, the plain letter, and on the secondary one 69 plus
    // the shift flag. Ctrl+Shift+R keeps both flags on its control. The upper-case key name in the
    // third row reaches the same setting, since the case of a name does not matter.
    const Case cases[] = {
        // Space in a control that showed a plain key.
        {"Zoom", Qt::Key_Space, Qt::NoModifier, "ZoomHotkey", 32},
        // A primary control drops a lone Shift; a secondary keeps it.
        {"ScrollUp", Qt::Key_E, Qt::ShiftModifier, "ScrollUpHotkey", 69},
        {"ScrollUp2", Qt::Key_E, Qt::ShiftModifier, "SCROLLUPHOTKEY2", 69 + qvKeys::scShift},
        {"hkRecord", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "RecordHotKey",
         'R' + qvKeys::scShift + qvKeys::scCtrl},
        {"ZoomIn", Qt::Key_Plus, Qt::KeypadModifier, "ZoomInHotKey", qvKeys::VK_ADD},
        // Backspace clears the shortcut that showed "Home".
        {"ZoomToFit", Qt::Key_Backspace, Qt::NoModifier, "ZoomToFitHotkey", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Control);
        THotKey* h = Form->HotKey(QLatin1String(c.Control));
        ASSERT_NE(h, nullptr);
        // The control reads the keys itself, so it needs the focus.
        h->setFocus();
        const int groups = ChangeGroupList()->Count();
        QTest::keyClick(h, c.Key, c.Modifiers);
        EXPECT_EQ(h->HotKey(), c.Stored);
        EXPECT_EQ(Settings()->GetSettingAsInteger(QLatin1String(c.SettingKey), -1), c.Stored);
        // Each press is a change group of its own. The undo count further down relies on that.
        EXPECT_EQ(ChangeGroupList()->Count(), groups + 1);
    }
    // A new secondary "Scroll Up" is what the plan view scrolls with at once.
    EXPECT_EQ(Settings()->Hotkeys().ScrollUp2, 69 + qvKeys::scShift);
    // Undone back to before the secondary key: the cache forgets it too.
    for (int i = 0; i < 4; ++i)
        CancelChanges();
    EXPECT_EQ(Settings()->Hotkeys().ScrollUp2, 0);
    EXPECT_EQ(Settings()->Hotkeys().ScrollUp, 69);
}

// ---- Default annotation styles ---------------------------------------------------------------------------

TEST_F(SettingsFormTest, TheLabelButtonMakesTheMissingLevelsAndOpensTheEditorOnTheLabel)
{
    // The root supplies the built-in types. The test adds the base label type itself, since the
    // button needs it to derive the default label from.
    TqvTreeObject* root = RootObject();
    WithoutUndo([root] {
        TqvTreeObject* builtIn = root->FindObject(QStringLiteral("\\_Types"));
        TqvTreeObject::New<TqvItem>(builtIn, false, QString(), QStringLiteral("_Label"));
    });
    // Makes sure that the levels are really missing before the click, as otherwise the test would
    // prove nothing.
    ASSERT_EQ(root->FindObject(QStringLiteral("\\Types\\All")), nullptr);
    Create();
    QString edited;
    // Runs while the click below waits in the editor. It notes the editor's title and closes the
    // window, whatever it is, so the test cannot hang.
    whenModal([&](QWidget* AWindow) {
        if (auto* props = qobject_cast<TPropertiesForm*>(AWindow))
            edited = props->windowTitle();
        AWindow->close();
    });
    const int groups = ChangeGroupList()->Count();
    Form->btnLabelSetting->click();
    // The whole path was made by the click: All, Page Item, Note and Label.
    TqvTreeObject* label = root->FindObject(QStringLiteral("\\Types\\All\\Page Item\\Note\\Label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->ItemType(), QStringLiteral("_Label"));
    // The level has to be an item; a plain folder of that name would not be found by this cast.
    EXPECT_NE(dynamic_cast<TqvItem*>(root->FindObject(QStringLiteral("\\Types\\All"))), nullptr);
    EXPECT_TRUE(edited.contains(QStringLiteral("Label"))) << edited.toStdString();
    // One posted group: undo removes the levels again.
    ASSERT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Default Label Settings"));
    // Making the levels and editing the label share one group, so a single undo removes them all.
    CancelChanges();
    EXPECT_EQ(root->FindObject(QStringLiteral("\\Types\\All")), nullptr);
}

// The base highlighter type was not created, so the button has nothing to derive the default from.
TEST_F(SettingsFormTest, AMissingBaseTypeShowsItsErrorAndChangesNothing)
{
    ScriptedDialogService dialogs;
    Create();
    const int groups = ChangeGroupList()->Count();
    Form->btnDefaultHighlitersettings->click();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Default highlighter item not found.\r\nYou may need to reinstall."));
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
    // The check for the base type has to come before anything is created: no group is added and no
    // level is left behind.
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    EXPECT_EQ(RootObject()->FindObject(QStringLiteral("\\Types\\All")), nullptr);
}

// A legend already placed takes its font size from the default. After the editor closes with OK
// the new value has to reach that legend too, and not only those made later.
TEST_F(SettingsFormTest, EditingTheLegendDefaultReappliesItToEveryLoadedLegend)
{
    TqvTreeObject* root = RootObject();
    TqvTreeObject* legend = nullptr;
    TqvTreeObject* placed = nullptr;
    WithoutUndo([&] {
        TqvTreeObject::New<TqvItem>(root->FindObject(QStringLiteral("\\_Types")), false, QString(),
                                    QStringLiteral("_Legend"));
        // Builds the levels by hand that the button would otherwise make, so the default can get
        // its font size before the form opens.
        TqvTreeObject* all = TqvTreeObject::New<TqvItem>(root->FindObject(QStringLiteral("\\Types")), false,
                                                         QStringLiteral("_All"), QStringLiteral("All"));
        TqvTreeObject* pageItem =
            TqvTreeObject::New<TqvItem>(all, false, QStringLiteral("_Page Item"), QStringLiteral("Page Item"));
        legend = TqvTreeObject::New<TqvItem>(pageItem, false, QStringLiteral("_Legend"), QStringLiteral("Legend"));
        legend->Properties()->SetValue(QStringLiteral("Font Size"), Value(10));
        TqvTreeObject* jobs = root->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        // Stands for a legend that the user placed earlier. It is never edited itself.
        placed = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Legend"), QStringLiteral("Legend 1"));
    });
    // It has the default's 10 from the start, so the 14 at the end can only come from applying the
    // changed default again.
    EXPECT_EQ(placed->Properties()->GetValueInt(QStringLiteral("Font Size"), 0), 10);
    Create();
    // The editor changes the default while it is open.
    whenModal([&](QWidget* AWindow) {
        // Changes the default as the user would in the editor, then presses OK to accept it.
        legend->Properties()->SetValue(QStringLiteral("Font Size"), Value(14));
        auto* ok = AWindow->findChild<QPushButton*>(QStringLiteral("btnOk"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    Form->btnLegendSetting->click();
    EXPECT_EQ(placed->Properties()->GetValueInt(QStringLiteral("Font Size"), 0), 14);
}

// ---- Digitizer tablet ----------------------------------------------------------------------------------------

TEST_F(SettingsFormTest, TheTabletPageShowsTheDeviceAndTheLiveData)
{
    // The page reads from a scripted source, so no device is needed.
    auto source = std::make_unique<ScriptedTabletSource>();
    // Ownership passes to the tablet with the move below; this plain pointer stays valid until the
    // tablet is freed in TearDown.
    ScriptedTabletSource* pen = source.get();
    // Installed before the form is created, so that the form meets this tablet and no real one.
    InstallTablet(std::move(source));
    Create();
    ShowPage(QStringLiteral("Digitizer Tablet"));
    Form->btnConnect->click();
    // The device data arrives through queued messages and is not there when the click returns.
    Settle();
    EXPECT_EQ(Form->Make->text(), QStringLiteral("Acme"));
    EXPECT_EQ(Form->Model->text(), QStringLiteral("Board 12"));
    EXPECT_EQ(Form->ProductID->text(), QStringLiteral("ACME-12"));
    EXPECT_EQ(Form->XSize->text(), QStringLiteral("24000"));
    EXPECT_EQ(Form->ZSize->text(), QString()) << "what the device cannot tell stays empty";
    // One row for each id the source lists, the pen first.
    ASSERT_EQ(Form->TransducerList->count(), 2);

    // Selecting a row shows that transducer. A pressure range of 1024 reads as True, and 0 as
    // False.
    Form->TransducerList->setCurrentRow(0);
    EXPECT_EQ(Form->HasPressure->text(), QStringLiteral("True"));
    Form->TransducerList->setCurrentRow(1);
    EXPECT_EQ(Form->TransducerType->text(), QStringLiteral("3"));
    EXPECT_EQ(Form->NumButtons->text(), QStringLiteral("4"));
    EXPECT_EQ(Form->HasPressure->text(), QStringLiteral("False"));

    // Button mask 1 and then 0: button 0 goes down and comes up again.
    pen->Press(1);
    pen->Press(0);
    Settle();
    EXPECT_EQ(Form->XCoord->text(), QStringLiteral("10"));
    EXPECT_EQ(Form->YCoord->text(), QStringLiteral("20"));
    const QStringList lines = Form->mmoDigitizer->toPlainText().split(QLatin1Char('\n'));
    // The newest event is at the top, so the release stands before the press.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("0 Up"), QStringLiteral("0 Down")}));

    // Closing makes the source report the disconnect, and the page then empties the device fields,
    // the live data and the list, so no values of an absent tablet stay on show.
    Form->btnDisconnect->click();
    Settle();
    EXPECT_EQ(Form->Make->text(), QString());
    EXPECT_EQ(Form->XCoord->text(), QString());
    EXPECT_EQ(Form->TransducerList->count(), 0);
    EXPECT_EQ(Form->HasPressure->text(), QString());
}

} // namespace
