// Plugins on a real main window with two test work areas and a real folder
// storage: where a ribbon button lands for "Ribbon Tab" and "Ribbon Group",
// its caption, name and category, the button following its properties,
// groups freed with their last button, the button gone with its plugin (and
// back on undo), a click that outlives its plugin reaching nothing, the
// start-up pass and "OnStartup" over folders, and the plan-view menu entries.
#include "PluginsTestSupport.h"

#include "estimating/qvEstimatingServices.h"
#include "model/qvCopyMove.h"
#include "model/qvObjectGuard.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvProgramServices.h"

#include <QMenu>
#include <QPointer>

namespace {

using PluginsTest = PluginFixture;

const Value cTrue(true);

// Each row makes a plugin named "P", checks where its button went, then deletes it, so the next
// row starts with both ribbons as they were. The work area and the ribbon tab are matched
// separately, which is why a button can belong to an area and still be shown by no tab.
TEST_F(PluginsTest, TheButtonLandsByRibbonTabAndRibbonGroup)
{
    const struct
    {
        const char* Tab;
        const char* Group;
        // "" no button; "nowhere" a button no ribbon tab shows; else the
        // area and its ribbon tab.
        const char* Where;
        // Index of the ribbon tab within the area that should show the group. A value of -1 takes
        // the same checks as "nowhere": the button exists and belongs to Takeoff, but no group
        // holds it. Rows whose Where is empty or "nowhere" never use the index.
        int TabIndex;
    } cases[] = {
        {"takeoff", "", "", 0},
        {"", "Mine", "", 0},
        {"nothing", "Mine", "", 0},
        // The work area by its tab button (case ignored); its ribbon has two
        // tabs and none is captioned "takeoff" with that case.
        {"takeoff", "Mine", "nowhere", 0},
        {"Takeoff", "Mine", "Takeoff", 0},
        {"view", "Mine", "Takeoff", -1},
        {"View", "Mine", "Takeoff", 1},
        // A ribbon of one tab takes the button whatever its caption.
        {"tools", "Mine", "Tools", 0},
    };
    for (const auto& c : cases) {
        // A failure names the row as tab and group, for example "view/Mine"; without it, the rows
        // could not be told apart.
        SCOPED_TRACE(std::string(c.Tab) + "/" + c.Group);
        TqvTreeObject* p = NewPlugin(Plugins, QStringLiteral("P"),
                                     {{QStringLiteral("On Ribbon Bar"), cTrue},
                                      {QStringLiteral("Ribbon Tab"), Value(QString::fromLatin1(c.Tab))},
                                      {QStringLiteral("Ribbon Group"), Value(QString::fromLatin1(c.Group))}});
        QAction* button = ButtonOf(p);
        const QString where = QString::fromLatin1(c.Where);
        // The order of the branches matters: rows expecting no button carry index 0, so they must
        // be sorted out before the index is looked at.
        if (where.isEmpty()) {
            EXPECT_EQ(button, nullptr);
        } else if (where == QLatin1String("nowhere") || c.TabIndex < 0) {
            ASSERT_NE(button, nullptr);
            // The parent shows that the area was found, and the empty group list below shows that
            // none of its ribbon tabs was.
            EXPECT_EQ(button->parent(), Takeoff);
            EXPECT_TRUE(GroupsWith(Takeoff, button).isEmpty());
        } else {
            // Where names the work area and not the ribbon tab. For "View" the tab caption differs
            // from the area, so the row says Takeoff and index 1.
            TPluginTestArea* area = where == QLatin1String("Tools") ? Tools : Takeoff;
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->parent(), area);
            const QList<TqvRibbonGroup*> groups = GroupsWith(area, button);
            // Stops the test before groups[0] is read, and also proves that the button was put in
            // one group and no more.
            ASSERT_EQ(groups.size(), 1);
            EXPECT_EQ(groups[0]->parentWidget(), area->Ribbon->Tab(c.TabIndex));
            EXPECT_EQ(groups[0]->Caption(), QStringLiteral("Mine"));
            // The object name is "dxBar" followed by the group's caption.
            EXPECT_EQ(groups[0]->objectName(), QStringLiteral("dxBarMine"));
            QToolButton* b = groups[0]->ButtonOf(button);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            // The new group comes after the tab's own "Standard", which also shows that nothing
            // from an earlier row is still there.
            EXPECT_EQ(GroupCaptions(area->Ribbon->Tab(c.TabIndex)),
                      (QStringList{QStringLiteral("Standard"), QStringLiteral("Mine")}));
        }
        InGroup(QStringLiteral("Delete"), [&] { p->Delete(); });
        // Runs the pending deletions now, so that nothing of this row's button is left when the
        // next row builds its own.
        FlushDeletes();
        // Looks at every tab of both areas, not just the expected one, so a group left in the
        // wrong place is caught in the row that caused it.
        for (TPluginTestArea* area : {Takeoff, Tools})
            for (int i = 0; i < area->Ribbon->TabCount(); ++i)
                EXPECT_EQ(GroupCaptions(area->Ribbon->Tab(i)), QStringList{QStringLiteral("Standard")});
    }
}

// Three plugins share one placement, two of them with the same name, to check how captions and
// object names are derived and how the buttons order themselves within a group.
TEST_F(PluginsTest, CaptionNameAndCategoryFollowThePlugin)
{
    const QList<std::pair<QString, Value>> onTools{{QStringLiteral("On Ribbon Bar"), cTrue},
                                                   {QStringLiteral("Ribbon Tab"), Value(QStringLiteral("Tools"))},
                                                   {QStringLiteral("Ribbon Group"), Value(QStringLiteral("Mine"))}};
    TqvTreeObject* rd = NewPlugin(Plugins, QStringLiteral("R&D"), onTools);
    TqvTreeObject* a1 = NewPlugin(Plugins, QStringLiteral("A"), onTools);
    TqvTreeObject* a2 = NewPlugin(Plugins, QStringLiteral("A"), onTools);
    QAction* button = ButtonOf(rd);
    ASSERT_NE(button, nullptr);
    // The doubled "&" shows as one: no letter becomes an accelerator.
    EXPECT_EQ(button->text(), QStringLiteral("R&&D"));
    QToolButton* tb = GroupsWith(Tools, button).value(0)->ButtonOf(button);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->text(), QStringLiteral("R&&D"));
    // Each character of the doubled caption that cannot stand in an identifier becomes an
    // underscore: "R&&D" gives "R__D", hence two of them for a single ampersand in the plugin's
    // name.
    EXPECT_EQ(button->objectName(), QStringLiteral("btnR__D"));
    EXPECT_EQ(button->property("category").toString(), QStringLiteral("Plugins"));
    EXPECT_EQ(ButtonOf(a1)->objectName(), QStringLiteral("btnA"));
    // The first button of a name has no number and the second gets 2, so object names stay
    // distinct even where plugin names are not.
    EXPECT_EQ(ButtonOf(a2)->objectName(), QStringLiteral("btnA2"));
    // The three share the one group "Mine".
    const QList<TqvRibbonGroup*> groups = GroupsWith(Tools, ButtonOf(a2));
    ASSERT_EQ(groups.size(), 1);
    // The buttons stand in the order in which their plugins were made.
    EXPECT_EQ(groups[0]->Actions(), (QList<QAction*>{button, ButtonOf(a1), ButtonOf(a2)}));

    // A new name is the new caption; the button stays.
    InGroup(QStringLiteral("Rename"), [&] { rd->SetName(QStringLiteral("Q&A")); });
    // The same action object must survive a rename, since the ribbon group and its tool button
    // refer to it; only its text changes.
    EXPECT_EQ(ButtonOf(rd), button);
    EXPECT_EQ(button->text(), QStringLiteral("Q&&A"));

    // Brings the Tools area to the front so that its ribbon, with the three buttons, is what the
    // picture shows.
    Main->TabButtons()->SetSelectedButton(Main->TabButtons()->ByCaption(QStringLiteral("Tools")));
    // Lets the switch of area and the layout that follows take effect before the window is
    // grabbed.
    QApplication::processEvents();
    const QString png = QDir(Shell.Log.path()).filePath(QStringLiteral("plugin-buttons.png"));
    ASSERT_TRUE(Main->grab().save(png));
    // When the variable names a folder, the picture is also copied there, so that it can be looked
    // at after the run.
    if (!qEnvironmentVariableIsEmpty("QV_KEEP_GRABS"))
        QFile::copy(png, QDir(qEnvironmentVariable("QV_KEEP_GRABS")).filePath(QStringLiteral("plugin-buttons.png")));
}

// One plugin goes through a chain of property changes. Each check relies on the state left by the
// step before it, so the steps cannot be reordered or dropped singly.
TEST_F(PluginsTest, PlacementPropertiesRemoveTheButtonAtOnceAndPlaceANewOne)
{
    TqvTreeObject* p = NewPlugin(Plugins, QStringLiteral("Mover"),
                                 {{QStringLiteral("On Ribbon Bar"), cTrue},
                                  {QStringLiteral("Ribbon Tab"), Value(QStringLiteral("Tools"))},
                                  {QStringLiteral("Ribbon Group"), Value(QStringLiteral("Mine"))}});
    // A guarded pointer reads null once the action is destroyed, which lets the test tell a button
    // that was taken off the ribbon from one that was really freed.
    QPointer<QAction> first = ButtonOf(p);
    ASSERT_TRUE(first);
    Set(p, QStringLiteral("On Ribbon Bar"), Value(false));
    // Checked before any deletions are flushed: the plugin must let go of its button during the
    // property change itself.
    EXPECT_EQ(ButtonOf(p), nullptr);
    EXPECT_EQ(GroupCaptions(Tools->Ribbon->Tab(0)), QStringList{QStringLiteral("Standard")})
        << "the group went with its last button";
    // The action is destroyed later than it is removed, so the guarded pointer can only be relied
    // on to be null after this call.
    FlushDeletes();
    EXPECT_TRUE(first.isNull());

    Set(p, QStringLiteral("On Ribbon Bar"), cTrue);
    ASSERT_NE(ButtonOf(p), nullptr);
    // The plain name without a number shows that the earlier button no longer occupies it. Were it
    // still counted, this one would be "btnMover2", as the copy's is further down.
    EXPECT_EQ(ButtonOf(p)->objectName(), QStringLiteral("btnMover"));
    // Another group moves it.
    Set(p, QStringLiteral("Ribbon Group"), Value(QStringLiteral("Other")));
    // "Mine" vanishes in the same step, because the button that moved was its only one.
    EXPECT_EQ(GroupCaptions(Tools->Ribbon->Tab(0)), (QStringList{QStringLiteral("Standard"), QStringLiteral("Other")}));
    // A value that is no boolean counts as false.
    Set(p, QStringLiteral("On Ribbon Bar"), Value(QStringLiteral("perhaps")));
    EXPECT_EQ(ButtonOf(p), nullptr);
    Set(p, QStringLiteral("On Ribbon Bar"), cTrue);
    ASSERT_NE(ButtonOf(p), nullptr);
    // A stored copy places a button of its own; a temporary copy (the
    // clipboard's) places none and takes nothing with it when freed.
    TqvTreeObject* copy = nullptr;
    InGroup(QStringLiteral("Copy"), [&] { copy = p->CreateCopy(Plugins, 0); });
    ASSERT_NE(ButtonOf(copy), nullptr);
    EXPECT_EQ(ButtonOf(copy)->objectName(), QStringLiteral("btnMover2"));
    // The copy has no parent in the tree to own it, so the test holds and frees it.
    std::unique_ptr<TqvTreeObject> temporary(p->CreateCopy(nullptr, ccTemporary));
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(ButtonOf(temporary.get()), nullptr);
    // Freeing the temporary copy runs its clean-up, which must not reach the button of the plugin
    // it was copied from; the next check looks at that.
    temporary.reset();
    EXPECT_NE(ButtonOf(p), nullptr);
    // With the copy gone, the original has the last button in its group, so the final check can
    // expect the group to disappear as well.
    InGroup(QStringLiteral("Delete"), [&] { copy->Delete(); });
    // Removing "Ribbon Group" removes the button; it is not placed again.
    InGroup(QStringLiteral("Delete Property"), [&] { p->Properties()->Delete(QStringLiteral("Ribbon Group")); });
    EXPECT_EQ(ButtonOf(p), nullptr);
    EXPECT_EQ(GroupCaptions(Tools->Ribbon->Tab(0)), QStringList{QStringLiteral("Standard")});
}

TEST_F(PluginsTest, AGroupGoesWithItsLastButtonAndDeleteAndUndoFollowThePlugin)
{
    const QList<std::pair<QString, Value>> onTools{{QStringLiteral("On Ribbon Bar"), cTrue},
                                                   {QStringLiteral("Ribbon Tab"), Value(QStringLiteral("Tools"))},
                                                   {QStringLiteral("Ribbon Group"), Value(QStringLiteral("Mine"))}};
    TqvTreeObject* one = NewPlugin(Plugins, QStringLiteral("One"), onTools);
    TqvTreeObject* two = NewPlugin(Plugins, QStringLiteral("Two"), onTools);
    // Taken before the deletion, because the pointer must not be used afterwards.
    const QString twoGUID = two->GetGUID();
    InGroup(QStringLiteral("Delete Plugin"), [&] { one->Delete(); });
    TqvRibbonTab* tab = Tools->Ribbon->Tab(0);
    // "Mine" stays as long as one of its two buttons is left.
    EXPECT_EQ(GroupCaptions(tab), (QStringList{QStringLiteral("Standard"), QStringLiteral("Mine")}));
    EXPECT_EQ(tab->Groups().last()->Actions(), QList<QAction*>{ButtonOf(two)});
    InGroup(QStringLiteral("Delete Plugin"), [&] { two->Delete(); });
    EXPECT_EQ(GroupCaptions(tab), QStringList{QStringLiteral("Standard")});

    // Undo brings the plugin and so its button back.
    ChangeGroupList()->UndoButtonClick();
    // Undo is checked on a plugin found afresh by name and not through the old pointer. The equal
    // GUID then shows that it is the same plugin restored and not a new one that happens to share
    // the name.
    TqvTreeObject* back = Plugins->Items()->ByName(QStringLiteral("Two"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGUID(), twoGUID);
    ASSERT_NE(ButtonOf(back), nullptr);
    EXPECT_EQ(GroupCaptions(tab), (QStringList{QStringLiteral("Standard"), QStringLiteral("Mine")}));
}

TEST_F(PluginsTest, TheClickRunsRunAtOnceAndAButtonOutlivingItsPluginReachesNothing)
{
    TqvTreeObject* p = NewPlugin(Plugins, QStringLiteral("Clicker"),
                                 {{QStringLiteral("On Ribbon Bar"), cTrue},
                                  {QStringLiteral("Ribbon Tab"), Value(QStringLiteral("Tools"))},
                                  {QStringLiteral("Ribbon Group"), Value(QStringLiteral("Mine"))}});
    // Both the action and its tool button are held by guarded pointers, since either may be
    // destroyed when the folder is unloaded and the test must not touch a freed object.
    QPointer<QAction> action = ButtonOf(p);
    ASSERT_TRUE(action);
    QPointer<QToolButton> button = GroupsWith(Tools, action).value(0)->ButtonOf(action);
    ASSERT_TRUE(button);
    button->click();
    // Each run of the script adds one "x" to what Runs returns, so the length of the text is the
    // number of runs.
    EXPECT_EQ(Runs(p), QStringLiteral("x")) << "inside the click, not on idle";

    // The folder unloaded frees the plugin: its button goes with it, and a
    // click on what is still held reaches nothing.
    Plugins->Unload();
    EXPECT_EQ(Plugins->Items()->Count(), 0);
    // Either outcome is accepted here: the button may already be gone, or it may still exist until
    // the deletions are flushed. If it exists, clicking it must neither fail nor run a script.
    if (button)
        button->click();
    if (action)
        action->trigger();
    FlushDeletes();
    EXPECT_TRUE(action.isNull());
    EXPECT_TRUE(button.isNull());
    EXPECT_EQ(GroupCaptions(Tools->Ribbon->Tab(0)), QStringList{QStringLiteral("Standard")});

    // Loaded again after start-up, it places its button once more.
    Plugins->LoadTree();
    TqvTreeObject* again = Plugins->Items()->ByName(QStringLiteral("Clicker"));
    ASSERT_NE(again, nullptr);
    // The one "x" from the first click came back with the reloaded plugin, so the count is stored
    // with it. A second "x" would mean that a click made after the unload had still run the
    // script.
    EXPECT_EQ(Runs(again), QStringLiteral("x"));
    ASSERT_NE(ButtonOf(again), nullptr);
    ButtonOf(again)->trigger();
    EXPECT_EQ(Runs(again), QStringLiteral("xx"));
}

// Builds plugins of several shapes while the program counts as starting up, then runs the pass and
// the event once and compares the run counts.
TEST_F(PluginsTest, TheStartUpPassPlacesButtonsAndOnStartupRunsEveryPluginOnce)
{
    // Holds back the placing that follows a property change in the other tests. It must be set
    // before the first plugin is made.
    StartingUp = true;
    // Made while starting up: no button until the pass.
    TqvTreeObject* top = NewPlugin(Plugins, QStringLiteral("Top"),
                                   {{QStringLiteral("On Ribbon Bar"), cTrue},
                                    {QStringLiteral("Ribbon Tab"), Value(QStringLiteral("Tools"))},
                                    {QStringLiteral("Ribbon Group"), Value(QStringLiteral("Mine"))},
                                    {QStringLiteral("OnStartup"), cTrue}});
    TqvTreeObject* folder = NewFolder(Plugins, QStringLiteral("Folder"));
    // Two folders deep, to show that the event goes down through nested folders. The property is
    // also spelled with a space here, and in capitals on the next plugin; all the spellings must
    // be recognised.
    TqvTreeObject* deep = NewPlugin(NewFolder(folder, QStringLiteral("Inner")), QStringLiteral("Deep"),
                                    {{QStringLiteral("On Startup"), cTrue}});
    // A folder given the type "Plugin" counts as a plugin although it was made as a folder. It
    // gets its property and script by hand below.
    TqvTreeObject* typed = NewFolder(Plugins, QStringLiteral("Typed"), QStringLiteral("Plugin"));
    InGroup(QStringLiteral("Script"), [&] {
        typed->Properties()->SetValue(QStringLiteral("ONSTARTUP"), cTrue);
        typed->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"), cCountingRun);
    });
    // This plugin and the two after it cover the ways of not asking for the event: a false value,
    // a text that is no boolean, and no property at all.
    TqvTreeObject* off = NewPlugin(Plugins, QStringLiteral("Off"), {{QStringLiteral("OnStartup"), Value(false)}});
    TqvTreeObject* unsure = NewPlugin(Plugins, QStringLiteral("Unsure"),
                                      {{QStringLiteral("OnStartup"), Value(QStringLiteral("maybe"))}});
    TqvTreeObject* none = NewPlugin(Plugins, QStringLiteral("None"), {});
    // Has the same property and script as "Typed" but not the type, so the type alone decides that
    // its script stays silent.
    TqvTreeObject* notPlugin = NewFolder(Plugins, QStringLiteral("Plain"));
    InGroup(QStringLiteral("Script"), [&] {
        notPlugin->Properties()->SetValue(QStringLiteral("OnStartup"), cTrue);
        notPlugin->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"), cCountingRun);
    });
    EXPECT_EQ(ButtonOf(top), nullptr);

    // As the main block does, through the program's services.
    InstallProgramServices();
    // The pass and the event both run while StartingUp is still set, so the pass itself has to
    // place the buttons held back until now.
    ProgramServices()->InitializePlugins();
    ProgramServices()->FirePluginEvent(QStringLiteral("OnStartup"));
    StartingUp = false;
    ASSERT_NE(ButtonOf(top), nullptr);
    // One group only: the pass must not place the button twice.
    EXPECT_EQ(GroupsWith(Tools, ButtonOf(top)).size(), 1);
    EXPECT_EQ(Runs(top), QStringLiteral("x"));
    EXPECT_EQ(Runs(deep), QStringLiteral("x"));
    EXPECT_EQ(Runs(typed), QStringLiteral("x"));
    EXPECT_EQ(Runs(off), QString());
    EXPECT_EQ(Runs(unsure), QString());
    EXPECT_EQ(Runs(none), QString());
    EXPECT_EQ(Runs(notPlugin), QString());
}

TEST_F(PluginsTest, ThePopupShowsOneEntryPerPluginAndItsScriptRunsOnIdle)
{
    // The plan view's popup reaches the plugins through the program's one
    // plan-view commands object.
    InstallEstimatingServices();
    // The menu property is also written with spaces here and in capitals below, and both forms
    // must count.
    TqvTreeObject* rd = NewPlugin(Plugins, QStringLiteral("R&D"), {{QStringLiteral("On Image Menu"), cTrue}});
    TqvTreeObject* folder = NewFolder(Plugins, QStringLiteral("Folder"));
    TqvTreeObject* deep = NewPlugin(folder, QStringLiteral("Deep"), {{QStringLiteral("ONIMAGEMENU"), cTrue}});
    // The result is not kept, since this plugin is only checked by its absence from the expected
    // entries.
    NewPlugin(Plugins, QStringLiteral("Hidden"), {{QStringLiteral("ONIMAGEMENU"), Value(false)}});
    // The last argument leaves out the "Run" script. The plugin still gets its entry, and choosing
    // it must simply do nothing.
    TqvTreeObject* noRun = NewPlugin(Plugins, QStringLiteral("No Run"), {{QStringLiteral("ONIMAGEMENU"), cTrue}}, false);

    QMenu menu;
    QAction* own = menu.addAction(QStringLiteral("Properties"));
    // Lists the menu's texts, marking the plugin entries by their class, so that an ordinary entry
    // with the same text could not pass for one.
    auto entries = [&menu] {
        QStringList r;
        for (QAction* a : menu.actions())
            r << (qobject_cast<TqvPluginMenuItem*>(a) ? QStringLiteral("plugin:") : QString()) + a->text();
        return r;
    };
    // The menu's own entry stays first and the plugins follow in tree order, the one inside the
    // folder at its folder's place.
    const QStringList expected{QStringLiteral("Properties"), QStringLiteral("plugin:R&D"), QStringLiteral("plugin:Deep"),
                               QStringLiteral("plugin:No Run")};
    PlanViewCommands()->SetupPluginMenuItems(&menu);
    EXPECT_EQ(entries(), expected);
    PlanViewCommands()->SetupPluginMenuItems(&menu);
    EXPECT_EQ(entries(), expected) << "opened twice, no entry twice";
    EXPECT_TRUE(menu.actions().contains(own));

    // Positions 1 and 3 are "R&D" and "No Run"; "Deep" is left alone so that its empty count shows
    // that only the chosen entries run.
    menu.actions()[1]->trigger();
    menu.actions()[3]->trigger();
    EXPECT_EQ(Runs(rd), QString()) << "queued, not run inside the click";
    ExecuteIdleEvents();
    EXPECT_EQ(Runs(rd), QStringLiteral("x"));
    EXPECT_EQ(Runs(deep), QString());
    EXPECT_EQ(Runs(noRun), QString());
}

} // namespace
