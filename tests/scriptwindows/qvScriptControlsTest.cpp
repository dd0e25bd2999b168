// The controls' members as scripts use them, run without showing the form:
// items and lines, grids, masks, bars, pages, the clipboard and dialogs'
// settings; and the mask and filter translations.
#include "ScriptWindowsSupport.h"
#include "scripting/gui/qvScriptControlsLibrary.h"
#include "scripting/gui/qvScriptDialogsLibrary.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// One script and the text it must produce. The script only builds its controls and reads them
// back; the form is never shown.
struct ControlCase
{
    // Becomes part of the test's name, so it has to be unique and made up of letters and digits.
    const char* Name;
    TqsDialect Dialect;
    const char* Source;
    // The script's Result as text, or "error: " and the message when the script is expected to
    // fail.
    const char* Result;
};

class ScriptControls : public ScriptWindowsTest, public ::testing::WithParamInterface<ControlCase>
{
};

TEST_P(ScriptControls, Members)
{
    EXPECT_EQ(RunWindowScript(GetParam().Dialect, QString::fromUtf8(GetParam().Source)), QString::fromUtf8(GetParam().Result));
}

// Some results need working out. In "MemoLines" the insert moves "one" to index 1 and "two" to 2,
// where it is overwritten, and each line of Text ends in a line break. In "Bars" the progress is
// 20 + 20 + 5 = 45, and the handler counts only the change of Position, not that of Max. In
// "ControlsAndClassNames" the bevel is missing because it was never given a Parent. The teal in
// "ColorDialogColor" is hexadecimal 808000, which is 8421376.
const ControlCase kControls[] = {
    {"MemoLines", qdPascal,
     "var F: TForm; M: TMemo; begin F := TForm.Create(nil); M := TMemo.Create(F); M.Parent := F;\n"
     "M.Lines.Add('one'); M.Lines.Add('two'); M.Lines.Insert(0, 'zero'); M.Lines[2] := 'TWO';\n"
     "Result := IntToStr(M.Lines.Count) + ':' + M.Lines.Text + ':' + IntToStr(M.Lines.IndexOf('one')); end.",
     "3:zero\r\none\r\nTWO\r\n:1"},
    {"ComboKeepsNoSelection", qdPascal,
     "var F: TForm; C: TComboBox; L: TStringList; begin F := TForm.Create(nil); C := TComboBox.Create(F);\n"
     "L := TStringList.Create; L.Add('b'); L.Add('a'); C.Items.Assign(L); L.Free;\n"
     "Result := IntToStr(C.ItemIndex) + C.Text; C.ItemIndex := 1; Result := Result + ' ' + C.Text + ' ' + C.Items.CommaText; end.",
     "-1 a b,a"},
    {"ComboIndexOutOfRange", qdPascal,
     "var F: TForm; C: TComboBox; begin F := TForm.Create(nil); C := TComboBox.Create(F); C.ItemIndex := 3; end.",
     "error: List index out of bounds (3)"},
    {"ListBox", qdBasic,
     "Set F = TForm.Create(Nothing)\nSet L = TListBox.Create(F)\nL.Items.CommaText = \"x,y,\"\"z z\"\"\"\n"
     "L.MultiSelect = True\nL.Selected(2) = True\nL.ItemIndex = 1\n"
     "Result = L.Items.Count & L.Items(2) & L.ItemIndex & L.Selected(2)\n",
     "3z z1True"},
    {"MaskEdit", qdPascal,
     "var F: TForm; E: TMaskEdit; begin F := TForm.Create(nil); E := TMaskEdit.Create(F); E.EditMask := '000-000;1;_';\n"
     "E.Text := '123456'; Result := E.Text; end.",
     "123-456"},
    {"StringGrid", qdPascal,
     "var F: TForm; G: TStringGrid; begin F := TForm.Create(nil); G := TStringGrid.Create(F); G.Parent := F;\n"
     "G.ColCount := 3; G.RowCount := 4; G.Cells[2, 3] := 'corner'; G.Cells[0, 0] := 'head';\n"
     "Result := Format('%d %d %s %s [%s] %d', [G.ColCount, G.RowCount, G.Cells[2, 3], G.Cells[0, 0], G.Cells[1, 1], G.FixedRows]); end.",
     "3 4 corner head [] 1"},
    {"StringGridOutOfRange", qdPascal,
     "var F: TForm; G: TStringGrid; begin F := TForm.Create(nil); G := TStringGrid.Create(F); Result := G.Cells[5, 0]; end.",
     "error: Grid index out of range"},
    {"Bars", qdPascal,
     "var F: TForm; T: TTrackBar; P: TProgressBar; Changes: Integer;\n"
     "procedure Moved(Sender: TObject); begin Changes := Changes + 1; end;\n"
     "begin F := TForm.Create(nil); T := TTrackBar.Create(F); T.OnChange := @Moved; T.Max := 20; T.Position := 15;\n"
     "P := TProgressBar.Create(F); P.Max := 50; P.Step := 20; P.StepIt; P.StepIt; P.StepBy(5);\n"
     "Result := Format('%d %d %d %d', [T.Position, T.Max, Changes, P.Position]); end.",
     "15 20 1 45"},
    {"PageControl", qdPascal,
     "var F: TForm; P: TPageControl; A, B: TTabSheet; begin F := TForm.Create(nil); P := TPageControl.Create(F); P.Parent := F;\n"
     "A := TTabSheet.Create(F); A.PageControl := P; A.Caption := 'Walls';\n"
     "B := TTabSheet.Create(F); B.PageControl := P; B.Caption := 'Floors'; P.ActivePageIndex := 1;\n"
     "Result := Format('%d %s %d %s %s', [P.PageCount, P.Pages[0].Caption, B.PageIndex, P.ActivePage.Caption,\n"
     "  BoolToStr(A.PageControl = P, True)]); end.",
     "2 Walls 1 Floors True"},
    {"BitBtnKind", qdPascal,
     "var F: TForm; B: TBitBtn; begin F := TForm.Create(nil); B := TBitBtn.Create(F); B.Kind := bkCancel;\n"
     "Result := B.Caption + ' ' + IntToStr(B.ModalResult); end.",
     "Cancel 2"},
    {"ControlsAndClassNames", qdPascal,
     "var F: TForm; I: Integer; begin F := NewForm; NewLabel(1, 1, 'a'); NewEdit; TPanel.Create(F).Parent := F;\n"
     "TBevel.Create(F); TImage.Create(F).Parent := F;\n"
     "for I := 0 to F.ControlCount - 1 do Result := Result + F.Controls[I].ClassName + ' '; end.",
     "TLabel TEdit TPanel TImage "},
    {"LabelAutoSizeAndFont", qdPascal,
     "var F: TForm; L: TLabel; W: Integer; begin F := TForm.Create(nil); L := TLabel.Create(F); L.Caption := 'x';\n"
     "W := L.Width; L.Caption := 'a much longer caption'; L.Font.Size := 14; L.Font.Style := [fsBold];\n"
     "Result := BoolToStr(L.Width > W, True) + ' ' + IntToStr(L.Font.Size) + ' ' + IntToStr(Length(L.Font.Style)); end.",
     "True 14 1"},
    {"VisibleBeforeAndAfterParent", qdPascal,
     "var F: TForm; E: TEdit; begin F := TForm.Create(nil); E := TEdit.Create(F); E.Visible := False; E.Parent := F;\n"
     "Result := BoolToStr(E.Visible, True); E.Visible := True; Result := Result + BoolToStr(E.Visible, True); end.",
     "FalseTrue"},
    {"OpenDialogSettings", qdPascal,
     "var D: TOpenDialog; S: TSaveDialog; begin D := TOpenDialog.Create(nil); D.Filter := 'Text|*.txt'; D.FileName := 'a.txt';\n"
     "S := TSaveDialog.Create(nil); S.DefaultExt := 'csv'; D.Options := [ofAllowMultiSelect];\n"
     "Result := D.Filter + ' ' + D.FileName + ' ' + IntToStr(D.FilterIndex) + ' ' + S.DefaultExt + ' ' + IntToStr(D.Files.Count);\n"
     "D.Free; end.",
     "Text|*.txt a.txt 1 csv 0"},
    {"ColorDialogColor", qdPascal,
     "var D: TColorDialog; begin D := TColorDialog.Create(nil); D.Color := clTeal; Result := D.Color; end.", "8421376"},
};

// Names each instance after its case, so that a single one can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptControls, ::testing::ValuesIn(kControls),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

using ScriptClipboard = ScriptWindowsTest;

// The script reads the clipboard before it overwrites it, so one run checks both directions:
// Result holds the host's text and the clipboard ends up with the script's.
TEST_F(ScriptClipboard, AsTextBothWays)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from the host"));
    EXPECT_EQ(RunWindowScript(qdBasic, QStringLiteral("Result = Clipboard.AsText\nClipboard.AsText = \"from the script\"")),
              QStringLiteral("from the host"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from the script"));
}

// The digit signs swap meaning: a required digit is 0 in a Delphi mask and 9 in Qt, and an
// optional one is the reverse. Translating the signs one after the other over the whole text would
// therefore mix them up.
TEST(ScriptEditMask, TranslatesToQtMasks)
{
    struct Case
    {
        const char* Delphi;
        const char* Qt;
    };
    // The middle field is dropped and the last gives the blank character, "_" when it is absent. A
    // leading "!" goes, and "<>" becomes Qt's "!", which ends case conversion. A plain "N" is
    // escaped because it is a mask sign in Qt, while the escaped brackets need no escape there. An
    // empty mask stays empty and gets no blank character.
    const Case cases[] = {
        {"000-000;1;_", "999-999;_"},   {"!99/99/0000;1;_", "00/00/9999;_"}, {">LL-aaa;0;*", ">AA-nnn;*"},
        {"\\(000\\) 000-0000;1; ", "(999) 999-9999; "}, {"CcA;1", "XxN;_"}, {"<>LN", "!A\\N;_"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptEditMaskToQt(QString::fromUtf8(c.Delphi)), QString::fromUtf8(c.Qt)) << c.Delphi;
}

TEST(ScriptDialogFilter, TranslatesToNameFilters)
{
    // Captions and patterns alternate between the bars. The patterns are joined by spaces and put
    // in brackets after the caption, so a caption that already shows its pattern ends up with it
    // twice.
    EXPECT_EQ(ScriptFilterToQt(QStringLiteral("Text files (*.txt)|*.txt|Images|*.png;*.jpg")),
              QStringList({QStringLiteral("Text files (*.txt) (*.txt)"), QStringLiteral("Images (*.png *.jpg)")}));
    // An empty filter gives an empty list, not a list with one blank entry.
    EXPECT_TRUE(ScriptFilterToQt(QString()).isEmpty());
}

} // namespace
