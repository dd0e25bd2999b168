// The Takeoff tab itself: its ribbon, the enabled table by job, page and
// selection, the pressed states from the pointer tools, the status bar's
// toggles and snapping menu, the image tabs and the highlighter glyph.
#include "base/qvLocalize.h"
#include "estimating/EstimatingForm.h"
#include "model/qvProperties.h"
#include "pages/qvArea.h"
#include "pages/qvColors.h"
#include "qvTakeoffTestSupport.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvRibbon.h"
#include "workspace/sidebars/InputsForm.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"
#include "workspace/tools/qvPanTools.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QMenu>
#include <QWheelEvent>

namespace {

// These tests look at the Takeoff form as a whole and check that its buttons, status panels, menus
// and tabs follow the state behind them. That state is changed in several ways: by writing a
// setting, opening or closing a job, showing a page, selecting a section, or starting and
// cancelling a pointer tool. The form is then read back through its actions and labels. Where the
// form reacts through the event queue, processEvents has to run between the change and the check.
// The action lists and the small helpers keep the expectations for many buttons in one place.
class TakeoffFormTest : public TakeoffFixture
{
protected:
    void Set(const char* AName, const Value& AValue) { Settings()->SetSetting(QLatin1String(AName), AValue, false); }
    // A setting that was never stored reads as false.
    bool Setting(const char* AName) { return Settings()->GetSettingAsBoolean(QLatin1String(AName), false); }
    // Commands that need a job but no page. A button missing from this list is not covered by the
    // enabled checks, so new job commands belong here.
    QList<QAction*> JobCommands() const
    {
        // Email Job, Add Pages and the plan room wait for their dialogs.
        return {Form->btnSendData, Form->btnBatchRename, Form->btnBatchRotate, Form->btnDownloadToMobile,
                Form->btnZip,      Form->btnAttachExcel, Form->btnOpenExcel};
    }
    // Commands that need an active page as well as a job. Invert and Crop are left out because the
    // test checks them one by one.
    QList<QAction*> PageCommands() const
    {
        // Print waits for its dialog.
        return {Form->btnZoom,          Form->btnZoomIn,        Form->btnZoomOut,
                Form->btnZoomToFit,   Form->btnPan,           Form->btnScale,         Form->btnDimension,
                Form->btnNewArea,     Form->btnNewLinear,     Form->btnNewSegment,    Form->btnNewCount,
                Form->btnSymbolCount, Form->btnNote,          Form->btnHighlighter,   Form->btnNewImage,
                Form->btnRotateLeft,  Form->btnRotateRight,   Form->btnRotate180,     Form->btnLevel,
                Form->btnFlipVertically, Form->btnFlipHorizontally, Form->btnSetOrigin, Form->btnOffsetOrigin,
                Form->btnClosePage,   Form->btnPitch,         Form->btnTriangulate,   Form->btnSaveScreenshot,
                Form->btnShowLabels,  Form->btnHideLabels,    Form->btnShowDigitizer, Form->btnHideDigitizer,
                Form->btnShowOverlays, Form->btnHideOverlays, Form->btnShowDimensions, Form->btnHideDimensions,
                Form->btnShowNotes,   Form->btnHideNotes,     Form->btnAdjustLabels,  Form->btnAdjustDimensions,
                Form->btnAdjustNotes};
    }
    // Gives the names of the actions whose state differs from the wanted one, so an empty list
    // means success and a failure names the buttons. With AWantEnabled false it therefore lists
    // the ones that are enabled.
    static QStringList Disabled(const QList<QAction*>& AActions, bool AWantEnabled)
    {
        QStringList r;
        for (QAction* a : AActions)
            if (a->isEnabled() != AWantEnabled)
                r << a->objectName();
        return r;
    }
    // Counts tabs only while the strip shows. One docked view hides the strip and gives 0 although
    // the bar still has a tab; two docked views give 2.
    int VisibleTabs() const
    {
        QTabBar* bar = Form->ImageTabs->TabBar();
        return bar->isVisible() ? bar->count() : 0;
    }
    void MouseOnPanel(int APanel, Qt::MouseButton AButton)
    {
        QTest::mouseClick(Form->StatusBar->Panel(APanel), AButton);
    }
};

TEST_F(TakeoffFormTest, RibbonTabsGroupsAndHiddenTabs)
{
    TqvRibbon* ribbon = Form->dxRibbon1;
    QStringList tabs, visible;
    // Hidden tabs still count and keep their index, so all captions are collected and the visible
    // ones picked out separately.
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        tabs << ribbon->TabCaption(i);
        if (ribbon->TabVisible(i))
            visible << ribbon->TabCaption(i);
    }
    EXPECT_EQ(tabs, QStringList({"Home", "Page", "Other", "View", "Development Tools", "Beta Tools", "Scripts"}));
    EXPECT_EQ(visible, QStringList({"Home", "Page", "Other", "View"}));
    QStringList groups;
    for (TqvRibbonGroup* g : ribbon->Tab(0)->Groups())
        groups << g->Caption();
    EXPECT_EQ(groups, QStringList({"Job", "Navigate", "Zoom / Pan", "Measure", "Takeoff", "Record", "Annotations",
                                   "Digitizer Tablet"}));
    QStringList takeoff;
    // Index 4 is the fifth group in the list just checked, Takeoff. Adding a group before it would
    // shift this index.
    for (QAction* a : ribbon->Tab(0)->Groups()[4]->Actions())
        takeoff << a->text();
    EXPECT_EQ(takeoff, QStringList({"Area", "Linear", "Segment", "Count", "Auto Count", "Send Data"}));
    // Auto Count waits for its setting; the wizard's button follows it.
    EXPECT_FALSE(Form->btnSymbolCount->isVisible());
    // Writing the setting is enough: the form listens for the change and shows the button without
    // a further call.
    Set("AutoCountWizard", Value(true));
    EXPECT_TRUE(Form->btnSymbolCount->isVisible());
    for (QAction* a : {Form->btnRecord, Form->btnZoom, Form->btnPan, Form->btnLevel, Form->btnCrop, Form->btnSetOrigin,
                       Form->btnOffsetOrigin, Form->btnPitch, Form->btnTriangulate, Form->btnBatchRename,
                       Form->btnSymbolCount})
        EXPECT_TRUE(a->isCheckable()) << a->objectName().toStdString();
    // The wheel does not switch the ribbon's tabs.
    ribbon->SetActiveTab(1);
    // An angle delta of -120 is one notch of a common wheel. A plain QTabBar moves to another tab
    // on it, so the event goes straight to the tab bar to show that this one does not.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(ribbon->TabBar(), &wheel);
    EXPECT_EQ(ribbon->ActiveTabIndex(), 1);
}

TEST_F(TakeoffFormTest, EnabledByJobAndPage)
{
    // Auto Count is one of the page commands and is hidden without this setting. Qt keeps a hidden
    // action disabled, so the check with a raster page would fail on it.
    Set("AutoCountWizard", Value(true));
    // No job: the commands that need one stay clickable to say so; the
    // others are off.
    const QList<QAction*> jobFirst = Form->JobFirstCommands();
    QList<QAction*> others;
    // Some job and page commands belong to the form's own job-first list. Sorting them out here
    // keeps each action in exactly one of the two groups.
    for (QAction* a : JobCommands() + PageCommands())
        if (!jobFirst.contains(a))
            others << a;
    // Kept as a lambda because the same state must hold at the start and again after the job has
    // closed.
    const auto expectNoJob = [&] {
        EXPECT_EQ(Disabled(jobFirst, true), QStringList());
        EXPECT_EQ(Disabled(others, false), QStringList());
    };
    expectNoJob();
    // A job but no page: the job commands are on, every page command off.
    OpenJob();
    // Clears the active page explicitly, so the test sees an open job with no page whatever
    // opening the job has activated.
    SetFActivePage(nullptr);
    EXPECT_EQ(Disabled(JobCommands(), true), QStringList());
    EXPECT_EQ(Disabled(PageCommands(), false), QStringList());
    EXPECT_FALSE(Form->btnInvert->isEnabled());
    EXPECT_FALSE(Form->btnCrop->isEnabled());
    // A raster page: every page command on, Invert and Crop too.
    ShowPage(400, 300, 10);
    EXPECT_EQ(Disabled(PageCommands(), true), QStringList());
    EXPECT_TRUE(Form->btnInvert->isEnabled());
    EXPECT_TRUE(Form->btnCrop->isEnabled());
    // The dialogs of parts not built yet stay off.
    for (QAction* a : {Form->btnPrint, Form->btnEmail, Form->btnAddPagesFromPlanroom})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Add Pages picks plan files through the pages panel's services.
    EXPECT_TRUE(Form->btnAddPages->isEnabled());
    // Nothing selected: no section to add, nothing to turn.
    EXPECT_FALSE(Form->btnNewSection->isEnabled());
    EXPECT_FALSE(Form->btnRecord->isEnabled());
    EXPECT_FALSE(Form->btnItemRotateLeft->isEnabled());
    // The job closes: as before.
    Job()->Close();
    expectNoJob();
}

TEST_F(TakeoffFormTest, SelectionEnablesNewSectionRecordAndTheItemButtons)
{
    OpenJob();
    TqvPage* page = ShowPage(400, 300, 10);
    TqvTreeObject* takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
    auto* area = TqvTreeObject::New<TqvArea>(takeoff, false, QStringLiteral("Area"), QStringLiteral("Floor"));
    // The section is made directly and not drawn, so no recording runs and the selection alone
    // decides the buttons.
    TqvSection* section = area->NewSection(page, QString(), false);
    section->SetSelected(true);
    // The selection reaches the buttons through the event queue, so without this the checks would
    // read the old state.
    QApplication::processEvents();
    EXPECT_TRUE(Form->btnNewSection->isEnabled());
    EXPECT_TRUE(Form->btnRecord->isEnabled());
    EXPECT_TRUE(Form->btnItemRotateLeft->isEnabled());
    EXPECT_TRUE(Form->btnItemFlipHorizontally->isEnabled());
    SelectedObjects()->SetSelectedObject(nullptr);
    section->SetSelected(false);
    // After the selection is cleared the form is updated by direct calls instead of waiting for
    // the queue. The item buttons must then be off again.
    Form->EvaluateEnabled();
    Form->ObjectSelectedChanged(section);
    EXPECT_FALSE(Form->btnItemRotateLeft->isEnabled());
}

TEST_F(TakeoffFormTest, PressedStatesFollowTheTools)
{
    OpenJob();
    TqvPage* page = ShowPage(400, 300, 10);
    // The recording tool presses Digitizer Record (enabled too).
    TqvTreeObject* takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
    auto* area = TqvTreeObject::New<TqvArea>(takeoff, false, QStringLiteral("Area"), QStringLiteral("Floor"));
    Enter();
    MoveTo({5, 5});
    {
        // The dispatch object lives only for this block, so the checks below run after it has
        // gone.
        TqvToolDispatch dispatch;
        TmaRecord::Start(area->NewSection(page, QString(), false));
    }
    ASSERT_NE(Recording(), nullptr);
    EXPECT_TRUE(Form->btnRecord->isChecked());
    EXPECT_TRUE(Form->btnRecord->isEnabled());
    // The picture changes with the pressed state: index 16 while recording and 15 after the tool
    // has ended.
    EXPECT_EQ(Form->btnRecord->property("imageIndex").toInt(), 16);
    // Steps the record mode on from Point To Point to Box, which is the change from 0 to 1 in the
    // RecordMode setting.
    Form->StatusBarRecordModeClick();
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spRecordMode)->text(), QStringLiteral("Record Mode: Box"));
    PointerTools()->CancelCurrentTool();
    EXPECT_FALSE(Form->btnRecord->isChecked());
    EXPECT_EQ(Form->btnRecord->property("imageIndex").toInt(), 15);
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spRecordMode)->text(), QString());
    // No recording: a click on the record-mode panel does nothing.
    MouseOnPanel(TTakeoffForm::spRecordMode, Qt::LeftButton);
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spRecordMode)->text(), QString());

    // A right pan during Pan leaves Pan pressed.
    {
        TqvToolDispatch dispatch;
        TMouseAction::Start<TmaPan>();
    }
    EXPECT_TRUE(Form->btnPan->isChecked());
    const QPoint p = At({100, 100});
    // The sequence needs all three events: the press, a move with the right button held, which
    // swaps in the temporary pan tool, and the release, which brings the first tool back. The move
    // goes 30 px across and 20 px down, so it cannot be taken for a plain click.
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, p, Qt::RightButton);
    Mouse(QEvent::MouseMove, Qt::NoButton, p + QPoint(30, 20), Qt::RightButton);
    EXPECT_TRUE(dynamic_cast<TmaRightPan*>(CurrentMouseAction()));
    // The buttons passed are those still held after the event, so a release carries none.
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, p + QPoint(30, 20), Qt::NoButton);
    EXPECT_TRUE(dynamic_cast<TmaPan*>(CurrentMouseAction()));
    EXPECT_TRUE(Form->btnPan->isChecked());
    PointerTools()->CancelCurrentTool();
    EXPECT_FALSE(Form->btnPan->isChecked());
}

TEST_F(TakeoffFormTest, StatusPanelsToggleTheirSettings)
{
    // Each row pairs a panel with the setting it flips, so all four go through the same checks.
    struct
    {
        int Panel;
        const char* Setting;
    } cases[] = {{TTakeoffForm::spSnap, "DigitizerSnap"}, {TTakeoffForm::spOrtho, "Ortho"},
                 {TTakeoffForm::spVerify, "Verify"},      {TTakeoffForm::spFreehand, "Freehand"}};
    for (const auto& c : cases) {
        // Starting from a known false makes the first click mean on and the second mean off,
        // whatever was stored before.
        Set(c.Setting, Value(false));
        MouseOnPanel(c.Panel, Qt::LeftButton);
        EXPECT_TRUE(Setting(c.Setting)) << c.Setting;
        // The frame is raised while the setting is on and sunken while it is off.
        EXPECT_EQ(Form->StatusBar->Panel(c.Panel)->frameShadow(), QFrame::Raised) << c.Setting;
        MouseOnPanel(c.Panel, Qt::LeftButton);
        EXPECT_FALSE(Setting(c.Setting)) << c.Setting;
        EXPECT_EQ(Form->StatusBar->Panel(c.Panel)->frameShadow(), QFrame::Sunken) << c.Setting;
    }
    // The panel's text follows the setting itself, so writing it is enough even though no tool is
    // recording.
    Set("RecordMode", Value(1));
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spRecordMode)->text(), QStringLiteral("Record Mode: Box"));
    Set("RecordMode", Value(0));
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spRecordMode)->text(), QStringLiteral("Record Mode: Point To Point"));
}

TEST_F(TakeoffFormTest, SnappingMenuEntriesAndImages)
{
    // Snapping off: "Snap to CAD points" turns snapping on with CAD points only.
    Set("DigitizerSnap", Value(false));
    // Two other kinds of snapping start out on, so the test can see the CAD entry switch them off.
    // Had they been off already, the checks below would prove nothing.
    Set("QuarvelleSnap", Value(true));
    Set("AxisSnap", Value(true));
    Set("CADSnap", Value(false));
    Form->miCADSnap->trigger();
    EXPECT_TRUE(Setting("DigitizerSnap"));
    EXPECT_TRUE(Setting("CADSnap"));
    EXPECT_FALSE(Setting("QuarvelleSnap"));
    EXPECT_FALSE(Setting("AxisSnap"));
    // Snapping on: an entry toggles its own setting only.
    Form->miAxisSnap->trigger();
    EXPECT_TRUE(Setting("AxisSnap"));
    EXPECT_TRUE(Setting("CADSnap"));
    // Called directly, since the entries get their pictures only when the menu is about to open.
    Form->pmSnappingPopup();
    auto image = [](QAction* A) { return A->property("imageIndex").toInt(); };
    EXPECT_EQ(image(Form->miEnableSnap), 1);
    // This kind was switched off by the CAD entry above, while the CAD and axis kinds are on; each
    // has its own picture for that.
    EXPECT_EQ(image(Form->miQuarvelleSnap), 2);
    EXPECT_EQ(image(Form->miCADSnap), 9);
    EXPECT_EQ(image(Form->miAxisSnap), 6);
    Form->miEnableSnapClick();
    EXPECT_FALSE(Setting("DigitizerSnap"));
    Form->pmSnappingPopup();
    EXPECT_EQ(image(Form->miEnableSnap), 0);
    // CADSnap and AxisSnap are still on, but the main switch is off. Their pictures move from 9 to
    // 10 and from 6 to 7, so an entry shows that it is set but has no effect now.
    EXPECT_EQ(image(Form->miCADSnap), 10);
    EXPECT_EQ(image(Form->miAxisSnap), 7);
    // Eleven pictures give the indexes 0 to 10, which covers the highest one used, 10 for the CAD
    // entry.
    EXPECT_EQ(Form->SnapImages().size(), 11);
    // A right click on the snap panel opens the menu.
    MouseOnPanel(TTakeoffForm::spSnap, Qt::RightButton);
    EXPECT_TRUE(Form->pmSnapping->isVisible());
    // The popup stays open after the click, so it is closed here to keep it from taking later
    // input.
    Form->pmSnapping->hide();
}

TEST_F(TakeoffFormTest, ImageTabsShowTheStripOnlyForTwoDockedViews)
{
    // The fixture's own view is the one tab there at the start; the counts below build on it.
    ASSERT_EQ(Form->ImageTabs->PageCount(), 1);
    EXPECT_EQ(View->windowTitle(), QStringLiteral("<Select a Page>"));
    EXPECT_EQ(VisibleTabs(), 0);
    TImageForm* second = Form->NewImageForm();
    QApplication::processEvents();
    EXPECT_EQ(VisibleTabs(), 2);
    // A new view comes to the front at once.
    EXPECT_EQ(Form->ImageTabs->ActivePage(), second->TabPage());
    // Undocking one of two hides the strip; the other one shows.
    second->SetDocked(false);
    QApplication::processEvents();
    EXPECT_EQ(VisibleTabs(), 0);
    EXPECT_EQ(Form->ImageTabs->ActivePage(), View->TabPage());
    second->SetDocked(true);
    QApplication::processEvents();
    EXPECT_EQ(VisibleTabs(), 2);

    // A double click on a tab opens nothing; on the empty strip a new tab.
    QTabBar* bar = Form->ImageTabs->TabBar();
    // The bar is widened so that there is empty strip to the right of the last tab. Otherwise the
    // second double click, 5 px from the right edge, could land on a tab.
    bar->resize(800, bar->height());
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    EXPECT_EQ(Form->ImageTabs->PageCount(), 2);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 5, bar->height() / 2));
    ASSERT_EQ(Form->ImageTabs->PageCount(), 3);
    EXPECT_EQ(TTakeoffForm::ImageFormOf(Form->ImageTabs->Page(2))->windowTitle(), QStringLiteral("<Select a Page>"));
    // A middle click closes that tab's view.
    QApplication::processEvents();
    // Events are processed before this so the third tab has its place in the bar and tabRect(2) is
    // valid, and again afterwards before the pages are counted.
    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(2).center());
    QApplication::processEvents();
    EXPECT_EQ(Form->ImageTabs->PageCount(), 2);
}

TEST_F(TakeoffFormTest, ATabChangeCopiesPositionZoomAndPath)
{
    OpenJob();
    TqvPage* page = ShowPage(400, 300, 10);
    TImageForm* second = Form->NewImageForm();
    // The new view has no page and is now in front, so the path panel is empty although the first
    // view still shows its page.
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spPath)->text(), QString());
    Form->ImageTabs->SetActivePage(View->TabPage());
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spPath)->text(), page->FullPath());
    // The zoom is compared with the view's own status bar instead of a fixed text, as the value
    // depends on how the page was fitted.
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spZoom)->text(),
              View->StatusBar()->Panel(TImageForm::spZoom)->text());
    Form->ImageTabs->SetActivePage(second->TabPage());
    EXPECT_EQ(Form->StatusBar->Panel(TTakeoffForm::spPath)->text(), QString());
}

TEST_F(TakeoffFormTest, TheVisibleDockedViewWritesPositionZoomAndPathToTheTab)
{
    OpenJob();
    TqvPage* page = ShowPage(400, 300, 10);
    QLabel* position = Form->StatusBar->Panel(TTakeoffForm::spPosition);
    QLabel* zoom = Form->StatusBar->Panel(TTakeoffForm::spZoom);
    QLabel* path = Form->StatusBar->Panel(TTakeoffForm::spPath);
    EXPECT_EQ(path->text(), page->FullPath());
    // A scale of 2 is shown as 200.0%. It is set from the origin, so the view is in a known
    // position for the pointer check that follows.
    View->Image()->SetScaleAt(2, QPointF(0, 0), TFloatPoint{0, 0});
    QApplication::processEvents();
    EXPECT_EQ(zoom->text(), QStringLiteral("200.0%"));
    MoveTo({40, 30});
    // The position is given in page pixels: the page has 10 px per foot and is zoomed to 200%, yet
    // the point reads 40.0 and not 4.0 or 80.0.
    EXPECT_EQ(position->text(), QStringLiteral("40.0, 30.0"));

    // A view whose tab does not show leaves the tab's panels alone.
    TImageForm* second = Form->NewImageForm();
    Form->ImageTabs->SetActivePage(View->TabPage());
    QApplication::processEvents();
    second->SetPage(page);
    EXPECT_EQ(path->text(), page->FullPath());
    // The view in front does write to the tab, so taking its page away empties the path.
    View->SetPage(nullptr);
    EXPECT_EQ(path->text(), QString());
}

TEST_F(TakeoffFormTest, EachButtonTakesItsOwnCaptionAndHintIds)
{
    QTemporaryDir folder;
    // The language file has tab-separated lines, an id and its text. The first two name the
    // language.
    QByteArray file = "1\tIds\n2\tID\n";
    // Each id from 1000 to 1147 gets its own number as text, such as T1010 for 1010, so a caption
    // read back tells which id a button used.
    for (int id = 1000; id < 1148; ++id)
        file += QByteArray::number(id) + "\tT" + QByteArray::number(id) + "\n";
    QFile f(QDir(folder.path()).filePath(QStringLiteral("Ids.qvl")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    // The order matters: the folder must be known before the language is chosen by name from it,
    // and Localize then puts the texts on the buttons.
    SetLanguageFolder(folder.path());
    SetLanguage(QStringLiteral("Ids"));
    Form->Localize();
    const struct
    {
        QAction* Button;
        int Id;
    } cases[] = {{Form->btnAddPages, 1000},  {Form->btnBack, 1010},  {Form->btnClosePage, 1018},
                 {Form->btnContrast, 1022},  {Form->btnCPCToTIF, 1028}, {Form->btnUnzip, 1130},
                 {Form->btnZip, 1134},       {Form->btnZoomToFit, 1142}, {Form->btnAttachExcel, 1144},
                 {Form->btnOpenExcel, 1146}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.Button->text(), QStringLiteral("T%1").arg(c.Id)) << c.Button->objectName().toStdString();
        // The hint uses the id right after the caption's. Open Excel has caption 1146 and hint
        // 1147, the last id in the file.
        EXPECT_EQ(c.Button->toolTip(), QStringLiteral("T%1").arg(c.Id + 1)) << c.Button->objectName().toStdString();
    }
    // No two buttons share a caption id.
    QMap<QString, QString> byText;
    for (QAction* a : Form->findChildren<QAction*>())
        if (a->objectName().startsWith(QLatin1String("btn")) && a->text().startsWith(QLatin1Char('T'))) {
            EXPECT_FALSE(byText.contains(a->text())) << a->objectName().toStdString() << " and "
                                                     << byText.value(a->text()).toStdString();
            byText.insert(a->text(), a->objectName());
        }
    // Language and folder are shared by the whole program, so both are put back, or later tests
    // would read T1000 and the like as captions.
    ResetLocalization();
    SetLanguageFolder(QString());
}

TEST_F(TakeoffFormTest, HighlighterGlyphShowsTheSettingsColour)
{
    Set("Highlighter Color", Value(int32_t(RGBToColor(0, 0, 255))));
    const QImage glyph = Form->btnHighlighter->icon().pixmap(32, 32).toImage();
    // An ASSERT, since the pixel checks below use fixed positions and mean something only at
    // exactly 32 x 32.
    ASSERT_EQ(glyph.size(), QSize(32, 32));
    EXPECT_EQ(glyph.pixelColor(16, 16), QColor(0, 0, 255));
    // The colour fills the middle of the glyph only; 2 px from the top and at row 28 it must be
    // transparent.
    EXPECT_EQ(glyph.pixelColor(16, 2).alpha(), 0);
    EXPECT_EQ(glyph.pixelColor(16, 28).alpha(), 0);
    // A colour picked in the menu is stored and starts a highlighter.
    OpenJob();
    ShowPage(400, 300, 10);
    Form->HighlighterColorClick(QColor(255, 0, 0));
    // The setting is read under another spelling than the one it was written with, so the lookup
    // has to ignore case and spaces.
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("HIGHLIGHTERCOLOR"), 0), int(RGBToColor(255, 0, 0)));
    EXPECT_EQ(Form->btnHighlighter->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(255, 0, 0));
    EXPECT_NE(Recording(), nullptr);
}

TEST_F(TakeoffFormTest, ToolStatusAndConnectionPanels)
{
    PointerTools()->TakeoffStatusMessage(QStringLiteral("Loading Job..."));
    EXPECT_EQ(Form->ToolStatus->text(), QStringLiteral("Loading Job..."));
    // One second after the main window showed, panel 9 tells the connection.
    Main->SetInternetDisconnected(true);
    QLabel* panel = Form->StatusBar->Panel(TTakeoffForm::spConnection);
    // Polls up to 80 times for 50 ms, 4 seconds in all, which leaves room for the one-second delay
    // and ends as soon as the text appears.
    for (int i = 0; i < 80 && panel->text().isEmpty(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(panel->text(), QStringLiteral("  > Internet Disconnected <"));
}

// The Estimating tab's right bar docks its templates and inputs panels in one
// group, laid out by the side bars' group layout, so both show with room.
TEST_F(TakeoffFormTest, EstimatingRightBarShowsItsTemplatesAndInputsPanels)
{
    OpenJob();
    // The two panels the program's start-up registers for the Estimating tab.
    RegisterDockForm(&TemplatesSidebarForm2, dlEstimatingSidebar, 2);
    RegisterDockForm(&InputsSidebarFormInEstimating, dlEstimatingSidebar, -1);
    // The form is created after the registrations because it makes the panels registered for its
    // side bar and fills the two pointers. The ASSERT below depends on that.
    TEstimatingForm* estimating = TqvDockForm::Create<TEstimatingForm>(Main);
    estimating->show();
    QApplication::processEvents();
    ASSERT_TRUE(InputsSidebarFormInEstimating && TemplatesSidebarForm2);
    for (TqvSidebarDockForm* f : {static_cast<TqvSidebarDockForm*>(InputsSidebarFormInEstimating),
                                  static_cast<TqvSidebarDockForm*>(TemplatesSidebarForm2)}) {
        SCOPED_TRACE(f->objectName().toStdString());
        EXPECT_TRUE(f->Docked());
        // Both are compared with the templates panel's group, so they must share one group and not
        // merely sit on the same bar.
        EXPECT_EQ(f->NavBarGroup(), TemplatesSidebarForm2->NavBarGroup());
        EXPECT_TRUE(f->isVisible());
        // A panel can count as visible and still be squeezed to almost nothing, so a minimum
        // height and width are asked for as well.
        EXPECT_GT(f->height(), 50);
        EXPECT_GT(f->width(), 100);
    }
    EXPECT_EQ(TemplatesSidebarForm2->NavBarGroup()->NavBar(), estimating->NavBarRight);
}

} // namespace
