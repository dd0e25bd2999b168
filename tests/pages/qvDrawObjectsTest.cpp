#include "qvDrawTestSupport.h"

#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"

#include <memory>

using DrawObjectTest = DrawFixture;

TEST_F(DrawObjectTest, RecordOptionDefaults)
{
    auto* s = NewShape("S");
    const TRecordOptions o = s->GetRecordOptions();
    EXPECT_EQ(o.MinPoints, 0);
    // The largest signed 32-bit integer, which in effect means no upper limit.
    EXPECT_EQ(o.MaxPoints, 2147483647);
    EXPECT_TRUE(o.AllowRecordMorePoints);
    EXPECT_EQ(o.DefaultRecordMode, qvrmPointToPoint);
    EXPECT_EQ(o.RecordModesAllowed, (TqvRecordModes{qvrmPointToPoint, qvrmBox}));
    EXPECT_EQ(o.MaxPointsAction, mpStartNew);
    EXPECT_TRUE(o.RequirePageScaled && o.DrawPotentialLastPointLine && o.AllowArcs && o.AllowFreehand &&
                o.AllowOrtho && o.AllowSnapping && o.ShowDimensionHint);
    EXPECT_FALSE(o.ImmediateFreehand || o.DoneOnFreehandUp);
    EXPECT_EQ(o.Cursor, 17);
    EXPECT_EQ(o.ToolHint, "Click Next Point");
    EXPECT_EQ(o.ToolHintFreehand, "Freehand");
    EXPECT_EQ(s->GetTransparency(), 180);
    EXPECT_EQ(s->GetLineWidth(), -1);
}

TEST_F(DrawObjectTest, CachesFollowPropertyChangesAndRemoval)
{
    auto* s = NewShape("S");
    // Reading before the first write fills the cache, so the next read shows whether setting the
    // colour refreshes it.
    EXPECT_EQ(s->GetColor(), clNone);
    s->SetColor(clRed);
    EXPECT_EQ(s->GetColor(), clRed);
    s->SetColor(clBlue);
    EXPECT_EQ(s->GetColor(), clBlue);
    // With the property gone the getter must drop the cached blue and return to the "no colour"
    // value it started with.
    s->Properties()->Delete("Color");
    EXPECT_EQ(s->GetColor(), 0x1FFFFFFF);

    s->SetTransparency(20);
    EXPECT_EQ(s->GetTransparency(), 20);
    s->Properties()->SetValue("Transparency", Value("not a number"));
    EXPECT_EQ(s->GetTransparency(), 180); // does not convert: the default

    s->SetSelected(true);
    // Selected first, so that hiding has something to undo.
    s->SetVisible(false);
    EXPECT_FALSE(s->GetVisible());
    EXPECT_FALSE(s->GetSelected()); // hiding deselects
}

TEST_F(DrawObjectTest, LineSideAndBoxModeTexts)
{
    struct Case {
        const char* text;
        TLineSide side;
    };
    // Case is ignored, and text that names no side, numbers written as text included, gives the
    // centre.
    const Case sides[] = {{"right", lsRight}, {"LEFT", lsLeft}, {"Center", lsCenter}, {"sideways", lsCenter},
                          {"-1", lsCenter}, {"2", lsCenter}};
    auto* s = NewShape("S");
    EXPECT_EQ(s->GetLineSide(), lsCenter); // no property: the class default
    for (const auto& c : sides) {
        SCOPED_TRACE(c.text);
        s->Properties()->SetValue("LineSide", Value(c.text));
        EXPECT_EQ(s->GetLineSide(), c.side);
    }
    // A number names no side: the centre.
    for (double n : {-1.0, 0.0, 2.0}) {
        s->Properties()->SetValue("LineSide", Value(n), TqvNumberProperty::StaticClass());
        EXPECT_EQ(s->GetLineSide(), lsCenter) << n;
    }
    struct BoxCase {
        const char* text;
        TBoxMode mode;
    };
    // The space in "8 Point" is optional and case is ignored, while unknown text such as "box"
    // means no box mode.
    const BoxCase boxes[] = {{"8 Point", bm8Point}, {"8point", bm8Point}, {"4 POINT", bm4Point}, {"None", bmNone}, {"box", bmNone}};
    for (const auto& c : boxes) {
        SCOPED_TRACE(c.text);
        s->Properties()->SetValue("Box Mode", Value(c.text));
        EXPECT_EQ(s->GetBoxMode(), c.mode);
    }
    // The setter writes the spelling "4 Point" and leaves the property with a simple list type.
    s->SetBoxMode(bm4Point);
    EXPECT_EQ(s->Properties()->GetValueString("Box Mode", ""), "4 Point");
    EXPECT_EQ(s->Properties()->ByName("Box Mode")->ListType(), ltSimpleList);
}

TEST_F(DrawObjectTest, OneDigitizerDataWritePerUpdateAndNoReloadOfOwnText)
{
    auto* s = NewShape("S", {{0, 0}, {10, 0}, {10, 10}});
    // Kept as a pointer so the test can tell later whether the points were rebuilt or left in
    // place.
    TqvPoint* p1 = s->GetPoints()->Items(1);
    NewGroup();
    // Making the shape already wrote its points, so the counts are cleared to see only what
    // follows.
    Broadcaster.Changes.clear();
    // Two moved points and one new one fall into a single write of DigitizerData when the update
    // ends.
    s->BeginUpdate();
    s->GetPoints()->Items(0)->SetPoint({1, 1});
    p1->SetPoint({11, 1});
    s->GetPoints()->New()->SetPoint({0, 10});
    s->EndUpdate();
    EXPECT_EQ(Broadcaster.Changes.value("DigitizerData"), 1);
    EXPECT_EQ(Modified.count(s), 1); // one recorded modification of the object
    EXPECT_EQ(s->Properties()->GetValueString("DigitizerData", ""), s->GetPoints()->AsXML());
    // Reading the points does not rebuild them from the text just written.
    EXPECT_EQ(s->GetPoints()->Items(1), p1);
    EXPECT_EQ(s->GetPoints()->Count(), 4);

    // Each change outside an update writes once.
    Broadcaster.Changes.clear();
    p1->SetPoint({12, 2});
    EXPECT_EQ(Broadcaster.Changes.value("DigitizerData"), 1);
}

TEST_F(DrawObjectTest, NewTextInDigitizerDataReloadsThePoints)
{
    auto* s = NewShape("S", {{0, 0}, {1, 1}});
    NewGroup();
    // Text that the object did not write itself replaces all its points, here two by one.
    s->Properties()->SetValue("DigitizerData", Value(R"(<Points><Point X="7" Y="8"/></Points>)"));
    // Stops here on a wrong count, as reading item 0 below needs one to exist.
    ASSERT_EQ(s->GetPoints()->Count(), 1);
    EXPECT_EQ(s->GetPoints()->Items(0)->Point(), (TFloatPoint{7, 8}));
}

TEST_F(DrawObjectTest, PageLinkMovesBetweenDrawListsAtTheEndOfAnUpdate)
{
    auto* page2 = TqvTreeObject::New<TqvPage>(Root, false, QString(), "Page 2");
    auto* s = NewShape("S", {{0, 0}});
    EXPECT_EQ(s->GetPage(), Page);
    EXPECT_TRUE(Page->GetDrawList()->Contains(s));
    s->BeginUpdate();
    // The property changes at once, but the object stays on its old page until EndUpdate, so no
    // list is touched halfway through an update.
    s->Properties()->SetValue("PageGUID", Value(page2->GetGUID()));
    EXPECT_EQ(s->GetPage(), Page);
    s->EndUpdate();
    EXPECT_EQ(s->GetPage(), page2);
    EXPECT_FALSE(Page->GetDrawList()->Contains(s));
    EXPECT_TRUE(page2->GetDrawList()->Contains(s));

    // A link to something that is not a page leaves the object on no page.
    s->Properties()->SetValue("PageGUID", Value(Root->GetGUID()));
    EXPECT_EQ(s->GetPage(), nullptr);
    EXPECT_FALSE(page2->GetDrawList()->Contains(s));

    // "PagePath" counts only while "PageGUID" is empty.
    s->Properties()->SetValue("PageGUID", Value(""));
    s->Properties()->SetValue("PagePath", Value("\\Page 1"));
    EXPECT_EQ(s->GetPage(), Page);

    // Deleting the object takes it out of the list; deleting the page frees
    // the object from its page.
    s->Delete();
    EXPECT_EQ(Page->GetDrawList()->Count(), 0);
    auto* t = NewShape("T", {}, page2);
    // The shape has to outlive the page it was on and drop its link to it, or GetPage would return
    // a freed page.
    delete page2;
    EXPECT_EQ(t->GetPage(), nullptr);
}

TEST_F(DrawObjectTest, NewOnPageNamesTypesAndBringsToFront)
{
    // An empty name is replaced by "New " and the type, and the type defaults to "Shape".
    auto* a = NewShape("");
    EXPECT_EQ(a->GetName(), "New Shape");
    EXPECT_EQ(a->Properties()->GetValueString("Type", ""), "Shape");
    EXPECT_EQ(a->Parent(), Root);
    EXPECT_TRUE(a->IsNew());
    auto* b = NewShape("B");
    EXPECT_EQ(Page->GetDrawList()->Items(0), b);
    Page->GetDrawList()->SendToBack(b);
    Page->GetDrawList()->BringToFront(b); // z-orders: b -1, a 0
    auto* c = NewShape("C");              // joins behind b, then comes to the front
    EXPECT_EQ(Page->GetDrawList()->Items(0), c);
    // The lowest z-order before c comes forward is b's -1, so c gets -1 - 1 = -2.
    EXPECT_EQ(c->Properties()->GetValueFloat("ZOrder", 0), -2);
    // With neither parent nor page the object stands alone, and the type passed in takes the place
    // of the default.
    auto* loose = TqvDrawObject::NewOnPage<TqvTestShape>(nullptr, nullptr, "Loose", "Custom");
    EXPECT_EQ(loose->GetName(), "Loose");
    EXPECT_EQ(loose->GetPage(), nullptr);
    EXPECT_TRUE(loose->IsType("Custom"));
    // No parent owns this object, so the test has to free it.
    delete loose;
}

TEST_F(DrawObjectTest, RecordingDoneOnAnEmptyObjectPostsEventSixThenDeletesIt)
{
    auto* s = NewShape("S");
    // Copied now because the object no longer exists when the events are compared.
    const QString guid = s->GetGUID();
    s->Properties()->SetValue("OnDoneRecording", Value("script"), TqvScriptProperty::StaticClass());
    Events.Watched = s;
    bool freed = false;
    // The result comes back through the argument: true means the object was deleted, and the
    // caller must not use it again.
    s->RecordingDone(freed);
    EXPECT_TRUE(freed);
    // Event 6 while the object lives, then the deletion's event 3.
    ASSERT_EQ(Events.Events.size(), 2);
    EXPECT_EQ(Events.Events[0], qMakePair(6, guid));
    EXPECT_TRUE(Events.AliveAtPost[0]);
    EXPECT_EQ(Events.Events[1], qMakePair(3, guid));
    EXPECT_EQ(Scripts.Runs, QStringList{"OnDoneRecording()"});
    // Looks for the pointer's value only; the object behind it is already gone.
    EXPECT_FALSE(ObjectIndexListContains(s));
    EXPECT_EQ(Page->GetDrawList()->Count(), 0);

    auto* kept = NewShape("K", {{1, 1}});
    // freed is still true from the first call, so the false below shows that RecordingDone writes
    // it in both cases.
    kept->RecordingDone(freed);
    EXPECT_FALSE(freed);
    EXPECT_TRUE(ObjectIndexListContains(kept));
}

TEST_F(DrawObjectTest, ScriptEventsOfPoints)
{
    auto* s = NewShape("S", {{0, 0}, {5, 5}, {9, 9}});
    for (const char* n : {"OnPointAdded", "OnPointDelete", "OnPointDeleted", "OnPointMoved", "OnItemPointsMoved"})
        s->Properties()->SetValue(n, Value("x"), TqvScriptProperty::StaticClass());
    // DoOnNew runs OnPointAdded with the index of the new point, 3 after the existing 0 to 2.
    s->GetPoints()->New()->DoOnNew();
    // Runs two scripts: OnPointDelete with the index while the point is still there, then
    // OnPointDeleted without one.
    s->GetPoints()->Delete(1);
    s->SetSelected(true);
    s->GetPoints()->Items(2)->SetSelected(true);
    // Runs OnPointMoved with the index of the selected point, 2, and then OnItemPointsMoved once
    // for the whole object.
    s->DoOnPointsMoved();
    EXPECT_EQ(Scripts.Runs, (QStringList{"OnPointAdded(3)", "OnPointDelete(1)", "OnPointDeleted()", "OnPointMoved(2)",
                                         "OnItemPointsMoved()"}));
    // Missing scripts do nothing.
    Scripts.Runs.clear();
    // No script is stored for this event, so none may be run.
    s->DoOnStartRecording();
    EXPECT_TRUE(Scripts.Runs.isEmpty());
}

TEST_F(DrawObjectTest, HitTestsAndMoveLocks)
{
    auto* s = NewShape("S", {{0, 0}, {10, 0}, {10, 10}});
    s->Properties()->SetValue("NodeSize", Value(3));
    EXPECT_EQ(s->PointHitTest({10, 1}, 1), nullptr); // only a selected object answers
    s->SetSelected(true);
    // (10,1) is one unit from the second point at (10,0). (10,5), tried next, is five units from
    // the nearest point and misses.
    EXPECT_EQ(s->PointHitTest({10, 1}, 1), s->GetPoints()->Items(1));
    EXPECT_EQ(s->PointHitTest({10, 5}, 1), nullptr);
    TFloatPoint e;
    int index = -1;
    // (5,1) is one unit from the edge between the first two points. The call gives back the
    // nearest place on it, (5,0), and the index of the point that ends it.
    EXPECT_TRUE(s->EdgeHitTest({5, 1}, e, index, 1));
    EXPECT_EQ(index, 1);
    EXPECT_NEAR(e.X, 5, 1e-9);
    EXPECT_NEAR(e.Y, 0, 1e-9);
    // Open shape: no closing edge from the last point back to the first.
    EXPECT_FALSE(s->EdgeHitTest({5, 6}, e, index, 1));

    EXPECT_TRUE(s->GetAllowMove());
    s->SetLocked(true);
    EXPECT_FALSE(s->GetAllowMove());
    // The shape is still selected, so it is the lock that stops its point handles from answering.
    EXPECT_EQ(s->PointHitTest({10, 1}, 1), nullptr);
    // Overrides the lock without removing it, and lasts only until the object is deselected.
    s->AllowMove = true;
    EXPECT_TRUE(s->GetAllowMove());
    s->SetSelected(false);
    EXPECT_FALSE(s->AllowMove);
}

TEST_F(DrawObjectTest, RotatingABoxMovesItWithoutTurningIt)
{
    auto* s = NewShape("S");
    s->SetBoxMode(bm8Point);
    s->GetPoints()->UpdateAs8PointBox({0, 0, 10, 10});
    s->Rotate({0, 0}, 90);
    const TFloatRect b = s->Bounds();
    // An upright box keeps its width and height of 10; only its centre travels round the pivot.
    EXPECT_NEAR(b.Right - b.Left, 10, 1e-4);
    EXPECT_NEAR(b.Bottom - b.Top, 10, 1e-4);
    const TFloatPoint c = CenterOfFloatRect(b);
    // Computed with the same helper rather than written out, so the check does not depend on which
    // way a positive angle turns.
    const TFloatPoint expected = RotatePoint({5, 5}, {0, 0}, 90);
    EXPECT_NEAR(c.X, expected.X, 1e-4);
    EXPECT_NEAR(c.Y, expected.Y, 1e-4);
}

// With the real change recorder: the points written in one update are one
// DigitizerData write, and undoing the group brings the old points back.
TEST_F(DrawObjectTest, OneDigitizerDataWritePerUpdateUndoneByCancelChanges)
{
    auto* s = NewShape("S", {{0, 0}, {10, 0}, {10, 10}});
    // The fixture's own hooks are taken out first, so that the changes reach the real recorder.
    TreeHooks().NewModifiedChange = nullptr;
    TreeHooks().ObjectModifiedInCurrentGroup = nullptr;
    InstallChangeGroupHooks();
    // Starts without groups, so that the one opened next is the only one and the count can fall to
    // 0 after the undo.
    ResetChangeGroups();
    NewChangeGroup(QStringLiteral("Record Points"));
    Broadcaster.Changes.clear();
    s->BeginUpdate();
    s->GetPoints()->Items(0)->SetPoint({1, 1});
    s->GetPoints()->Items(1)->SetPoint({11, 1});
    s->GetPoints()->New()->SetPoint({0, 10});
    s->EndUpdate();
    EXPECT_EQ(Broadcaster.Changes.value("DigitizerData"), 1);
    TChangeGroup* g = ChangeGroupList()->Last();
    // Three point changes leave one recorded item, because the object is written once at the end
    // of the update.
    ASSERT_EQ(g->Count(), 1);
    EXPECT_EQ(g->Item(0)->ChangeType, ctModified);
    PostChanges();

    // Undoing restores the earlier DigitizerData text, and reloading it drops the fourth point and
    // moves the first two back.
    CancelChanges();
    EXPECT_EQ(ChangeGroupList()->Count(), 0);
    ASSERT_EQ(s->GetPoints()->Count(), 3);
    EXPECT_EQ(s->GetPoints()->Items(0)->Point(), (TFloatPoint{0, 0}));
    EXPECT_EQ(s->GetPoints()->Items(1)->Point(), (TFloatPoint{10, 0}));
    // Change groups are shared between tests, so nothing may be left behind for the next one.
    ResetChangeGroups();
}

TEST_F(DrawObjectTest, RecordingHintsAreLocalized)
{
    TempDataDir languages;
    // Each line is a number, a tab and a text. Numbers 109 and 111 supply the freehand hint and
    // the next-point hint checked below.
    languages.writeFile(QStringLiteral("Deutsch.qvl"), "1\tDeutsch\n2\tDE\n109\tFreihand\n111\tNaechster Punkt\n");
    ResetLocalization();
    SetLanguageFolder(languages.path());
    SetLanguage(QStringLiteral("Deutsch"));
    // Read while German is active. The result is a copy, so its texts stay German after the reset
    // that follows.
    const TRecordOptions o = NewShape("S")->GetRecordOptions();
    ResetLocalization();
    SetLanguageFolder(QString());
    EXPECT_EQ(o.ToolHint, QStringLiteral("Naechster Punkt"));
    EXPECT_EQ(o.ToolHintFreehand, QStringLiteral("Freihand"));
    // Read after the reset, the class-wide options are in English, so the translated texts have
    // not stuck in them.
    EXPECT_EQ(TqvDrawObject::ClassRecordOptions().ToolHint, QStringLiteral("Click Next Point"));
}

TEST_F(DrawObjectTest, DeletionScriptsStillSeeTheObjectOnItsPage)
{
    auto* s = NewShape("S", {{0, 0}, {10, 10}});
    s->Properties()->SetValue("OnDelete", Value("x"), TqvScriptProperty::StaticClass());
    struct PageScripts : RecordingScripts
    {
        // Called as the OnDelete script is about to run, which makes it the moment to note whether
        // the object is still on its page and in the draw list.
        std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect d) override
        {
            OnPage << (Watched && Watched->GetPage() == WatchedPage && WatchedPage->GetDrawList()->Contains(Watched));
            return RecordingScripts::CreateScript(d);
        }
        TqvDrawObject* Watched = nullptr;
        TqvPage* WatchedPage = nullptr;
        QList<bool> OnPage;
    } scripts;
    scripts.Watched = s;
    scripts.WatchedPage = Page;
    SetScriptService(&scripts);
    s->Delete();
    SetScriptService(&Scripts);
    // A single true means that the script ran once and that the object was unlinked only
    // afterwards.
    EXPECT_EQ(scripts.OnPage, QList<bool>{true});
    EXPECT_EQ(Page->GetDrawList()->Count(), 0);
}

TEST_F(DrawObjectTest, ScaleUnitsAreThoseOfItsPage)
{
    Page->Properties()->SetValue("Scale Units", Value("M"), TqvTextProperty::StaticClass(), "Takeoff Data");
    auto* s = NewShape("S");
    // The shape was given no units of its own, so both the audit and the plain property read must
    // give the page's "M".
    EXPECT_EQ(s->AuditScaleUnits(), "M");
    EXPECT_EQ(s->Properties()->GetValueString("Scale Units", ""), "M");
    // Off any page the object's own audit answers.
    auto* off = TqvDrawObject::NewOnPage<TqvTestShape>(Root, nullptr, "Off");
    EXPECT_EQ(off->AuditScaleUnits(), "FT");
}

TEST_F(DrawObjectTest, PageCountsThePlanViewsShowingIt)
{
    struct Views : CountingBroadcaster
    {
        // Counts how often the page occurs in Showing, one entry for each plan view.
        int PlanViewsShowing(TqvObject* APage) override { return Showing.count(APage); }
        QList<TqvObject*> Showing;
    } views;
    EXPECT_EQ(Page->VisibleCount(), 0);
    SetFormBroadcaster(&views);
    // The same page twice stands for two plan views, so the page must count views and not merely
    // report that it is shown.
    views.Showing = {Page, Page};
    EXPECT_EQ(Page->VisibleCount(), 2);
    // The local broadcaster ends with the test, so the fixture's own must be back before that.
    SetFormBroadcaster(&Broadcaster);
}
