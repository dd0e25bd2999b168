// The pages panel's tree list as a real widget over a job in a temporary
// folder storage: what a row writes and paints, the row buttons (bulb,
// colour, left-strip recording, middle click), the drop spots of node drags,
// the reorder of takeoff items under their page, template drops and plan
// files dropped from the desktop.
#include "PdfFixtures.h"
#include "model/qvChangeGroupSteps.h"
#include "SidePanelTestSupport.h"
#include "model/qvNumberProperty.h"
#include "pages/qvDrawList.h"
#include "pages/qvOverlay.h"
#include "pages/qvPageKeys.h"
#include "pages/qvSections.h"
#include "workspace/sidebars/qvPagesTreeList.h"
#include "workspace/tools/qvRecordTool.h"

#include "base/qvColorPickerService.h"
#include "editing/qvColorPopup.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// The colour picker's answer, scripted; every call recorded.
class ScriptedColorPicker : public IqvColorPicker
{
public:
    // The call is recorded before Accept is looked at, so a declined pick can be checked too. On a
    // decline AColor keeps the value that was offered.
    bool Execute(QObject* AOwner, const QPoint& APoint, int32_t& AColor) override
    {
        ++Calls;
        Owner = AOwner;
        At = APoint;
        Offered = AColor;
        if (!Accept)
            return false;
        AColor = Answer;
        return true;
    }
    bool Accept = true;
    // Pure green reads the same in RGB and BGR byte order, so checks against this answer don't
    // depend on which of the two is used.
    int32_t Answer = 0x00FF00;
    int32_t Offered = -1;
    int Calls = 0;
    QObject* Owner = nullptr;
    QPoint At;
};

class PropertiesDialog : public IqvPropertyEditing
{
public:
    // Notes the requested page setting and returns Accept. Setting Accept to false plays a user
    // who declines the dialog.
    bool EditProperties(TqvObject*, const QString& APageSetting) override
    {
        Pages << APageSetting;
        return Accept;
    }
    bool Accept = true;
    QStringList Pages;
};

// The list with its node drag opened to the tests (the mouse drives it).
class PagesList : public TqvPagesTreeList
{
public:
    uint32_t Tick = 10000;
    // Replaces the list's clock with Tick, which moves only when a test changes it. The drag delay
    // can then pass without a real wait and doesn't depend on the speed of the machine.
    PagesList() { TickCount = [this] { return Tick; }; }
};

class PagesTreeListTest : public SidePanelFixture
{
protected:
    void SetUp() override
    {
        // Must come first: the base fixture provides House, Sheet and Takeoff, on which everything
        // below is built.
        SidePanelFixture::SetUp();
        SetColorPicker(&Picker);
        PagesFolder = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Pages"));
        Plans = TqvTreeObject::New<TqvFolder>(PagesFolder, false, QStringLiteral("Folder"), QStringLiteral("Plans"));
        Detail = NewPage(Plans, QStringLiteral("Detail"));
        Elevation = NewPage(PagesFolder, QStringLiteral("Elevation"));
        Wall = NewArea(Takeoff, QStringLiteral("Wall"));
        Door = NewArea(Takeoff, QStringLiteral("Door"));
        Floor = NewArea(Takeoff, QStringLiteral("Floor"));
        // The section counts matter to the tests: on Sheet the wall has two sections, the door one
        // and the floor one, four in total, and the wall has a third on Elevation.
        WallA = Wall->NewSection(Sheet, QStringLiteral("Wall A"), false);
        WallB = Wall->NewSection(Sheet, QStringLiteral("Wall B"), false);
        WallElsewhere = Wall->NewSection(Elevation, QStringLiteral("Wall C"), false);
        Door->NewSection(Sheet, QStringLiteral("Door A"), false);
        Floor->NewSection(Sheet, QStringLiteral("Floor A"), false);
        PostChanges();

        List = std::make_unique<PagesList>();
        List->resize(420, 400);
        // Rows as the panel shows them: the page with its takeoff, a folder
        // with a page, a second page with the wall.
        auto* model = List->Model();
        // The rows are added by hand, so later changes to the objects don't have to bring rows
        // with them; tests that need another row add it to the model themselves. Wall gets two
        // rows, one under each page.
        SheetNode = model->AddNode(nullptr, Sheet);
        for (TqvTreeObject* item : {static_cast<TqvTreeObject*>(Wall), static_cast<TqvTreeObject*>(Door),
                                    static_cast<TqvTreeObject*>(Floor)})
            model->AddNode(SheetNode, item);
        PlansNode = model->AddNode(nullptr, Plans);
        model->AddNode(PlansNode, Detail);
        ElevationNode = model->AddNode(nullptr, Elevation);
        model->AddNode(ElevationNode, Wall);
        // The item rows under both pages must be open to have a rectangle that can be clicked or
        // painted.
        List->expand(List->IndexOfNode(SheetNode));
        List->expand(List->IndexOfNode(ElevationNode));
        List->show();
        // The pixel checks and mouse positions need a window that is really laid out and shown, so
        // the setup waits for its exposure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(List.get()));
    }
    void TearDown() override
    {
        // The list goes first, while the hooks and the objects its rows refer to still exist. The
        // hooks are then cleared because they are global and point at members or locals of the
        // finished test.
        List.reset();
        SetColorPicker(nullptr);
        SetPropertyEditing(nullptr);
        SetNewImageTabHook(nullptr);
        SidePanelFixture::TearDown();
    }
    TqvPage* NewPage(TqvTreeObject* AParent, const QString& AName)
    {
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
        return AddPage(AParent, maIntoBottom, AName, &graphic);
    }
    // Fixes a section's quantity by writing its "Takeoff" formula, creating the property if the
    // section has none yet, so the sums don't depend on drawn geometry.
    static void SetTakeoff(TqvSection* ASection, const QString& AFormula)
    {
        WithoutUndo([&] {
            if (TqvProperty* p = ASection->Properties()->ByName(QStringLiteral("Takeoff")))
                p->SetFormula(AFormula);
            else
                ASection->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Takeoff"), AFormula);
        });
    }
    // The node of the object under the parent node (nil: top level).
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject, TqvcxTreeListNode* AParent = nullptr) const
    {
        // One object can have several rows, as the wall does under Sheet and Elevation, so the
        // parent node decides which of them is meant.
        return (AParent ? AParent : List->Root())->FindChildWithTreeObject(AObject, AParent == nullptr);
    }
    QRect Row(TqvcxTreeListNode* ANode) const { return List->NodeRowRect(ANode); }
    QPoint Cell(TqvcxTreeListNode* ANode, int AColumn) const
    {
        return List->visualRect(List->IndexOfNode(ANode, AColumn)).center();
    }
    // Eight pixels from the viewport's left edge, at the row's middle height. The x is fixed and
    // doesn't follow the row's indentation.
    QPoint Strip(TqvcxTreeListNode* ANode) const { return QPoint(8, Row(ANode).center().y()); }
    // AHeld is the button state after the event, as Qt reports it: a press includes its own
    // button, a release no longer does. The event goes to the viewport, where an item view
    // receives its mouse input.
    void Mouse(QEvent::Type AType, Qt::MouseButton AButton, const QPoint& APos, Qt::MouseButtons AHeld,
               Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QWidget* v = List->viewport();
        QMouseEvent e(AType, QPointF(APos), QPointF(v->mapToGlobal(APos)), AButton, AHeld, AModifiers);
        QApplication::sendEvent(v, &e);
    }
    void Click(const QPoint& APos, Qt::MouseButton AButton = Qt::LeftButton,
               Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        // The pointer first moves to the spot with no button held, as a real mouse would, so any
        // hover handling has seen the position before the press.
        Mouse(QEvent::MouseMove, Qt::NoButton, APos, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, AButton, APos, AButton, AModifiers);
        Mouse(QEvent::MouseButtonRelease, AButton, APos, Qt::NoButton, AModifiers);
        QApplication::processEvents();
    }
    // Presses on the row, waits past the drag delay and drags to APos.
    void DragRow(TqvcxTreeListNode* ANode, const QPoint& APos)
    {
        // The button is still down when this returns. The caller can look at Dragging and HitSpot
        // and must then send the release itself to complete the drop.
        const QPoint from = Cell(ANode, TqvPagesTreeList::colName);
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, from, Qt::LeftButton);
        // The clock jumps 501 ticks between press and move, which carries the move past the drag
        // delay.
        List->Tick += 501;
        Mouse(QEvent::MouseMove, Qt::NoButton, APos, Qt::LeftButton);
    }
    // Gives the order of the rows in the list, as opposed to ItemNames, which gives the order of
    // the objects in the tree. The reorder test needs both, since only the first may change.
    QStringList ChildNames(const TqvcxTreeListNode* ANode) const
    {
        QStringList r;
        for (int i = 0; i < ANode->Count(); ++i)
            r << ANode->Item(i)->GetTreeObject()->GetName();
        return r;
    }
    static QStringList ItemNames(TqvTreeObject* AObject)
    {
        QStringList r;
        for (int i = 0; i < AObject->Items()->Count(); ++i)
            r << AObject->Items()->GetItem(i)->GetName();
        return r;
    }
    static bool Recording(TqvTreeObject* AItem)
    {
        auto* tool = dynamic_cast<TmaRecord*>(CurrentMouseAction());
        // What is recorded is a section, so the search goes up to its takeoff item: recording a
        // new section of the door counts as recording the door.
        return tool && tool->Item() && tool->Item()->ParentOfClass(TqvTakeoffItem::StaticClass(), true) == AItem;
    }
    int SectionsOn(TqvTakeoffItem* AItem, TqvPage* APage) const
    {
        // The list of sections belongs to the caller; the unique_ptr frees it after the count.
        std::unique_ptr<TqvSimpleObjectList> l(AItem->GetSectionsOnPage(APage));
        return l->Count();
    }
    // Plan files made by the test; the names in the order given.
    QStringList PdfFiles(const QStringList& ANames)
    {
        // Names ending in ".pdf" become a real one-page plan of 200 x 100; other names get a few
        // bytes of text. The checks are EXPECT because an ASSERT can't be used in a function that
        // returns a value.
        QStringList r;
        for (const QString& n : ANames) {
            const QString f = QDir(Files.path()).filePath(n);
            if (n.endsWith(QStringLiteral(".pdf")))
                EXPECT_TRUE(MakePdfFixture(f, {PdfFixturePage{QSizeF(200, 100), {QRectF(10, 10, 20, 20)}, 0}}));
            else {
                QFile t(f);
                EXPECT_TRUE(t.open(QIODevice::WriteOnly));
                t.write("not a plan");
            }
            r << f;
        }
        return r;
    }
    // A desktop drag of the files entering the list, moved to APos and dropped.
    void DropFiles(const QStringList& AFiles, const QPoint& APos)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : AFiles)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QWidget* v = List->viewport();
        QDragEnterEvent enter(APos, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &enter);
        // Each step is sent only if the one before was accepted, as in a desktop drag. A failed
        // ASSERT ends this helper but not the test that called it.
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(APos, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &move);
        ASSERT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(APos), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &drop);
        QApplication::processEvents();
    }
    // Counts by exact name over the whole change list. Groups from earlier actions are included,
    // so a test that may already have some takes the count before and compares the difference.
    int GroupsNamed(const QString& AName) const
    {
        int n = 0;
        for (int i = 0; i < ChangeGroupList()->Count(); ++i)
            if (ChangeGroupList()->Item(i)->Name == AName)
                ++n;
        return n;
    }

    ScriptedColorPicker Picker;
    TempDataDir Files;
    TqvTreeObject* PagesFolder = nullptr;
    TqvTreeObject* Plans = nullptr;
    TqvPage* Detail = nullptr;
    TqvPage* Elevation = nullptr;
    TqvArea* Wall = nullptr;
    TqvArea* Door = nullptr;
    TqvArea* Floor = nullptr;
    TqvSection* WallA = nullptr;
    TqvSection* WallB = nullptr;
    TqvSection* WallElsewhere = nullptr;
    // Held by pointer so that TearDown can destroy the list at a chosen moment, ahead of the hooks
    // and the root.
    std::unique_ptr<PagesList> List;
    TqvcxTreeListNode* SheetNode = nullptr;
    TqvcxTreeListNode* PlansNode = nullptr;
    TqvcxTreeListNode* ElevationNode = nullptr;
};

// ---- Rows --------------------------------------------------------------------------------

TEST_F(PagesTreeListTest, RowsWriteThePageSumInOneDecimalAndNothingForZero)
{
    TqvcxTreeListNode* wall = NodeOf(Wall, SheetNode);
    // Nothing measured yet: the sum on the page is 0.
    SetTakeoff(WallA, QStringLiteral("0"));
    SetTakeoff(WallB, QStringLiteral("0"));
    EXPECT_EQ(List->RowQuantityText(wall), QString());
    struct Case
    {
        QChar Decimal;
        const char* A;
        const char* B;
        const char* Expected;
    };
    // 12 + 0.34 = 12.34 is written "12.3". 0.04 is not zero, so it gives "0.0" and not an empty
    // text, while -3 + 3 is exactly zero and gives nothing. The emptiness is thus decided by the
    // sum, not by its rounded text.
    const Case cases[] = {{QLatin1Char('.'), "12", "0.34", "12.3"},
                          {QLatin1Char(','), "12", "0.34", "12,3"},
                          {QLatin1Char('.'), "0.04", "0", "0.0"},
                          {QLatin1Char('.'), "-3", "3", ""}};
    for (const Case& c : cases) {
        TqvNumberFormat f;
        f.DecimalSeparator = c.Decimal;
        // The two separators are swapped together; if both were the same character, a number such
        // as "12,3" would be ambiguous.
        f.ThousandSeparator = c.Decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        SetNumberFormat(f);
        // Formulas are written with the decimal sign of the current format, so "0.34" becomes
        // "0,34" in the comma case.
        SetTakeoff(WallA, QString::fromLatin1(c.A).replace(QLatin1Char('.'), c.Decimal));
        SetTakeoff(WallB, QString::fromLatin1(c.B).replace(QLatin1Char('.'), c.Decimal));
        EXPECT_EQ(List->RowQuantityText(wall), QString::fromLatin1(c.Expected)) << c.A << " + " << c.B;
    }
    // The number format is global, so the default is put back before the remaining checks and for
    // the tests that follow.
    SetNumberFormat(TqvNumberFormat());
    // The section on the other page counts there only.
    SetTakeoff(WallElsewhere, QStringLiteral("7.25"));
    // 7.25 lies exactly between two tenths and is written as 7.3, so a half is rounded up.
    EXPECT_EQ(List->RowQuantityText(NodeOf(Wall, ElevationNode)), QStringLiteral("7.3"));
    // Other objects show their "DEFAULT" value; a page has none.
    EXPECT_EQ(List->RowQuantityText(SheetNode), QString());
    WithoutUndo([&] { Detail->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Default"), QStringLiteral("2.5")); });
    EXPECT_EQ(List->RowQuantityText(NodeOf(Detail, PlansNode)), QStringLiteral("2.5"));
}

TEST_F(PagesTreeListTest, AFolderRowCountsItsPageRowsOnly)
{
    TqvTreeObject* sub = nullptr;
    WithoutUndo([&] { sub = TqvTreeObject::New<TqvFolder>(Plans, false, QStringLiteral("Folder"), QStringLiteral("Sub")); });
    List->Model()->AddNode(PlansNode, sub);
    // Plans now has two child rows, the page Detail and the folder Sub, and only the page is
    // counted.
    EXPECT_EQ(List->RowNameText(PlansNode), QStringLiteral("Plans [1 Pages]"));
    EXPECT_EQ(List->RowNameText(SheetNode), QStringLiteral("Sheet"));
    // An item row finds its page by way of its parent row. A folder at the top level has no page
    // above it and gives null.
    EXPECT_EQ(List->GetParentPageOfNode(NodeOf(Wall, ElevationNode)), Elevation);
    EXPECT_EQ(List->GetParentPageOfNode(PlansNode), nullptr);
}

TEST_F(PagesTreeListTest, TheItemRowPaintsItsColourAndItsBulbBySectionsOnThePage)
{
    // Red as stored (BGR).
    WithoutUndo([&] { Wall->SetColor(0x0000FF); });
    TqvcxTreeListNode* wall = NodeOf(Wall, SheetNode);
    // Each call grabs the viewport anew and reads one pixel at an offset from the centre of the
    // wall's cell, so the same expression can be compared before and after a change.
    const auto pixel = [&](int AColumn, const QPoint& AOffset) {
        const QRect cell = List->visualRect(List->IndexOfNode(wall, AColumn));
        return List->viewport()->grab().toImage().pixelColor(cell.center() + AOffset);
    };
    EXPECT_EQ(pixel(TqvPagesTreeList::colColor, QPoint(0, 0)), QColor(255, 0, 0));
    const QColor on = pixel(TqvPagesTreeList::colIcon, QPoint(0, -2));
    // Both of the wall's sections on Sheet have to be hidden: with one still shown the bulb would
    // count as on.
    WithoutUndo([&] { WallA->SetVisible(false); });
    WithoutUndo([&] { WallB->SetVisible(false); });
    List->viewport()->update();
    const QColor off = pixel(TqvPagesTreeList::colIcon, QPoint(0, -2));
    EXPECT_NE(on, off);
    // Hidden on this page only: the row under the other page still shows the bulb on.
    const QRect other = List->visualRect(List->IndexOfNode(NodeOf(Wall, ElevationNode), TqvPagesTreeList::colIcon));
    EXPECT_EQ(List->viewport()->grab().toImage().pixelColor(other.center() + QPoint(0, -2)), on);
}

TEST_F(PagesTreeListTest, TheBulbHidesAllSectionsOnItsPageWhenAnyIsShownAndShowsThemAgain)
{
    // Starts from a mixed state, Wall A shown and Wall B hidden. The first click finds one shown
    // and hides both; the second finds none shown and shows both, so B's earlier hidden state is
    // not restored.
    WithoutUndo([&] { WallB->SetVisible(false); });
    const QPoint bulb = Cell(NodeOf(Wall, SheetNode), TqvPagesTreeList::colIcon);
    Click(bulb);
    EXPECT_FALSE(WallA->GetVisible());
    EXPECT_FALSE(WallB->GetVisible());
    EXPECT_TRUE(WallElsewhere->GetVisible()) << "another page's section is left alone";
    Click(bulb);
    EXPECT_TRUE(WallA->GetVisible());
    EXPECT_TRUE(WallB->GetVisible());
    // The press was taken by the bulb: the row did not become selected.
    EXPECT_FALSE(List->NodeSelected(NodeOf(Wall, SheetNode)));
}

TEST_F(PagesTreeListTest, TheLeftStripFinishesTheRecordedItemAndStartsANewSectionOfAnother)
{
    // Counted beforehand because SetUp already placed a section of the door on this page: the
    // click takes it from 1 to 2.
    const int doors = SectionsOn(Door, Sheet);
    Click(Strip(NodeOf(Door, SheetNode)));
    ASSERT_TRUE(Recording(Door));
    EXPECT_EQ(SectionsOn(Door, Sheet), doors + 1);
    EXPECT_EQ(List->FocusedNode(), NodeOf(Door, SheetNode));
    EXPECT_TRUE(List->RecordingOnActivePage(NodeOf(Door, SheetNode)));
    EXPECT_EQ(GroupsNamed(QStringLiteral("Record Points")), 1);

    // Another item's strip while the door records: a new section of the wall.
    const int walls = SectionsOn(Wall, Sheet);
    // The door is still recording at this point. The click ends that and moves both the recording
    // and the focus to the wall, whose count on the page goes from 2 to 3.
    Click(Strip(NodeOf(Wall, SheetNode)));
    ASSERT_TRUE(Recording(Wall));
    EXPECT_EQ(SectionsOn(Wall, Sheet), walls + 1);
    EXPECT_EQ(List->FocusedNode(), NodeOf(Wall, SheetNode));
    // The wall's row under the other page is not the one recording.
    EXPECT_FALSE(List->RecordingOnActivePage(NodeOf(Wall, ElevationNode)));

    // The recorded item's own strip finishes the recording.
    // (Whether its empty section stays is the recording tool's rule.)
    Click(Strip(NodeOf(Wall, SheetNode)));
    EXPECT_FALSE(Recording(Wall));
    EXPECT_FALSE(List->RecordingOnActivePage(NodeOf(Wall, SheetNode)));
    // The current mouse action is global; resetting it keeps a tool of this test from reaching
    // into the teardown or the next test.
    ResetMouseActions();
}

TEST_F(PagesTreeListTest, TheColourCellOffersTheItemsColourAndTakesThePickedOne)
{
    WithoutUndo([&] { Wall->SetColor(0x123456); });
    TqvcxTreeListNode* wall = NodeOf(Wall, SheetNode);
    // The declined pick comes first, while the item still has its own colour, so the offered value
    // and the unchanged result can both be checked.
    Picker.Accept = false;
    Click(Cell(wall, TqvPagesTreeList::colColor));
    EXPECT_EQ(Picker.Calls, 1);
    EXPECT_EQ(Picker.Offered, 0x123456);
    EXPECT_EQ(Wall->GetColor(), 0x123456);
    // At the cell's lower-left corner, in the viewport's coordinates.
    const QRect cell = List->visualRect(List->IndexOfNode(wall, TqvPagesTreeList::colColor));
    EXPECT_EQ(Picker.Owner, List->viewport());
    // top() + height() is one pixel below QRect::bottom(), which Qt defines as top() + height() -
    // 1, so the popup starts just under the cell.
    EXPECT_EQ(Picker.At, QPoint(cell.left(), cell.top() + cell.height()));
    Picker.Accept = true;
    Click(Cell(wall, TqvPagesTreeList::colColor));
    EXPECT_EQ(Wall->GetColor(), 0x00FF00);
}

TEST_F(PagesTreeListTest, AnInheritedColourOfADrawingIsChangedOnlyAfterYes)
{
    TqvOverlay* overlay = nullptr;
    WithoutUndo([&] { overlay = TqvTreeObject::New<TqvOverlay>(Sheet, false, QStringLiteral("Overlay"), QStringLiteral("Plan B")); });
    WithoutUndo([&] { overlay->SetColor(0x0000FF); });
    TqvProperty* colour = overlay->Properties()->ByName(QStringLiteral("Color"));
    ASSERT_TRUE(colour);
    // The flag is set by hand after the colour was written, which gives a property that has a
    // value and yet counts as inherited.
    WithoutUndo([&] { colour->SetIsInherited(true); });
    TqvcxTreeListNode* row = List->Model()->AddNode(SheetNode, overlay);
    QApplication::processEvents();
    Dialogs.answer(mrNo);
    Click(Cell(row, TqvPagesTreeList::colColor));
    // After No the picker isn't opened at all: the question comes before the choice of a colour,
    // not after it.
    EXPECT_EQ(Picker.Calls, 0);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg,
              QStringLiteral("Color is inherited from type. Are you sure you want to change the color?"));
    EXPECT_EQ(overlay->GetColor(), 0x0000FF);
    Dialogs.answer(mrYes);
    Click(Cell(row, TqvPagesTreeList::colColor));
    EXPECT_EQ(Picker.Calls, 1);
    EXPECT_EQ(overlay->GetColor(), 0x00FF00);
    // The property is fetched again by name, so the check doesn't rely on the pointer taken before
    // the change. Once the colour is set by the user it no longer counts as inherited.
    EXPECT_FALSE(overlay->Properties()->ByName(QStringLiteral("Color"))->IsInherited());
    // Its bulb shows and hides the drawing itself.
    const bool visible = overlay->GetVisible();
    Click(Cell(row, TqvPagesTreeList::colIcon));
    EXPECT_EQ(overlay->GetVisible(), !visible);
}

TEST_F(PagesTreeListTest, PageCellsShowAndHideAllSectionsOrAllNotesOfThePage)
{
    TqvDrawObjectList* list = Sheet->GetDrawList();
    ASSERT_GT(list->SectionCount(), 0);
    // One of the page's four sections is hidden, so the first click meets a mixed state: some are
    // shown, and all four are hidden. The second click finds none visible and shows all four.
    WithoutUndo([&] { WallA->SetVisible(false); });
    Click(Cell(SheetNode, TqvPagesTreeList::colColor));
    EXPECT_EQ(list->VisibleSectionCount(), 0);
    Click(Cell(SheetNode, TqvPagesTreeList::colColor));
    EXPECT_EQ(list->VisibleSectionCount(), list->SectionCount());
    EXPECT_EQ(Picker.Calls, 0);
    // A page without notes takes the note cell as a plain click.
    Click(Cell(SheetNode, TqvPagesTreeList::colNote));
    // The selected row is the proof that the click was passed on: a cell that acts as a button
    // takes the press and leaves the selection alone, as the bulb test shows.
    EXPECT_TRUE(List->NodeSelected(SheetNode));
}

TEST_F(PagesTreeListTest, AMiddleClickOpensATabAndRunsTheSelectionHandler)
{
    int tabs = 0, handled = 0;
    // The hook only counts the request and returns no view, so the list must manage with a null
    // result.
    SetNewImageTabHook([&]() -> IqvToolView* {
        ++tabs;
        return nullptr;
    });
    List->OnSelectionChanged = [&] { ++handled; };
    Click(Cell(NodeOf(Detail, PlansNode), TqvPagesTreeList::colName), Qt::MiddleButton);
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(List->MouseDownPos(), Cell(NodeOf(Detail, PlansNode), TqvPagesTreeList::colName));
    // Below the rows: a tab, but no row to follow.
    List->collapseAll();
    // The list is 400 pixels high and collapsed to its three top rows, so a point at y = 390 lies
    // below them.
    Click(QPoint(100, 390), Qt::MiddleButton);
    EXPECT_EQ(tabs, 2);
    // The handler isn't run again because no row was hit, although the tab was opened.
    EXPECT_EQ(handled, 1);
}

TEST_F(PagesTreeListTest, ARightClickClearsTheSelectionAndEmptySpaceChangesNothing)
{
    List->SetNodeSelected(SheetNode, true);
    List->SetNodeSelected(PlansNode, true);
    // A left click on the empty space below the rows keeps both selected rows, unlike in a
    // standard item view, where it would clear them.
    Click(QPoint(100, 390));
    EXPECT_TRUE(List->NodeSelected(SheetNode));
    EXPECT_TRUE(List->NodeSelected(PlansNode));
    // With Ctrl held the right click keeps the selection; the same click without Ctrl clears it.
    Click(Cell(ElevationNode, TqvPagesTreeList::colName), Qt::RightButton, Qt::ControlModifier);
    EXPECT_TRUE(List->NodeSelected(SheetNode));
    Click(Cell(ElevationNode, TqvPagesTreeList::colName), Qt::RightButton);
    EXPECT_FALSE(List->NodeSelected(SheetNode));
    EXPECT_FALSE(List->NodeSelected(PlansNode));
}

// ---- Drops --------------------------------------------------------------------------------

TEST_F(PagesTreeListTest, DropSpotsByWhatIsDraggedAndWhereTo)
{
    TqvcxTreeListNode* wall = NodeOf(Wall, SheetNode);
    TqvcxTreeListNode* door = NodeOf(Door, SheetNode);
    TqvcxTreeListNode* detail = NodeOf(Detail, PlansNode);
    const THitSpots top = HitSpotBit(hsTop), middle = HitSpotBit(hsMiddle), bottom = HitSpotBit(hsBottom);
    // Selects the given rows and passes the first of them as the dragged node. The mask starts
    // with every bit set because ValidateDragHitSpot narrows what it is given, so a result of 0
    // means that no spot is left.
    const auto spots = [&](QList<TqvcxTreeListNode*> ASelected, TqvcxTreeListNode* AHit) {
        List->selectionModel()->clearSelection();
        for (TqvcxTreeListNode* n : ASelected)
            List->SetNodeSelected(n, true);
        THitSpots allowed = 0xFF;
        List->ValidateDragHitSpot(ASelected.first(), AHit, allowed);
        return allowed;
    };
    // A page and an item together: nowhere.
    EXPECT_EQ(spots({SheetNode, wall}, ElevationNode), 0);
    EXPECT_EQ(spots({wall, SheetNode}, door), 0);
    // Items of two pages: nowhere.
    EXPECT_EQ(spots({wall, NodeOf(Wall, ElevationNode)}, door), 0);
    // An item: above or below its page's rows only.
    EXPECT_EQ(spots({wall}, door), THitSpots(top | bottom));
    // The target here is a row of the same wall, but under the other page: what counts is the page
    // a row stands under, not the object it shows.
    EXPECT_EQ(spots({wall}, NodeOf(Wall, ElevationNode)), 0);
    EXPECT_EQ(spots({wall}, ElevationNode), 0);
    // A page: nowhere onto an item; into a folder, below it only while collapsed.
    EXPECT_EQ(spots({ElevationNode}, wall), 0);
    List->collapse(List->IndexOfNode(PlansNode));
    EXPECT_EQ(spots({ElevationNode}, PlansNode), THitSpots(top | middle | bottom));
    List->expand(List->IndexOfNode(PlansNode));
    EXPECT_EQ(spots({ElevationNode}, PlansNode), THitSpots(top | middle));
    // Another page takes a drop above or below it but not on its middle, since a page is not a
    // container for pages.
    EXPECT_EQ(spots({ElevationNode}, detail), THitSpots(top | bottom));
    // A folder never into its own page.
    EXPECT_EQ(spots({PlansNode}, detail), 0);
}

TEST_F(PagesTreeListTest, ItemsDraggedWithinTheirPageMoveAndTheirKeysFollowTheRows)
{
    TqvcxTreeListNode* floor = NodeOf(Floor, SheetNode);
    TqvcxTreeListNode* wall = NodeOf(Wall, SheetNode);
    // A key for the other page is planted with a value that renumbering from 0 would not give this
    // item, so an unwanted rewrite would show.
    WithoutUndo([&] { SetPageKey(Wall, Elevation->GetGUID(), 5); });
    // The floor onto the wall's upper half: first under the page.
    const QRect target = Row(wall);
    // Two pixels below the row's top edge falls in its upper zone, which means "insert before".
    DragRow(floor, QPoint(target.center().x(), target.top() + 2));
    ASSERT_TRUE(List->Dragging());
    EXPECT_EQ(List->HitSpot(), hsTop);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(target.center().x(), target.top() + 2), Qt::NoButton);
    EXPECT_EQ(ChildNames(SheetNode), (QStringList{"Floor", "Wall", "Door"}));
    const QString sheet = Sheet->GetGUID();
    // Keys are numbered from 0 in the new row order: Floor 0, Wall 1, Door 2. All three are
    // written, not just the key of the item that moved.
    EXPECT_EQ(PageKeyOf(Floor, sheet), 0);
    EXPECT_EQ(PageKeyOf(Wall, sheet), 1);
    EXPECT_EQ(PageKeyOf(Door, sheet), 2);
    EXPECT_EQ(PageKeyOf(Wall, Elevation->GetGUID()), 5) << "the other page's order is left alone";
    TqvProperty* key = Floor->Properties()->ByName(PageKeyName(sheet));
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->SystemLocked());
    EXPECT_TRUE(key->SystemHidden());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Items Move"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    // The key's name is found in the files of the storage, so the move was saved and not merely
    // held in memory.
    EXPECT_FALSE(StoredFilesContaining(PageKeyName(sheet)).isEmpty());

    // Two items below the last one keep their order.
    List->selectionModel()->clearSelection();
    List->SetNodeSelected(NodeOf(Floor, SheetNode), true);
    List->SetFocusedNode(NodeOf(Wall, SheetNode));
    // Moving the focus to the wall can change the selection, so the floor is selected again
    // afterwards. Both rows must be selected when the drag starts.
    List->SetNodeSelected(NodeOf(Floor, SheetNode), true);
    const QRect last = Row(NodeOf(Door, SheetNode));
    DragRow(NodeOf(Wall, SheetNode), QPoint(last.center().x(), last.bottom() - 1));
    EXPECT_EQ(List->HitSpot(), hsBottom);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(last.center().x(), last.bottom() - 1), Qt::NoButton);
    // From Floor, Wall, Door the two selected rows go below Door. They keep their order as rows,
    // Floor before Wall, although the drag was started on the wall.
    EXPECT_EQ(ChildNames(SheetNode), (QStringList{"Door", "Floor", "Wall"}));
    EXPECT_EQ(PageKeyOf(Door, sheet), 0);
    EXPECT_EQ(PageKeyOf(Wall, sheet), 2);
    // The objects stay where they were in the tree.
    EXPECT_EQ(ItemNames(Takeoff), (QStringList{"Wall", "Door", "Floor"}));
}

TEST_F(PagesTreeListTest, ATemplateDroppedOnAnItemIsCopiedUnderItUnlessTheDialogIsDeclined)
{
    PropertiesDialog dialog;
    SetPropertyEditing(&dialog);
    TqvTreeObject* library = nullptr;
    TqvTreeObject* part = nullptr;
    TqvTreeObject* other = nullptr;
    WithoutUndo([&] {
        library =
            TqvTreeObject::New<TqvFolder>(RootObject(), false, QStringLiteral("Folder"), QStringLiteral("Library"));
        part = TqvTreeObject::New<TqvItem>(library, false, QStringLiteral("Part"), QStringLiteral("Stud"));
        // The template gets a child, so a copy that took just the top object would be noticed.
        TqvTreeObject::New<TqvItem>(part, false, QString(), QStringLiteral("Nail"));
        other = TqvTreeObject::New<TqvItem>(library, false, QStringLiteral("Item"), QStringLiteral("Misc"));
    });
    TqvcxTreeList source;
    source.AddColumn(QStringLiteral("Name"));
    source.AddObjectNode(nullptr, library);
    source.SetFocusedTreeObject(part);
    const QPoint onWall = Cell(NodeOf(Wall, SheetNode), TqvPagesTreeList::colName);
    bool accept = false;
    List->DragOver(&source, onWall, false, accept);
    EXPECT_TRUE(accept);
    // The third argument tells that the drag is leaving the list; accept must then turn false even
    // over a row that would take the template.
    List->DragOver(&source, onWall, true, accept);
    EXPECT_FALSE(accept) << "leaving the list";
    List->DragOver(&source, Cell(SheetNode, TqvPagesTreeList::colName), false, accept);
    EXPECT_FALSE(accept) << "onto a page";
    List->DragOver(List.get(), onWall, false, accept);
    EXPECT_FALSE(accept) << "from the list itself";
    source.SetFocusedTreeObject(other);
    EXPECT_FALSE(List->AcceptsTemplateFrom(&source, onWall)) << "not a part or assembly";

    // The focus has to go back to the part, because the dragged template is taken from the focused
    // row of the source list.
    source.SetFocusedTreeObject(part);
    List->DragDrop(&source, onWall);
    TqvTreeObject* copy = Wall->Items()->ByName(QStringLiteral("Stud"));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, part);
    EXPECT_TRUE(copy->Items()->ByName(QStringLiteral("Nail"))) << "copied in full";
    // The dialog is asked for once, for the "Pages Sidebar" page, and its answer decides whether
    // the copy stays.
    EXPECT_EQ(dialog.Pages, QStringList{QStringLiteral("Pages Sidebar")});
    EXPECT_FALSE(StoredFilesContaining(copy->GetGUID()).isEmpty());

    dialog.Accept = false;
    List->DragDrop(&source, Cell(NodeOf(Door, SheetNode), TqvPagesTreeList::colName));
    EXPECT_EQ(Door->Items()->ByName(QStringLiteral("Stud")), nullptr) << "declined: the copy is gone";
    // Declining must remove the copy only. The child of the template is checked because a shared
    // or moved child would disappear with it.
    EXPECT_TRUE(part->Items()->ByName(QStringLiteral("Nail"))) << "the template stays whole";
}

TEST_F(PagesTreeListTest, ThreePdfsOnACollapsedFoldersMiddleGoInsideAtTheTopInDraggedOrder)
{
    List->collapse(List->IndexOfNode(PlansNode));
    // The names are not in alphabetical order and a text file sits among them, so both sorting and
    // a wrong skip would show in the result.
    const QStringList files =
        PdfFiles({QStringLiteral("b-first.pdf"), QStringLiteral("notes.txt"), QStringLiteral("a-second.pdf"),
                  QStringLiteral("c-third.pdf")});
    const int groups = GroupsNamed(QStringLiteral("Add Page"));
    DropFiles(files, Row(PlansNode).center());
    // The new pages stand ahead of Detail, which was there before, and keep the dragged order;
    // inserting each file at the very top would have reversed them.
    EXPECT_EQ(ItemNames(Plans), (QStringList{"b-first", "a-second", "c-third", "Detail"}));
    EXPECT_EQ(GroupsNamed(QStringLiteral("Add Page")), groups + 3) << "one group per file, the .txt skipped";
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    for (const QString& name : {QStringLiteral("b-first"), QStringLiteral("c-third")})
        EXPECT_FALSE(StoredFilesContaining(Plans->Items()->ByName(name)->GetGUID()).isEmpty()) << name.toStdString();
}

TEST_F(PagesTreeListTest, FilesBelowTheRowsOrOnAnItemGoToTheBottomOfPagesInDraggedOrder)
{
    const QStringList files =
        PdfFiles({QStringLiteral("one.pdf"), QStringLiteral("two.pdf"), QStringLiteral("three.pdf")});
    List->collapseAll();
    DropFiles(files, QPoint(100, 390));
    // Plans and Elevation come from SetUp; the three files follow them in the order they were
    // dragged.
    EXPECT_EQ(ItemNames(PagesFolder), (QStringList{"Plans", "Elevation", "one", "two", "three"}));
    // On a takeoff item's row they take the same way.
    List->expandAll();
    // one.pdf is dropped a second time. It becomes another page with the same name, and the folder
    // goes from five children to six.
    DropFiles({files[0]}, Cell(NodeOf(Door, SheetNode), TqvPagesTreeList::colName));
    EXPECT_EQ(ItemNames(PagesFolder).last(), QStringLiteral("one"));
    EXPECT_EQ(ItemNames(PagesFolder).size(), 6);
}

TEST_F(PagesTreeListTest, FilesOnTheWhiteSpaceMakeAPagesFolderWhenTheJobHasNone)
{
    WithoutUndo([&] { PagesFolder->Delete(); });
    PostChanges();
    PagesFolder = nullptr;
    // The rows were added by hand and are cleared by hand too. The empty list also makes the drop
    // point at y = 200 white space. The node members of the fixture must not be used from here on.
    List->Model()->Clear();
    const QStringList files = PdfFiles({QStringLiteral("x.pdf"), QStringLiteral("y.pdf")});
    DropFiles(files, QPoint(100, 200));
    TqvTreeObject* pages = House->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(dynamic_cast<TqvFolder*>(pages));
    // Both files end up in one new folder: the second finds the folder made for the first, or one
    // made for them together, and the order is kept.
    EXPECT_EQ(ItemNames(pages), (QStringList{"x", "y"}));
}

TEST_F(PagesTreeListTest, ADragOfTextFilesOnlyIsRefused)
{
    const QStringList files = PdfFiles({QStringLiteral("readme.txt")});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(files[0])});
    // The event is sent directly because DropFiles asserts that the drag is accepted, which is the
    // opposite of what is expected here.
    QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(List->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// ---- The colour popup ------------------------------------------------------------------------

TEST(ColorPopupPositionTest, StaysInsideTheWorkAreaOnTheRightAndAtTheBottom)
{
    const QRect work(0, 0, 1000, 800);
    const QSize size(300, 200);
    // A popup that fits stays where it was asked for.
    EXPECT_EQ(ColorPopupPosition(QPoint(100, 100), size, work), QPoint(100, 100));
    // Asked for at x = 900, a width of 300 would end at 1200, so x becomes 1000 - 300 = 700 and y
    // is left alone.
    EXPECT_EQ(ColorPopupPosition(QPoint(900, 100), size, work), QPoint(700, 100));
    // The same rule downwards: 700 + 200 passes the lower edge at 800, so y becomes 800 - 200 =
    // 600.
    EXPECT_EQ(ColorPopupPosition(QPoint(100, 700), size, work), QPoint(100, 600));
    // Both directions are corrected independently, which puts the popup in the lower right corner
    // of the work area.
    EXPECT_EQ(ColorPopupPosition(QPoint(950, 790), size, work), QPoint(700, 600));
}

} // namespace
