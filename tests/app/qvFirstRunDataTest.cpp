// The program's start-up on an empty home, in this process: what a fresh
// data folder gets so that every window works before the user builds data
// (the template tab of the standard types, the base types the annotation
// defaults look up, the length units), and where the program's own files go.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "app/gui/qvProgramStartup.h"
#include "autocount/qvCountLibrary.h"
#include "base/qvActionLog.h"
#include "editing/PropertiesForm.h"
#include "editing/settings/SettingsForm.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "platform/qvRegistry.h"
#include "shell/MainUnit.h"
#include "shell/forms/HelpForm.h"
#include "shell/forms/qvForm.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture, so the whole program is started on a new empty home and shut
// down again around every test body.
class FirstRunDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt WebEngine reads this variable when it starts, so it is set ahead of the start-up;
        // Chromium refuses to run as root with its sandbox on.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // The home must be in the environment before ApplyProgramHome, and both come before
        // InitializeProgram, so that the data folder and the program's own files land in the
        // temporary folder.
        qputenv(cProgramHomeVariable, QFile::encodeName(Home.path()));
        ApplyProgramHome();
        InitializeProgram();
        // Kept in a member because TearDown hands it to ShutDownProgram. A failed assertion here
        // skips the test body, but GoogleTest still calls TearDown.
        Outcome = StartUpProgram({});
        ASSERT_EQ(Outcome, suStarted);
        // Lets work that the start-up left in the event queue run before the test looks at the
        // result.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The program ends first, while its home is still set. The steps after it reset state that
        // belongs to the whole process, which would otherwise reach the next test run in it.
        ShutDownProgram(Outcome);
        FreeFormList();
        TMainForm::SetScriptEndpointPort(0);
        TMainForm::SetInstancesFolder(QString());
        ResetProgramHome();
        qunsetenv(cProgramHomeVariable);
    }
    // The names of the direct children in their stored order. A null folder gives an empty list,
    // so a missing folder shows up as a failed comparison and not as a crash.
    static QStringList Names(TqvTreeObject* AFolder)
    {
        QStringList r;
        if (!AFolder)
            return r;
        // The child list is asked for before it is counted; callers that go on to read Items() of
        // the same folder rely on this too.
        AFolder->ChildListNeeded();
        for (int i = 0; i < AFolder->Items()->Count(); ++i)
            r << AFolder->Items()->GetItem(i)->GetName();
        return r;
    }

    TempDataDir Home;
    TqvStartUpOutcome Outcome = suFailed;
};

TEST_F(FirstRunDataTest, TheLocalStorageHoldsATemplateTabOfTheStandardTypesInAFolderOfTheHome)
{
    TqvTreeObject* local = RootObject()->FindObject(QStringLiteral("\\Storages\\Local"));
    ASSERT_NE(local, nullptr);
    // Kept relative to the data folder, so a copied home reads its own jobs.
    EXPECT_EQ(local->Properties()->GetValueString(QStringLiteral("Folder"), QString()), QStringLiteral("Local Jobs"));
    auto* storage = dynamic_cast<TqvFolderStorage*>(local);
    ASSERT_NE(storage, nullptr);
    // The property holds the relative "Local Jobs", while Folder() answers the full path, resolved
    // against the home's Data folder.
    EXPECT_EQ(storage->Folder(), QDir(Home.filePath(QStringLiteral("Data"))).filePath(QStringLiteral("Local Jobs")));
    TqvTreeObject* templates = local->FindObject(QStringLiteral("Templates"));
    ASSERT_NE(templates, nullptr);
    ASSERT_EQ(Names(templates), QStringList{QStringLiteral("Standard")});
    // Index 0 is valid because the assertion above ended the test unless there was exactly one
    // child.
    TqvTreeObject* tab = templates->Items()->GetItem(0);
    EXPECT_EQ(Names(tab), QStringList({"Area", "Linear", "Segment", "Count"}));
    for (int i = 0; i < tab->Items()->Count(); ++i)
        EXPECT_EQ(tab->Items()->GetItem(i)->ItemType(), tab->Items()->GetItem(i)->GetName());
    // On the disk, below the home's data folder.
    EXPECT_TRUE(QFileInfo(QDir(storage->Folder()).filePath(QStringLiteral("Templates"))).isDir());
}

TEST_F(FirstRunDataTest, EveryDefaultAnnotationButtonOpensItsEditor)
{
    // Takes the place of the message dialogs and records them in Calls, so a button that answers
    // with a message instead of its editor is noticed.
    ScriptedDialogService dialogs;
    ASSERT_NE(SettingsForm, nullptr);
    for (const char* button : {"btnLabelSetting", "btnNoteSetting", "btnDimensionSetting", "btnLegendSetting",
                               "btnDefaultHighlitersettings"}) {
        SCOPED_TRACE(button);
        auto* b = SettingsForm->findChild<QAbstractButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr);
        QString opened;
        // Set up before the click, since a modal window keeps click() from returning until it is
        // closed. If no window comes, opened stays empty and the class name comparison fails.
        whenModal([&opened](QWidget* AWindow) {
            opened = AWindow->metaObject()->className();
            // A colour input opens its drop-down grid at once: it goes first.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            AWindow->close();
        });
        b->click();
        EXPECT_EQ(opened, QStringLiteral("TPropertiesForm"));
        EXPECT_TRUE(dialogs.Calls.isEmpty()) << dialogs.Calls.value(0).Msg.toStdString();
        // Emptied for the next round, so one button's message is not counted against the following
        // ones.
        dialogs.Calls.clear();
    }
}

TEST_F(FirstRunDataTest, TheUnitsHoldTheMetricOnesBesideTheEnglishOnesAndConvert)
{
    TqvTreeObject* units = RootObject()->FindObject(QStringLiteral("\\_Units"));
    ASSERT_NE(units, nullptr);
    QStringList metric, english;
    for (int i = 0; i < units->Items()->Count(); ++i) {
        TqvTreeObject* u = units->Items()->GetItem(i);
        // Whatever is not marked Metric goes to the English list, so a unit with a missing or
        // misspelt type makes both comparisons fail.
        const QString type = u->Properties()->GetValueStringFlat(QStringLiteral("MEASUREMENTTYPE"), QString());
        (type == QLatin1String("Metric") ? metric : english) << u->GetName();
    }
    EXPECT_EQ(metric, QStringList({"MM", "CM", "M", "KM"}));
    EXPECT_EQ(english, QStringList({"IN", "FT", "YD", "MI"}));
    struct Case
    {
        const char* In;
        const char* Out;
        // The number of Out units in one In unit: 1 MI is 5280 x 0.3048 / 1000 = 1.609344 KM. The
        // pairs cover conversions within one system and across both, in either direction.
        double Factor;
    } cases[] = {{"M", "FT", 3.280839895}, {"FT", "IN", 12}, {"CM", "MM", 10}, {"MI", "KM", 1.609344},
                 {"YD", "M", 0.9144}, {"KM", "IN", 39370.07874}};
    for (const Case& c : cases)
        EXPECT_NEAR(UnitsConversionMultiplier(RootObject(), QString::fromLatin1(c.In), QString::fromLatin1(c.Out)),
                    c.Factor, 1e-6)
            << c.In << " to " << c.Out;
}

TEST_F(FirstRunDataTest, TheProgramsOwnFilesGoUnderTheHome)
{
    // Compared as QDir objects, not strings, so a different spelling of the same folder, such as a
    // trailing slash, does not matter.
    EXPECT_EQ(QDir(ProgramDataFolder()), QDir(Home.path()));
    TqvCountLibrary library;
    EXPECT_EQ(QFileInfo(library.FileName()).dir(), QDir(Home.path()));
    EXPECT_EQ(QFileInfo(ActionLogFileName()).dir(), QDir(Home.path()));
}

// No web browser is made, and the web engine is not started, until a screen
// holding one is shown; the Help screen exists, hidden, without its browser.
TEST_F(FirstRunDataTest, AnEmptyHomeStartsWithoutAWebBrowser)
{
    QApplication::processEvents();
    QStringList browsers;
    // allWidgets also returns hidden widgets, so a browser made but not shown is found. The class
    // is matched by name, which needs no web engine header here.
    for (QWidget* w : QApplication::allWidgets())
        if (w->inherits("QWebEngineView"))
            browsers << w->objectName() + QStringLiteral(" in ") +
                            (w->parentWidget() ? w->parentWidget()->objectName() : QString());
    EXPECT_TRUE(browsers.isEmpty()) << browsers.join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(HelpForm, nullptr);
    EXPECT_FALSE(HelpForm->isVisible());
    EXPECT_EQ(HelpForm->WebBrowser1, nullptr);
}

} // namespace
