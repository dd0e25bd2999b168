// Version-8 estimating items (".est" files written by the tests from their
// layout): reading, arranging into a tree, and the objects made of them in a
// job on a real folder storage and as templates.
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "base/qvActionLog.h"
#include "jobs/import8/qvImport8Files.h"
#include "jobs/import8/qvImport8Objects.h"
#include "jobs/import8/qvImport8Tree.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "pages/qvArea.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"
#include "storage/qvFolderStorage.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One ".est" file: root attributes, then the raw inner XML.
QByteArray Est(const QString& AGUID, const QString& AParentGUID, const QString& ATitle, int AOrderIndex,
               const QString& AInner = QString(), const QString& AMore = QString())
{
    // Chained arg calls fill the lowest markers still left, so the order of the calls matters:
    // GUID, parent and title, then the order index, then the extra attributes as %5 and the inner
    // XML as %6. AMore therefore goes in before AInner, although the parameters stand the other
    // way round. Nothing is escaped, so the caller passes text that is valid inside XML.
    return QStringLiteral(R"(<?xml version="1.0"?><EstimatingItem GUID="%1" ParentGUID="%2" Title="%3" OrderIndex="%4" %5>%6</EstimatingItem>)")
        .arg(AGUID, AParentGUID, ATitle)
        .arg(AOrderIndex)
        .arg(AMore, AInner)
        .toUtf8();
}

// Takes the names from the items rather than from the nodes' Text, so it also serves trees that a
// test fills through Add by setting the item alone. The order is that of the top level, which lets
// one comparison check both content and sorting.
QStringList TopNames(const Tqv8ArrangingTree& ATree)
{
    QStringList r;
    for (int i = 0; i < ATree.TopCount(); ++i)
        r << ATree.Top(i)->GetEst8Item()->Name;
    return r;
}

// The names in the order of the child list, so a comparison covers which objects were made and in
// what sequence.
QStringList ChildNames(TqvTreeObject* AObject)
{
    QStringList r;
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        r << AObject->Items()->GetItem(i)->GetName();
    return r;
}

// ---- Reading ------------------------------------------------------------------------------------

class Import8EstReadTest : public ::testing::Test
{
protected:
    TempDataDir Dir;
};

TEST_F(Import8EstReadTest, ReadsItemSectionsNodesAndProperties)
{
    // Element names are spelled in mixed letter case (node and NODE, Section and section, i and I)
    // and have to be read alike. The unknown elements "other" and "x" must be passed over without
    // adding a node or a list entry.
    const QString file = Dir.writeFile("Estimating/a.est", Est("{A}", "{P}", "Floor", 3, R"(
        <DigitizerObject Type="1" Color="$FF00" Visible="True">
          <Section GUID="{S1}" PageGUID="{PG}" LabelGUID="{L}">
            <node GUID="{N1}" X="1.5" Y="2" NodeType="1" ArcNodeType="1" ArcSegmentCount="12" ArcDegreesPerNode="5"/>
            <NODE GUID="{N2}" X="3" Y="4"/>
            <other X="9"/>
          </Section>
          <section GUID="{S2}" Subtract="1" AttachedToSectionGUID="{S1}"/>
        </DigitizerObject>
        <ItemProperty GUID="{G1}" Property="Height" Value="[Type] * 2" Digits="3" Units="ft" ValueType="0"
                      Category="Size" InputType="2" Locked="True" Reserved="1">
          <DropDownList><i>8</i><I>10</I><x>no</x></DropDownList>
        </ItemProperty>
        <ItemProperty Property="Secret" Value="1" PermanentLocked="True"/>
        <itemproperty Property="Note" Value="hi" ValueType="1"/>)",
                                                                     R"(ItemType="1" PartType="3" Encrypted="0")"));
    Tqv8EstimatingItem item;
    item.LoadFromFile(file);
    EXPECT_TRUE(item.LoadError.isEmpty());
    EXPECT_EQ(item.Name, "Floor");
    EXPECT_EQ(item.GUID, "{A}");
    EXPECT_EQ(item.ParentGUID, "{P}");
    // The numbers of the file map straight to the enumerations: item type 1 is a part, part type 3
    // is equipment, and digitizer type 1 is linear.
    EXPECT_EQ(item.ItemType, itPart);
    EXPECT_EQ(item.PartType, ptEquipment);
    EXPECT_EQ(item.OrderIndex, 3);
    EXPECT_EQ(item.DigitizerType, dgLinear);
    EXPECT_EQ(item.DrawColor, 0xFF00);
    EXPECT_TRUE(item.Visible);
    EXPECT_EQ(item.FileName, file);
    ASSERT_EQ(item.Sections.Count(), 2);
    const Tqv8Section& s1 = *item.Sections[0];
    EXPECT_EQ(s1.PageGUID, "{PG}");
    EXPECT_EQ(s1.LabelGUID, "{L}");
    // Two of the three children count; "other" is no node even though it has an X.
    ASSERT_EQ(s1.Nodes.Count(), 2);
    EXPECT_DOUBLE_EQ(s1.Nodes[0]->X, 1.5);
    EXPECT_EQ(s1.Nodes[0]->NodeType, ntArc);
    EXPECT_EQ(s1.Nodes[0]->ArcNodeType, anDegrees);
    EXPECT_EQ(s1.Nodes[0]->ArcSegmentCount, 12);
    EXPECT_EQ(s1.Nodes[0]->ArcDegreesPerNode, 5);
    EXPECT_EQ(s1.Nodes[1]->GUID, "{N2}");
    EXPECT_TRUE(item.Sections[1]->Subtract);
    EXPECT_EQ(item.Sections[1]->AttachedToSectionGUID, "{S1}");
    // The permanently locked property is not read at all.
    ASSERT_EQ(item.Properties.Count(), 2);
    // "Secret" lies between the two properties in the file. As it is dropped, "Note" moves up to
    // index 1.
    const Tqv8Property& h = *item.Properties[0];
    EXPECT_EQ(h.Name, "Height");
    // The reference to [Type] is kept as written. It is renamed later, when the objects are made.
    EXPECT_EQ(h.Formula, "[Type] * 2");
    EXPECT_EQ(h.Digits, 3);
    EXPECT_EQ(h.InputType, inp8StoreParent);
    EXPECT_TRUE(h.Locked && h.Reserved);
    EXPECT_EQ(h.Category, "Size");
    // An entry is followed by a line break, the last one included, so the text ends in one.
    EXPECT_EQ(h.ListItems, "8\r\n10\r\n");
    EXPECT_EQ(item.Properties[1]->Name, "Note");
    EXPECT_EQ(item.Properties[1]->ValueType, vtText);
}

TEST_F(Import8EstReadTest, MissingDamagedOrForeignFilesLeaveWhatWasRead)
{
    Tqv8EstimatingItem none;
    // A file that is not there is no load error: the item keeps its defaults, with the area as
    // digitizer type.
    none.LoadFromFile(Dir.filePath("none.est"));
    EXPECT_TRUE(none.Name.isEmpty());
    EXPECT_EQ(none.DigitizerType, dgArea);
    EXPECT_TRUE(none.LoadError.isEmpty());

    Tqv8EstimatingItem other;
    other.LoadFromFile(Dir.writeFile("o.est", R"(<Other Title="x"/>)"));
    EXPECT_TRUE(other.Name.isEmpty());

    // Cut off in the middle, absurd numbers, a link out of the folder:
    // never a crash, and the reason names the file.
    const QString full = QString::fromUtf8(Est("{A}", "", "Cut", 1, R"(<DigitizerObject Type="2"><section><node X="1"/>)"));
    const QString cut = Dir.writeFile("cut.est", full.left(full.size() - 5).toUtf8());
    Tqv8EstimatingItem truncated;
    truncated.LoadFromFile(cut);
    EXPECT_TRUE(truncated.LoadError.contains("cut.est")) << truncated.LoadError.toStdString();
    // The section that stood before the break must not be left behind half read.
    EXPECT_TRUE(truncated.Sections.Count() == 0);

    Tqv8EstimatingItem absurd;
    absurd.LoadFromFile(Dir.writeFile("absurd.est", Est("{B}", "", "Absurd", 7,
        R"(<DigitizerObject Type="123456789"><section><node X="1e300" Y="-5" NodeType="77" ArcSegmentCount="2147483647"/></section></DigitizerObject>)",
        R"(ItemType="-4" PartType="$7FFFFFFF")")));
    // Types without a named constant are kept as plain numbers instead of being corrected. Code
    // that chooses by these fields therefore has to cope with values outside the enumeration.
    EXPECT_EQ(int(absurd.DigitizerType), 123456789);
    EXPECT_EQ(int(absurd.ItemType), -4);
    ASSERT_EQ(absurd.Sections.Count(), 1);
    EXPECT_EQ(absurd.Sections[0]->Nodes[0]->X, 0); // beyond the points' range
    // X and Y are checked one by one, so a Y within range survives next to an X that was replaced
    // by 0.
    EXPECT_EQ(absurd.Sections[0]->Nodes[0]->Y, -5);

    const QString outside = Dir.writeFile("elsewhere/x.est", Est("{X}", "", "Outside", 0));
    ASSERT_TRUE(QFile::link(outside, Dir.filePath("link.est")));
    Tqv8EstimatingItem linked;
    linked.LoadFromFile(Dir.filePath("link.est"));
    EXPECT_TRUE(linked.Name.isEmpty());
    // The reason names the link that was asked for, not the file it points to.
    EXPECT_TRUE(linked.LoadError.contains("link.est"));
}

// ---- Arranging ----------------------------------------------------------------------------------

TEST_F(Import8EstReadTest, ArrangingMovesUnderTheFirstParentAndSortsByOrderIndex)
{
    QStringList files;
    files << Dir.writeFile("1.est", Est("{F}", "", "Folder", 0));
    files << Dir.writeFile("2.est", Est("{B}", "{F}", "Second", 2));
    // Listed after "Second" but with the lower order index, so the sort has something to change.
    files << Dir.writeFile("3.est", Est("{A}", "{F}", "First", 1));
    files << Dir.writeFile("4.est", Est("{F}", "", "Same GUID", 5)); // not the first of {F}
    files << Dir.writeFile("5.est", Est("{C}", "{nobody}", "Orphan", -1));
    // Encrypted items are dropped in this load, whose second argument is true.
    files << Dir.writeFile("6.est", Est("{E}", "", "Locked", 0, QString(), R"(Encrypted="True")"));
    // GUIDs are compared with their letter case when parents are looked up: "{f}" does not find
    // "{F}", so the item stays at the top level.
    files << Dir.writeFile("7.est", Est("{D}", "{f}", "Case differs", 3));
    Tqv8ArrangingTree tree;
    int steps = 0;
    // The callback counts its calls and returns whether the total is 7; returning false would
    // cancel the load. The comma makes the count happen before the result is worked out.
    ASSERT_TRUE(tree.LoadFiles(files, true, [&](int, int ACount) { return ++steps, ACount == 7; }));
    // The dropped item still counts as a step, so there are seven steps for six nodes.
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(tree.Count(), 6); // the encrypted template is gone
    EXPECT_EQ(tree.Top(0)->Text, "Folder");
    ASSERT_TRUE(tree.Arrange());
    // Sorting comes after arranging, when the children have reached the parents under which they
    // are to be ordered.
    tree.Sort();
    // The order indexes behind these names are -1, 0, 3 and 5.
    EXPECT_EQ(TopNames(tree), QStringList({"Orphan", "Folder", "Case differs", "Same GUID"}));
    TMyTreeNode* folder = tree.Top(1);
    ASSERT_EQ(folder->Count(), 2);
    EXPECT_EQ(folder->Item(0)->Text, "First");
    EXPECT_EQ(folder->Item(1)->Text, "Second");
    // The absolute index counts the nodes from 0 with children right after their parent: Orphan 0,
    // Folder 1, First 2, Second 3, Case differs 4, Same GUID 5.
    EXPECT_EQ(folder->Item(1)->AbsoluteIndex(), 3);
    EXPECT_EQ(tree.Top(3)->AbsoluteIndex(), 5);
    // Order index 2 against 1 gives a positive result, meaning that the first argument goes after
    // the second.
    EXPECT_EQ(SortProc(folder->Item(1), folder->Item(0), 0), 1);
}

// A node is not moved under itself or under one of its own descendants, since that would cut the
// whole ring off from the tree.
TEST_F(Import8EstReadTest, CyclicAndSelfParentsStayAtTheTopLevel)
{
    struct Case { const char* Name; QList<QStringList> Items; QStringList Top; };
    // The items are taken in turn. For A->B->C->A, A goes under B and B under C; C would then have
    // to go under A, which already lies below it, so C stays at the top.
    const Case cases[] = {
        {"A->A", {{"{A}", "{A}", "A"}}, {"A"}},
        {"A->B->A", {{"{A}", "{B}", "A"}, {"{B}", "{A}", "B"}}, {"B"}},
        {"A->B->C->A", {{"{A}", "{B}", "A"}, {"{B}", "{C}", "B"}, {"{C}", "{A}", "C"}}, {"C"}},
    };
    for (const Case& c : cases) {
        Tqv8ArrangingTree tree;
        for (const QStringList& i : c.Items) {
            Tqv8EstimatingItem* item = tree.Add()->GetEst8Item();
            item->GUID = i[0];
            item->ParentGUID = i[1];
            item->Name = i[2];
        }
        ASSERT_TRUE(tree.Arrange()) << c.Name;
        EXPECT_EQ(TopNames(tree), c.Top) << c.Name;
        // Whatever shape the ring takes, no item may be lost from the tree.
        EXPECT_EQ(int(tree.AllNodes().size()), int(c.Items.size())) << c.Name;
    }
}

TEST_F(Import8EstReadTest, AnAbsurdlyDeepChainIsCutAndCancelStopsTheArranging)
{
    // Each item the parent of the one before it: one chain 1000 deep.
    Tqv8ArrangingTree tree;
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
        Tqv8EstimatingItem* item = tree.Add()->GetEst8Item();
        item->GUID = QString::number(i);
        // Item 0 names 1 as its parent, 1 names 2, and so on. Item 999 names 1000, which does not
        // exist, and would be the top of the chain.
        item->ParentGUID = QString::number(i + 1);
    }
    ASSERT_TRUE(tree.Arrange());
    int deepest = 0;
    for (TMyTreeNode* node : tree.AllNodes())
        deepest = std::max(deepest, node->Level());
    // The depth is capped, but the two counts below show that the items beyond the cap are kept,
    // just not nested any deeper.
    EXPECT_LT(deepest, cMax8TreeDepth);
    EXPECT_EQ(int(tree.AllNodes().size()), n);
    EXPECT_EQ(tree.Count(), n);

    Tqv8ArrangingTree cancelled;
    for (int i = 0; i < 10; ++i) {
        Tqv8EstimatingItem* item = cancelled.Add()->GetEst8Item();
        item->GUID = QString::number(i);
        // Item 0 names itself and so stays where it is, while the others belong under it.
        item->ParentGUID = QStringLiteral("0");
    }
    int seen = 0;
    EXPECT_FALSE(cancelled.Arrange([&](int, int) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);
    // The callback answers true twice and false at the third call, by which time items 1 and 2
    // have been moved: 10 - 2 = 8. Cancelling stops the work but does not undo the moves already
    // made.
    EXPECT_EQ(cancelled.TopCount(), 8); // the second and third moved
}

// ---- Objects --------------------------------------------------------------------------------------

class Recorder : public TImport8ItemProcessing
{
public:
    // Stands in for the progress display. It keeps the lines and can raise the cancel flag from
    // inside the import, as a user would in the middle of a run.
    void UpdateLastImportLine(const QString& AString) override
    {
        Lines << AString;
        // The new line is already counted here, so a CancelAfter of 3 cancels during the third
        // line. A negative value switches this off.
        if (CancelAfter >= 0 && Lines.size() >= CancelAfter)
            CancelImport = true;
    }
    QStringList Lines;
    int CancelAfter = -1;
};

// Imports into a job that has a "Takeoff" folder for the items and one page, "Sheet 1", for their
// sections. A test writes its files with File, passes them to Import and then looks at the objects
// under Takeoff. Tree and Run stay filled afterwards, so their nodes and lines can be used again.
class Import8ObjectsTest : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        NewChangeGroup(QStringLiteral("Build"));
        Job = Item(Store, QStringLiteral("1001"));
        Pages = TqvTreeObject::New<TqvFolder>(Job, false, QString(), QStringLiteral("Pages"));
        Takeoff = TqvTreeObject::New<TqvFolder>(Job, false, QString(), QStringLiteral("Takeoff"));
        Templates = TqvTreeObject::New<TqvFolder>(Store, false, QString(), QStringLiteral("Templates"));
        Page = TqvTreeObject::New<TqvPage>(Pages, false, QString(), QStringLiteral("Sheet 1"));
        PostChanges();
        // Sections refer to their page by the GUID of the old program, and this list turns it into
        // the page object. Without the entry they would be made with no page.
        PageList.Add(QStringLiteral("{page-1}"), Page);
    }
    // Loads the files, arranges and sorts them, and makes the job objects.
    void Import(const QStringList& AFiles)
    {
        // The order matters: arranging needs the items loaded, sorting needs them under their
        // parents, and the objects are then created in the sorted order.
        Tree.LoadFiles(AFiles, false);
        Tree.Arrange();
        Tree.Sort();
        NewChangeGroup(QStringLiteral("Import"));
        // Children are made along with their top-level node, so the loop runs over the top level
        // and looks at the cancel flag between nodes.
        for (int i = 0; i < Tree.TopCount() && !Run.CancelImport; ++i)
            Run.Proccess8EstItemNode(Takeoff, Tree.Top(i), Labels, PageList);
        PostChanges();
    }
    QString File(const QString& AName, const QByteArray& AContent) { return Data.writeFile("Estimating/" + AName, AContent); }

    ScriptedDialogService Dialogs;
    TqvTreeObject* Job = nullptr;
    TqvTreeObject* Pages = nullptr;
    TqvTreeObject* Takeoff = nullptr;
    TqvTreeObject* Templates = nullptr;
    TqvPage* Page = nullptr;
    Tqv8GUIDList PageList;
    // Filled by the import, with the label GUID of a section leading to the section made from it.
    Tqv8GUIDList Labels;
    Tqv8ArrangingTree Tree;
    Recorder Run;
};

TEST_F(Import8ObjectsTest, ClassesAndTypesOfTheItems)
{
    struct Case { const char* Name; const char* Attributes; const char* Digitizer; TqvClass Class; const char* Type; };
    // An item without a digitizer element becomes an area, the default digitizer type. Types 4 and
    // 7 both give a plain item. Part type 9 is unknown and falls back to "Part"; an empty last
    // column means that the item type is not checked.
    const Case cases[] = {
        {"no digitizer", "", "", TqvArea::StaticClass(), ""},
        {"linear", "", R"(<DigitizerObject Type="1"/>)", TqvLinear::StaticClass(), ""},
        {"equipment", R"(ItemType="1" PartType="3")", R"(<DigitizerObject Type="4"/>)", TqvItem::StaticClass(), "Equipment"},
        {"part 9", R"(ItemType="1" PartType="9")", R"(<DigitizerObject Type="4"/>)", TqvItem::StaticClass(), "Part"},
        {"assembly", R"(ItemType="2")", R"(<DigitizerObject Type="7"/>)", TqvItem::StaticClass(), "Assembly"},
        {"item 8", R"(ItemType="8")", R"(<DigitizerObject Type="4"/>)", TqvItem::StaticClass(), ""},
    };
    QStringList files;
    // The number of files so far serves as order index, so the import keeps the order of the table
    // and the objects can be compared by position.
    for (const Case& c : cases)
        files << File(QString::fromLatin1(c.Name) + ".est",
                      Est(QStringLiteral("{%1}").arg(c.Name), "", c.Name, int(files.size()), c.Digitizer, c.Attributes));
    Import(files);
    ASSERT_EQ(Takeoff->Items()->Count(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        TqvTreeObject* o = Takeoff->Items()->GetItem(i);
        EXPECT_EQ(o->GetName(), cases[i].Name);
        EXPECT_EQ(o->ClassType(), cases[i].Class) << cases[i].Name;
        if (*cases[i].Type) {
            EXPECT_EQ(o->ItemType(), cases[i].Type) << cases[i].Name;
        }
        EXPECT_EQ(o->Items()->Count(), 0) << cases[i].Name;
    }
    // The same table for templates.
    Tqv8ArrangingTree templates;
    // files[2] is the equipment entry. It is a single item, so there is nothing to arrange or
    // sort.
    templates.LoadFiles({files[2]}, true);
    NewChangeGroup(QStringLiteral("Templates"));
    TqvTreeObject* t = Run.Proccess8TemplateItemNode(Templates, templates.Top(0));
    PostChanges();
    EXPECT_EQ(t->Parent(), Templates);
    EXPECT_EQ(t->ItemType(), "Equipment");
}

TEST_F(Import8ObjectsTest, PropertiesFollowTheirValueTypesAndTypeIsRenamed)
{
    // The item brings a property of its own called "TYPE", which would clash with the type
    // property that the objects already have. It is stored as "Type~" instead.
    Import({File("a.est", Est("{A}", "", "Walls", 0, R"(
        <DigitizerObject Type="4"/>
        <ItemProperty Property="TYPE" Value="Brick" ValueType="1"/>
        <ItemProperty Property="Height" Value="[type] * 2 + [TYPE]" ValueType="0" Units="ft" Digits="3"
                      Category="Size" InputType="1" Locked="True" Reserved="True" Adjust="x">
          <DropDownList><i>8</i><i>10</i></DropDownList></ItemProperty>
        <ItemProperty Property="Fill" Value="Solid" ValueType="2"/>
        <ItemProperty Property="Calc" Value="Result := 1" ValueType="8" InputType="2"/>
        <ItemProperty Property="Basic" Value="x = 1" ValueType="7"/>
        <ItemProperty Property="Description" Value="plain" ValueType="1"/>)",
                          R"(ItemType="3")"))});
    TqvTreeObject* walls = Takeoff->Items()->ByName("Walls");
    ASSERT_NE(walls, nullptr);
    TqvPropertyList* props = walls->Properties();
    ASSERT_NE(props->ByName("Type~"), nullptr);
    EXPECT_EQ(props->GetFormula("Type~"), "Brick");
    // Item type 3 makes a folder, and "Brick" has not replaced that.
    EXPECT_EQ(walls->ItemType(), "Folder"); // the type property itself is untouched
    TqvProperty* h = props->ByName("Height");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->ClassType(), TqvNumberProperty::StaticClass());
    // References are renamed together with the property and in any letter case: both [type] and
    // [TYPE] become [Type~]. Otherwise the formula would pick up the item's own type instead of
    // the imported value.
    EXPECT_EQ(h->GetFormula(), "[Type~] * 2 + [Type~]");
    EXPECT_EQ(h->Units(), "ft");
    EXPECT_EQ(h->DecimalPlaces(), "3");
    EXPECT_EQ(h->Group(), "Size");
    EXPECT_TRUE(h->IsInput());
    // Input type 1 stores locally; "Calc" below has type 2 and stores in the parent.
    EXPECT_EQ(h->InputType(), inpStoreLocal);
    EXPECT_TRUE(h->UserLocked());
    // The Reserved attribute of the file becomes the hidden flag.
    EXPECT_TRUE(h->SystemHidden());
    EXPECT_EQ(h->Adjust(), "x");
    EXPECT_EQ(h->SimpleList(), "8\r\n10\r\n");
    EXPECT_EQ(props->ByName("Fill"), nullptr); // no counterpart: skipped with its formula
    TqvProperty* calc = props->ByName("Calc");
    ASSERT_NE(calc, nullptr);
    // Value types 7 and 8 both make expressions and differ in the language: 8 is Pascal, 7 is
    // Basic.
    EXPECT_TRUE(calc->Expression());
    EXPECT_EQ(calc->ExpressionType(), etPascal);
    EXPECT_EQ(calc->InputType(), inpStoreParent);
    EXPECT_EQ(props->ByName("Basic")->ExpressionType(), etBasic);
    // In a job the description stays a text property.
    EXPECT_EQ(props->ByName("Description")->ClassType(), TqvTextProperty::StaticClass());
    // No ItemProperty element asks for this one. The import adds it from the attribute of the
    // item, hidden.
    TqvProperty* order = props->ByName("OrderIndex");
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->SystemHidden());
    EXPECT_TRUE(order->StorageDefinition());

    // A template's description is a memo.
    NewChangeGroup(QStringLiteral("Template"));
    // The very node that was imported into the job is used again, so the difference in class comes
    // from the template path and not from the data.
    TqvTreeObject* t = Run.Proccess8TemplateItemNode(Templates, Tree.Top(0));
    PostChanges();
    EXPECT_EQ(t->Properties()->ByName("Description")->ClassType(), TqvMemoProperty::StaticClass());
}

TEST_F(Import8ObjectsTest, SectionsLieOnTheirPagesWithPointsZOrderAndSubtractions)
{
    // The first section gives its page as "{PAGE-1}" while the list holds "{page-1}"; page GUIDs
    // are matched ignoring case, unlike the parent GUIDs in the arranging tree.
    Import({File("a.est", Est("{A}", "", "Floor", 5, R"(
        <DigitizerObject Type="0" Color="255" Visible="False">
          <section GUID="{S1}" PageGUID="{PAGE-1}" LabelGUID="{L1}">
            <node X="0" Y="0"/><node X="100" Y="0" NodeType="1" ArcNodeType="1" ArcSegmentCount="8" ArcDegreesPerNode="15"/>
            <node X="100" Y="100" NodeType="2"/><node X="0" Y="100" NodeType="9"/>
          </section>
          <section GUID="{S2}" PageGUID="{page-1}" Subtract="True" AttachedToSectionGUID="{S1}">
            <node X="10" Y="10"/><node X="20" Y="10"/><node X="20" Y="20"/>
          </section>
          <section GUID="{S3}" PageGUID="{gone}" Subtract="True" AttachedToSectionGUID="{nothing}"/>
        </DigitizerObject>)"))});
    auto* floor = dynamic_cast<TqvArea*>(Takeoff->Items()->ByName("Floor"));
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->GetColor(), 255);
    // Three sections are in the file, but the second is attached to the first and lies below it,
    // which leaves two direct children.
    ASSERT_EQ(floor->Items()->Count(), 2);
    auto* s1 = dynamic_cast<TqvAreaSection*>(floor->Items()->GetItem(0));
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->GetPage(), Page);
    // Visible is given once, on the digitizer element, and passed on to the section.
    EXPECT_FALSE(s1->GetVisible());
    // The order index is taken off the largest 32-bit integer: 2147483647 - 5 = 2147483642. A
    // lower order index thus gives a higher ZOrder.
    EXPECT_EQ(s1->Properties()->GetValueFloat("ZOrder", 0), 2147483642.0);
    // The arc's own points come between the nodes; the nodes keep their order.
    TqvSimplePointList nodes;
    // The filter asks for normal and arc points, which leaves out the points that the arc itself
    // generates.
    s1->GetPoints()->GetPoints(&nodes, TPointTypes{ptNormal, ptArc});
    ASSERT_EQ(nodes.Count(), 3); // the arc child node is one of the arc's own
    EXPECT_EQ(nodes[0]->Point(), (TFloatPoint{0, 0}));
    TqvPoint* arc = nodes[1];
    EXPECT_EQ(arc->PointType(), ptArc);
    EXPECT_EQ(arc->ArcPointType(), apDegrees);
    EXPECT_EQ(arc->ArcSegmentCount(), 8);
    EXPECT_EQ(arc->ArcDegreesPerNode(), 15);
    EXPECT_EQ(arc->Point(), (TFloatPoint{100, 0}));
    // Node type 9 has no counterpart: the point keeps its default.
    EXPECT_EQ(nodes[2]->Point(), (TFloatPoint{0, 100}));
    EXPECT_EQ(nodes[2]->PointType(), ptNormal);
    // The file has "{L1}", so labels too are found ignoring case.
    EXPECT_EQ(Labels.Find("{l1}"), s1);
    // The cut-out is a child of its base section, of the area's cut-out class.
    ASSERT_EQ(s1->Items()->Count(), 1);
    EXPECT_EQ(s1->Items()->GetItem(0)->ClassType(), TqvAreaSubtractSection::StaticClass());
    // A cut-out of no known section, on a page that was not imported: an
    // ordinary section without a page, and the debug line in the log.
    auto* s3 = dynamic_cast<TqvSection*>(floor->Items()->GetItem(1));
    ASSERT_NE(s3, nullptr);
    // The base section "{nothing}" cannot be found, so the Subtract flag has no effect on the
    // class.
    EXPECT_EQ(s3->ClassType(), TqvAreaSection::StaticClass());
    EXPECT_EQ(s3->GetPage(), nullptr);
    QFile log(ActionLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // An unknown page does not stop the import; this line in the log is the trace it leaves.
    EXPECT_TRUE(log.readAll().contains("Original page not found in Proccess8EstItemNode"));
    EXPECT_TRUE(Run.Lines.contains("    Processing 0 (Section 2) of 1 estimating items"));
}

TEST_F(Import8ObjectsTest, SiblingsAreMadeInOrderIndexOrderAndCancelStops)
{
    // Set before Import, which does the whole run in one call.
    Run.CancelAfter = 3;
    // The files are listed out of order, with "Two" ahead of "One", so the result below depends on
    // the sort.
    Import({File("f.est", Est("{F}", "", "Folder", 0, R"(<DigitizerObject Type="4"/>)", R"(ItemType="3")")),
            File("b.est", Est("{B}", "{F}", "Two", 2, R"(<DigitizerObject Type="4"/>)")),
            File("a.est", Est("{A}", "{F}", "One", 1, R"(<DigitizerObject Type="4"/>)")),
            File("c.est", Est("{C}", "{F}", "Three", 3, R"(<DigitizerObject Type="4"/>)")),
            File("d.est", Est("{D}", "", "Later", 4))});
    TqvTreeObject* folder = Takeoff->Items()->ByName("Folder");
    ASSERT_NE(folder, nullptr);
    // The third line cancels: "Three" and the next top-level item are not made.
    EXPECT_EQ(ChildNames(folder), QStringList({"One", "Two"}));
    // "Two" was being processed when the flag went up and is still made. The flag is then seen at
    // both levels: by the folder's children and by the loop in Import.
    EXPECT_EQ(ChildNames(Takeoff), QStringList({"Folder"}));
    // The total is the number of items loaded, 5, and does not shrink when the run is cancelled.
    EXPECT_EQ(Run.Lines, QStringList({"    Processing 1 of 5 estimating items", "    Processing 2 of 5 estimating items",
                                      "    Processing 3 of 5 estimating items"}));
    // The default of -1 would show up if the property were missing, so 1 proves that the index was
    // stored.
    EXPECT_EQ(folder->Items()->GetItem(0)->Properties()->GetValueInt("OrderIndex", -1), 1);
}

} // namespace
