// Undo of the Takeoff tab's commands on a job in a real folder storage: each
// command runs on a page with an object, the undo entry names it, Undo puts
// the tree, the picture in memory and every stored file back byte for byte,
// and doing the command again gives what doing it once gave. The page
// dialogs, the panels' sorts and row buttons and the setting toggles join
// the same table.
#include "qvEntryDialogTestSupport.h"
#include "qvJobStateSupport.h"
#include "qvTakeoffTestSupport.h"
#include "base/qvColorPickerService.h"
#include "pages/qvArea.h"
#include "shell/forms/qvNavBar.h"
#include "pages/qvNote.h"
#include "workspace/gui/BatchRotateForm.h"
#include "workspace/gui/ContrastForm.h"
#include "workspace/sidebars/PagesSidebarForm.h"
#include "workspace/sidebars/SummaryForm.h"
#include "workspace/sidebars/qvPagesTreeList.h"
#include "WhenModal.h"
#include "PropertiesDialogDriver.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawList.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberKinds.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QSlider>

namespace {

// The colour picker's answer: always the same colour.
class FixedColorPicker : public IqvColorPicker
{
public:
    bool Execute(QObject*, const QPoint&, int32_t& AColor) override
    {
        AColor = 0x00C800;
        return true;
    }
};

class UndoCommandsTest : public TakeoffFixture
{
protected:
    // A picture no turn or flip leaves as it was.
    static QImage Lopsided(int AWidth, int AHeight)
    {
        QImage i = Filled(AWidth, AHeight);
        QPainter p(&i);
        p.fillRect(QRect(0, 0, AWidth / 3, AHeight / 4), QColor(200, 30, 30));
        p.fillRect(QRect(AWidth / 2, AHeight / 2, AWidth / 5, AHeight / 3), QColor(20, 90, 200));
        return i;
    }
    TqvPage* LopsidedPage()
    {
        TqvPage* page = ShowPage(200, 300, 0);
        TqvRasterGraphic graphic(TdxPNGImageClass(), Lopsided(200, 300));
        NewChangeGroup(QStringLiteral("Picture"));
        dynamic_cast<TqvImageProperty*>(page->Properties()->ByNameFlat(QStringLiteral("IMAGE")))->SetImage(&graphic);
        auto* mark = TqvDrawObject::NewOnPage<TqvDimension>(page, page, QStringLiteral("Mark"));
        mark->GetPoints()->New()->SetPoint({10, 20});
        mark->GetPoints()->New()->SetPoint({100, 50});
        PostChanges();
        page->ClearImageBuffers();
        ReloadAllWithPage(page);
        QApplication::processEvents();
        return page;
    }
    struct State
    {
        QString Tree;
        QMap<QString, QByteArray> Files;
        QImage Picture;
    };
    State Now(TqvPage* APage) const
    {
        PostChanges();
        std::shared_ptr<TqvGraphic> g = APage->GetImage();
        if (!g) {
            APage->LoadImageBuffers();
            g = APage->GetImage();
        }
        return State{TreeText(House), StoredFileDigests(Shell.Data.path()),
                     g ? g->ToImage().convertToFormat(QImage::Format_RGB32) : QImage()};
    }
    static void ExpectSame(const State& AWant, const State& AGot)
    {
        ExpectSameTree(AWant.Tree, AGot.Tree);
        ExpectSameFiles(AWant.Files, AGot.Files);
        EXPECT_EQ(AGot.Picture.size(), AWant.Picture.size());
        EXPECT_TRUE(AGot.Picture == AWant.Picture);
    }
    static QString UndoCaption()
    {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    }
};

TEST_F(UndoCommandsTest, EachCommandIsUndoneWithItsPictureAndRedoneTheSame)
{
    OpenJob();
    struct Case
    {
        const char* name;
        QString group;
        std::function<void()> run;
    };
    auto button = [this](QAction* TTakeoffForm::*AButton) {
        return [this, AButton] { ClickButton(Form->*AButton); };
    };
    const Case cases[] = {
        {"rotate left", QStringLiteral("Rotate Page Left"), button(&TTakeoffForm::btnRotateLeft)},
        {"rotate right", QStringLiteral("Rotate Page Right"), button(&TTakeoffForm::btnRotateRight)},
        {"rotate 180", QStringLiteral("Rotate Page 180"), button(&TTakeoffForm::btnRotate180)},
        {"flip horizontally", QStringLiteral("Flip Page Horizontally"), button(&TTakeoffForm::btnFlipHorizontally)},
        {"flip vertically", QStringLiteral("Flip Page Vertically"), button(&TTakeoffForm::btnFlipVertically)},
        {"invert", QStringLiteral("Invert"), button(&TTakeoffForm::btnInvert)},
        // Hiding makes the "Visible" property the dimension did not have.
        {"hide dimensions", Form->btnHideDimensions->text(), button(&TTakeoffForm::btnHideDimensions)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqvPage* page = LopsidedPage();
        const State before = Now(page);
        c.run();
        const State once = Now(page);
        ASSERT_TRUE(once.Tree != before.Tree || !(once.Picture == before.Picture));
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + c.group);

        // The window's Undo button, which holds the windows' messages back
        // and refreshes them once at the end.
        Main->TabButtons()->UndoButton()->click();
        QApplication::processEvents();
        // The plan view shows the picture as it was, before anything reads
        // the page again.
        EXPECT_EQ(View->Image()->BitmapSize(), before.Picture.size());
        EXPECT_TRUE(View->Page() && View->Page()->GetImage()
                    && View->Page()->GetImage()->ToImage().convertToFormat(QImage::Format_RGB32) == before.Picture);
        EXPECT_EQ(QSize(page->ImageWidth(), page->ImageHeight()), before.Picture.size());
        ExpectSame(before, Now(page));

        c.run();
        ExpectSame(once, Now(page));
        CancelChanges();
    }
}

TEST_F(UndoCommandsTest, ANewTakeoffItemWithItsSetUpIsOneUndoStep)
{
    OpenJob();
    TqvPage* page = ShowPage(1000, 1000, 10);
    // The program's properties dialog: the name typed into it is part of
    // making the item.
    InstallPropertyEditing();
    // The dialog keeps its layout in a settings folder outside the undo
    // history, there from its first opening on.
    WithoutUndo([] { Settings()->Items()->FindOrNew(QStringLiteral("Properties Dialog"), TqvFolder::StaticClass()); });
    struct Case
    {
        const char* name;
        QAction* TTakeoffForm::*command;
        QString group;
    };
    const Case cases[] = {
        {"area", &TTakeoffForm::btnNewArea, QStringLiteral("New Area")},
        {"linear", &TTakeoffForm::btnNewLinear, QStringLiteral("New Linear")},
        {"segment", &TTakeoffForm::btnNewSegment, QStringLiteral("New Segment")},
        {"count", &TTakeoffForm::btnNewCount, QStringLiteral("New Count")},
    };
    // Makes the item, names it in the dialog and records three points; the
    // item's class, name, type and points.
    auto make = [this](const Case& c) {
        whenModal([](QWidget* w) {
            auto* f = dynamic_cast<TPropertiesForm*>(w);
            ASSERT_TRUE(f);
            EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Name"), QStringLiteral("Typed Name")));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        const int before = TakeoffFolder() ? TakeoffFolder()->Items()->Count() : 0;
        ClickButton(Form->*c.command);
        EXPECT_NE(Recording(), nullptr);
        Enter();
        MoveTo({5, 5});
        for (const TFloatPoint& p : {TFloatPoint{100, 100}, TFloatPoint{300, 100}, TFloatPoint{300, 250}})
            Click(p);
        DoubleClickAt({300, 250});
        EXPECT_EQ(Recording(), nullptr);
        if (!TakeoffFolder() || TakeoffFolder()->Items()->Count() != before + 1)
            return QString();
        TqvTreeObject* item = TakeoffFolder()->Items()->GetItem(before);
        QString text = QString::fromLatin1(item->ClassType()->ClassName) + QLatin1Char('|') + item->GetName() +
                       QLatin1Char('|') + item->ItemType();
        for (int i = 0; i < item->Items()->Count(); ++i)
            if (auto* section = dynamic_cast<TqvSection*>(item->Items()->GetItem(i)))
                for (int j = 0; j < section->GetPoints()->Count(); ++j) {
                    const TFloatPoint p = section->GetPoints()->Items(j)->Point();
                    text += QStringLiteral("|%1,%2").arg(p.X).arg(p.Y);
                }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State before = Now(page);
        const QString once = make(c);
        EXPECT_TRUE(once.contains(QStringLiteral("|Typed Name|"))) << once.toStdString();
        // The recorded section is a step of its own; the item with its name
        // is the one before it, and nothing lies between them.
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo New Section"));
        CancelChanges();
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + c.group);
        CancelChanges();
        ExpectSame(before, Now(page));
        EXPECT_EQ(make(c), once);
    }
}

TEST_F(UndoCommandsTest, PageDialogsPanelsAndTogglesAreUndoneWholeAndRedoneTheSame)
{
    OpenJob();
    TqvPage* page = LopsidedPage();
    // An area with a section on the page, a second item to sort before it
    // and a folder of pages (those Batch Rotate turns and the pages panel
    // sorts) with the area on the last.
    TqvArea* wall = nullptr;
    TqvPage* annex = nullptr;
    WithoutUndo([&] {
        TqvTreeObject* takeoff = House->Items()->ByName(QStringLiteral("Takeoff"));
        if (!takeoff)
            takeoff = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
        wall = TqvTreeObject::New<TqvArea>(takeoff, false, QString(), QStringLiteral("Wall"));
        TqvSection* section = wall->NewSection(page, QStringLiteral("Wall A"), false);
        for (const TFloatPoint& p : {TFloatPoint{20, 20}, TFloatPoint{120, 20}, TFloatPoint{120, 90}})
            section->GetPoints()->New()->SetPoint(p);
        TqvTreeObject::New<TqvArea>(takeoff, false, QString(), QStringLiteral("Beam"));
        TqvTreeObject* folder = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Pages"));
        TqvRasterGraphic picture(TdxPNGImageClass(), Lopsided(40, 30));
        AddPage(folder, maIntoBottom, QStringLiteral("Zone"), &picture);
        annex = AddPage(folder, maIntoBottom, QStringLiteral("Annex"), &picture);
        TqvSection* onAnnex = wall->NewSection(annex, QStringLiteral("Wall B"), false);
        for (const TFloatPoint& p : {TFloatPoint{2, 2}, TFloatPoint{20, 2}, TFloatPoint{20, 20}})
            onAnnex->GetPoints()->New()->SetPoint(p);
        // A note beside the takeoff: turned with the page like any object.
        auto* note = TqvDrawObject::NewOnPage<TqvNote>(annex, annex, QStringLiteral("Note"));
        note->GetPoints()->New()->SetPoint({5, 25});
        note->GetPoints()->Items(4)->SetPoint({15, 28});
        // The settings the toggles write, as the program's defaults make them.
        for (const char* name : {"DigitizerSnap", "QuarvelleSnap", "CADSnap", "AxisSnap", "Ortho", "Freehand", "Verify"})
            Settings()->SetSetting(QLatin1String(name), Value(Settings()->GetSettingAsBoolean(QLatin1String(name), false)));
    });
    Root()->SaveTree();
    View->SetPage(page);
    QApplication::processEvents();

    FixedColorPicker picker;
    SetColorPicker(&picker);
    QWidget host;
    host.resize(400, 700);
    auto* bar = new TqvNavBar(&host);
    bar->resize(400, 700);
    auto* pages = TqvDockForm::Create<TPagesSidebarForm>(bar);
    auto* summary = TqvDockForm::Create<TSummaryForm>(bar);
    host.show();
    pages->show();
    QApplication::processEvents();
    // The row of the object in the pages panel (under the page for an item).
    auto pagesRow = [pages, annex](TqvTreeObject* AObject) -> TqvcxTreeListNode* {
        pages->ReloadVirtualTree();
        pages->tlPages->expandAll();
        QApplication::processEvents();
        TqvcxTreeListNode* pageNode = pages->tlPages->Model()->FindTreeObject(annex);
        if (AObject == annex || !pageNode)
            return pageNode;
        return pageNode->FindChildWithTreeObject(AObject, true);
    };
    auto clickCell = [pages, pagesRow](TqvTreeObject* AObject, int AColumn) {
        return [pages, pagesRow, AObject, AColumn] {
            TqvcxTreeListNode* node = pagesRow(AObject);
            ASSERT_TRUE(node) << AObject->GetName().toStdString();
            const QRect cell = pages->tlPages->visualRect(pages->tlPages->IndexOfNode(node, AColumn));
            ASSERT_FALSE(cell.isEmpty());
            QTest::mouseClick(pages->tlPages->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QApplication::processEvents();
        };
    };
    auto statusPanel = [this](QLabel* (*APanel)(TTakeoffForm*, TImageForm*)) {
        return [this, APanel] {
            QLabel* panel = APanel(Form, View);
            ASSERT_TRUE(panel);
            QTest::mouseClick(panel, Qt::LeftButton);
            QApplication::processEvents();
        };
    };
    struct Case
    {
        const char* name;
        QString group;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"batch rotate", QStringLiteral("Batch Rotate Pages"),
         [this] {
             WhenModalShown<TBatchRotateForm>([](TBatchRotateForm* f) {
                 f->FStartButtons->button(TBatchRotateForm::spFirst)->click();
                 f->FRotateButtons->button(TBatchRotateForm::roRight)->click();
                 f->btnStart->click();
             });
             Form->btnBatchRotate->trigger();
             QApplication::processEvents();
         }},
        {"contrast", QStringLiteral("Contrast"),
         [this] {
             WhenModalShown<TContrastForm>([](TContrastForm* f) {
                 f->tbContrast->setValue(50);
                 f->btnClose->click();
             });
             Form->btnContrast->trigger();
             QApplication::processEvents();
         }},
        {"sort pages by name", QStringLiteral("Sort by Name"),
         [pages, pagesRow, annex] {
             TqvcxTreeListNode* node = pagesRow(annex);
             ASSERT_TRUE(node);
             pages->tlPages->SetFocusedNode(node);
             pages->SortByNameClick();
         }},
        {"sort summary by name", QStringLiteral("Sort by Name"),
         [summary, wall] {
             summary->Edit1Change();
             summary->cxTreeList1->SetFocusedTreeObject(wall);
             ASSERT_EQ(summary->cxTreeList1->GetFocusedTreeObject(), wall);
             summary->SortByNameClick();
         }},
        // Hiding makes the "Visible" property the section did not have.
        {"item bulb", QStringLiteral("Show or Hide"), clickCell(wall, TqvPagesTreeList::colIcon)},
        {"item colour", QStringLiteral("Color"), clickCell(wall, TqvPagesTreeList::colColor)},
        {"page sections", QStringLiteral("Color"), clickCell(annex, TqvPagesTreeList::colColor)},
        {"snap on the status bar", QStringLiteral("Snap"),
         statusPanel([](TTakeoffForm* F, TImageForm*) { return F->StatusBar->Panel(TTakeoffForm::spSnap); })},
        {"ortho on the status bar", QStringLiteral("Ortho"),
         statusPanel([](TTakeoffForm* F, TImageForm*) { return F->StatusBar->Panel(TTakeoffForm::spOrtho); })},
        {"freehand on the status bar", QStringLiteral("FreeHand"),
         statusPanel([](TTakeoffForm* F, TImageForm*) { return F->StatusBar->Panel(TTakeoffForm::spFreehand); })},
        {"verify on the status bar", QStringLiteral("Verify Points"),
         statusPanel([](TTakeoffForm* F, TImageForm*) { return F->StatusBar->Panel(TTakeoffForm::spVerify); })},
        // The plan view's own status bar, shown when it is undocked.
        {"ortho on the plan view's status bar", QStringLiteral("Ortho"),
         statusPanel([](TTakeoffForm*, TImageForm* V) { return V->StatusBar()->Panel(TImageForm::spOrtho); })},
        {"enable snap", QStringLiteral("Enable Snap to Points"), [this] { Form->miEnableSnap->trigger(); }},
        {"snap to CAD points", QStringLiteral("Snap to CAD points"), [this] { Form->miCADSnap->trigger(); }},
        {"snap axis", QStringLiteral("Hover to Snap Axis"), [this] { Form->miAxisSnap->trigger(); }},
    };
    // The panel's first load writes the page keys of its items outside the
    // undo history.
    ASSERT_TRUE(pagesRow(wall));
    // The job and the settings' own record: the toggles write there.
    auto now = [this, page] {
        State s = Now(page);
        s.Tree += Settings()->GetAsXML();
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State before = now();
        c.run();
        const State once = now();
        EXPECT_TRUE(once.Tree != before.Tree || !(once.Picture == before.Picture));
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + c.group);

        Main->TabButtons()->UndoButton()->click();
        QApplication::processEvents();
        ExpectSame(before, now());

        c.run();
        ExpectSame(once, now());
        CancelChanges();
        QApplication::processEvents();
    }
    SetColorPicker(nullptr);
}

} // namespace
