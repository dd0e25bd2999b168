// The settings object: defaults of a fresh object, cached fields and their
// ranges, paths with folders, the colour cycle, hot keys, side effects and
// the notifications every change sends.
#include "base/qvLocalize.h"
#include "model/qvSettings.h"
#include "platform/qvKeys.h"
#include "qvTreeTestSupport.h"

#include <QDir>
#include <QFile>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvSettingsTestFile {

namespace {
// Stands in for the open windows. It keeps the names of changed settings in the order they arrive
// and counts the calls to relocalize. ActiveForm is what the hot key code is told when it asks
// which window is active, so a test picks the window by setting that string.
class RecordingForms : public IqvFormBroadcaster
{
public:
    void SettingChanged(TqvObject* AProperty) override { Changed << AProperty->GetName(); }
    void Localize() override { ++LocalizeCount; }
    QString ActiveFormClassName() override { return ActiveForm; }
    QStringList Changed;
    int LocalizeCount = 0;
    QString ActiveForm;
};

// Keeps a list separate from the one in RecordingForms, because the two receivers are treated
// differently: a setting that arrives while the object is loading is reported to the forms but not
// to the tool.
class RecordingTools : public IqvPointerTools
{
public:
    void SettingChanged(TqvObject* AProperty) override { Changed << AProperty->GetName(); }
    QStringList Changed;
};

// Stores each requested state in order rather than only the latest, so a test can check both that
// the screen was never switched on and what the last request was.
class RecordingShell : public IqvShellServices
{
public:
    void ShowUnderTheHoodScreen(bool AShow) override { UnderTheHood << AShow; }
    QList<bool> UnderTheHood;
};

// Gives each test a new settings object under Root, with recording services around it and a
// temporary language folder. The services are members registered through global setters, so they
// have to be unregistered in TearDown, before the fixture and its members are destroyed.
class SettingsTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The language folder and the services are in place before S is created, so whatever the
        // object sends from its creation on reaches the recorders.
        SetLanguageFolder(LanguageDir.path());
        SetFormBroadcaster(&Forms);
        SetPointerTools(&Tools);
        SetShellServices(&Shell);
        S = TqvTreeObject::New<TqvSettings>(Root, false, QString(), QStringLiteral("Settings"));
    }
    void TearDown() override
    {
        // The services go before the base class tears down the tree, so nothing sent during that
        // step can reach the recorders.
        SetFormBroadcaster(nullptr);
        SetPointerTools(nullptr);
        SetShellServices(nullptr);
        // The language tests change globals such as gsOk and DebugLanguage. Without the reset the
        // next test in the same process could start with the wrong texts.
        ResetLocalization();
        SetLanguageFolder(QString());
        TreeFixture::TearDown();
    }
    // Looks only at properties directly on S, not at those in folders below it. Tests that use the
    // result without a null check must have created the property first.
    TqvProperty* Prop(const QString& AName) { return S->Properties()->ByName(AName); }

    TempDataDir LanguageDir;
    RecordingForms Forms;
    RecordingTools Tools;
    RecordingShell Shell;
    // Lives in the tree under Root and is not deleted by this fixture. A test that deletes it sets
    // the pointer to null itself.
    TqvSettings* S = nullptr;
};

TEST_F(SettingsTest, FreshObjectGivesEveryDefault)
{
    EXPECT_EQ(S->GetPanSpeed(), 5);
    EXPECT_EQ(S->GetPointSize(), 10);
    EXPECT_EQ(S->GetLineSize(), 5);
    EXPECT_TRUE(S->GetSpeedPanning());
    EXPECT_TRUE(S->QuarvelleSnap());
    EXPECT_TRUE(S->CADSnap());
    EXPECT_TRUE(S->AxisSnap());
    EXPECT_FALSE(S->DigitizerSnap());
    EXPECT_EQ(S->NoteTransparency(), 200);
    EXPECT_EQ(S->AreaTransparency(), cDefaultAreaTransparency);
    EXPECT_EQ(S->LinearTransparency(), cDefaultLinearTransparency);
    EXPECT_EQ(S->CountTransparency(), cDefaultCountTransparency);
    EXPECT_TRUE(S->DigitizerMoveLock());
    EXPECT_TRUE(S->HoverHint().Enabled);
    EXPECT_EQ(S->HoverHint().Delay, 500);
    EXPECT_EQ(S->HoverHint().FadeInTime, 250);
    EXPECT_TRUE(S->ImageOptimize_Buffer());
    EXPECT_TRUE(S->ImageOptimize_UseTempFile());
    EXPECT_EQ(S->ZoomSpeed(), 4);
    EXPECT_EQ(S->GetColorScheme(), csBlack);
    EXPECT_EQ(S->Hotkeys().ZoomIn, 0);
    // Nothing is stored under this path, so the fallback passed by the caller comes back. The same
    // holds for the next line with a plain name.
    EXPECT_EQ(S->GetSettingAsInteger(QStringLiteral("Estimating\\Printing\\RowsPerPage"), 50), 50);
    EXPECT_EQ(S->GetSetting(QStringLiteral("Nothing"), Value(7)), Value(7));
    EXPECT_EQ(TqvSettings::StaticClass(), FindQvClass(QStringLiteral("Settings")));
}

TEST_F(SettingsTest, PanSpeedStaysBetweenOneAndNine)
{
    const struct
    {
        const char* Stored;
        int Expected;
    } cases[] = {{"0", 1}, {"15", 9}, {"7", 7}, {"-3", 1}, {"fast", 5}};
    // Values outside the range are pulled to the nearer end: 0 and -3 give 1, and 15 gives 9. Text
    // that is no number gives the default 5. That case follows "-3", which left 1, so 5 cannot be
    // a value kept from before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        S->SetSetting(QStringLiteral("Pan Speed"), Value(QString::fromLatin1(c.Stored)));
        EXPECT_EQ(S->GetPanSpeed(), c.Expected);
    }
}

TEST_F(SettingsTest, CachedSizesFollowTheirPropertyAndFallBackWhenRemoved)
{
    S->SetSetting(QStringLiteral("Point Size"), Value(int32_t(14)));
    S->SetSetting(QStringLiteral("LineSize"), Value(int32_t(3)));
    S->SetSetting(QStringLiteral("Speed Panning"), Value(false));
    EXPECT_EQ(S->GetPointSize(), 14);
    EXPECT_EQ(S->GetLineSize(), 3);
    EXPECT_FALSE(S->GetSpeedPanning());
    S->SetSetting(QStringLiteral("Point Size"), Value(int32_t(20)));
    EXPECT_EQ(S->GetPointSize(), 20);

    // Removing a property must bring its default back, here 10 and true. Line Size was not removed
    // and has to stay 3, which shows that the reset touches only the field concerned.
    ASSERT_TRUE(S->Properties()->Delete(QStringLiteral("Point Size")));
    ASSERT_TRUE(S->Properties()->Delete(QStringLiteral("Speed Panning")));
    EXPECT_EQ(S->GetPointSize(), 10);
    EXPECT_TRUE(S->GetSpeedPanning());
    EXPECT_EQ(S->GetLineSize(), 3);
}

TEST_F(SettingsTest, CachedFieldsRefreshWhenTheirSettingChanges)
{
    S->SetSetting(QStringLiteral("DefaultNoteTransparency"), Value(int32_t(120)));
    S->SetSetting(QStringLiteral("DefaultAreaTransparency"), Value(int32_t(60)));
    S->SetSetting(QStringLiteral("Ortho"), Value(true));
    S->SetSetting(QStringLiteral("QuarvelleSnap"), Value(false));
    S->SetSetting(QStringLiteral("HoverHintDelay"), Value(int32_t(900)));
    S->SetSetting(QStringLiteral("HoverHintEnabled"), Value(false));
    S->SetSetting(QStringLiteral("PanZoomHoverDelay"), Value(int32_t(300)));
    // A hot key is stored as one number, the modifier value plus the key code.
    S->SetSetting(QStringLiteral("ZoomInHotKey"), Value(int32_t(qvKeys::scCtrl + qvKeys::VK_ADD)));
    S->SetSetting(QStringLiteral("ScrollLeftHotkey2"), Value(int32_t(qvKeys::VK_LEFT)));
    S->SetSetting(QStringLiteral("ImageOptimize_Halftone"), Value(true));
    S->SetSetting(QStringLiteral("ZoomSpeed"), Value(int32_t(8)));
    // The getters are read only after all the writes, so refreshing one field must not have
    // disturbed another that was set earlier.
    EXPECT_EQ(S->NoteTransparency(), 120);
    EXPECT_EQ(S->AreaTransparency(), 60);
    EXPECT_TRUE(S->Ortho());
    EXPECT_FALSE(S->QuarvelleSnap());
    EXPECT_EQ(S->HoverHint().Delay, 900);
    EXPECT_FALSE(S->HoverHint().Enabled);
    EXPECT_EQ(S->PanZoomHoverDelay(), 300u);
    EXPECT_EQ(S->Hotkeys().ZoomIn, qvKeys::scCtrl + qvKeys::VK_ADD);
    EXPECT_EQ(S->Hotkeys().ScrollLeft2, qvKeys::VK_LEFT);
    EXPECT_TRUE(S->ImageOptimize_Halftone());
    EXPECT_EQ(S->ZoomSpeed(), 8);

    // A text that does not convert keeps the previous value.
    S->SetSetting(QStringLiteral("DefaultNoteTransparency"), Value(QStringLiteral("lots")));
    EXPECT_EQ(S->NoteTransparency(), 120);
}

TEST_F(SettingsTest, TextHeightCachesNumberAndUnitsOrOne)
{
    S->SetSetting(QStringLiteral("Text Height"), Value(2.5));
    // The units are set after the number and without writing the number again, so a change of
    // units alone must be enough to update TextHeightUnits.
    Prop(QStringLiteral("Text Height"))->SetUnits(QStringLiteral("in"));
    EXPECT_DOUBLE_EQ(S->TextHeight(), 2.5);
    EXPECT_EQ(S->TextHeightUnits(), QStringLiteral("in"));
    // Unlike the note transparency, which keeps its previous value, a height that does not convert
    // falls back to 1 and not to the earlier 2.5.
    S->SetSetting(QStringLiteral("Text Height"), Value(QStringLiteral("tall")));
    EXPECT_DOUBLE_EQ(S->TextHeight(), 1);
}

// Every part of the path but the last becomes a nested folder, and the last part becomes a
// property in the innermost one.
TEST_F(SettingsTest, SetSettingCreatesTheFoldersOfItsPath)
{
    S->SetSetting(QStringLiteral("Estimating\\Printing\\RowsPerPage"), Value(int32_t(40)));
    TqvTreeObject* estimating = S->Items()->ByName(QStringLiteral("Estimating"));
    ASSERT_NE(estimating, nullptr);
    TqvTreeObject* printing = estimating->Items()->ByName(QStringLiteral("Printing"));
    ASSERT_NE(printing, nullptr);
    ASSERT_NE(printing->Properties()->ByName(QStringLiteral("RowsPerPage")), nullptr);
    EXPECT_EQ(S->GetSettingAsInteger(QStringLiteral("Estimating\\Printing\\RowsPerPage"), 50), 40);
    // Flat names match, and a second write changes the same property.
    S->SetSetting(QStringLiteral("Estimating\\Printing\\Rows Per Page"), Value(int32_t(41)));
    EXPECT_EQ(S->GetSettingAsInteger(QStringLiteral("Estimating\\Printing\\ROWSPERPAGE"), 50), 41);
    // Still a single folder directly under S: the second write found the existing Estimating
    // folder instead of adding another.
    EXPECT_EQ(S->Items()->Count(), 1);
    EXPECT_EQ(S->GetSettingAsString(QStringLiteral("Estimating\\Printing\\RowsPerPage"), QString()),
              QStringLiteral("41"));
}

TEST_F(SettingsTest, SetSettingNotUndoableIsNotRecorded)
{
    // This first write creates the folder and the property before the hook is installed, so the
    // writes below only change something that already exists.
    S->SetSetting(QStringLiteral("Templates\\Hidden Tabs"), Value(QStringLiteral("A")));
    TqvTreeObject* templates = S->Items()->ByName(QStringLiteral("Templates"));
    ASSERT_NE(templates, nullptr);
    // The change recorder skips objects that are not undoable at the time.
    QList<TqvTreeObject*> undoable;
    TreeHooks().NewModifiedChange = [&](TqvTreeObject* o) {
        if (!o->NotUndoable())
            undoable << o;
    };
    // The last argument switches off undo recording for this write. The value must still change,
    // but the folder holding it must not be seen as undoable.
    S->SetSetting(QStringLiteral("Templates\\Hidden Tabs"), Value(QStringLiteral("B")), false);
    EXPECT_EQ(S->GetSettingAsString(QStringLiteral("Templates\\Hidden Tabs"), QString()), QStringLiteral("B"));
    EXPECT_FALSE(undoable.contains(templates));
    // The same write without the argument has to be recorded. This proves that the hook does see
    // such changes and that the folder did not stay marked as not undoable after the previous
    // call.
    S->SetSetting(QStringLiteral("Templates\\Hidden Tabs"), Value(QStringLiteral("C")));
    EXPECT_TRUE(undoable.contains(templates));
}

TEST_F(SettingsTest, ColorSchemeMatchesItsTextExactly)
{
    const struct
    {
        const char* Text;
        TqvColorScheme Expected;
    } cases[] = {{"Blue", csBlue}, {"Silver", csSilver}, {"blue", csBlack}, {"Green", csBlack}};
    // Letter case counts, and an unknown text gives csBlack. "blue" comes right after "Silver", so
    // its csBlack is the fallback and not the scheme left by the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        S->SetSetting(QStringLiteral("Color Scheme"), Value(QString::fromLatin1(c.Text)));
        EXPECT_EQ(S->GetColorScheme(), c.Expected);
    }
    // The other direction: setting the scheme by its enum value stores the matching text in the
    // property.
    S->SetColorScheme(csSilver);
    EXPECT_EQ(S->GetSettingAsString(QStringLiteral("Color Scheme"), QString()), QStringLiteral("Silver"));
}

TEST_F(SettingsTest, PickNewColorCyclesThroughTheColourListAndWraps)
{
    // Without a settings object there is no stored position to advance, and the result is 0.
    EXPECT_EQ(TqvSettings::PickNewColor(nullptr), 0);
    QList<TColor> picked;
    for (int i = 0; i < 13; ++i)
        picked << S->PickNewColor();
    // The built-in list has twelve colours, so positions 0 to 11 are picked once each and the
    // thirteenth pick is the first colour again.
    EXPECT_EQ(picked.first(), 0x000080);
    EXPECT_EQ(picked.at(1), 0x008000);
    EXPECT_EQ(picked.at(11), 0xFFFF00);
    EXPECT_EQ(picked.at(12), 0x000080);
    // The stored number is the position of the colour just picked, not of the next one. After
    // thirteen picks it is therefore 0.
    EXPECT_EQ(S->Properties()->GetValueIntFlat(QStringLiteral("LASTCOLORUSED"), -1), 0);
}

TEST_F(SettingsTest, PickNewColorUsesTheColorsFolderAndRestartsOnABadPosition)
{
    TqvTreeObject* colors = NewItem(S, QStringLiteral("Colors"));
    colors->Properties()->SetValue(QStringLiteral("Color1"), Value(int32_t(0x111111)));
    colors->Properties()->SetValue(QStringLiteral("Color2"), Value(int32_t(0x222222)));
    // Only the entries named Color followed by a number take part. In descending order "Other"
    // would come first, yet the first pick is Color2 and the third wraps straight back to it.
    colors->Properties()->SetValue(QStringLiteral("Other"), Value(int32_t(0x333333)));
    // Property names sort descending, as property lists sort by name.
    EXPECT_EQ(S->PickNewColor(), 0x222222);
    EXPECT_EQ(S->PickNewColor(), 0x111111);
    EXPECT_EQ(S->PickNewColor(), 0x222222);
    // The last pick was 0x222222, so a normal step would now give 0x111111. Getting 0x222222 again
    // shows that a position outside the list restarts at the first colour.
    S->SetSetting(QStringLiteral("LastColorUsed"), Value(int32_t(-7)));
    EXPECT_EQ(S->PickNewColor(), 0x222222);
}

// The limit is 150 characters. A formula of exactly that length is kept, while one of 151 is
// emptied as a whole rather than cut short.
TEST_F(SettingsTest, LongPageNameFormulaIsCleared)
{
    const QString ok(150, QLatin1Char('x'));
    S->SetSetting(QStringLiteral("PageNameFormula"), Value(ok));
    EXPECT_EQ(Prop(QStringLiteral("PageNameFormula"))->GetFormula(), ok);
    S->SetSetting(QStringLiteral("PageNameFormula"), Value(ok + QLatin1Char('y')));
    EXPECT_EQ(Prop(QStringLiteral("PageNameFormula"))->GetFormula(), QString());
}

TEST_F(SettingsTest, EveryChangeReachesTheFormsAndTheToolUnlessLoading)
{
    S->SetSetting(QStringLiteral("Verify"), Value(true));
    EXPECT_TRUE(Forms.Changed.contains(QStringLiteral("Verify")));
    EXPECT_TRUE(Tools.Changed.contains(QStringLiteral("Verify")));

    Forms.Changed.clear();
    Tools.Changed.clear();
    S->BeginLoading();
    // Adds the property the way a load would, between BeginLoading and EndLoading. The checks come
    // after EndLoading, so they leave open whether the forms hear of it during the load or at its
    // end.
    S->Properties()->New(TqvCheckBoxProperty::StaticClass(), QStringLiteral("JumpLastView"), QStringLiteral("true"));
    S->EndLoading();
    EXPECT_TRUE(Forms.Changed.contains(QStringLiteral("JumpLastView")));
    EXPECT_FALSE(Tools.Changed.contains(QStringLiteral("JumpLastView")));
}

// A stored "true" must not open the screen at load time, so the property itself is rewritten to
// "false". Outside loading the same value takes effect and reaches the shell.
TEST_F(SettingsTest, UnderTheHoodScreenIsForcedOffWhileLoading)
{
    S->BeginLoading();
    S->Properties()->New(TqvCheckBoxProperty::StaticClass(), QStringLiteral("Show Under The Hood Screen"),
                         QStringLiteral("true"));
    S->EndLoading();
    EXPECT_EQ(Prop(QStringLiteral("Show Under The Hood Screen"))->GetFormula(), QStringLiteral("false"));
    // Requests to hide the screen are allowed here; only a request to show it would fail the test.
    EXPECT_FALSE(Shell.UnderTheHood.contains(true));

    S->SetSetting(QStringLiteral("Show Under The Hood Screen"), Value(true));
    // An assertion, because last() must not be called on an empty list.
    ASSERT_FALSE(Shell.UnderTheHood.isEmpty());
    EXPECT_TRUE(Shell.UnderTheHood.last());
}

TEST_F(SettingsTest, LanguageSettingSwitchesTheLanguage)
{
    // Each line is a text number, a tab and the text; number 10 ends up in gsOk. The file has to
    // exist before the setting is written, since that write triggers the switch.
    LanguageDir.writeFile(QStringLiteral("Deutsch.qvl"), "1\tDeutsch\n2\tDE\n10\tGut\n");
    S->SetSetting(QStringLiteral("Language"), Value(QStringLiteral("Deutsch")));
    EXPECT_TRUE(TranslationMade);
    EXPECT_EQ(gsLanguage, QStringLiteral("Deutsch"));
    EXPECT_EQ(gsOk, QStringLiteral("Gut"));
    // At least one broadcast is required, but the exact number is left open.
    EXPECT_GE(Forms.LocalizeCount, 1);
}

TEST_F(SettingsTest, DebugLanguageSettingStartsAFreshLog)
{
    const QString log = LocaleLogFileName();
    // Old content is planted first, so that the check below can tell a restarted log from one that
    // was merely appended to.
    LanguageDir.writeFile(QStringLiteral("LocaleLog.txt"), "old\n");
    S->SetSetting(QStringLiteral("Debug Language"), Value(true));
    EXPECT_TRUE(DebugLanguage);
    EXPECT_TRUE(TranslationMade);
    // The relocalization logs the texts missing from the (absent) library
    // anew; the old content is gone.
    EXPECT_FALSE(LanguageDir.readFile(QStringLiteral("LocaleLog.txt")).startsWith("old"));
    S->SetSetting(QStringLiteral("Debug Language"), Value(false));
    EXPECT_FALSE(DebugLanguage);
}

TEST_F(SettingsTest, HotKeysToggleSnapAndOrthoOnlyInThePlanView)
{
    S->SetSetting(QStringLiteral("DigitizerSnapHotKey"), Value(int32_t(qvKeys::scCtrl + 'D')));
    S->SetSetting(QStringLiteral("ToggleOrthoHotkey"), Value(int32_t(qvKeys::scShift + 'O')));
    // Passed to each call and still false at the end: these toggles do not mark the key as used
    // up.
    bool handled = false;

    // With another window active the right key combination must do nothing.
    Forms.ActiveForm = QStringLiteral("TEstimatingForm");
    S->ProcessKeyDown('D', ssCtrl, handled);
    EXPECT_FALSE(S->DigitizerSnap());

    Forms.ActiveForm = QStringLiteral("TImageForm");
    // Cleared so that finding S in the list afterwards can only come from the key press that
    // follows.
    Modified.clear();
    S->ProcessKeyDown('D', ssCtrl, handled);
    EXPECT_TRUE(S->DigitizerSnap());
    EXPECT_TRUE(Modified.contains(S)); // recorded as an undoable change
    // The letter without Ctrl is a different key, so the snap stays on.
    S->ProcessKeyDown('D', 0, handled);
    EXPECT_TRUE(S->DigitizerSnap());
    // The overload taking a Qt key combination must match the same stored hot key, and a second
    // press switches the snap off again.
    S->ProcessKeyDown(QKeyCombination(Qt::ControlModifier, Qt::Key_D), handled);
    EXPECT_FALSE(S->DigitizerSnap());
    S->ProcessKeyDown(QKeyCombination(Qt::ShiftModifier, Qt::Key_O), handled);
    EXPECT_TRUE(S->Ortho());
    EXPECT_FALSE(handled);
}

TEST_F(SettingsTest, DockingLayoutStartsFromTheDefaultLayout)
{
    TqvTreeObject* docking = NewItem(S, QStringLiteral("Docking"));
    TqvTreeObject* def = NewItem(docking, QStringLiteral("_Default"));
    def->Properties()->SetValue(QStringLiteral("Layout"), Value(QStringLiteral("<dock/>")));

    // The first call makes Current beside _Default and fills it from there. The copy needs a GUID
    // of its own to remain a distinct object, and a second call must return the same list instead
    // of copying again.
    TqvPropertyList* props = S->DockingLayoutProperties();
    ASSERT_NE(props, nullptr);
    TqvTreeObject* current = props->Owner();
    EXPECT_EQ(current->GetName(), QStringLiteral("Current"));
    EXPECT_EQ(current->Parent(), docking);
    EXPECT_EQ(props->GetValueString(QStringLiteral("Layout"), QString()), QStringLiteral("<dock/>"));
    EXPECT_NE(current->GetGUID(), def->GetGUID());
    EXPECT_EQ(S->DockingLayoutProperties(), props);
}

// With neither a Docking folder nor a default layout, the call has to create both the folder and
// Current and must not return null.
TEST_F(SettingsTest, DockingLayoutIsCreatedWhenMissing)
{
    TqvPropertyList* props = S->DockingLayoutProperties();
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->Owner()->GetName(), QStringLiteral("Current"));
    EXPECT_EQ(props->Owner()->Parent()->GetName(), QStringLiteral("Docking"));
}

// The colour list and the property mirror each other. Going out, the entries are joined with CR
// LF; coming back, the text is split again, and a trailing line break does not add an empty entry.
TEST_F(SettingsTest, CustomColorsTravelBothWays)
{
    S->CustomColors->SetColors({QStringLiteral("ColorA=FF0000"), QStringLiteral("ColorB=00FF00")});
    TqvProperty* p = Prop(QStringLiteral("CustomColors"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Group(), QStringLiteral("Color Pickers"));
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("ColorA=FF0000\r\nColorB=00FF00"));

    S->SetSetting(QStringLiteral("CustomColors"), Value(QStringLiteral("ColorA=123456\r\n")));
    EXPECT_EQ(S->CustomColors->Colors(), QStringList{QStringLiteral("ColorA=123456")});
}

TEST_F(SettingsTest, GlobalAccessorClearsWhenTheObjectDies)
{
    SetSettings(S);
    EXPECT_EQ(Settings(), S);
    // Deleting the object must also clear the global pointer, otherwise Settings() would return a
    // dangling address.
    S->Delete();
    S = nullptr;
    EXPECT_EQ(Settings(), nullptr);
}

// A plain test without the fixture, because the table of defaults needs no tree.
TEST(SettingKeys, TableGivesTheDocumentedDefaults)
{
    EXPECT_EQ(SettingDefault(QStringLiteral("Pan Speed")), Value(int32_t(5)));
    EXPECT_EQ(SettingDefault(QStringLiteral("PANSPEED")), Value(int32_t(5)));
    EXPECT_EQ(SettingDefault(QStringLiteral("RecordHotKey")), Value(int32_t(82)));
    EXPECT_EQ(SettingDefault(QStringLiteral("AutoOpenLastJob")), Value(true));
    EXPECT_EQ(SettingDefault(QStringLiteral("PageNameFormula")), Value(QStringLiteral("[Title][-][Pg#]")));
    EXPECT_EQ(SettingDefault(QStringLiteral("Estimating\\Printing\\RowsPerPage")), Value(int32_t(50)));
    EXPECT_TRUE(SettingDefault(QStringLiteral("CustomerNum")).IsEmpty());
    // A name that is not in the table gives an empty value rather than an error.
    EXPECT_TRUE(SettingDefault(QStringLiteral("No Such Key")).IsEmpty());
    // Lookup ignores spaces and letter case, so the keys are compared in that form: "Pan Speed"
    // and "PANSPEED" would count as the same key. The set drops duplicates, which makes it smaller
    // than the list if there are any.
    QStringList flats;
    for (const TqvSettingKey& k : SettingKeys())
        flats << StripSpacesUpper(QString::fromUtf8(k.Key));
    EXPECT_EQ(flats.size(), QSet<QString>(flats.begin(), flats.end()).size()) << "a key is listed twice";
}
}

} // namespace qvSettingsTestFile
