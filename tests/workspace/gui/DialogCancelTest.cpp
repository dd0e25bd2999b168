// Cancel of every dialog that edits the job, opened the way the user opens it
// and changed through its own controls: the job's tree and its stored files
// are what they were before, properties the dialog made included, and the
// Undo entry names what it named before.
#include "../qvJobStateSupport.h"
#include "BatchDialogsTestSupport.h"
#include "WhenModal.h"
#include "PropertiesDialogDriver.h"
#include "pages/qvArea.h"
#include "pages/qvSections.h"
#include "shell/qvColorEdit.h"
#include "workspace/gui/AdjustLabelsForm.h"
#include "workspace/gui/ArcPropertiesForm.h"
#include "workspace/gui/BatchRenameForm.h"
#include "workspace/gui/BatchRotateForm.h"
#include "workspace/gui/ContrastForm.h"
#include "workspace/qvPlanViewMenu.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace {

class DialogCancelTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        DefaultType(QStringLiteral("Label"), {{QStringLiteral("Type"), Value(QStringLiteral("Note"))},
                                              {QStringLiteral("Text Height"), Value(9.0)}});
        Sheet = NewPage(QStringLiteral("Sheet 1"), 200, 300);
        NewPage(QStringLiteral("Sheet 2"), 300, 200);
        // A label without font or colours of its own, and an area whose
        // second point is an arc point.
        NewChangeGroup(QStringLiteral("Set-up"));
        NewNote(Sheet, QStringLiteral("Label"), 4, 0);
        Floors = TqvTreeObject::New<TqvArea>(House, false, QString(), QStringLiteral("Floors"));
        auto* area = TqvDrawObject::NewOnPage<TqvAreaSection>(Floors, Sheet, QStringLiteral("Section"));
        for (const TFloatPoint& p : {TFloatPoint{20, 20}, TFloatPoint{120, 20}, TFloatPoint{120, 120}})
            area->GetPoints()->New()->SetPoint(p);
        TqvPoint* arc = area->GetPoints()->Items(1);
        arc->SetPointType(ptArc);
        arc->SetArcSegmentCount(12);
        PostChanges();
        Show(Sheet);
    }
    void TearDown() override
    {
        TBatchRenameForm::ForceClose();
        QApplication::processEvents();
        DialogsFixture::TearDown();
    }
    // The plan view's popup menu opened on the object, then its item.
    void PopupMenu(TqvObject* AObject, TqvPlanViewMenu::TItem AItem)
    {
        TqvPlanViewMenu* menu = PlanViewMenuOf(View);
        ASSERT_TRUE(menu);
        menu->SetTagObject(AObject);
        menu->Prepare();
        ASSERT_TRUE(menu->Item(AItem)->isVisible());
        menu->Item(AItem)->trigger();
        QApplication::processEvents();
    }
    struct State
    {
        QString Tree;
        QMap<QString, QByteArray> Files;
        QString Undo;
    };
    State Now() const
    {
        QAction undo;
        SetupUndoButton(&undo);
        return State{TreeText(House), StoredFileDigests(Shell.Data.path()), undo.text()};
    }
    TqvPage* Sheet = nullptr;
    TqvTreeObject* Floors = nullptr;
    // Looked up each time: an undo may put the section's points back as new
    // objects, and drawing remakes an arc's own points.
    TqvPoint* ArcPoint() const
    {
        auto* section = dynamic_cast<TqvDrawObject*>(Floors->Items()->ByName(QStringLiteral("Section")));
        if (!section)
            return nullptr;
        TqvPointList* points = section->GetPoints();
        for (int i = 0; i < points->Count(); ++i)
            if (points->Items(i)->PointType() == ptArc)
                return points->Items(i);
        return nullptr;
    }
};

TEST_F(DialogCancelTest, CancelLeavesTheJobAndItsFilesAsTheyWere)
{
    struct Case
    {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"adjust labels",
         [this] {
             WhenModalShown<TAdjustLabelsForm>([](TAdjustLabelsForm* f) {
                 f->cboFont->setFocus();
                 f->cboFont->lineEdit()->selectAll();
                 QTest::keyClicks(f->cboFont->lineEdit(), QStringLiteral("Serif"));
                 f->cboTextColor->SetColorValue(RGBToColor(1, 2, 3));
                 f->cboColor->SetColorValue(RGBToColor(4, 5, 6));
                 QTest::keyClick(f->tbTransparency, Qt::Key_PageUp);
                 QTest::mouseClick(f->btnCancel, Qt::LeftButton);
             });
             Form->btnAdjustLabels->trigger();
         }},
        {"batch rename",
         [this] {
             Form->btnBatchRename->trigger();
             QApplication::processEvents();
             TBatchRenameForm* f = TBatchRenameForm::Instance();
             ASSERT_TRUE(f);
             f->txtNewName->selectAll();
             QTest::keyClicks(f->txtNewName, QStringLiteral("Ground Floor"));
             // Closed with the name changed: "No" keeps the old name.
             Dialogs.answer(mrNo);
             f->close();
             QApplication::processEvents();
             EXPECT_FALSE(TBatchRenameForm::Instance());
         }},
        {"batch rotate",
         [this] {
             WhenModalShown<TBatchRotateForm>([](TBatchRotateForm* f) {
                 QTest::mouseClick(f->FStartButtons->button(TBatchRotateForm::spCurrent), Qt::LeftButton);
                 QTest::mouseClick(f->FRotateButtons->button(TBatchRotateForm::ro180), Qt::LeftButton);
                 QTest::mouseClick(f->btnCancel, Qt::LeftButton);
             });
             Form->btnBatchRotate->trigger();
         }},
        {"contrast",
         [this] {
             // The dialog has no Cancel: the slider goes back to where it
             // started before Close.
             WhenModalShown<TContrastForm>([](TContrastForm* f) {
                 f->tbContrast->setFocus();
                 QTest::keyClick(f->tbContrast, Qt::Key_PageUp);
                 QTest::keyClick(f->tbContrast, Qt::Key_PageUp);
                 QTest::keyClick(f->tbContrast, Qt::Key_PageDown);
                 QTest::keyClick(f->tbContrast, Qt::Key_PageDown);
                 QTest::mouseClick(f->btnClose, Qt::LeftButton);
             });
             Form->btnContrast->trigger();
         }},
        {"arc properties",
         [this] {
             WhenModalShown<TArcPropertiesForm>([](TArcPropertiesForm* f) {
                 f->seSegments->setFocus();
                 QTest::keyClick(f->seSegments, Qt::Key_Up);
                 QTest::mouseClick(f->rbDegrees, Qt::LeftButton);
                 f->seDegrees->setFocus();
                 QTest::keyClick(f->seDegrees, Qt::Key_Up);
                 QTest::mouseClick(f->btnCancel, Qt::LeftButton);
             });
             PopupMenu(ArcPoint(), TqvPlanViewMenu::miArcProperties);
         }},
        {"properties",
         [this] {
             InstallPropertyEditing();
             Dialogs.answer(mrNo); // "Do you want to save changes?"
             whenModal([](QWidget* w) {
                 auto* f = dynamic_cast<TPropertiesForm*>(w);
                 ASSERT_TRUE(f);
                 EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Name"), QStringLiteral("Slabs")));
                 EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Type"), QStringLiteral("Slab")));
                 // The move is kept outside the undo history.
                 f->move(f->pos() + QPoint(7, 5));
                 f->ExitSizeMove();
                 QTest::mouseClick(f->btnCancel, Qt::LeftButton);
             });
             PopupMenu(ArcPoint()->DrawObject(), TqvPlanViewMenu::miProperties);
             SetPropertyEditing(&Editing);
         }},
    };
    // The properties dialog keeps its layout (place, size, columns) in a
    // settings folder outside the undo history: Cancel leaves it as written.
    const QString layout = QStringLiteral("/Settings/Properties Dialog/");
    auto withoutLayout = [&layout](QMap<QString, QByteArray> AFiles) {
        AFiles.removeIf([&layout](const auto& AFile) { return AFile.key().contains(layout); });
        return AFiles;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostChanges();
        const State before = Now();
        c.run();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        PostChanges();
        const State after = Now();
        ExpectSameTree(before.Tree, after.Tree);
        ExpectSameFiles(withoutLayout(before.Files), withoutLayout(after.Files));
        EXPECT_EQ(after.Undo.toStdString(), before.Undo.toStdString());
    }
}

TEST_F(DialogCancelTest, PropertiesConfirmedOnThePlanAreOneNamedUndoStep)
{
    InstallPropertyEditing();
    whenModal([](QWidget* w) {
        auto* f = dynamic_cast<TPropertiesForm*>(w);
        ASSERT_TRUE(f);
        EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Name"), QStringLiteral("Slabs")));
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
    PopupMenu(ArcPoint()->DrawObject(), TqvPlanViewMenu::miProperties);
    SetPropertyEditing(&Editing);
    EXPECT_EQ(Floors->GetName(), QStringLiteral("Slabs"));
    EXPECT_EQ(Now().Undo, QStringLiteral("Undo Properties"));
    CancelChanges();
    EXPECT_EQ(Floors->GetName(), QStringLiteral("Floors"));
}

} // namespace
