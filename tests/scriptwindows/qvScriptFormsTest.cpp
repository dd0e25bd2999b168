// Scripts that build a form, show it modally and read back what the user
// entered: through the form classes and through NewForm and its helpers, in
// both dialects; events that call script routines.
#include "ScriptWindowsSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The same form in each dialect and each way of making it: an edit, a check
// box, a combo box of three materials, OK and Cancel. The run's value is
// "<ShowModal>|<edit text>|<checked>|<combo text>|<combo index>".
struct FormCase
{
    // Becomes the last part of the test's name through the generator in INSTANTIATE_TEST_SUITE_P,
    // so it must be unique in the table and hold only letters, digits and underscores.
    const char* Name;
    // Has to match the language of Source, because the tests hand both to RunWindowScript as a
    // pair.
    TqsDialect Dialect;
    const char* Source;
};

// One expected text serves all four rows, so the scripts have to agree in title, width, captions,
// item order and result format. Pascal spells the check state with BoolToStr(..., True), while
// Basic joins the Boolean itself and must also give "True" or "False". The Basic NewForm row
// leaves out trailing arguments that the Pascal row passes, which covers their defaults as well.
const FormCase kForms[] = {
    {"PascalClasses", qdPascal,
     "var F: TForm; E: TEdit; C: TCheckBox; B: TComboBox; OK, Cancel: TButton; R: Integer;\n"
     "begin\n"
     "  F := TForm.Create(nil); F.Caption := 'Quantities'; F.Width := 320; F.Height := 200;\n"
     "  E := TEdit.Create(F); E.Parent := F; E.Left := 10; E.Top := 10;\n"
     "  C := TCheckBox.Create(F); C.Parent := F; C.Caption := 'Include waste'; C.Top := 40;\n"
     "  B := TComboBox.Create(F); B.Parent := F; B.Style := csDropDownList; B.Top := 70;\n"
     "  B.Items.Add('Concrete'); B.Items.Add('Steel'); B.Items.Add('Timber');\n"
     "  OK := TButton.Create(F); OK.Parent := F; OK.Caption := 'OK'; OK.ModalResult := mrOk; OK.Top := 120;\n"
     "  Cancel := TButton.Create(F); Cancel.Parent := F; Cancel.Caption := 'Cancel'; Cancel.ModalResult := mrCancel;\n"
     "  Cancel.Left := 100; Cancel.Top := 120;\n"
     "  R := F.ShowModal;\n"
     "  Result := IntToStr(R) + '|' + E.Text + '|' + BoolToStr(C.Checked, True) + '|' + B.Text + '|' + IntToStr(B.ItemIndex);\n"
     "end."},
    {"BasicClasses", qdBasic,
     "Dim F, E, C, B, OK, Cancel, R\n"
     "Set F = TForm.Create(Nothing)\nF.Caption = \"Quantities\"\nF.Width = 320\nF.Height = 200\n"
     "Set E = TEdit.Create(F)\nE.Parent = F\nE.Left = 10\nE.Top = 10\n"
     "Set C = TCheckBox.Create(F)\nC.Parent = F\nC.Caption = \"Include waste\"\nC.Top = 40\n"
     "Set B = TComboBox.Create(F)\nB.Parent = F\nB.Style = csDropDownList\nB.Top = 70\n"
     "B.Items.Add \"Concrete\"\nB.Items.Add \"Steel\"\nB.Items.Add \"Timber\"\n"
     "Set OK = TButton.Create(F)\nOK.Parent = F\nOK.Caption = \"OK\"\nOK.ModalResult = mrOk\nOK.Top = 120\n"
     "Set Cancel = TButton.Create(F)\nCancel.Parent = F\nCancel.Caption = \"Cancel\"\nCancel.ModalResult = mrCancel\n"
     "Cancel.Left = 100\nCancel.Top = 120\n"
     "R = F.ShowModal\n"
     "Result = R & \"|\" & E.Text & \"|\" & C.Checked & \"|\" & B.Text & \"|\" & B.ItemIndex\n"},
    {"PascalNewForm", qdPascal,
     "var F, E, C, B: Variant; R: Integer;\n"
     "begin\n"
     "  F := NewForm(320, 200, 'Quantities');\n"
     "  E := NewEdit(10, 10, '');\n"
     "  C := NewCheckBox(10, 40, 'Include waste', False);\n"
     "  B := NewComboBox(10, 70, '');\n"
     "  B.Style := csDropDownList;\n"
     "  B.Items.Add('Concrete'); B.Items.Add('Steel'); B.Items.Add('Timber');\n"
     "  NewButton(10, 120, 'OK', mrOk);\n"
     "  NewButton(100, 120, 'Cancel', mrCancel);\n"
     "  R := F.ShowModal;\n"
     "  Result := IntToStr(R) + '|' + E.Text + '|' + BoolToStr(C.Checked, True) + '|' + B.Text + '|' + IntToStr(B.ItemIndex);\n"
     "end."},
    {"BasicNewForm", qdBasic,
     "Dim F, E, C, B, R\n"
     "Set F = NewForm(320, 200, \"Quantities\")\n"
     "Set E = NewEdit(10, 10)\n"
     "Set C = NewCheckBox(10, 40, \"Include waste\")\n"
     "Set B = NewComboBox(10, 70)\n"
     "B.Style = csDropDownList\n"
     "B.Items.Add \"Concrete\"\nB.Items.Add \"Steel\"\nB.Items.Add \"Timber\"\n"
     "NewButton 10, 120, \"OK\", mrOk\n"
     "NewButton 100, 120, \"Cancel\", mrCancel\n"
     "R = F.ShowModal\n"
     "Result = R & \"|\" & E.Text & \"|\" & C.Checked & \"|\" & B.Text & \"|\" & B.ItemIndex\n"},
};

// Searches the form's children at any depth and compares the whole text, so a caption holding an
// ampersand mnemonic would not match "OK". With equal captions the first one found wins.
QPushButton* buttonNamed(QWidget* AForm, const QString& ACaption)
{
    for (QPushButton* b : AForm->findChildren<QPushButton*>())
        if (b->text() == ACaption)
            return b;
    // ADD_FAILURE records the failure and lets the function go on to its return; the fatal FAIL
    // can't be used in a function that returns a value.
    ADD_FAILURE() << "no button " << ACaption.toStdString();
    return nullptr;
}

class ScriptForms : public ScriptWindowsTest, public ::testing::WithParamInterface<FormCase>
{
};

// Drives the form with real key and mouse events. In "1|12.5|True|Steel|1" the first 1 is the mrOk
// of the OK button, and the last 1 is the zero-based index of Steel, the second of the three
// items.
TEST_P(ScriptForms, OkGivesWhatTheUserEntered)
{
    // Has to be registered before the script runs: ShowModal blocks inside RunWindowScript until
    // the form closes, so nothing after that call could still reach the form.
    whenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Quantities"));
        // QWidget::width leaves out the window frame, so the script's Width of 320 is checked
        // against the widget's own width.
        EXPECT_EQ(w->width(), 320);
        QLineEdit* edit = OnlyChild<QLineEdit>(w);
        QCheckBox* check = OnlyChild<QCheckBox>(w);
        QComboBox* combo = OnlyChild<QComboBox>(w);
        // ASSERT_TRUE returns from this lambda, not from the test, and keeps the lines below from
        // using a null control.
        ASSERT_TRUE(edit && check && combo);
        // A plain QComboBox selects its first item when one is added to an empty box. The script's
        // combo box must instead start with nothing chosen, as no script sets ItemIndex.
        EXPECT_EQ(combo->currentIndex(), -1);
        QTest::keyClicks(edit, QStringLiteral("12.5"));
        // The click goes near the left edge, where the check indicator is. The centre of the
        // widget could miss, since a check box reacts only over its indicator and label.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        combo->setFocus();
        // A list without an edit field searches by the typed prefix. The two keys follow each
        // other without delay, so they count as "St" and stay on Steel; a separate "t" would move
        // on to Timber.
        QTest::keyClicks(combo, QStringLiteral("St"));
        QTest::mouseClick(buttonNamed(w, QStringLiteral("OK")), Qt::LeftButton);
    });
    EXPECT_EQ(RunWindowScript(GetParam().Dialect, QString::fromUtf8(GetParam().Source)),
              QStringLiteral("1|12.5|True|Steel|1"));
}

// Nothing is entered here, so the result shows the starting state: 2 from mrCancel, an empty edit,
// an unchecked box, no combo text and index -1. The script reads the controls after ShowModal has
// returned, so closing the form must not destroy them.
TEST_P(ScriptForms, CancelGivesMrCancel)
{
    whenModal([](QWidget* w) { QTest::mouseClick(buttonNamed(w, QStringLiteral("Cancel")), Qt::LeftButton); });
    EXPECT_EQ(RunWindowScript(GetParam().Dialect, QString::fromUtf8(GetParam().Source)), QStringLiteral("2||False||-1"));
}

// The key goes to the form itself and no script marks a button as the one for Escape, so the form
// has to turn the key into result 2. The rest of the text is left to the Cancel test.
TEST_P(ScriptForms, EscapeGivesMrCancel)
{
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_TRUE(RunWindowScript(GetParam().Dialect, QString::fromUtf8(GetParam().Source)).startsWith(QStringLiteral("2|")));
}

// Four rows times three TEST_P bodies make twelve tests, with names such as
// Dialects/ScriptForms.CancelGivesMrCancel/BasicNewForm.
INSTANTIATE_TEST_SUITE_P(Dialects, ScriptForms, ::testing::ValuesIn(kForms),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- Events ------------------------------------------------------------------------

using ScriptFormEvents = ScriptWindowsTest;

// Pascal binds a handler with @Name, Basic with the routine's name in a string. Showing the form
// makes Shown 1; the first click makes Clicks 1 and leaves the form open; the second sets
// ModalResult to mrYes, so ShowModal returns 6 and the text starts "6 1 2". ShowModal stands first
// in the result expression because the counters have their final values only after it returns.
TEST_F(ScriptFormEvents, OnShowAndOnClickCallTheirRoutines)
{
    // The second click sets the form's result, which ends ShowModal.
    const char* pascal =
        "var F: TForm; B: TButton; Shown, Clicks: Integer; SenderOk: Boolean;\n"
        "procedure FormShow(Sender: TObject); begin Shown := Shown + 1; end;\n"
        "procedure ButtonClick(Sender: TObject);\n"
        "begin\n"
        "  Clicks := Clicks + 1; SenderOk := Sender = B;\n"
        "  if Clicks = 2 then F.ModalResult := mrYes;\n"
        "end;\n"
        "begin\n"
        "  F := TForm.Create(nil); F.OnShow := @FormShow;\n"
        "  B := TButton.Create(F); B.Parent := F; B.Caption := 'Go'; B.OnClick := @ButtonClick;\n"
        "  Result := IntToStr(F.ShowModal) + ' ' + IntToStr(Shown) + ' ' + IntToStr(Clicks) + ' ' + BoolToStr(SenderOk, True);\n"
        "end.";
    // Gives three values instead of four, as the Basic routine doesn't compare Sender with the
    // button.
    const char* basic =
        "Dim F, B, Shown, Clicks\nShown = 0\nClicks = 0\n"
        "Sub FormShow(Sender)\n  Shown = Shown + 1\nEnd Sub\n"
        "Sub ButtonClick(Sender)\n  Clicks = Clicks + 1\n  If Clicks = 2 Then F.ModalResult = mrYes\nEnd Sub\n"
        "Set F = TForm.Create(Nothing)\nF.OnShow = \"FormShow\"\n"
        "Set B = TButton.Create(F)\nB.Parent = F\nB.Caption = \"Go\"\nB.OnClick = \"ButtonClick\"\n"
        "Result = F.ShowModal & \" \" & Shown & \" \" & Clicks\n";
    for (TqsDialect d : {qdPascal, qdBasic}) {
        // Registered again on each pass, before that pass's script starts.
        whenModal([](QWidget* w) {
            QPushButton* b = buttonNamed(w, QStringLiteral("Go"));
            QTest::mouseClick(b, Qt::LeftButton);
            // The first click leaves ModalResult unset, so the form must still be up for the
            // second one.
            EXPECT_TRUE(w->isVisible());
            QTest::mouseClick(b, Qt::LeftButton);
        });
        const QString expected = d == qdPascal ? QStringLiteral("6 1 2 True") : QStringLiteral("6 1 2");
        EXPECT_EQ(RunWindowScript(d, QString::fromUtf8(d == qdPascal ? pascal : basic)), expected);
    }
}

// Action is a var parameter, so the value the script assigns has to travel back to the form. The
// first close sets caNone and the form stays; the second leaves Action as it came and the form
// closes. In "2 2" the first number is the modal result of a form closed without a button, the
// second the count of OnClose calls.
TEST_F(ScriptFormEvents, OnCloseCanKeepTheFormOpen)
{
    whenModal([](QWidget* w) {
        w->close();
        EXPECT_TRUE(w->isVisible());
        w->close();
    });
    EXPECT_EQ(RunWindowScript(qdPascal,
                              QStringLiteral("var F: TForm; Closes: Integer;\n"
                                             "procedure FormClose(Sender: TObject; var Action: TCloseAction);\n"
                                             "begin Closes := Closes + 1; if Closes = 1 then Action := caNone; end;\n"
                                             "begin F := TForm.Create(nil); F.OnClose := @FormClose;\n"
                                             "Result := IntToStr(F.ShowModal) + ' ' + IntToStr(Closes); end.")),
              QStringLiteral("2 2"));
}

// The form is never shown, so the error has to come from the assignment itself, where the name is
// looked up, and not from the later event.
TEST_F(ScriptFormEvents, EventNamingAMissingRoutineIsAnError)
{
    EXPECT_EQ(RunWindowScript(qdPascal, QStringLiteral("var F: TForm; begin F := TForm.Create(nil); F.OnShow := 'Nowhere'; end.")),
              QStringLiteral("error: Undeclared identifier: 'Nowhere'"));
}

// OnClick follows a change of state, not each assignment: False to True counts 1, True to True
// counts nothing, True to False makes it 2. No form is shown, so the event doesn't depend on a
// visible window.
TEST_F(ScriptFormEvents, CheckingABoxInCodeRunsItsOnClick)
{
    EXPECT_EQ(RunWindowScript(qdPascal,
                              QStringLiteral("var F: TForm; C: TCheckBox; N: Integer;\n"
                                             "procedure Clicked(Sender: TObject); begin N := N + 1; end;\n"
                                             "begin F := TForm.Create(nil); C := TCheckBox.Create(F); C.Parent := F;\n"
                                             "C.OnClick := @Clicked; C.Checked := True; C.Checked := True; C.Checked := False;\n"
                                             "Result := N; end.")),
              QStringLiteral("2"));
}

// ---- NewForm and its helpers ----------------------------------------------------------

using ScriptNewForm = ScriptWindowsTest;

// Each helper returns 0 when there is no form to put its control on, and the two zeros join to
// "00". This holds only if a form from an earlier script doesn't count as the last one.
TEST_F(ScriptNewForm, HelpersWithoutAFormGiveZero)
{
    EXPECT_EQ(RunWindowScript(qdPascal, QStringLiteral("begin Result := IntToStr(NewLabel(1, 2, 'x')) + IntToStr(NewEdit); end.")),
              QStringLiteral("00"));
}

// F2 was made last, so all five controls land there and F1 stays at 0. Read in order: label at 5 6
// with its caption, 4 for mrRetry, 5 controls, parent is F2, radio button checked, check box
// unchecked by default, 255 for clRed, 0 controls on F1. The 3 is the BorderStyle that NewForm
// gives, since the script doesn't set one.
TEST_F(ScriptNewForm, ControlsGoOnTheLastFormWithTheirArguments)
{
    EXPECT_EQ(RunWindowScript(qdPascal,
                              QStringLiteral("var F1, F2, L, B, R, C, K: Variant;\n"
                                             "begin\n"
                                             "  F1 := NewForm; F2 := NewForm(200, 100, 'Second');\n"
                                             "  L := NewLabel(5, 6, 'Length'); B := NewButton(7, 8, 'Go', mrRetry);\n"
                                             "  R := NewRadioButton(1, 2, 'One', True); C := NewCheckBox(3, 4, 'Two');\n"
                                             "  K := NewColorBox(9, 9, clRed);\n"
                                             "  Result := Format('%d %d %s %d %d %s %s %s %d %d %d %s', [L.Left, L.Top, L.Caption,\n"
                                             "    B.ModalResult, F2.ControlCount, BoolToStr(L.Parent = F2, True), BoolToStr(R.Checked, True),\n"
                                             "    BoolToStr(C.Checked, True), K.Selected, F1.ControlCount, F2.BorderStyle, F2.Caption]);\n"
                                             "end.")),
              QStringLiteral("5 6 Length 4 5 True True False 255 0 3 Second"));
}

// RGB puts red in the lowest byte, so RGB(1, 2, 3) is 0x030201, or 197121. Selected gives a
// number, so the + adds: with clNavy, 0x800000 or 8388608, the result is 8585729 and not two
// joined texts.
TEST_F(ScriptNewForm, ColorPickerTakesAnyColour)
{
    EXPECT_EQ(RunWindowScript(qdPascal, QStringLiteral("var K: Variant; begin NewForm; K := NewColorPicker(0, 0, RGB(1, 2, 3));\n"
                                                       "Result := K.Selected; K.Selected := clNavy; Result := Result + K.Selected; end.")),
              QString::number(0x030201 + 0x800000));
}

} // namespace
