// The templates panel over two record-keeping storages under \Storages, each
// with a "Templates" folder: tab order, the selected tab, lazy loading of
// collapsed folders (counted by the storages), per-tree expanded marks, the
// row drawing, and launching by the strip, the record key and double click.
#include "RecordStorage.h"
#include "model/qvChangeGroupSteps.h"
#include "SidePanelTestSupport.h"
#include "../qvJobStateSupport.h"
#include "model/qvScriptProperty.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"
#include "workspace/tools/qvRecordTool.h"

#include <QAction>
#include <QComboBox>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

namespace {

// A flat 16 by 16 fill lets a drawing test name a picture from one sampled pixel, wherever inside
// the picture that pixel falls.
QImage solid(QColor AColor)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(AColor);
    return image;
}

// Builds the tree the tests share: Company holds the tabs Walls and Doors, Personal holds Floors
// and Misc, and Walls holds the folder Framing (with Stud in it) followed by Drywall. Doors,
// Floors and Misc stay empty, so a panel showing one of them has no rows. Tests that need more
// templates add them before opening the panel, or post a change group afterwards.
class TemplatesPanelTest : public SidePanelFixture, protected RecordTreeBuilders
{
protected:
    // The base fixture comes first because the root object is used below. The storage records and
    // call counters are reached through functions and not held by the fixture, so they are cleared
    // before the storages are made; otherwise counts from an earlier test would add to this one.
    void SetUp() override
    {
        SidePanelFixture::SetUp();
        RegisterQvClass(TqvStoreItem::StaticClass());
        RegisterQvClass(TqvRecordStorage::StaticClass());
        Banks().clear();
        Calls().clear();
        // Distinct pictures for the launch button and the quantity kinds.
        SetToolBarImages([](int AIndex) {
            // An index outside the list gives a null image, so no other tool bar picture can put
            // one of the sampled colours on the screen.
            switch (AIndex) {
            case 29: return solid(Qt::blue);     // area
            case 30: return solid(Qt::yellow);   // linear
            case 31: return solid(Qt::cyan);     // segment
            case 32: return solid(Qt::green);    // count
            case 37: return solid(Qt::magenta);  // launch
            default: return QImage();
            }
        });
        Storages = RootObject()->Items()->ByName(QStringLiteral("Storages"));
        NewChangeGroup(QStringLiteral("Templates"));
        Company = NewStorage(Storages, QStringLiteral("Company"), QStringLiteral("company"));
        Personal = NewStorage(Storages, QStringLiteral("Personal"), QStringLiteral("personal"));
        TqvTreeObject* companyTemplates = Folder(Company, QStringLiteral("Templates"));
        TqvTreeObject* personalTemplates = Folder(Personal, QStringLiteral("Templates"));
        // The order numbers differ from the order of creation and alternate between the storages:
        // Doors 0 in Company, Floors 1 in Personal, Walls 2 in Company. A list that merely joined
        // the two storages, or kept creation order, would fail the tab order test.
        Walls = Tab(companyTemplates, QStringLiteral("Walls"), 2);
        Doors = Tab(companyTemplates, QStringLiteral("Doors"), 0);
        Floors = Tab(personalTemplates, QStringLiteral("Floors"), 1);
        // A negative order stores no TabOrderIndex, which makes Misc the tab whose index the panel
        // has to supply.
        Misc = Tab(personalTemplates, QStringLiteral("Misc"), -1);
        Framing = Folder(Walls, QStringLiteral("Framing"));
        Stud = Template(Framing, QStringLiteral("Stud"));
        Drywall = Template(Walls, QStringLiteral("Drywall"));
        PostChanges();
    }
    // Takes back the picture function set in SetUp, so that later tests do not draw with the
    // coloured squares.
    void TearDown() override
    {
        SetToolBarImages(nullptr);
        SidePanelFixture::TearDown();
    }

    static TqvTreeObject* Folder(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvFolder>(AParent, false, QStringLiteral("Folder"), AName);
    }
    // Creates the item outside undo, so preparing a test adds no step to those it later counts.
    // The type is empty unless given; a launch that records needs one, or it asks about the
    // missing type.
    static TqvTreeObject* Template(TqvTreeObject* AParent, const QString& AName, const QString& AType = QString())
    {
        TqvTreeObject* t = nullptr;
        WithoutUndo([&] { t = TqvTreeObject::New<TqvItem>(AParent, false, AType, AName); });
        return t;
    }
    // Leaves the property out for a negative order instead of storing the number, because a tab
    // with no index and a tab with index -1 are different cases.
    static TqvTreeObject* Tab(TqvTreeObject* AParent, const QString& AName, int AOrder)
    {
        TqvTreeObject* tab = Folder(AParent, AName);
        if (AOrder >= 0)
            tab->Properties()->SetValue(QStringLiteral("TabOrderIndex"), Value(int32_t(AOrder)));
        return tab;
    }
    // Writes the setting only. A panel that is already open takes it up at its next LoadComboBox,
    // so tests either set it before creating the panel or refill afterwards.
    static void SelectSetting(const QString& AText)
    {
        Settings()->SetSetting(QStringLiteral("Templates Sidebar Selected Item"), Value(AText), false);
    }
    // A null string, as from QString(), leaves the setting as it is. The test is isNull and not
    // isEmpty, so an empty but non-null text would be written as the selection.
    TTemplatesSidebarForm* Open(const QString& ASelected)
    {
        if (!ASelected.isNull())
            SelectSetting(ASelected);
        return Docked();
    }
    // A new panel docked in its group of the bar, the way the side bars hold it.
    TTemplatesSidebarForm* Docked()
    {
        // The panel fills when it is painted, and show() only queues that. Running the events here
        // lets callers read tabs and rows as soon as they have the pointer.
        auto* panel = TqvDockForm::Create<TTemplatesSidebarForm>(Bar);
        panel->Dock();
        panel->show();
        QApplication::processEvents();
        return panel;
    }
    static QStringList Tabs(TTemplatesSidebarForm* APanel)
    {
        QStringList r;
        for (int i = 0; i < APanel->ComboBox1->count(); ++i)
            r << APanel->ComboBox1->itemText(i);
        return r;
    }
    // Lists the rows in tree order with one dot for each level below the top, so an open Framing
    // reads "Framing", ".Stud", "Drywall". A node without a tree object gives its dots alone.
    static QStringList Rows(TTemplatesSidebarForm* APanel)
    {
        QStringList r;
        for (TqvcxTreeListNode* n = APanel->cxTreeList1->Root()->GetNext(); n; n = n->GetNext())
            r << QString(n->Level(), QLatin1Char('.')) + (n->GetTreeObject() ? n->GetTreeObject()->GetName() : QString());
        return r;
    }
    // Finds a row by the name of its object. The first match in tree order wins, so names within a
    // test should be unique; the result is null when no row has the name, for instance because its
    // folder has not been loaded.
    static TqvcxTreeListNode* Node(TTemplatesSidebarForm* APanel, const QString& AName)
    {
        for (TqvcxTreeListNode* n = APanel->cxTreeList1->Root()->GetNext(); n; n = n->GetNext())
            if (n->GetTreeObject() && n->GetTreeObject()->GetName() == AName)
                return n;
        return nullptr;
    }
    // The rectangle of column 1 in viewport coordinates, the same ones used by the simulated mouse
    // events and by the pixels of a grabbed viewport.
    static QRect NameCell(TTemplatesSidebarForm* APanel, TqvcxTreeListNode* ANode)
    {
        return APanel->cxTreeList1->visualRect(APanel->cxTreeList1->IndexOfNode(ANode, 1));
    }
    TqvTreeObject* NewTakeoffItemsAfter(int ACount) const
    {
        return Takeoff->Items()->Count() > ACount ? Takeoff->Items()->GetItem(Takeoff->Items()->Count() - 1) : nullptr;
    }

    // These point into the model tree, and the fixture does not delete them. A test that unloads a
    // storage or deletes a tab must not use the pointers below it any more.
    TqvTreeObject* Storages = nullptr;
    TqvRecordStorage* Company = nullptr;
    TqvRecordStorage* Personal = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Doors = nullptr;
    TqvTreeObject* Floors = nullptr;
    TqvTreeObject* Misc = nullptr;
    TqvTreeObject* Framing = nullptr;
    TqvTreeObject* Stud = nullptr;
    TqvTreeObject* Drywall = nullptr;
};

// ---- Tabs ----------------------------------------------------------------------------------------

TEST_F(TemplatesPanelTest, TabsFollowTabOrderIndexAndOneWithoutItGoesLastAndKeepsItsPlace)
{
    TTemplatesSidebarForm* panel = Open(QString());
    EXPECT_TRUE(panel->DataValid());
    // Doors 0, Floors 1, Walls 2, then Misc without an index. Three entries stand before Misc,
    // hence the 3 expected below.
    EXPECT_EQ(Tabs(panel), (QStringList{"Doors", "Floors", "Walls", "Misc"}));
    // The tab without an index got the number of entries before it, and
    // keeps it once posted.
    EXPECT_EQ(Misc->Properties()->GetValueInt(QStringLiteral("TabOrderIndex"), -1), 3);
    NewChangeGroup(QStringLiteral("Other"));
    PostChanges();
    // The check above reads the object in memory; this one reads the record that the storage
    // keeps, which shows that the index was really written.
    EXPECT_TRUE(Record("personal", Misc).contains(QLatin1String("TabOrderIndex")));
}

TEST_F(TemplatesPanelTest, TheSelectedTabComesFromTheSettingElseTheFirst)
{
    // The order of the cases matters. "Gone" runs after "Walls", so falling back to Doors shows
    // that an unknown name selects the first tab rather than keeping the last one, and the empty
    // rows show that those of Walls were removed.
    const struct
    {
        const char* Setting;
        const char* Selected;
        QStringList Rows;
    } cases[] = {
        {"", "Doors", {}},
        {"Walls", "Walls", {"Framing", "Drywall"}},
        {"Gone", "Doors", {}},
    };
    TTemplatesSidebarForm* panel = Open(QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        SelectSetting(QString::fromLatin1(c.Setting));
        panel->LoadComboBox();
        EXPECT_EQ(panel->ComboBox1->currentText(), QString::fromLatin1(c.Selected));
        EXPECT_EQ(Rows(panel), c.Rows);
    }
    // Choosing an entry remembers its text and shows the tab.
    emit panel->ComboBox1->activated(2);
    // Entry 2 of Doors, Floors, Walls, Misc is Walls. The last case left Doors current, and
    // emitting the signal by hand does not move the box, so the panel has to work from the index
    // it is passed.
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("Templates Sidebar Selected Item"), QString()),
              QStringLiteral("Walls"));
    EXPECT_EQ(Rows(panel), (QStringList{"Framing", "Drywall"}));
}

TEST_F(TemplatesPanelTest, NewRenamedAndRemovedTabsFollowTheModel)
{
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    NewChangeGroup(QStringLiteral("New Tab"));
    TqvTreeObject* roofs = Folder(Personal->Items()->ByName(QStringLiteral("Templates")), QStringLiteral("Roofs"));
    PostChanges();
    // Only the presence of the new tab is checked, not its place, since it was created without a
    // TabOrderIndex.
    EXPECT_TRUE(Tabs(panel).contains(QStringLiteral("Roofs")));
    NewChangeGroup(QStringLiteral("Rename"));
    roofs->SetName(QStringLiteral("Roofing"));
    PostChanges();
    EXPECT_TRUE(Tabs(panel).contains(QStringLiteral("Roofing")));
    // Renaming one tab refreshes the list but must not move the selection away from another.
    EXPECT_EQ(panel->ComboBox1->currentText(), QStringLiteral("Walls"));
    // A template added under the shown tab gets its row.
    NewChangeGroup(QStringLiteral("New Template"));
    Template(Walls, QStringLiteral("Siding"));
    PostChanges();
    EXPECT_EQ(Rows(panel), (QStringList{"Framing", "Drywall", "Siding"}));
    // Removing the shown tab shows the tab selected after it.
    NewChangeGroup(QStringLiteral("Delete"));
    Walls->Delete();
    PostChanges();
    EXPECT_FALSE(Tabs(panel).contains(QStringLiteral("Walls")));
    // Which tab follows is left open; what counts is that one is selected and that no row of the
    // deleted tab remains.
    EXPECT_NE(panel->SelectedTab(), nullptr);
    EXPECT_FALSE(Rows(panel).contains(QStringLiteral("Drywall")));
}

TEST_F(TemplatesPanelTest, HiddenPanelOnlyMarksItsDataInvalidAndFillsAtItsFirstPaint)
{
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    panel->hide();
    // The same call fills a visible panel at once, as other tests rely on. While hidden it only
    // drops the valid flag, so no storage is read for a panel nobody sees.
    panel->LoadComboBox();
    EXPECT_FALSE(panel->DataValid());
    panel->show();
    // show() only queues the paint that does the filling, so the posted events have to run before
    // the rows are read.
    SidePanelFixture::RunPosted();
    EXPECT_TRUE(panel->DataValid());
    EXPECT_EQ(Rows(panel), (QStringList{"Framing", "Drywall"}));
}

// ---- Lazy loading and expanded marks -------------------------------------------------------------

TEST_F(TemplatesPanelTest, CollapsedFolderLoadsItsChildrenOnlyWhenExpanded)
{
    // The keys are taken while the objects still exist, because the counters are looked up by key
    // after the storages have been unloaded.
    const QString kWalls = Key(Walls);
    const QString kFraming = Key(Framing);
    // SetUp left every folder in memory. Without unloading, the panel would find the children
    // there and the list counters would say nothing about when they are read.
    Company->Unload();
    Personal->Unload();
    // Unloading ends these objects, so the pointers are cleared and the rows are found by name
    // from here on.
    Walls = Framing = Stud = Drywall = nullptr;
    // Cleared after the unloading, so that only reads caused by the panel are counted.
    Calls().clear();

    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    EXPECT_EQ(Rows(panel), (QStringList{"Framing", "Drywall"}));
    EXPECT_EQ(Calls().value("list" + kWalls), 1);
    // Filling the tab reads the children of Walls once and stops there: Framing has its row but
    // its own list has not been asked for.
    EXPECT_EQ(Calls().value("list" + kFraming), 0);
    TqvcxTreeListNode* framing = Node(panel, QStringLiteral("Framing"));
    ASSERT_NE(framing, nullptr);
    // The folder has to offer its expand button before its children are known, or the user could
    // never cause them to be loaded.
    EXPECT_TRUE(framing->HasButton());

    panel->cxTreeList1->expand(panel->cxTreeList1->IndexOfNode(framing));
    EXPECT_EQ(Calls().value("list" + kFraming), 1);
    EXPECT_EQ(Rows(panel), (QStringList{"Framing", ".Stud", "Drywall"}));
    TqvTreeObject* framingObject = framing->GetTreeObject();
    // The mark is kept on the model object, with the tree list as its key. That is why it outlives
    // the nodes of one fill and can differ between panels.
    EXPECT_TRUE(framingObject->GetExpandedInTemplatesTree(panel->cxTreeList1));

    // A refill keeps it open; collapsing clears the mark.
    panel->LoadComboBox();
    // The node is looked up again because a refill may replace the nodes; the model object taken
    // earlier stays valid and is used for the last check.
    framing = Node(panel, QStringLiteral("Framing"));
    EXPECT_TRUE(panel->cxTreeList1->isExpanded(panel->cxTreeList1->IndexOfNode(framing, 0)));
    EXPECT_EQ(Rows(panel), (QStringList{"Framing", ".Stud", "Drywall"}));
    panel->cxTreeList1->collapse(panel->cxTreeList1->IndexOfNode(framing));
    EXPECT_FALSE(framingObject->GetExpandedInTemplatesTree(panel->cxTreeList1));
}

TEST_F(TemplatesPanelTest, EachInstanceKeepsItsOwnExpandedMarks)
{
    TTemplatesSidebarForm* first = Open(QStringLiteral("Walls"));
    // Opened without touching the setting, so both panels read the same selection and show Walls.
    TTemplatesSidebarForm* second = Docked();
    // Only the panel of the active group is visible, and LoadComboBox on a hidden one merely marks
    // its data invalid. Each panel is therefore brought forward before it is refilled and read.
    Bar->SetActiveGroup(first->NavBarGroup());
    QApplication::processEvents();
    first->LoadComboBox();
    first->cxTreeList1->expand(first->cxTreeList1->IndexOfNode(Node(first, QStringLiteral("Framing"))));
    EXPECT_TRUE(Framing->GetExpandedInTemplatesTree(first->cxTreeList1));
    // Both panels show the same Framing object, so a single mark per object would fail here.
    EXPECT_FALSE(Framing->GetExpandedInTemplatesTree(second->cxTreeList1));

    Bar->SetActiveGroup(second->NavBarGroup());
    QApplication::processEvents();
    second->LoadComboBox();
    // Stud is already in memory by now; the folder stays closed here because this panel has no
    // mark for it, not because its children are missing.
    EXPECT_EQ(Rows(second), (QStringList{"Framing", "Drywall"}));
    Bar->SetActiveGroup(first->NavBarGroup());
    QApplication::processEvents();
    first->LoadComboBox();
    EXPECT_EQ(Rows(first), (QStringList{"Framing", ".Stud", "Drywall"}));
}

// ---- Drawing --------------------------------------------------------------------------------------

TEST_F(TemplatesPanelTest, ColourBoxAndQuantityIconsAreDrawnFromTheRight)
{
    TqvTreeObject* painted = Template(Walls, QStringLiteral("Painted"));
    // 255 has only its low byte set, and the box is expected to be red, so the stored number
    // carries red in the low byte. Read as a QRgb it would be blue.
    WithoutUndo([&] { painted->Properties()->SetValue(QStringLiteral("COLOR"), Value(int32_t(255))); });
    // The formula names two quantities, so two icons are due: area for [Area] and count for [Point
    // Count].
    WithoutUndo([&] { painted->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("[Area] + [Point Count]"))); });
    TqvTreeObject* linear = Template(Walls, QStringLiteral("Plain"));
    WithoutUndo([&] { linear->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("[Linear Total]"))); });
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    const QImage image = panel->cxTreeList1->viewport()->grab().toImage();
    const auto at = [&](int AX, int AY) { return QColor(image.pixel(AX, AY)); };

    const QRect cell = NameCell(panel, Node(panel, QStringLiteral("Painted")));
    ASSERT_FALSE(cell.isEmpty());
    // QRect::right() is the last pixel inside the rectangle, so one is added to measure the
    // distances below from the cell's outer edge.
    const int right = cell.right() + 1;
    const int y = cell.center().y();
    // Makes sure the sampled positions lie inside the grabbed image, since a pixel outside it has
    // no meaningful colour.
    ASSERT_LT(right, image.width());
    EXPECT_EQ(at(right - 9, y), QColor(Qt::red));              // the colour box
    EXPECT_NE(at(right - 1, y), QColor(Qt::red));              // 2 pixels inside the cell's end
    EXPECT_EQ(at(right - 28, y), QColor(Qt::green));           // count, first from the right
    EXPECT_EQ(at(right - 44, y), QColor(Qt::blue));            // area, 16 pixels left of it
    // A third icon would be centred here, another 16 pixels to the left. The formula has no linear
    // quantity, so none may be drawn.
    EXPECT_NE(at(right - 60, y), QColor(Qt::yellow));

    // Without a colour the first icon sits 18 pixels from the cell's end.
    const QRect plain = NameCell(panel, Node(panel, QStringLiteral("Plain")));
    const int py = plain.center().y();
    // The 16 pixel icon starts 18 pixels from the end, so its centre is at 18 - 8 = 10. Beside a
    // colour box the first icon was sampled at 28, which means the box takes up 18 pixels.
    EXPECT_EQ(at(plain.right() + 1 - 10, py), QColor(Qt::yellow));
    EXPECT_NE(at(plain.right() + 1 - 26, py), QColor(Qt::red));
}

TEST_F(TemplatesPanelTest, HotRowShowsTheLaunchButtonOnlyForATemplateWithALaunchAction)
{
    // Only Drywall gets an action. Framing has none and serves as the counterexample when it is
    // hovered in the same way.
    WithoutUndo([&] { Drywall->Properties()->SetValue(QStringLiteral("LaunchAction"), Value(QStringLiteral("Record"))); });
    PostChanges();
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    QWidget* viewport = panel->cxTreeList1->viewport();
    for (const char* name : {"Drywall", "Framing"}) {
        SCOPED_TRACE(name);
        const QRect cell = NameCell(panel, Node(panel, QString::fromLatin1(name)));
        const QPoint strip(8, cell.center().y());
        QMouseEvent move(QEvent::MouseMove, strip, viewport->mapToGlobal(strip), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // Sent directly to the viewport, so the hot row has changed before the grab and the real
        // pointer plays no part.
        QApplication::sendEvent(viewport, &move);
        const QImage image = viewport->grab().toImage();
        // Compares two truth values: the pixel must be magenta for Drywall and must not be for
        // Framing, although both rows are hot when sampled.
        EXPECT_EQ(QColor(image.pixel(8, cell.center().y())) == QColor(Qt::magenta), QByteArray(name) == "Drywall");
    }
}

// ---- Launching ---------------------------------------------------------------------------------------

TEST_F(TemplatesPanelTest, LaunchStripAndRecordKeyStartATakeoffFromTheTemplate)
{
    TqvTreeObject* quick = Template(Walls, QStringLiteral("Quick Area"), QStringLiteral("Area"));
    WithoutUndo([&] { quick->Properties()->SetValue(QStringLiteral("LaunchAction"), Value(QStringLiteral("Record"))); });
    WithoutUndo([&] { quick->Properties()->SetValue(QStringLiteral("SUPPRESSINPUTONLAUNCH"), Value(true)); });
    PostChanges();
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    const QRect cell = NameCell(panel, Node(panel, QStringLiteral("Quick Area")));

    // The strip at the left edge.
    const int before = Takeoff->Items()->Count();
    QTest::mouseClick(panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, cell.center().y()));
    ASSERT_EQ(Takeoff->Items()->Count(), before + 1);
    // New items are appended, so the old count is also the index of the new one.
    EXPECT_EQ(Takeoff->Items()->GetItem(before)->GetName(), QStringLiteral("Quick Area"));
    EXPECT_NE(dynamic_cast<TmaRecord*>(CurrentMouseAction()), nullptr);
    // Ends the recording but keeps the item, which is why the count below is still before + 1.
    PointerTools()->CancelCurrentTool();

    // A press further right only focuses the row.
    QTest::mouseClick(panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, cell.center().y()));
    EXPECT_EQ(Takeoff->Items()->Count(), before + 1);
    // This focus also prepares the next part: the record key launches the focused template, with
    // no mouse position involved.
    EXPECT_EQ(panel->cxTreeList1->GetFocusedTreeObject(), quick);

    // The record key, while the panel holds the focus.
    Host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
    panel->cxTreeList1->setFocus();
    QApplication::processEvents();
    // The key goes to the active form, so without this check a focus problem would look like a
    // failure of the launch itself.
    ASSERT_EQ(TqvFormList::ActiveForm(), panel);
    bool handled = false;
    FormList()->ProcessKeyDown('R', 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Takeoff->Items()->Count(), before + 2);
    EXPECT_NE(dynamic_cast<TmaRecord*>(CurrentMouseAction()), nullptr);
    PointerTools()->CancelCurrentTool();
    // Another key does nothing.
    handled = false;
    // The flag is reset first, because the true left by the previous key would otherwise hide
    // whether this one was refused.
    FormList()->ProcessKeyDown('Q', 0, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(Takeoff->Items()->Count(), before + 2);
}

TEST_F(TemplatesPanelTest, DoubleClickRunsTheRunScriptAloneElseAsksAboutAMissingType)
{
    // Both templates have the unknown type Ghost and the same double click action. They differ
    // only in the Run script, so the missing dialog for this one shows that the script replaces
    // the recording and its type check.
    TqvTreeObject* scripted = Template(Walls, QStringLiteral("Scripted"), QStringLiteral("Ghost"));
    TqvTreeObject* ghost = Template(Walls, QStringLiteral("Ghost Item"), QStringLiteral("Ghost"));
    WithoutUndo([&] {
        auto* run = static_cast<TqvScriptProperty*>(scripted->Properties()->New(
            TqvScriptProperty::StaticClass(), QStringLiteral("Run"), QStringLiteral("SetPropertyFormula('', 'Ran', '1');")));
        run->SetScriptLanguage(qvlPascal);
        for (TqvTreeObject* o : {scripted, ghost}) {
            o->Properties()->SetValue(QStringLiteral("DoubleClickAction"), Value(QStringLiteral("Record")));
            o->Properties()->SetValue(QStringLiteral("SUPPRESSINPUTONDOUBLECLICK"), Value(true));
        }
    });
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    const auto doubleClick = [&](const QString& AName) {
        // The cell is worked out for each click, from the row as it is at that moment.
        const QRect cell = NameCell(panel, Node(panel, AName));
        QTest::mouseDClick(panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    const int before = Takeoff->Items()->Count();

    doubleClick(QStringLiteral("Scripted"));
    EXPECT_EQ(scripted->Properties()->GetValueString(QStringLiteral("Ran"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Takeoff->Items()->Count(), before);

    // The answer is set before the click, because the question is asked and answered while the
    // double click is being handled.
    Dialogs.answer(mrNo);
    doubleClick(QStringLiteral("Ghost Item"));
    // Stops the test here if nothing was asked, since the next lines read the first recorded call.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Item does not have a valid type.\nDo you want to continue?"));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtWarning);
    EXPECT_EQ(Takeoff->Items()->Count(), before);

    Dialogs.answer(mrYes);
    doubleClick(QStringLiteral("Ghost Item"));
    // Yes creates the item despite its unknown type; after No the count had stayed the same.
    ASSERT_EQ(Takeoff->Items()->Count(), before + 1);
    EXPECT_EQ(Takeoff->Items()->GetItem(before)->GetName(), QStringLiteral("Ghost Item"));
}

TEST_F(TemplatesPanelTest, ALaunchIsUndoneInStepsNamedAfterItsCommand)
{
    TqvTreeObject* quick = Template(Walls, QStringLiteral("Quick Area"), QStringLiteral("Area"));
    WithoutUndo([&] { quick->Properties()->SetValue(QStringLiteral("LaunchAction"), Value(QStringLiteral("Record"))); });
    WithoutUndo([&] { quick->Properties()->SetValue(QStringLiteral("SUPPRESSINPUTONLAUNCH"), Value(true)); });
    TqvTreeObject* scripted = Template(Walls, QStringLiteral("Scripted"));
    WithoutUndo([&] {
        auto* run = static_cast<TqvScriptProperty*>(scripted->Properties()->New(
            TqvScriptProperty::StaticClass(), QStringLiteral("Run"), QStringLiteral("SetPropertyFormula('', 'Ran', '1');")));
        run->SetScriptLanguage(qvlPascal);
    });
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    auto cell = [panel](const QString& AName) { return NameCell(panel, Node(panel, AName)); };
    // Reads the caption through a temporary action, so no window or real button is needed to learn
    // the name of the next step to undo.
    auto undoCaption = [] {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    };
    // One way to launch, with the captions expected while undoing it, most recent step first.
    struct Case
    {
        const char* name;
        std::function<void()> launch;
        QStringList undoSteps;
    };
    const Case cases[] = {
        // The item made from the template; the section its recording
        // started went again with Esc and leaves no step of its own.
        {"launch strip",
         [&] {
             QTest::mouseClick(panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(5, cell(QStringLiteral("Quick Area")).center().y()));
             PointerTools()->CancelCurrentTool();
         },
         {QStringLiteral("Undo Launch")}},
        // The template's Run script, changing the template itself.
        {"double click on a script",
         [&] {
             QTest::mouseDClick(panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier,
                                cell(QStringLiteral("Scripted")).center());
         },
         {QStringLiteral("Undo Launch")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees go into the snapshot because the launches change different ones: the strip
        // adds a takeoff item, the script sets a property on the template under Walls.
        const QString before = TreeText(House) + TreeText(Walls);
        c.launch();
        // A launch that changed nothing would skip the undo loop, so that is reported here as a
        // failure of its own.
        ASSERT_NE(TreeText(House) + TreeText(Walls), before);
        QStringList steps;
        // Undoes until the snapshot is back, at most four times so that a step that restores
        // nothing cannot loop for ever. The caption is read before each undo because it names the
        // step about to be taken back. For the strip, one pass collects "Undo Launch" and the
        // trees match again.
        for (int i = 0; i < 4 && TreeText(House) + TreeText(Walls) != before; ++i) {
            steps << undoCaption();
            CancelChanges();
        }
        EXPECT_EQ(steps, c.undoSteps);
        // Also guarantees that the next case starts from an unchanged tree.
        ExpectSameTree(before, TreeText(House) + TreeText(Walls));
    }
}

TEST_F(TemplatesPanelTest, PropertiesOpenTheFocusedTemplatesDialog)
{
    // Takes the place of the property dialog: it notes which object and page were asked for and
    // reports success, so nothing modal opens.
    struct Recorder : IqvPropertyEditing
    {
        bool EditProperties(TqvObject* AItem, const QString& APage) override
        {
            Edited << qMakePair(AItem, APage);
            return true;
        }
        QList<QPair<TqvObject*, QString>> Edited;
    } editing;
    SetPropertyEditing(&editing);
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    panel->PopupMenu1->aboutToShow();
    // The menu sets its entries in aboutToShow, so the signal is emitted by hand instead of
    // opening a popup. With no row focused the entry is disabled, and the tool button below must
    // do nothing either.
    EXPECT_FALSE(panel->miProperties->isEnabled());
    panel->tbProperties->trigger();
    EXPECT_TRUE(editing.Edited.isEmpty());
    panel->cxTreeList1->SetFocusedTreeObject(Drywall);
    panel->PopupMenu1->aboutToShow();
    EXPECT_TRUE(panel->miProperties->isEnabled());
    panel->miProperties->trigger();
    ASSERT_EQ(editing.Edited.size(), 1);
    EXPECT_EQ(editing.Edited[0].first, Drywall);
    EXPECT_EQ(editing.Edited[0].second, QStringLiteral("Templates Sidebar"));
    // The registered editor is a local of this test, so the pointer has to be withdrawn before it
    // goes out of scope.
    SetPropertyEditing(nullptr);
}

// ---- Dragging out -----------------------------------------------------------------------------------

TEST_F(TemplatesPanelTest, DraggingATemplateOutCarriesTheTreeListAsSource)
{
    TTemplatesSidebarForm* panel = Open(QStringLiteral("Walls"));
    QWidget* viewport = panel->cxTreeList1->viewport();
    const QRect cell = NameCell(panel, Node(panel, QStringLiteral("Drywall")));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, cell.center());
    // The press alone already focuses the row, so the focused object is the dragged one by the
    // time a receiver asks for it.
    EXPECT_EQ(panel->cxTreeList1->GetFocusedTreeObject(), Drywall);
    const QPoint to = cell.center() + QPoint(30, 0);
    // A move carries no button of its own but reports the left one as held. The 30 pixels are
    // beyond Qt's default start distance for a drag, so this one event is enough to begin it.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // The drag object lives until the events after the drag have run; a
    // receiver finds the tree list as its source and reads its focused object.
    auto* drag = panel->cxTreeList1->findChild<QDrag*>();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(qobject_cast<TqvcxTreeList*>(drag->source()), panel->cxTreeList1);
    // The data is the template's full GUID path in UTF-8, so it identifies the object without
    // relying on its name.
    EXPECT_EQ(QString::fromUtf8(drag->mimeData()->data(QString::fromLatin1(TTemplatesTreeList::cTemplateMimeType))),
              Drywall->FullGUIDPath());
    // Templates are never moved inside the panel by a drag.
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(Drywall->Parent(), Walls);
}

} // namespace
