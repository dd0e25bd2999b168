// Types, inheritance and templates on a small standard tree: finding type
// objects, inheritance tests, deferred, queued and blocked applications,
// template actions and templates applied into the open job.
#include "qvStandardTreeSupport.h"

#include "pages/qvArea.h"

namespace {

// A linear takeoff kind as the registry sees it: only its identifiers matter
// to the choice of class for templates.
class TqvTestLinear : public TqvTreeObject
{
    QV_CLASS(TqvTestLinear)
};
QV_IMPLEMENT_CLASS(TqvTestLinear, TqvTreeObject)
void TqvTestLinear::GetClassIdentifiers(QStringList& AList)
{
    // The list is replaced and not extended, so whatever the caller's list held before does not
    // count as an identifier of this class.
    AList.clear();
    AList << QStringLiteral("Linear") << QStringLiteral("TqvLinear");
}

// Records the name of each object whose type is applied, in the order of the calls, so tests can
// check whether, how often and in what order applications happen.
class TypesTest : public StandardTreeFixture
{
protected:
    void SetUp() override
    {
        StandardTreeFixture::SetUp();
        FOnApplyType = [this](TqvTreeObject* O) { Applied << O->GetName(); };
    }
    // A type is an ordinary item. Only its place below one of the types folders makes it a type.
    TqvTreeObject* NewType(TqvTreeObject* AParent, const QString& AName, const QString& AType = QString())
    {
        return NewItem(AParent, AName, AType);
    }
    QStringList Applied;
};

TEST_F(TypesTest, LaterOfTwoSameNamedTypesWins)
{
    TqvTreeObject* first = NewType(Types, "Wall");
    first->Properties()->SetValue("Color", Value(QStringLiteral("red")));
    TqvTreeObject* group = NewType(Types, "Exterior");
    TqvTreeObject* second = NewType(group, "Wall");
    second->Properties()->SetValue("Color", Value(QStringLiteral("blue")));

    TqvTreeObject* wall = NewItem(House, "North wall", "Wall");
    // The second Wall lies deeper, inside a group, but it comes later in the tree, and that
    // decides.
    EXPECT_EQ(wall->FindType(), second);
    EXPECT_EQ(wall->InheritsFromObject(), second);
    // The wall has no colour set on itself, so blue can only come from the type it inherits from.
    EXPECT_EQ(wall->Properties()->GetValueString("Color", {}), QStringLiteral("blue"));
    // Names match with blanks removed and case ignored.
    TqvTreeObject* spaced = NewItem(House, "South wall", " w A ll");
    EXPECT_EQ(spaced->FindType(), second);
}

TEST_F(TypesTest, TypeObjectNamedLikeItsTypeSeesOnlyEarlierOnes)
{
    TqvTreeObject* first = NewType(Types, "Wall");
    TqvTreeObject* second = NewType(Types, "Wall", "Wall");
    // The last match would be the second Wall itself. A type object looks only at those before it,
    // which leaves the first.
    EXPECT_EQ(second->FindType(), first);
    // With its own type set to Wall, the first one finds nothing: the other Wall comes after it
    // and is not considered.
    first->SetType("Wall");
    EXPECT_EQ(first->FindType(), nullptr); // never itself
}

TEST_F(TypesTest, BuiltInTypesAreFoundWithAndWithoutTheirUnderscore)
{
    TqvTreeObject* door = NewType(BuiltInTypes, "_Door");
    TqvTreeObject* plain = NewType(BuiltInTypes, "Window");
    EXPECT_EQ(NewItem(House, "d1", "Door")->FindType(), door);
    EXPECT_EQ(NewItem(House, "w1", "Window")->FindType(), plain);
    EXPECT_EQ(NewItem(House, "x1", "Nothing")->FindType(), nullptr);
    // A path names its type object directly.
    EXPECT_EQ(NewItem(House, "p1", "\\_Types\\Window")->FindType(), plain);
}

TEST_F(TypesTest, IsTypeFollowsTheTypeChainAndSurvivesLoops)
{
    NewType(Types, "Area");
    TqvTreeObject* room = NewType(Types, "Room", "Area");
    TqvTreeObject* kitchen = NewItem(House, "Kitchen", "Room");
    EXPECT_TRUE(kitchen->IsType("Room"));
    // The answer takes two steps, from Kitchen to Room and from Room to Area, and letter case does
    // not count.
    EXPECT_TRUE(kitchen->IsType("area"));
    EXPECT_FALSE(kitchen->IsType("Linear"));

    // Two types naming each other: the question ends.
    TqvTreeObject* a = NewType(Types, "LoopA", "LoopB");
    TqvTreeObject* b = NewType(Types, "LoopB", "LoopA");
    // LoopB did not exist yet when LoopA was made, so LoopA could not find its type then. Forcing
    // the application now makes sure that the ring is closed.
    a->ApplyType(true);
    EXPECT_FALSE(NewItem(House, "l", "LoopA")->IsType("Other"));
    // The caller owns the returned list. It runs from the farthest ancestor to the nearest, Area
    // at 0 and Room at 1, without the item itself, and the inheritance path has the same order.
    std::unique_ptr<TqvSimpleTreeObjectList> chain(NewItem(House, "r", "Room")->GetInheritanceParentList());
    ASSERT_EQ(chain->Count(), 2);
    EXPECT_EQ(chain->GetItem(1), room);
    EXPECT_EQ(NewItem(House, "r2", "Room")->GetInheritancePath(), QStringLiteral("Area\\Room\\"));
    std::unique_ptr<TqvSimpleTreeObjectList> loop(b->GetInheritanceParentList());
    // The ring has only two members, so a longer list would mean that the walk went round again.
    EXPECT_LE(loop->Count(), 2);
}

TEST_F(TypesTest, ApplicationIsDeferredQueuedOrBlocked)
{
    NewType(Types, "Wall");
    TqvTreeObject* item = NewItem(House, "w");
    Applied.clear();

    item->BeginUpdate();
    // Inside an update both calls are put off, and together they lead to one application when the
    // update ends.
    item->SetType("Wall");
    item->ApplyType(false);
    EXPECT_TRUE(Applied.isEmpty());
    item->EndUpdate();
    EXPECT_EQ(Applied, QStringList{"w"});

    Applied.clear();
    // Locks nest, and the queue holds an object once however often it is asked for: two calls give
    // one entry and, at the last release, one application.
    LockApplyType(true);
    LockApplyType(true);
    item->ApplyType(false);
    item->ApplyType(false);
    EXPECT_EQ(LockApplyTypeList()->Count(), 1);
    LockApplyType(false);
    EXPECT_TRUE(Applied.isEmpty()); // only the outermost release applies
    LockApplyType(false);
    EXPECT_EQ(Applied, QStringList{"w"});
    EXPECT_EQ(LockApplyTypeList()->Count(), 0);

    Applied.clear();
    // While the block is on, an unforced call does nothing and a forced one is applied at once.
    BlockApplyType(true);
    item->ApplyType(false);
    EXPECT_TRUE(Applied.isEmpty());
    item->ApplyType(true);
    EXPECT_EQ(Applied, QStringList{"w"});
    // The block belongs to no single object, so it has to be released here or it would stay on
    // after this test.
    BlockApplyType(false);
}

TEST_F(TypesTest, QueuedObjectIsAppliedAfterItsQueuedType)
{
    TqvTreeObject* member = NewType(Types, "Member");
    member->Properties()->SetValue("Grade", Value(QStringLiteral("A")));
    TqvTreeObject* beam = NewType(Types, "Beam");
    Applied.clear();

    LockApplyType(true);
    TqvTreeObject* b1 = NewItem(House, "b1", "Beam");
    // Giving Beam a type puts it in the queue behind b1, which was queued when it was created.
    beam->Properties()->SetValue("Type", Value(QStringLiteral("Member")), TqvTypeProperty::StaticClass());
    EXPECT_EQ(LockApplyTypeList()->Count(), 2);
    EXPECT_EQ(LockApplyTypeList()->GetItem(0), b1);
    LockApplyType(false);

    // The queue held b1 first, yet Beam is applied first: b1 takes over what Beam has, and Beam
    // must get it from Member before that.
    EXPECT_EQ(Applied, (QStringList{"Beam", "b1"}));
    EXPECT_EQ(beam->InheritsFromObject(), member);
    EXPECT_EQ(b1->InheritsFromObject(), beam);
    EXPECT_TRUE(b1->IsType("Member"));
}

TEST_F(TypesTest, DeletedQueuedObjectLeavesTheQueue)
{
    NewType(Types, "Wall");
    LockApplyType(true);
    TqvTreeObject* w = NewItem(House, "w", "Wall");
    ASSERT_TRUE(LockApplyTypeList()->Contains(w));
    delete w;
    // An entry left behind would make the release below apply a type to freed memory.
    EXPECT_EQ(LockApplyTypeList()->Count(), 0);
    LockApplyType(false);
}

TEST_F(TypesTest, ReApplyTypesOnTreeOnlyTouchesTheNamedType)
{
    NewType(Types, "Wall");
    NewType(Types, "Door");
    NewItem(House, "w", "Wall");
    TqvTreeObject* f = NewItem(House, "f");
    NewItem(f, "w2", "wall");
    NewItem(f, "d", "Door");
    Applied.clear();
    // The search covers the whole tree below House and ignores letter case, so w2, with its type
    // written "wall", is included and the door is not.
    House->ReApplyTypesOnTree("Wall");
    // Sorted because the order of the walk is not part of this check.
    Applied.sort();
    EXPECT_EQ(Applied, (QStringList{"w", "w2"}));
    Applied.clear();
    f->ReApplyTypesOnTree();
    // Without a name no type is filtered out: w2, d and f itself are applied, although f has no
    // type.
    EXPECT_EQ(Applied.size(), 3);
}

TEST_F(TypesTest, StringToTemplateActionTable)
{
    // Blanks and letter case do not count, so " Run  Script " is understood. The two part
    // spellings mean the same as their plain forms, and empty or unknown text gives taNone.
    const struct
    {
        const char* Text;
        TqvTemplateAction Action;
    } cases[] = {
        {"", taNone},
        {"None", taNone},
        {"Merge", taMerge},
        {"Record", taRecord},
        {"Record SubItem", taRecordSubItem},
        {"record subitem", taRecordSubItem},
        {"RecordSubItem", taRecordSubItem},
        {"SubItem", taSubItem},
        {"SubitemPart", taSubItem},
        {"Section SubItem", taSectionSubItem},
        {"SectionSubitemPart", taSectionSubItem},
        {" Run  Script ", taRunScript},
        {"Unknown", taNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StringToTemplateAction(QString::fromUtf8(c.Text)), c.Action);
    }
    // An action's value serves as the index into this list, so strings and actions have to keep
    // the same order and number.
    ASSERT_EQ(TemplateActionStrings.size(), 7);
    EXPECT_EQ(TemplateActionStrings[taRecordSubItem], QStringLiteral("Record SubItem"));
}

TEST_F(TypesTest, FindClassByTypeUsesIdentifiersThenTheTypeChain)
{
    RegisterAreaClasses();
    // Found by the class identifier alone, before the type objects below are made.
    EXPECT_EQ(FindClassByType("TqvArea"), TqvArea::StaticClass());
    NewType(Types, "Area");
    NewType(Types, "Room", "Area");
    // No class answers to Room, so the search goes on to Room's own type, Area, and finds the
    // class there.
    EXPECT_EQ(FindClassByType("Room"), TqvArea::StaticClass());
    NewType(BuiltInTypes, "_JobAlias");
    EXPECT_EQ(FindClassByType("Nothing"), TqvItem::StaticClass());
    // The name belongs to the class of property lists, which is no kind of item, so the answer is
    // the same default as for an unknown name.
    EXPECT_EQ(FindClassByType("TqvPropertyList"), TqvItem::StaticClass());
}

class TemplatesTest : public TypesTest
{
protected:
    void SetUp() override
    {
        TypesTest::SetUp();
        // Registration comes before any template is applied, because the class for the new item is
        // chosen by the identifiers of registered classes.
        RegisterQvClass(TqvTestLinear::StaticClass());
        RegisterAreaClasses();
        Templates = NewItem(Root, "Templates");
        // ApplyAsTemplate puts its items into the open job, so House has to be open before a test
        // calls it.
        OpenHouse();
    }
    TqvTreeObject* NewTemplate(const QString& AName, const QString& AType)
    {
        TqvTreeObject* t = NewItem(Templates, AName, AType);
        t->Properties()->SetValue("Height", Value(QStringLiteral("8")));
        return t;
    }
    TqvTreeObject* Templates = nullptr;
};

TEST_F(TemplatesTest, TakeoffKindTemplatesBecomeItemsOfTheirClassInTheJobsTakeoff)
{
    // Takeoff must not exist yet: the first case has to create it, and the second has to use the
    // same folder again.
    ASSERT_EQ(House->Items()->ByName("Takeoff"), nullptr);
    const struct
    {
        const char* Type;
        TqvClass Class;
    } cases[] = {{"Linear", TqvTestLinear::StaticClass()}, {"Area", TqvArea::StaticClass()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        TqvTreeObject* t = NewTemplate(QStringLiteral("Run of ") + c.Type, c.Type);
        TqvTreeObject* item = t->ApplyAsTemplate(true, QString());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ClassType(), c.Class);
        TqvTreeObject* takeoff = House->Items()->ByName("Takeoff");
        ASSERT_NE(takeoff, nullptr);
        EXPECT_EQ(takeoff->ClassType(), TqvFolder::StaticClass());
        EXPECT_EQ(item->Parent(), takeoff);
        EXPECT_EQ(Root->FindObject("\\Job\\Takeoff\\Run of " + QString::fromUtf8(c.Type)), item);
        EXPECT_EQ(item->Properties()->GetValueString("Height", {}), QStringLiteral("8"));
        // The item is a copy with a GUID of its own, as a shared one could not lead to both
        // objects in the index.
        EXPECT_NE(item->GetGUID(), t->GetGUID());
    }
    EXPECT_TRUE(Editing.Pages.isEmpty()); // input suppressed
    EXPECT_EQ(Events.Numbers(), (QList<int>{5, 5}));
}

TEST_F(TemplatesTest, OtherTemplatesKeepTheirClassAndCancelledOnesAreRemoved)
{
    TqvTreeObject* t = NewTemplate("Note", "Note");
    TqvTreeObject* item = t->ApplyAsTemplate(false, QString());
    ASSERT_NE(item, nullptr);
    // No class answers to Note, so the new object is a plain item.
    EXPECT_EQ(item->ClassType(), TqvItem::StaticClass());
    EXPECT_EQ(Editing.Pages, QStringList{"Apply Template"});

    Editing.Confirm = false;
    // A cancelled dialog gives null and leaves no item behind. The count of 1 below is the item
    // from the first application.
    EXPECT_EQ(t->ApplyAsTemplate(false, QString()), nullptr);
    EXPECT_EQ(House->FindObject("Takeoff")->Items()->Count(), 1);
}

TEST_F(TemplatesTest, ApplyTemplateUsesSubItemTypeAndRunsOnApplied)
{
    TqvTreeObject* parent = NewItem(House, "Parent");
    TqvTreeObject* t = NewTemplate("Stud", "Stud");
    // This value replaces the template's own type in the new item, which becomes a Part and not a
    // Stud.
    t->Properties()->SetValue("SubItemType", Value(QStringLiteral("Part")));
    t->Properties()->New(TqvScriptProperty::StaticClass(), "OnApplied", "applied");
    // The scripts are answered by their source text, so this key has to equal the formula of
    // OnApplied.
    Scripts.Answers["applied"] = [] { return QVariant(); };
    TqvTreeObject* item = parent->ApplyTemplate(t, true, QString());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Parent(), parent);
    EXPECT_EQ(item->ItemType(), QStringLiteral("Part"));
    ASSERT_EQ(Scripts.Runs.size(), 1);
    EXPECT_EQ(Scripts.Runs[0].PropertyName, QStringLiteral("OnApplied"));
    EXPECT_EQ(parent->ApplyTemplate(nullptr, true, QString()), nullptr);
}

TEST_F(TemplatesTest, TemplateActionsMergeAndRunScripts)
{
    TqvTreeObject* target = NewItem(House, "Target", "Wall");
    TqvTreeObject* t = NewTemplate("Paint", "Paint");
    t->Properties()->SetValue("Coats", Value(QStringLiteral("2")));
    // Merging brings in Coats but leaves the target's name and type alone, although the template
    // has both.
    t->ExecuteTemplateAction(taMerge, true, QString(), target);
    EXPECT_EQ(target->Properties()->GetValueString("Coats", {}), QStringLiteral("2"));
    EXPECT_EQ(target->GetName(), QStringLiteral("Target"));
    EXPECT_EQ(target->ItemType(), QStringLiteral("Wall"));

    target->Properties()->New(TqvScriptProperty::StaticClass(), "Run", "run it");
    Scripts.Answers["run it"] = [] { return QVariant(); };
    // The script that runs is the Run property of the target, as the template has none.
    t->ExecuteTemplateAction(taRunScript, true, QString(), target);
    ASSERT_EQ(Scripts.Runs.size(), 1);
    EXPECT_EQ(Scripts.Runs[0].Source, QStringLiteral("run it"));

    t->ExecuteTemplateAction(taSubItem, true, QString(), target);
    EXPECT_EQ(target->Items()->Count(), 1);
    // Recording needs a scaled page; without one nothing is made.
    t->ExecuteTemplateAction(taRecord, true, QString(), target);
    EXPECT_EQ(House->Items()->ByName("Takeoff"), nullptr);
}

TEST_F(TemplatesTest, NewTemplateRunsItsScriptOrIsDeletedWhenTheDialogIsCancelled)
{
    TqvTreeObject* scripted = NewTemplate("Scripted", "Wall");
    scripted->Properties()->New(TqvScriptProperty::StaticClass(), "OnNewTemplate", "setup");
    Scripts.Answers["setup"] = [] { return QVariant(); };
    // With a script present, the script takes the place of the dialog, so no page is recorded.
    scripted->DoOnNewTemplate();
    EXPECT_EQ(Scripts.Runs.size(), 1);
    EXPECT_TRUE(Editing.Pages.isEmpty());

    TqvTreeObject* plain = NewTemplate("Plain", "Wall");
    Editing.Confirm = false;
    // The cancelled dialog makes the template delete itself during the call. The guard sets the
    // pointer to null, which lets the test check this without touching freed memory.
    TqvMonitorGuard<TqvTreeObject> guard(plain);
    plain->DoOnNewTemplate();
    EXPECT_EQ(Editing.Pages, QStringList{"New Template"});
    EXPECT_EQ(plain, nullptr);
}

} // namespace
