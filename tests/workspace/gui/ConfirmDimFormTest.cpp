// The dimension confirmation on a real dimension of an unscaled page, and
// the auto-scale disclaimer window.
#include "BatchDialogsTestSupport.h"
#include "base/qvMeasurement.h"
#include "model/qvPageObjectDialogs.h"
#include "pages/qvAutoScaleDisclaimer.h"
#include "pages/qvDimension.h"
#include "shell/qvColorEdit.h"
#include "workspace/gui/ConfirmDimForm.h"
#include "workspace/gui/ScaleDisclaimerForm.h"
#include "workspace/gui/qvHeightEdit.h"
#include "workspace/gui/qvWorkspacePageObjectDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Opens the dimension confirmation on one known dimension and checks that edits reach it at once,
// that Cancel takes them back and that OK keeps them. SetUp prepares a default type, a page and a
// dimension whose values differ from that type. Tests queue their clicks before calling Execute,
// which blocks until the dialog closes. The scale disclaimer at the end shares the fixture but
// works on a program setting and not on the dimension.
class ConfirmDimFormTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        // The default text height is 2 while the dimension gets 3 below, so a 3 in the dialog
        // shows that the value was read from the dimension.
        DefaultType(QStringLiteral("Dimension"), {{QStringLiteral("Type"), Value(QStringLiteral("Dimension"))},
                                                  {QStringLiteral("Text Height"), Value(2.0)}});
        Sheet = NewPage(QStringLiteral("Sheet 1"), 400, 300);
        Show(Sheet);
        // Creating the dimension is a group of its own, closed by PostChanges before a test opens
        // the dialog.
        NewChangeGroup(QStringLiteral("New Dimension"));
        Dim = TqvDrawObject::NewOnPage<TqvDimension>(Sheet, Sheet, QStringLiteral("Dimension"),
                                                      QStringLiteral("Dimension"));
        Dim->GetPoints()->New()->SetPoint({10, 20});
        // From (10, 20) this is 30 across and 40 down, which makes the diagonal a round 50.
        Dim->GetPoints()->New()->SetPoint({40, 60});
        Dim->Properties()->SetValue(QStringLiteral("Color"), Value(int32_t(RGBToColor(10, 20, 30))));
        Dim->Properties()->SetValue(QStringLiteral("Text Color"), Value(int32_t(RGBToColor(40, 50, 60))));
        Dim->Properties()->SetValue(QStringLiteral("Text Height"), Value(3.0));
        PostChanges();
    }
    TqvPage* Sheet = nullptr;
    TqvDimension* Dim = nullptr;
};

TEST_F(ConfirmDimFormTest, CancelAfterChangingBothColoursAndTheHeightRestoresThem)
{
    // Copied out while the dialog is up and compared after it has closed.
    QString diagonal, horizontal, vertical, angle, pitch, height;
    WhenModalShown<TConfirmDimForm>([&](TConfirmDimForm* f) {
        diagonal = f->lblDiagonal->text();
        horizontal = f->lblHorizontal->text();
        vertical = f->lblVertical->text();
        angle = f->lblAngle->text();
        pitch = f->lblPitch->text();
        height = f->edtHeight->Text();
        f->cboLineColor->SetColorValue(RGBToColor(255, 0, 0));
        f->cboTextColor->SetColorValue(RGBToColor(0, 255, 0));
        // With the old text selected the typed 7 replaces the 3 instead of joining it.
        f->edtHeight->Edit()->selectAll();
        QTest::keyClicks(f->edtHeight->Edit(), QStringLiteral("7"));
        // The dimension already carries the new values while the dialog is open. Without this
        // check the restore after Cancel could pass simply because nothing had been written.
        EXPECT_EQ(f->Dimension()->Properties()->GetValueInt(QStringLiteral("Color"), 0), RGBToColor(255, 0, 0));
        EXPECT_EQ(Height(f->Dimension()), 7);
        f->btnCancel->click();
    });
    EXPECT_FALSE(TConfirmDimForm::Execute(Dim));
    // An unscaled page counts one pixel a unit: 30 across, 40 down, 50 along,
    // written in the job's measurement type.
    const TDisplayMeasurementType type = StringToDisplayMeasurementType(VarToStringDef(Job()->GetMeasurementType(), QString()));
    // The expected texts come from the same formatter and the job's own type, so the test holds
    // whichever measurement type the job uses.
    EXPECT_EQ(diagonal, MeasurementToStr(type, 16, true, 50));
    EXPECT_EQ(horizontal, MeasurementToStr(type, 16, true, 30));
    EXPECT_EQ(vertical, MeasurementToStr(type, 16, true, 40));
    EXPECT_EQ(angle, QString::number(CalcAngle(TFloatPoint{10, 20}, TFloatPoint{40, 60}), 'f', 1));
    EXPECT_EQ(pitch, QString::number(CalcPitch(TFloatPoint{10, 20}, TFloatPoint{40, 60}), 'f', 1));
    EXPECT_EQ(height, QStringLiteral("3"));
    // Both colours and the height are back at the values from SetUp, not at those of the default
    // type.
    EXPECT_EQ(Dim->Properties()->GetValueInt(QStringLiteral("Color"), 0), RGBToColor(10, 20, 30));
    EXPECT_EQ(Dim->Properties()->GetValueInt(QStringLiteral("Text Color"), 0), RGBToColor(40, 50, 60));
    EXPECT_EQ(Height(Dim), 3);
    // The default type exists here, so the message about a missing one does not appear.
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(ConfirmDimFormTest, HeightTakesNoMinusAndAnEmptyTextGivesTheCurrentHeightBack)
{
    QString afterMinus, afterClear;
    WhenModalShown<TConfirmDimForm>([&](TConfirmDimForm* f) {
        QLineEdit* e = f->edtHeight->Edit();
        e->selectAll();
        // The minus, the letter and the second decimal point are refused one by one as they are
        // typed, which leaves 2.51.
        QTest::keyClicks(e, QStringLiteral("-2.5x.1"));
        afterMinus = e->text();
        e->selectAll();
        // Clearing the field brings the height in force back at once, so OK has a valid number to
        // keep.
        QTest::keyClick(e, Qt::Key_Backspace);
        afterClear = e->text();
        f->btnOk->click();
    });
    EXPECT_TRUE(TConfirmDimForm::Execute(Dim));
    EXPECT_EQ(afterMinus, QStringLiteral("2.51"));
    EXPECT_EQ(afterClear, QStringLiteral("2.51"));
    EXPECT_DOUBLE_EQ(Height(Dim), 2.51);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(ConfirmDimFormTest, WithoutADefaultTypeItSaysSoAndStillEditsTheDimension)
{
    // Taken away outside the undo history, which leaves the dialog without a default dimension to
    // look up.
    WithoutUndo([] { Root()->FindObject(QStringLiteral("\\_Types\\Dimension"))->Delete(); });
    // Answers the message about the missing type. The dialog still opens afterwards, and its
    // colour change is kept.
    Dialogs.answer(mrOk);
    WhenModalShown<TConfirmDimForm>([](TConfirmDimForm* f) {
        f->cboTextColor->SetColorValue(RGBToColor(1, 2, 3));
        f->btnOk->click();
    });
    EXPECT_TRUE(TConfirmDimForm::Execute(Dim));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("Default dimension not found.\r\nYou may need to reinstall."));
    EXPECT_EQ(Dim->Properties()->GetValueInt(QStringLiteral("Text Color"), 0), RGBToColor(1, 2, 3));
}

TEST_F(ConfirmDimFormTest, TheInstalledDialogsAskThroughTheForm)
{
    InstallWorkspacePageObjectDialogs();
    WhenModalShown<TConfirmDimForm>([](TConfirmDimForm* f) { f->btnCancel->click(); });
    // Goes through the general page-object interface and not the form itself, so it shows that the
    // installed object leads to this dialog and passes its Cancel on as false.
    EXPECT_FALSE(PageObjectDialogs()->ConfirmDimension(Dim));
    // Both hooks are global, so they are cleared here and do not carry over into the next test.
    SetPageObjectDialogs(nullptr);
    SetAutoScaleDisclaimer(nullptr);
}

// ---- Auto-scale disclaimer -----------------------------------------------------------------------

TEST_F(ConfirmDimFormTest, DisclaimerAgreeAndDisagreeAndTheSuppressingSetting)
{
    // The tick counts only together with Agree: ticking and then disagreeing leaves the setting
    // off, while ticking and agreeing turns it on.
    struct Case
    {
        bool Agree;
        bool Tick;
        bool Result;
        bool Suppressed;
    } const cases[] = {{false, true, false, false}, {true, false, true, false}, {true, true, true, true}};
    for (const Case& c : cases) {
        // Adds the two flags to a failure message, so it shows which case of the loop failed.
        SCOPED_TRACE(testing::Message() << c.Agree << c.Tick);
        // Reset for each case, because a setting left on would make Execute return without showing
        // the dialog that the queued clicks wait for.
        WithoutUndo([] { Settings()->SetSetting(QStringLiteral("SuppressAutoScaleDisclaimer"), Value(false)); });
        QString text;
        WhenModalShown<TScaleDisclaimerForm>([&text, c](TScaleDisclaimerForm* f) {
            text = f->lblText->text();
            f->chkDoNotShow->setChecked(c.Tick);
            (c.Agree ? f->btnAgree : f->btnDisagree)->click();
        });
        // The program asks inside the group of the scale it is about to set.
        bool result = false;
        InCommandGroup(QStringLiteral("Scale"), [&result] { result = TScaleDisclaimerForm::Execute(); });
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(text, AutoScaleDisclaimerText());
        // The name is written in capitals here and in mixed case above, so the last case also
        // shows that settings are found regardless of case.
        EXPECT_EQ(Settings()->GetSettingAsBoolean(QStringLiteral("SUPPRESSAUTOSCALEDISCLAIMER"), false), c.Suppressed);
    }
    // Suppressed: true at once, nothing shown.
    EXPECT_TRUE(TScaleDisclaimerForm::Execute());
    EXPECT_FALSE(QApplication::activeModalWidget());
}

} // namespace
