// The plan view's dialogs driven modally: deleting emptied items, the
// copy-section question, arc properties, hyperlinks and continue-with.
#include "qvSelectToolsTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"
#include "workspace/gui/ArcPropertiesForm.h"
#include "workspace/gui/ConfirmCopySectionForm.h"
#include "workspace/gui/ContinueWithForm.h"
#include "workspace/gui/DeleteItemsForm.h"
#include "workspace/gui/HyperlinkForm.h"

#include <QComboBox>
#include <QTimer>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {
// These tests run the plan view's dialogs for real: a callback handed to WhenModalShown works the
// form's widgets, and the form's static Execute then opens it and returns when it has closed. The
// callback must be armed before Execute, otherwise nothing would press a button. What the callback
// sees is carried out through captured locals, and the checks after Execute read those along with
// the return value, the objects, the settings and the action log. Store, Config and Floors come
// from the shared fixture.
class PlanViewDialogsTest : public SelectToolsFixture
{
};

TEST_F(PlanViewDialogsTest, DeleteItemsAllUncheckedDeletesNothingButStoresTheCheck)
{
    TqvTreeObject* walls = NewItem(TqvLinear::StaticClass(), QStringLiteral("Walls"));
    TqvSimpleTreeObjectList items;
    items.Add(Floors);
    items.Add(walls);
    // Starts at 0 so that the later check for 2 also proves the callback ran and the form was
    // really shown.
    int rows = 0;
    WhenModalShown<TDeleteItemsForm>([&rows](TDeleteItemsForm* f) {
        rows = f->lstItems->count();
        EXPECT_EQ(f->lstItems->item(0)->checkState(), Qt::Checked);
        // Yes with every row unchecked still counts as an answer: Execute returns true, nothing is
        // deleted and both entries stay in the list, while the ticked box is stored as a setting.
        f->btnUncheckAll->click();
        f->chkDoNotAsk->setChecked(true);
        f->btnYes->click();
    });
    EXPECT_TRUE(TDeleteItemsForm::Execute(&items));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(Store->Items()->ByName(QStringLiteral("Walls")), walls);
    EXPECT_TRUE(Config->GetSettingAsBoolean(QStringLiteral("NoAskDeleteItemOnLastObject"), false));
}

TEST_F(PlanViewDialogsTest, DeleteItemsYesDeletesTheCheckedOnesAndNoLeavesTheSetting)
{
    TqvTreeObject* walls = NewItem(TqvLinear::StaticClass(), QStringLiteral("Walls"));
    // After the dialog has deleted Walls, the plain pointer dangles. The guarded reference turns
    // null with the object, so the deletion can be tested without touching it.
    TqvGuardedRef<TqvTreeObject> guard(walls);
    TqvSimpleTreeObjectList items;
    // The list is monitored because the dialog deletes objects that are in it: its count is
    // expected to fall from 2 to 1 with the deletion. Monitoring ends at the bottom of the test,
    // before the local list goes out of scope.
    BeginMonitorList(&items);
    items.Add(Floors);
    items.Add(walls);
    WhenModalShown<TDeleteItemsForm>([](TDeleteItemsForm* f) {
        // Rows follow the order of adding, so row 0 is Floors. Unchecking it leaves Walls as the
        // one item Yes deletes.
        f->lstItems->item(0)->setCheckState(Qt::Unchecked);
        f->btnYes->click();
    });
    EXPECT_TRUE(TDeleteItemsForm::Execute(&items));
    EXPECT_FALSE(guard.Get());
    EXPECT_EQ(items.Count(), 1);
    EXPECT_FALSE(Config->GetSettingAsBoolean(QStringLiteral("NoAskDeleteItemOnLastObject"), false));
    // Floors alone is left for the second run. No also makes Execute return true, so the result
    // does not tell Yes from No; the unchanged count of 1 does.
    WhenModalShown<TDeleteItemsForm>([](TDeleteItemsForm* f) { f->btnNo->click(); });
    EXPECT_TRUE(TDeleteItemsForm::Execute(&items));
    EXPECT_EQ(items.Count(), 1);
    EndMonitorList(&items);
}

TEST_F(PlanViewDialogsTest, ConfirmCopySectionAnswersByButton)
{
    // One row per outcome: joining the same item gives 1, making a new item gives 0, and Cancel
    // gives 2 even though a radio button was clicked first.
    struct Case {
        const char* Radio;
        bool Ok;
        int Expected;
    } cases[] = {{"rbSameItem", true, 1}, {"rbNewItem", true, 0}, {"rbNewItem", false, 2}};
    for (const Case& c : cases) {
        WhenModalShown<TConfirmCopySectionForm>([c](TConfirmCopySectionForm* f) {
            // The button is found by its Qt object name, so the names in the table must match the
            // form's; a wrong name would give a null pointer here.
            f->findChild<QRadioButton*>(QLatin1String(c.Radio))->click();
            (c.Ok ? f->btnOk : f->btnCancel)->click();
        });
        EXPECT_EQ(TConfirmCopySectionForm::Execute(), c.Expected) << c.Radio << c.Ok;
    }
    // The log is read once after the loop and holds the lines of all three runs, so these checks
    // do not say which run wrote which line.
    const QString log = GetActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Confirmation Copy Section Form Shown")));
    EXPECT_TRUE(log.contains(QStringLiteral("Paste Sections Into A New Item selected in Copy Section Form")));
    EXPECT_TRUE(log.contains(QStringLiteral("Ok button clicked in Confirmation Copy Section Form")));
}

TEST_F(PlanViewDialogsTest, ArcPropertiesOnANormalPointReturnsFalseUnseen)
{
    // The log holds what earlier tests showed.
    ActionLogList()->Clear();
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    // The point has not been made an arc, so Execute must give up before showing anything. No
    // callback is armed: a form that did open would wait here for a button.
    EXPECT_FALSE(TArcPropertiesForm::Execute(a->GetPoints()->Items(1)));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(GetActionLogText().contains(QStringLiteral("Arc Properties Form Shown")));
}

TEST_F(PlanViewDialogsTest, ArcPropertiesApplyLiveAndCancelRestores)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    TqvPoint* p = a->GetPoints()->Items(1);
    // The arc type and the count of 20 are set before the dialog opens, because the form is
    // expected to start from the point's own values.
    p->SetPointType(ptArc);
    p->SetArcSegmentCount(20);
    int live = 0;
    WhenModalShown<TArcPropertiesForm>([&live, p](TArcPropertiesForm* f) {
        EXPECT_TRUE(f->rbSegments->isChecked());
        EXPECT_EQ(f->seSegments->value(), 20);
        f->seSegments->setValue(5);
        // Read while the dialog is still open. This is the proof of live editing: the point has 5
        // segments here and is back at 20 after Cancel, so a check after Execute alone would miss
        // the change.
        live = p->ArcSegmentCount();
        f->btnCancel->click();
    });
    EXPECT_FALSE(TArcPropertiesForm::Execute(p));
    EXPECT_EQ(live, 5);
    EXPECT_EQ(p->ArcSegmentCount(), 20);
    EXPECT_EQ(p->ArcPointType(), apSegments);

    WhenModalShown<TArcPropertiesForm>([](TArcPropertiesForm* f) {
        // No radio button is clicked: changing the degrees value is enough to switch the point
        // from apSegments to apDegrees.
        f->seDegrees->setValue(15);
        f->btnOk->click();
    });
    EXPECT_TRUE(TArcPropertiesForm::Execute(p));
    EXPECT_EQ(p->ArcPointType(), apDegrees);
    EXPECT_EQ(p->ArcDegreesPerNode(), 15);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Ok button clicked in Arc Properties Form")));
}

// The object a dialog edits is deleted while the dialog is open (a script,
// an undo): the dialog ends with Cancel by itself and touches nothing freed
// (the AddressSanitizer run of these tests tells).
struct GoneCase
{
    const char* Name;
    // Hides the different arguments of the forms behind one signature: the arc form takes a point,
    // the hyperlink form takes the section itself.
    std::function<bool(TqvAreaSection*)> Execute;
};

TEST_F(PlanViewDialogsTest, ADialogWhoseObjectIsDeletedEndsWithCancel)
{
    // Turning a point into an arc inserts the arc's own points after it, so
    // the arc point is looked up by its type.
    const auto arcPoint = [](TqvAreaSection* A) -> TqvPoint* {
        for (int i = 0; i < A->GetPoints()->Count(); ++i)
            if (A->GetPoints()->Items(i)->PointType() == ptArc)
                return A->GetPoints()->Items(i);
        return nullptr;
    };
    // The arc point is looked up when the case runs, not when the table is built, since each case
    // gets a section of its own.
    const GoneCase cases[] = {
        {"ArcProperties", [&](TqvAreaSection* A) { return TArcPropertiesForm::Execute(arcPoint(A)); }},
        {"Hyperlink", [](TqvAreaSection* A) { return THyperlinkForm::Execute(A); }},
    };
    for (const GoneCase& c : cases) {
        TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
        WithoutUndo([&] { a->GetPoints()->Items(1)->SetPointType(ptArc); });
        ASSERT_NE(arcPoint(a), nullptr);
        // The section is gone when Execute returns, so its end is checked through this guard and
        // not through the pointer.
        TqvGuardedRef<TqvTreeObject> guard(a);
        bool cancelledByTest = false;
        // Waiting for the common base class lets one callback serve both forms.
        WhenModalShown<TqvForm>([&](TqvForm* f) {
            // As a script deleting it would: in a group of its own.
            NewChangeGroup(QStringLiteral("Delete Area"));
            a->Delete();
            PostChanges();
            // Only a dialog that stays open is closed here.
            QTimer::singleShot(3000, f, [&cancelledByTest, f] {
                cancelledByTest = true;
                f->SetModalResult(mrCancel);
            });
        });
        // False alone would prove little, because the fallback timer also ends the dialog with
        // Cancel. The flag checked below tells the two apart.
        EXPECT_FALSE(c.Execute(a)) << c.Name;
        EXPECT_FALSE(guard.Get()) << c.Name;
        EXPECT_FALSE(cancelledByTest) << c.Name << ": the dialog did not end when its object went";
    }
}

TEST_F(PlanViewDialogsTest, HyperlinkStartsAtNoneAndWritesTheURL)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    bool none = false;
    // Starts with a text the form would not show, so the later comparison with an empty string
    // proves that the callback read the field. The flag above starts false for the same reason.
    QString url = QStringLiteral("unset");
    WhenModalShown<THyperlinkForm>([&](THyperlinkForm* f) {
        none = f->rbNone->isChecked();
        url = f->edtURL->text();
        f->rbURL->setChecked(true);
        f->edtURL->setText(QStringLiteral("https://example.org/plan"));
        f->btnOk->click();
    });
    EXPECT_TRUE(THyperlinkForm::Execute(a));
    EXPECT_TRUE(none);
    EXPECT_EQ(url, QString());
    EXPECT_EQ(a->GetHyperlinkType(), QStringLiteral("URL"));
    EXPECT_EQ(a->Properties()->GetValueString(QStringLiteral("HyperlinkURL"), QString()),
              QStringLiteral("https://example.org/plan"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Hyperlink"));
    // "None" keeps the address.
    WhenModalShown<THyperlinkForm>([](THyperlinkForm* f) {
        // The second opening reads back what the first one stored, so URL is already chosen.
        EXPECT_TRUE(f->rbURL->isChecked());
        f->rbNone->setChecked(true);
        f->btnOk->click();
    });
    EXPECT_TRUE(THyperlinkForm::Execute(a));
    EXPECT_EQ(a->GetHyperlinkType(), QString());
    EXPECT_EQ(a->Properties()->GetValueString(QStringLiteral("HyperlinkURL"), QString()),
              QStringLiteral("https://example.org/plan"));
}

TEST_F(PlanViewDialogsTest, ContinueWithFiltersItemsAndEnablesOkForAnItem)
{
    // Builds the path Job, Takeoff, Walls, so the item the dialog should list lies two folders
    // below the storage.
    TqvTreeObject* job = TqvTreeObject::New<TqvFolder>(Store, false, QString(), QStringLiteral("Job"));
    TqvTreeObject* takeoff = TqvTreeObject::New<TqvFolder>(job, false, QString(), QStringLiteral("Takeoff"));
    TqvTreeObject* walls = TqvTreeObject::New(TqvLinear::StaticClass(), takeoff, false, QStringLiteral("Takeoff Item"),
                                              QStringLiteral("Walls"));
    // Both counts start at -1, a value childCount cannot give, so the expected 0 cannot come from
    // a callback that never ran. The two flags below likewise start at the opposite of what is
    // expected.
    int existing = -1, matching = -1;
    bool okForItem = false, folderForItem = true;
    WhenModalShown<TContinueWithForm>([&](TContinueWithForm* f) {
        // Typing filters at once: "zzz" leaves no child under the existing items, and "WAL" leaves
        // one, Walls, which shows that case is ignored.
        f->txtSearch->setText(QStringLiteral("zzz"));
        existing = f->FExistingItemsNode->childCount();
        f->txtSearch->setText(QStringLiteral("WAL"));
        matching = f->FExistingItemsNode->childCount();
        EXPECT_FALSE(f->btnOk->isEnabled());
        // Keeps child(0) from being used when the filter left nothing; the count check after the
        // dialog then reports the failure.
        if (matching == 1) {
            f->cxTreeList1->setCurrentItem(f->FExistingItemsNode->child(0));
            okForItem = f->btnOk->isEnabled();
            folderForItem = f->cmbNewFolder->isEnabled();
        }
        f->btnCancel->click();
    });
    // The callback cancels, so the result is of no interest; the test is about the states captured
    // while the dialog was open.
    TContinueWithForm::Execute(View);
    EXPECT_EQ(existing, 0);
    EXPECT_EQ(matching, 1);
    EXPECT_TRUE(okForItem);
    EXPECT_FALSE(folderForItem);
    Q_UNUSED(walls);
}
}
