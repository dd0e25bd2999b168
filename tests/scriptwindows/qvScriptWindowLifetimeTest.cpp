// The run owns every window it makes: all are freed when it ends, also when
// it ends with an error raised inside ShowModal; a window a script frees (or
// whose parent it frees) reads as nil afterwards. These tests also run
// under AddressSanitizer.
#include "ScriptWindowsSupport.h"

#include <QPushButton>

namespace {

using ScriptWindowLifetime = ScriptWindowsTest;

// Runs Pascal and Basic scripts that create windows and checks what remains of them once the
// script, a window or a parent is gone. The first tests let a button handler raise inside a modal
// loop, where a queued click has to set the handler off. The next ones end a run with windows
// still open, by a normal end and by an error. The table at the end frees objects in the middle of
// a script and compares what reading them gives, either a value or an error text. The fixture's
// check after each test covers the windows themselves.
const char* const kRaisingClick =
    "var F: TForm; B: TButton;\n"
    "procedure Boom(Sender: TObject);\n"
    "begin\n"
    "  raise Exception.Create('boom in click');\n"
    "end;\n"
    "begin\n"
    "  F := TForm.Create(nil); F.Caption := 'Raising';\n"
    "  B := TButton.Create(F); B.Parent := F; B.Caption := 'Go'; B.OnClick := @Boom;\n"
    "  TLabel.Create(F).Parent := F;\n"
    "  F.ShowModal;\n"
    "  Result := 'not reached';\n"
    "end.";

// Has to be called before the script runs: ShowModal blocks until the form closes, so the click
// must already be waiting for the modal window.
void clickGo()
{
    whenModal([](QWidget* w) {
        // The handler sits only on the button with the caption 'Go', so the caption picks the
        // button out of the form's children.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Go"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
}

TEST_F(ScriptWindowLifetime, ErrorInOnClickEndsShowModalAndTheRun)
{
    clickGo();
    TScript s;
    s.SourceCode = QString::fromUtf8(kRaisingClick);
    try {
        s.Execute(QStringList(), false, false, true);
        // Reached only if Execute returns normally, which means the exception stopped somewhere
        // between the handler and the caller.
        ADD_FAILURE() << "the error was lost";
    } catch (const EqsScriptError& e) {
        EXPECT_EQ(e.ErrorText(), QStringLiteral("boom in click"));
        // The raise stands on the fourth line of kRaisingClick, counted from 1; adding a line
        // above it changes this number.
        EXPECT_EQ(e.Line(), 4);
    }
    EXPECT_TRUE(s.FormList.empty());
    // The fixture checks that no window is left.
}

TEST_F(ScriptWindowLifetime, ScriptCatchesTheErrorOfItsOnClick)
{
    clickGo();
    QString source = QString::fromUtf8(kRaisingClick);
    // The replaced text must match kRaisingClick exactly, line break and indent included.
    // Otherwise the script stays as it was and ends with the error instead of a result.
    source.replace(QStringLiteral("  F.ShowModal;\n  Result := 'not reached';"),
                   QStringLiteral("  try F.ShowModal; except on E: Exception do Result := 'caught ' + E.Message; end;\n"
                                  "  Result := Result + ' ' + BoolToStr(F.Visible, True);"));
    // The last word is F.Visible, read after the except block: the error has closed the modal
    // form, but F is still usable.
    EXPECT_EQ(RunWindowScript(qdPascal, source), QStringLiteral("caught boom in click False"));
}

TEST_F(ScriptWindowLifetime, WindowsLeftOpenCloseWithTheRun)
{
    // Covers several kinds of ownership at once: a form without an owner, a form from NewForm, a
    // button with neither owner nor parent, and an edit with only a parent. 'True' is computed
    // while F is still showing.
    EXPECT_EQ(RunWindowScript(qdPascal, QStringLiteral("var F, G: TForm; begin F := TForm.Create(nil); F.Show;\n"
                                                       "G := NewForm(100, 100, 'x'); NewEdit; G.Show;\n"
                                                       "TButton.Create(nil); TEdit.Create(nil).Parent := F;\n"
                                                       "Result := BoolToStr(F.Visible, True); end.")),
              QStringLiteral("True"));
}

TEST_F(ScriptWindowLifetime, ErrorAfterShowLeavesNoWindow)
{
    // Only the six characters of 'error:' are compared, so the wording after them is free to
    // change.
    EXPECT_EQ(RunWindowScript(qdBasic, QStringLiteral("Set F = NewForm(100, 100, \"x\")\nF.Show\nNewButton 1, 1, \"a\"\n"
                                                      "Err.Raise 1, , \"stop\"\n")).left(6),
              QStringLiteral("error:"));
}

struct FreedCase
{
    const char* Name;
    const char* Source;
    // Holds the script's result, or 'error: ' and the message when the script is expected to fail.
    const char* Result;
};

class FreedWindows : public ScriptWindowsTest, public ::testing::WithParamInterface<FreedCase>
{
};

TEST_P(FreedWindows, ReadAsNil)
{
    const QString r = RunWindowScript(qdPascal, QString::fromUtf8(GetParam().Source));
    EXPECT_EQ(r, QString::fromUtf8(GetParam().Result)) << GetParam().Name;
}

// In '2False', 2 is what ShowModal returns after the form was freed in its own OnShow, and False
// says that F reads as nil by then. In 'False True 0', the 0 shows that the freed button has also
// left its parent's control list.
const FreedCase kFreed[] = {
    {"freed button is nil", "var F: TForm; B: TButton; begin F := TForm.Create(nil); B := TButton.Create(F); B.Parent := F;\n"
                            "B.Free; Result := BoolToStr(Assigned(B), True) + ' ' + BoolToStr(B = nil, True) + ' ' + IntToStr(F.ControlCount); end.",
     "False True 0"},
    {"member of a freed button", "var F: TForm; B: TButton; begin F := TForm.Create(nil); B := TButton.Create(F); B.Free;\n"
                                 "Result := B.Caption; end.",
     "error: Object has been freed"},
    {"control freed with its form", "var F: TForm; E: TEdit; begin F := TForm.Create(nil); E := TEdit.Create(F); E.Parent := F;\n"
                                    "F.Free; Result := BoolToStr(Assigned(E), True) + BoolToStr(Assigned(F), True); end.",
     "FalseFalse"},
    {"text of a control freed with its form", "var F: TForm; E: TEdit; begin F := NewForm; E := NewEdit(1, 1, 'x'); F.Free;\n"
                                              "Result := E.Text; end.",
     "error: Object has been freed"},
    {"second free does nothing", "var F: TForm; begin F := TForm.Create(nil); F.Free; F.Free; Result := 'ok'; end.", "ok"},
    {"items of a freed combo box", "var F: TForm; C: TComboBox; L: TControlStrings; begin F := TForm.Create(nil);\n"
                                   "C := TComboBox.Create(F); L := C.Items; L.Add('a'); C.Free; Result := L.Count; end.",
     "error: Object has been freed"},
    {"canvas of a freed bitmap", "var B: TBitmap; C: TCanvas; begin B := TBitmap.Create; C := B.Canvas; B.Free;\n"
                                 "Result := BoolToStr(Assigned(C), True); end.",
     "False"},
    {"form freed inside its own ShowModal", "var F: TForm;\n"
                                            "procedure Gone(Sender: TObject); begin F.Free; end;\n"
                                            "begin F := TForm.Create(nil); F.OnShow := @Gone; Result := IntToStr(F.ShowModal) + BoolToStr(Assigned(F), True); end.",
     "2False"},
    {"a form cannot have a parent", "var F, G: TForm; begin F := TForm.Create(nil); G := TForm.Create(nil); G.Parent := F; end.",
     "error: A form cannot have a parent"},
};

// Test names may hold only letters, digits and underscores, so the index is used (Case0 to Case8)
// and the readable Name appears in the failure message.
INSTANTIATE_TEST_SUITE_P(Cases, FreedWindows, ::testing::ValuesIn(kFreed),
                         [](const auto& AInfo) { return "Case" + std::to_string(AInfo.index); });

} // namespace
