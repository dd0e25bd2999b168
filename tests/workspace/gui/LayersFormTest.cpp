// The CAD layers window on a DXF page of a job in a folder storage: hidden
// layers and changed colours kept on the page across a fresh load, Hide All
// and Show All, Reset Colors, the filter, sorting, FocusLayer, and following
// the active page.
#include "../../pages/qvCADTestSupport.h"

#include "StorageTestFixture.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "pages/qvColors.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "shell/forms/qvForm.h"
#include "storage/qvFolderStorage.h"
#include "workspace/gui/LayersForm.h"
#include "workspace/tools/qvActiveView.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class LayersFormTest : public FolderStoreTestFixture
{
protected:
    // Makes a job with two pages. The DXF gets three layers with colour indexes 1, 3 and 5; the
    // window lists a fourth, "0", before them, which is why the tests count four. The PNG page
    // "Scan" has no layers.
    void Build() override
    {
        WithoutUndo([&] {
            InstallFormList();
            House = TqvTreeObject::New<TqvItem>(Store, false, QStringLiteral("Job"), QStringLiteral("House"));
            const QString file = WriteDxf(Files, QStringLiteral("Plan.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
                dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 0, 0), On("A-WALL"));
                dxf.writeLine(dw, DL_LineData(0, 10, 0, 100, 10, 0), On("S-WALL-EXT"));
                dxf.writeLine(dw, DL_LineData(0, 20, 0, 100, 80, 0), On("A-DOOR"));
            }, {{"A-WALL", 1}, {"S-WALL-EXT", 3}, {"A-DOOR", 5}});
            // A failed ASSERT leaves the lambda only; Build then goes on without the rest of the
            // job.
            ASSERT_NE(CreatePagesFromFile(House, maIntoBottom, file, false), nullptr);
            QImage white(40, 30, QImage::Format_RGB32);
            white.fill(Qt::white);
            TqvRasterGraphic raster(TdxPNGImageClass(), white);
            AddPage(House, maIntoBottom, QStringLiteral("Scan"), &raster);
            Store->SaveTree();
        });
        // Saved: the next change starts a history of its own, as after a start.
        ResetChangeGroups();
    }
    // The order matters. The window goes first, together with any deletion still posted for it,
    // since no event loop runs here to carry that out; a null TheLayerForm does no harm. The
    // active page is cleared before the base takes down the store, and the form list installed in
    // Build goes last.
    void TearDown() override
    {
        CloseLayersForm();
        delete TheLayerForm;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete Other;
        SetFActivePage(nullptr);
        FolderStoreTestFixture::TearDown();
        FreeFormList();
    }
    // Searches the store from the top each time, so the answer stays right after Reopen has
    // replaced the tree. Null when the job is missing.
    TqvPage* PageNamed(const QString& AName)
    {
        TqvTreeObject* house = Store->Items()->ByName(QStringLiteral("House"));
        return house ? AsPage(house->Items()->ByName(AName)) : nullptr;
    }
    TqvPage* Plan() { return PageNamed(QStringLiteral("Plan")); }
    // Reads the job again from its folder, as the next start does.
    TqvPage* ReopenedPlan()
    {
        // From here on, pages and graphics fetched earlier belong to the freed tree. Callers take
        // the returned page and hand it to the form with Execute before using the form again.
        Reopen();
        // A new start has no change history: freeing the old tree recorded
        // its objects as removed, which posting would carry out.
        ResetChangeGroups();
        return Plan();
    }
    TLayersForm* Open(TqvPage* APage)
    {
        TLayersForm* form = LayersForm();
        form->Execute(APage);
        return form;
    }
    // Gives the names in the order shown. The filter hides rows without removing them, so filtered
    // ones are included unless AShownOnly is set.
    static QStringList Rows(TLayersForm* AForm, bool AShownOnly = false)
    {
        QStringList r;
        for (int i = 0; i < AForm->tlLayers->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = AForm->tlLayers->topLevelItem(i);
            if (!AShownOnly || !row->isHidden())
                r << row->text(TLayersForm::colName);
        }
        return r;
    }
    static QStringList Unchecked(TLayersForm* AForm)
    {
        QStringList r;
        for (int i = 0; i < AForm->tlLayers->topLevelItemCount(); ++i)
            if (AForm->tlLayers->topLevelItem(i)->checkState(TLayersForm::colVisible) != Qt::Checked)
                r << AForm->tlLayers->topLevelItem(i)->text(TLayersForm::colName);
        return r;
    }
    // Sorted, so that an expected list doesn't depend on the order in which the properties were
    // added.
    static QStringList PropertiesStarting(TqvPage* APage, const QString& APrefix)
    {
        QStringList r;
        TqvPropertyList* list = APage->Properties();
        for (int i = 0; i < list->Count(); ++i)
            if ((*list)[i]->GetName().startsWith(APrefix))
                r << (*list)[i]->GetName();
        r.sort();
        return r;
    }
    // Null for a page whose image isn't a CAD drawing. The pointer is fetched anew for each check,
    // since Reset Colors has the drawing read again.
    static TqvCADGraphic* CAD(TqvPage* APage) { return dynamic_cast<TqvCADGraphic*>(APage->GetImage().get()); }
    // Another window takes the focus, as the plan view does.
    void FocusElsewhere()
    {
        // Made once and freed in TearDown. The wait is needed because a window becomes active some
        // time after the request, and the layers window behaves differently while it is active
        // itself.
        if (!Other)
            Other = new QWidget;
        Other->show();
        Other->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Other));
    }

    // Set in Build and not renewed by Reopen; after ReopenedPlan, go through PageNamed instead.
    TqvTreeObject* House = nullptr;
    QWidget* Other = nullptr;
    TempDataDir Files;
};

} // namespace

TEST_F(LayersFormTest, HidingALayerIsKeptOnThePageAndSurvivesReloading)
{
    TLayersForm* form = Open(Plan());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("CAD Layers"));
    EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("0"), QStringLiteral("A-WALL"), QStringLiteral("S-WALL-EXT"),
                                       QStringLiteral("A-DOOR")}));
    EXPECT_EQ(form->tlLayers->currentItem(), form->tlLayers->topLevelItem(0));
    EXPECT_TRUE(Unchecked(form).isEmpty());

    // Clearing the box, as a click does.
    form->RowOf(QStringLiteral("A-WALL"))->setCheckState(TLayersForm::colVisible, Qt::Unchecked);
    // The property's name is a fixed prefix plus the layer's name, so each hidden layer has a
    // property of its own.
    TqvProperty* hidden = Plan()->Properties()->ByName(QStringLiteral("Layer Hidden A-WALL"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->ResultAsBoolean());
    EXPECT_TRUE(hidden->SystemLocked());
    EXPECT_TRUE(hidden->SystemHidden());
    EXPECT_TRUE(CAD(Plan())->LayerHidden(QStringLiteral("A-WALL")));

    TqvPage* reopened = ReopenedPlan();
    ASSERT_NE(reopened, nullptr);
    // The window is turned to the new page, so its check marks now come from what was stored, not
    // from what was clicked.
    form->Execute(reopened);
    EXPECT_EQ(Unchecked(form), QStringList{QStringLiteral("A-WALL")});
    EXPECT_TRUE(CAD(reopened)->LayerHidden(QStringLiteral("A-WALL")));
    ASSERT_NE(reopened->Properties()->ByName(QStringLiteral("Layer Hidden A-WALL")), nullptr);

    form->RowOf(QStringLiteral("A-WALL"))->setCheckState(TLayersForm::colVisible, Qt::Checked);
    // A shown layer has no property at all, rather than one set to false; the check after the
    // second reload makes sure that the removal was stored too.
    EXPECT_EQ(reopened->Properties()->ByName(QStringLiteral("Layer Hidden A-WALL")), nullptr);
    EXPECT_FALSE(CAD(reopened)->LayerHidden(QStringLiteral("A-WALL")));
    EXPECT_EQ(ReopenedPlan()->Properties()->ByName(QStringLiteral("Layer Hidden A-WALL")), nullptr);
}

TEST_F(LayersFormTest, HideAllThenShowAllLeavesNoHiddenProperty)
{
    TLayersForm* form = Open(Plan());
    // Moves the current row away from the first one, where opening puts it; otherwise a jump back
    // to the top would go unseen.
    form->FocusLayer(QStringLiteral("S-WALL-EXT"));
    form->btnHideAll->click();
    EXPECT_EQ(Unchecked(form).size(), 4);
    EXPECT_EQ(PropertiesStarting(Plan(), QStringLiteral("Layer Hidden ")).size(), 4);
    EXPECT_EQ(form->tlLayers->currentItem()->text(TLayersForm::colName), QStringLiteral("S-WALL-EXT"))
        << "the current row stays";
    form->btnShowAll->click();
    EXPECT_TRUE(Unchecked(form).isEmpty());
    EXPECT_TRUE(PropertiesStarting(Plan(), QStringLiteral("Layer Hidden ")).isEmpty());
    EXPECT_TRUE(PropertiesStarting(ReopenedPlan(), QStringLiteral("Layer Hidden ")).isEmpty());
}

TEST_F(LayersFormTest, ColoursAreKeptOnThePageWhileTheyDifferFromTheDrawing)
{
    TLayersForm* form = Open(Plan());
    const QColor blue = QColor::fromRgb(CADColorIndexToRgb(5));
    EXPECT_EQ(CAD(Plan())->LayerColor(QStringLiteral("A-DOOR")), blue);

    // The colour column asks for the colour.
    TLayersForm::PickColor = [](const QColor&, QWidget*) { return QColor(0, 255, 0); };
    // Stands for activating the colour cell by hand. PickColor takes the place of asking the user:
    // the first version returns green, the second an invalid QColor, which counts as a cancelled
    // choice.
    emit form->tlLayers->itemActivated(form->RowOf(QStringLiteral("A-DOOR")), TLayersForm::colColor);
    TLayersForm::PickColor = [](const QColor&, QWidget*) { return QColor(); };
    emit form->tlLayers->itemActivated(form->RowOf(QStringLiteral("A-WALL")), TLayersForm::colColor);
    TqvProperty* door = Plan()->Properties()->ByName(QStringLiteral("Layer Color A-DOOR"));
    ASSERT_NE(door, nullptr);
    // Stored as the integer that RGBToColor gives, whereas the column shows text such as
    // "#ff00ff".
    EXPECT_EQ(door->ResultAsInteger(), RGBToColor(0, 255, 0));
    EXPECT_TRUE(door->SystemLocked());
    EXPECT_TRUE(door->SystemHidden());
    EXPECT_EQ(CAD(Plan())->LayerColor(QStringLiteral("A-DOOR")), QColor(0, 255, 0));
    EXPECT_EQ(PropertiesStarting(Plan(), QStringLiteral("Layer Color ")), QStringList{QStringLiteral("Layer Color A-DOOR")})
        << "a cancelled choice changes nothing";

    // Back to the drawing's own colour: nothing to keep.
    form->SetLayerColor(form->RowOf(QStringLiteral("A-DOOR")), blue);
    // Blue is the colour of index 5, which A-DOOR has in the DXF, so the override is dropped
    // instead of being stored with the same value.
    EXPECT_TRUE(PropertiesStarting(Plan(), QStringLiteral("Layer Color ")).isEmpty());

    form->SetLayerColor(form->RowOf(QStringLiteral("A-DOOR")), QColor(0, 255, 0));
    form->SetLayerColor(form->RowOf(QStringLiteral("A-WALL")), QColor(255, 0, 255));
    // Both overrides come in with the fresh page, so the reset below starts from a drawing loaded
    // in changed colours: A-WALL must go from magenta back to index 1.
    TqvPage* reopened = ReopenedPlan();
    form->Execute(reopened);
    EXPECT_EQ(PropertiesStarting(reopened, QStringLiteral("Layer Color ")).size(), 2);
    EXPECT_EQ(form->RowOf(QStringLiteral("A-WALL"))->text(TLayersForm::colColor), QStringLiteral("#ff00ff"));
    EXPECT_EQ(CAD(reopened)->LayerColor(QStringLiteral("A-WALL")), QColor(255, 0, 255));

    // Reset on the freshly loaded page: the drawing is read again without them.
    form->btnResetColors->click();
    EXPECT_TRUE(PropertiesStarting(reopened, QStringLiteral("Layer Color ")).isEmpty());
    ASSERT_NE(CAD(reopened), nullptr);
    EXPECT_EQ(CAD(reopened)->LayerColor(QStringLiteral("A-WALL")), QColor::fromRgb(CADColorIndexToRgb(1)));
}

TEST_F(LayersFormTest, ResetColorsRemovesEveryColourPropertyAndShowsTheDrawingsColours)
{
    TLayersForm* form = Open(Plan());
    const QColor blue = QColor::fromRgb(CADColorIndexToRgb(5));
    form->SetLayerColor(form->RowOf(QStringLiteral("A-DOOR")), QColor(0, 255, 0));
    form->SetLayerColor(form->RowOf(QStringLiteral("A-WALL")), QColor(255, 0, 255));
    EXPECT_EQ(PropertiesStarting(Plan(), QStringLiteral("Layer Color ")).size(), 2);

    form->FocusLayer(QStringLiteral("A-DOOR"));
    form->btnResetColors->click();
    EXPECT_TRUE(PropertiesStarting(Plan(), QStringLiteral("Layer Color ")).isEmpty());
    ASSERT_NE(CAD(Plan()), nullptr);
    EXPECT_EQ(CAD(Plan())->LayerColor(QStringLiteral("A-WALL")), QColor::fromRgb(CADColorIndexToRgb(1)));
    // The cells must be refreshed along with the drawing; QColor::name gives the "#rrggbb" text
    // they show.
    EXPECT_EQ(form->RowOf(QStringLiteral("A-DOOR"))->text(TLayersForm::colColor), blue.name());
    EXPECT_EQ(form->RowOf(QStringLiteral("A-WALL"))->text(TLayersForm::colColor),
              QColor::fromRgb(CADColorIndexToRgb(1)).name());
    EXPECT_EQ(form->tlLayers->currentItem()->text(TLayersForm::colName), QStringLiteral("A-DOOR"));
    EXPECT_TRUE(PropertiesStarting(ReopenedPlan(), QStringLiteral("Layer Color ")).isEmpty());
}

TEST_F(LayersFormTest, FilterSortAndFocus)
{
    TLayersForm* form = Open(Plan());
    form->txtFilter->setText(QStringLiteral("wall"));
    // The match is on part of the name and ignores case: "wall" finds A-WALL and S-WALL-EXT.
    EXPECT_EQ(Rows(form, true), (QStringList{QStringLiteral("A-WALL"), QStringLiteral("S-WALL-EXT")}));
    form->txtFilter->clear();
    EXPECT_EQ(Rows(form, true).size(), 4);

    // A press on the name header sorts by name, a second press descending.
    QHeaderView* header = form->tlLayers->header();
    form->show();
    // In viewport coordinates, as the events go to the header's viewport, and 5 pixels inside the
    // section, since a press on its edge is for resizing.
    const QPoint nameHeader(header->sectionViewportPosition(TLayersForm::colName) + 5, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, nameHeader);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, nameHeader);
    EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("0"), QStringLiteral("A-DOOR"), QStringLiteral("A-WALL"),
                                       QStringLiteral("S-WALL-EXT")}));
    // Sorting again by the same column turns the order round, as a second press would.
    form->SortBy(TLayersForm::colName);
    EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("S-WALL-EXT"), QStringLiteral("A-WALL"), QStringLiteral("A-DOOR"),
                                       QStringLiteral("0")}));
    // Equal texts fall back to the name: the hidden layers first by name.
    form->RowOf(QStringLiteral("S-WALL-EXT"))->setCheckState(TLayersForm::colVisible, Qt::Unchecked);
    form->RowOf(QStringLiteral("A-DOOR"))->setCheckState(TLayersForm::colVisible, Qt::Unchecked);
    // Unchecked rows come first: A-DOOR and S-WALL-EXT, then 0 and A-WALL. Until now the names ran
    // downwards, so a sort that merely kept the old order among equals would put S-WALL-EXT before
    // A-DOOR.
    form->SortBy(TLayersForm::colVisible);
    EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("A-DOOR"), QStringLiteral("S-WALL-EXT"), QStringLiteral("0"),
                                       QStringLiteral("A-WALL")}));

    // The exact name sets the row; the next two calls, one in the wrong case and one for an
    // unknown layer, must leave it there.
    form->FocusLayer(QStringLiteral("A-WALL"));
    form->FocusLayer(QStringLiteral("a-door"));
    form->FocusLayer(QStringLiteral("NO-SUCH"));
    EXPECT_EQ(form->tlLayers->currentItem()->text(TLayersForm::colName), QStringLiteral("A-WALL"))
        << "only an exact name moves the row";
}

TEST_F(LayersFormTest, OneWindowFollowsTheActivePageUnlessItIsActive)
{
    TLayersForm* form = Open(Plan());
    EXPECT_EQ(LayersForm(), form);
    EXPECT_EQ(TheLayerForm, form);
    // Has to come before the page change, because a layers window that is itself active keeps its
    // page.
    FocusElsewhere();
    SetFActivePage(PageNamed(QStringLiteral("Scan")));
    EXPECT_TRUE(Rows(form).isEmpty()) << "a raster page has no layers";
    // Without layers both buttons must leave the page alone. The prefix "Layer " covers the hidden
    // and the colour properties alike.
    form->btnHideAll->click();
    form->btnResetColors->click();
    EXPECT_TRUE(PropertiesStarting(PageNamed(QStringLiteral("Scan")), QStringLiteral("Layer ")).isEmpty());
    SetFActivePage(Plan());
    EXPECT_EQ(Rows(form).size(), 4);

    form->activateWindow();
    // The page is changed after activation is confirmed, or the window might still follow it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    SetFActivePage(PageNamed(QStringLiteral("Scan")));
    EXPECT_EQ(Rows(form).size(), 4) << "the active layers window keeps its page";

    form->btnClose->click();
    // Closing clears the global straight away. The posted deletion is then carried out by hand,
    // and LayersForm has to answer with a window again, which TearDown frees.
    EXPECT_EQ(TheLayerForm, nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(LayersForm(), nullptr);
}
