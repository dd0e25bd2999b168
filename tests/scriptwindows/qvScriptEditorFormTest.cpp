// The script editor window offscreen, over a real root in a folder storage
// and the real script engine: one window per property, storing the script
// back (on disk, undone in one step), cancelling, the dialect's colours,
// compile errors, breakpoints, stepping, watches, the "Start again?"
// question, closing while paused, script files, parameters and help topics.
#include "QStringPrinting.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "platform/scripter/qsDebugger.h"
#include "scripting/gui/qvScriptEditorForm.h"
#include "scripting/gui/qvScriptFindDialog.h"
#include "scripting/gui/qvScriptLexers.h"
#include "scripting/qvScriptFile.h"
#include "shell/forms/qvRibbon.h"
#include "storage/qvRoot.h"

#include <QDialog>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>

namespace {


const char* const kSteps = "var i, j: Integer;\n" // 1
                           "begin\n"              // 2
                           "  i := 1;\n"          // 3
                           "  j := 0;\n"          // 4
                           "  j := i + 1;\n"      // 5
                           "  Output('x');\n"     // 6
                           "  i := j;\n"          // 7
                           "  i := i + 1;\n"      // 8
                           "end.";                // 9

// Runs each step once the editor's script is paused, in order: from the
// nested event loop in which the paused run waits.
class PausedSteps
{
public:
    // The timer is polled by whichever event loop is running, including the nested one of a paused
    // run, so the steps need no hook in the form. Create the object before triggering Run, because
    // that call does not return while the script is paused.
    explicit PausedSteps(TScriptEditorForm* AForm) : FForm(AForm)
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // A step runs only while the script is really paused, so steps queued one after
            // another each wait for the next stop. FBusy keeps a tick from starting a second step
            // when the current one spins an event loop itself.
            if (!FForm || !FForm->Debugger() || !FForm->Debugger()->Paused() || Steps.empty() || FBusy)
                return;
            // The step leaves the queue before it is called, so the callable lives in a local
            // variable and Steps is already empty while the last step runs.
            auto step = std::move(Steps.front());
            Steps.pop_front();
            FBusy = true;
            step();
            FBusy = false;
        });
        FTimer.start();
    }
    void Then(std::function<void()> AStep) { Steps.push_back(std::move(AStep)); }
    // Public so that a test can check afterwards that the queue is empty. A step that was never
    // reached would otherwise go unnoticed, together with the expectations inside it.
    std::deque<std::function<void()>> Steps;

private:
    // A guarded pointer, because a step may close the window while the timer is still ticking; the
    // timer callback then finds null and returns.
    QPointer<TScriptEditorForm> FForm;
    QTimer FTimer;
    bool FBusy = false;
};

// Every file under a folder that holds the text.
QStringList filesHolding(const QString& AFolder, const QByteArray& AText)
{
    QStringList found;
    QDirIterator it(AFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        QFile f(name);
        // The match is on raw bytes, so the text must be one that the storage writes unchanged,
        // such as plain ASCII. A file that cannot be opened is passed over.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(AText))
            found << name;
    }
    return found;
}

// Hidden windows count too, and so does a closed window whose deferred deletion has not run yet.
// Call flushDeletes first when the count should show closed windows as gone.
int editorCount()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TScriptEditorForm*>(w))
            ++n;
    return n;
}

// Deferred deletions are sent by name because processEvents alone does not reliably deliver them
// outside a running event loop. The second call then handles the events that those deletions
// caused.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Each test gets its own root in a fresh folder, holding one item, Wall, with one script property,
// Macro. The dialog service is a member as well, so its record of calls starts empty and the tests
// can compare exact counts.
class ScriptEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeRoot(Data.path());
        // ExecuteScriptEditor on a property reaches the editor window through the installed
        // service. TearDown calls InstallScriptService so that this one does not stay in place
        // after the test.
        InstallProgramScriptService();
        NewChangeGroup(QStringLiteral("Add Item"));
        Wall = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Wall"));
        Macro = static_cast<TqvScriptProperty*>(
            Wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Macro"), QStringLiteral("begin end.")));
        // Posting closes the group, so the setup is one undo step of its own and a later
        // CancelChanges takes back what the test did, not the item.
        PostChanges();
    }
    // The order matters: the windows work on properties of the root, so they are closed and
    // deleted before FinalizeRoot. The count of zero also catches a window that outlives its
    // close.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TScriptEditorForm*>(w))
                f->close();
        flushDeletes();
        EXPECT_EQ(editorCount(), 0);
        FinalizeRoot();
        InstallScriptService();
    }
    // Null stands for Macro. The checks are EXPECT because gtest's ASSERT macros need a function
    // that returns void; the caller therefore has to test the returned pointer itself before using
    // it.
    TScriptEditorForm* Open(TqvScriptProperty* AProperty = nullptr)
    {
        TScriptEditorForm::Execute(AProperty ? AProperty : Macro);
        TScriptEditorForm* f = TScriptEditorForm::EditorOf(AProperty ? AProperty : Macro);
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        }
        return f;
    }
    // Source and parameters go into one change group, hence one undo step. Leaving out AParameters
    // clears the parameters. The tests call it before Open, so the window starts with this text.
    void SetMacro(const QString& ASource, const QString& AParameters = QString())
    {
        NewChangeGroup(QStringLiteral("Set Macro"));
        Macro->SetFormula(ASource);
        Macro->SetParameters(AParameters);
        PostChanges();
    }

    TempDataDir Data;
    // Script files are written here, apart from the storage folder, so they never mix with the
    // root's own files.
    TempDataDir Files;
    // Records each message in Calls. An answer must be queued before the action that asks, since
    // the question is put and answered inside that action.
    ScriptedDialogService Dialogs;
    TqvTreeObject* Wall = nullptr;
    // A plain pointer into the tree: it must not be used after a test deletes the property, and
    // the accept test looks it up again by name after an undo.
    TqvScriptProperty* Macro = nullptr;
};

TEST_F(ScriptEditor, ExecuteTwiceKeepsOneWindowRestoredAndFocused)
{
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Macro - Script Editor"));
    EXPECT_EQ(f->Editor->text(), QStringLiteral("begin end."));
    // Minimised first, so that the second Execute has something to restore; with a window still
    // showing normally the isMinimized check would prove nothing.
    f->showMinimized();
    QCoreApplication::processEvents();
    TScriptEditorForm::Execute(Macro);
    EXPECT_EQ(editorCount(), 1);
    EXPECT_EQ(TScriptEditorForm::EditorOf(Macro), f);
    EXPECT_FALSE(f->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(f));
    // The property's own editing, the script function and the grids all
    // reach the same window through the service.
    Macro->ExecuteScriptEditor();
    EXPECT_EQ(editorCount(), 1);
    // One ribbon tab, headers hidden, five groups.
    TqvRibbon* ribbon = f->GetRibbon();
    ASSERT_TRUE(ribbon);
    EXPECT_EQ(ribbon->TabCount(), 1);
    EXPECT_FALSE(ribbon->ShowTabs());
    QStringList groups;
    for (TqvRibbonGroup* g : ribbon->Tab(0)->Groups())
        groups << g->Caption();
    EXPECT_EQ(groups, QStringList({"Close Script", "Run Script", "Debug Script", "Break Points", "Script Parameters"}));
    EXPECT_EQ(f->StatusPanels.size(), 6);
    EXPECT_EQ(f->StatusPanels[1]->text(), QStringLiteral("Insert"));
    // A second property has its own window.
    NewChangeGroup(QStringLiteral("Add Property"));
    auto* other = static_cast<TqvScriptProperty*>(
        Wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Other"), QString()));
    PostChanges();
    Open(other);
    EXPECT_EQ(editorCount(), 2);
}

// Opened from a modal dialog (the properties dialog's events), the editor
// takes the keys and the dialog waits for it.
TEST_F(ScriptEditor, AnEditorOpenedFromAModalDialogTakesTheKeys)
{
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Makes sure the dialog really holds the modal state before the editor opens. Without this the
    // later checks could pass with no modal dialog in the way.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    TScriptEditorForm::Execute(Macro);
    TScriptEditorForm* f = TScriptEditorForm::EditorOf(Macro);
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_EQ(QApplication::activeModalWidget(), f);
    f->Editor->setFocus();
    // The caret is put at the very start so that the typed x has a known place, in front of
    // "begin".
    f->Editor->setCursorPosition(0, 0);
    QTest::keyClicks(f->Editor->viewport(), QStringLiteral("x"));
    EXPECT_EQ(f->Editor->text(), QStringLiteral("xbegin end."));
    f->close();
    // Closing the editor gives the modal state back to the dialog below it, which was open all the
    // time.
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
}

TEST_F(ScriptEditor, CompiledEditIsAcceptedOnDiskAndOneUndoRestoresIt)
{
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->AcceptAction->isEnabled());
    // The marker text is unusual on purpose: filesHolding searches the whole storage folder for
    // it, and a common word could be found in a file that has nothing to do with the script.
    f->Editor->setText(QStringLiteral("begin Result := 'accepted-7781'; end."));
    EXPECT_TRUE(f->AcceptAction->isEnabled());
    ASSERT_TRUE(f->Compile());
    // Modified() is cleared by a successful compile although nothing has been stored, so it cannot
    // serve as a test for unsaved work. The actions' enabled state carries that.
    EXPECT_FALSE(f->Modified());
    // Compiling does not lose the edit: Accept and Save stay enabled.
    EXPECT_TRUE(f->AcceptAction->isEnabled());
    EXPECT_TRUE(f->SaveAction->isEnabled());
    QPointer<TScriptEditorForm> window(f);
    f->AcceptAction->trigger();
    // Accept closes the window, but the object goes away by deferred deletion, so the guarded
    // pointer turns null only after this flush.
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Macro->GetFormula(), QStringLiteral("begin Result := 'accepted-7781'; end."));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Accept Script"));
    EXPECT_FALSE(filesHolding(Data.path(), "accepted-7781").isEmpty());
    // One call is enough because Accept stored the script as a single group. CancelChanges here
    // takes back a group that was already posted.
    CancelChanges();
    Macro = static_cast<TqvScriptProperty*>(Wall->Properties()->ByName(QStringLiteral("Macro")));
    ASSERT_TRUE(Macro);
    EXPECT_EQ(Macro->GetFormula(), QStringLiteral("begin end."));
}

TEST_F(ScriptEditor, SaveKeepsTheWindowOpenAndCancelRestoresTextAndParameters)
{
    SetMacro(QStringLiteral("begin end."), QStringLiteral("a,b"));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->Editor->setText(QStringLiteral("begin Result := 1; end."));
    f->SaveAction->trigger();
    flushDeletes();
    // The flush before this line would have deleted a closed window, so finding the same pointer
    // shows that Save left it open.
    ASSERT_EQ(TScriptEditorForm::EditorOf(Macro), f);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(Macro->GetFormula(), QStringLiteral("begin Result := 1; end."));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Save Script"));
    EXPECT_FALSE(f->SaveAction->isEnabled());

    // The parameter panel stores names at once; Cancel brings back what the
    // property held when saved.
    f->EditParametersAction->trigger();
    // The stored text "a,b" is split into one row per parameter. Column 0 holds the name and
    // column 1 the value used for a test run.
    ASSERT_EQ(f->ParameterGrid->rowCount(), 2);
    EXPECT_EQ(f->ParameterGrid->item(0, 0)->text(), QStringLiteral("a"));
    EXPECT_EQ(f->ParameterGrid->item(1, 0)->text(), QStringLiteral("b"));
    f->ParameterGrid->item(1, 0)->setText(QStringLiteral("two words"));
    f->ParameterGrid->item(1, 1)->setText(QStringLiteral("7"));
    // A name that another row has is refused.
    f->ParameterGrid->item(0, 0)->setText(QStringLiteral("TWO WORDS"));
    // Names are compared without regard to case: "TWO WORDS" clashes with "two words" in row 1, so
    // row 0 goes back to "a".
    EXPECT_EQ(f->ParameterGrid->item(0, 0)->text(), QStringLiteral("a"));
    f->ParametersOk();
    // The name with a space is quoted in the comma-separated text, which keeps it one parameter
    // when the text is split again. The test value 7 is not part of what the property stores.
    EXPECT_EQ(Macro->Parameters(), QStringLiteral("a,\"two words\""));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Script Parameters"));
    EXPECT_TRUE(f->Modified());
    // The test value reaches the run.
    f->Editor->setText(QStringLiteral("begin Output(a + '|'); end."));
    f->RunAction->trigger();
    ASSERT_EQ(f->OutputList->count(), 1);
    // Only row 1 was given a test value, so a is empty and the output is the bar alone.
    EXPECT_EQ(f->OutputList->item(0)->text(), QStringLiteral("|"));

    QPointer<TScriptEditorForm> window(f);
    f->CancelAction->trigger();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Macro->GetFormula(), QStringLiteral("begin Result := 1; end."));
    EXPECT_EQ(Macro->Parameters(), QStringLiteral("a,b"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Cancel Script"));
    // Undoing the cancel and the parameters finds the job as before them.
    CancelChanges();
    // Two groups were posted after the save, and they come off in reverse order: the first undo
    // takes back Cancel Script and shows the edited names, the second takes back Script Parameters
    // and shows "a,b".
    EXPECT_EQ(Macro->Parameters(), QStringLiteral("a,\"two words\""));
    CancelChanges();
    EXPECT_EQ(Macro->Parameters(), QStringLiteral("a,b"));
}

TEST_F(ScriptEditor, TheFramesCloseKeepsWhatSaveStored)
{
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->Editor->setText(QStringLiteral("begin Result := 2; end."));
    f->Save();
    f->Editor->setText(QStringLiteral("begin Result := 3; end."));
    // The window's own close neither stores the pending edit nor undoes the save: the text with 3
    // is dropped and the one with 2 remains.
    f->close();
    flushDeletes();
    EXPECT_EQ(Macro->GetFormula(), QStringLiteral("begin Result := 2; end."));
}

TEST_F(ScriptEditor, DeletingThePropertyClosesItsWindow)
{
    QPointer<TScriptEditorForm> f = Open();
    ASSERT_TRUE(f);
    NewChangeGroup(QStringLiteral("Delete Property"));
    Wall->Properties()->Delete(QStringLiteral("Macro"));
    PostChanges();
    // Posting the deletion makes the window close itself; the flush then carries out its deferred
    // deletion, so no editor is left working on a removed property.
    flushDeletes();
    EXPECT_TRUE(f.isNull());
}

// Basic tells which of the two lexers is expected. There are three languages but two lexers:
// qvlExecute is coloured by the Pascal one.
struct DialectCase
{
    TScriptLanguage Language;
    bool Basic;
};

TEST_F(ScriptEditor, EachDialectOpensWithItsStyles)
{
    for (const DialectCase& c : {DialectCase{qvlPascal, false}, DialectCase{qvlBasic, true}, DialectCase{qvlExecute, false}}) {
        NewChangeGroup(QStringLiteral("Language"));
        Macro->SetScriptLanguage(c.Language);
        PostChanges();
        TScriptEditorForm* f = Open();
        ASSERT_TRUE(f);
        EXPECT_EQ(qobject_cast<TqvBasicLexer*>(f->Styler()) != nullptr, c.Basic) << int(c.Language);
        EXPECT_EQ(qobject_cast<TqvPascalLexer*>(f->Styler()) != nullptr, !c.Basic) << int(c.Language);
        // The styler is chosen when the window opens, so each language needs a new window; leaving
        // this one open would have the next round reuse it.
        f->close();
        flushDeletes();
    }
}

// The number of pixels near a colour in a grab of the editor's text area.
int pixelsOf(QsciScintilla* AEditor, const QColor& AColor)
{
    const QImage shot = AEditor->viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
        {
            // Anti-aliased glyphs: the colour's hue, clearly off the white.
            const QColor c(shot.pixel(x, y));
            // Each channel may differ by up to 59 either way: a target of 128 accepts 69 to 187.
            // This catches the blended edges of the glyphs, and the test with a plain word shows
            // that ordinary text stays outside the range.
            if (std::abs(c.red() - AColor.red()) < 60 && std::abs(c.green() - AColor.green()) < 60 &&
                std::abs(c.blue() - AColor.blue()) < 60)
                ++n;
        }
    return n;
}

TEST_F(ScriptEditor, KeywordsShowInTheirGreen)
{
    struct Case
    {
        TScriptLanguage Language;
        const char* Keyword;
        // A control word of the same length as the keywords that is not one itself. It must give
        // no matching pixels, or a count for the keyword would mean nothing.
        const char* Plain;
    };
    for (const Case& c : {Case{qvlPascal, "begin", "zzzzz"}, Case{qvlBasic, "while", "zzzzz"}}) {
        NewChangeGroup(QStringLiteral("Language"));
        Macro->SetScriptLanguage(c.Language);
        PostChanges();
        TScriptEditorForm* f = Open();
        ASSERT_TRUE(f);
        f->Editor->setText(QString::fromLatin1(c.Plain));
        // Gives the event loop time to style and repaint the new text before the picture is taken.
        QTest::qWait(20);
        EXPECT_EQ(pixelsOf(f->Editor, ScriptStyleColors::Keyword), 0) << c.Keyword;
        f->Editor->setText(QString::fromLatin1(c.Keyword));
        QTest::qWait(20);
        // More than a few pixels are asked for, not an exact count, because the number depends on
        // the font and its smoothing.
        EXPECT_GT(pixelsOf(f->Editor, ScriptStyleColors::Keyword), 3) << c.Keyword;
        f->close();
        flushDeletes();
    }
}

TEST_F(ScriptEditor, BasicStylerColoursEachKindOfToken)
{
    NewChangeGroup(QStringLiteral("Language"));
    Macro->SetScriptLanguage(qvlBasic);
    PostChanges();
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    //                                 0         1         2         3
    //                                 0123456789012345678901234567890123456
    f->Editor->setText(QStringLiteral("dim x = 0x1F + \"s\" ' note\n{ a\nb } Next"));
    // Scintilla normally styles text as it comes to be painted. Asking for the range from 0 to -1,
    // the end of the document, styles all of it now, so the styles can be read at once.
    f->Editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    auto styleAt = [&](int ALine, int AIndex) {
        // Scintilla addresses text by byte position, so line and index are converted first.
        return int(f->Editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                            f->Editor->positionFromLineIndex(ALine, AIndex)));
    };
    struct At
    {
        int Line, Index, Style;
    };
    for (const At& a : {At{0, 0, TqvBasicLexer::Keyword}, At{0, 4, TqvBasicLexer::Default},
                        At{0, 6, TqvBasicLexer::Symbol}, At{0, 8, TqvBasicLexer::Number},
                        At{0, 11, TqvBasicLexer::Number}, At{0, 15, TqvBasicLexer::String},
                        At{0, 20, TqvBasicLexer::Comment}, At{1, 2, TqvBasicLexer::Comment},
                        At{2, 0, TqvBasicLexer::Comment}, At{2, 4, TqvBasicLexer::Keyword}})
        EXPECT_EQ(styleAt(a.Line, a.Index), a.Style) << a.Line << ":" << a.Index;
}

TEST_F(ScriptEditor, CompileErrorNamesTheLineAndPutsTheCaretThere)
{
    SetMacro(QStringLiteral("begin\n  x := ;\nend."));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->Compile());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith(QStringLiteral("Error at line 2: "))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    int line = -1, index = -1;
    f->Editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(f->ActiveLine(), 1);
    // A failed compile leaves the script marked as modified, unlike a successful one.
    EXPECT_TRUE(f->Modified());
}

TEST_F(ScriptEditor, BreakpointStepsWatchesAndTheStartAgainQuestion)
{
    SetMacro(QString::fromUtf8(kSteps));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->GutterClick(4, false); // line 5
    EXPECT_TRUE(f->HasBreakpointMark(4));
    f->AddWatch(QStringLiteral("i"));
    // With no run there is no value to show. The empty last entry is the placeholder for adding a
    // watch, so the list is one longer than the number of watches.
    EXPECT_EQ(f->WatchTexts(), QStringList({"i: (process not accessible)", ""}));

    PausedSteps steps(f);
    QStringList seen;
    steps.Then([&] {
        EXPECT_EQ(f->Debugger()->NextLine(), 5);
        EXPECT_EQ(f->ActiveLine(), 4);
        EXPECT_TRUE(f->windowTitle().endsWith(QStringLiteral("(Paused)"))) << f->windowTitle().toStdString();
        EXPECT_EQ(f->WatchTexts().value(0), QStringLiteral("i: 1"));
        // Column 7 of "  j := i + 1;" is the letter i, so the hint shows that variable with its
        // value and type.
        EXPECT_EQ(f->HintAt(4, 7), QStringLiteral("value = 1: Integer"));
        EXPECT_TRUE(f->ExecutionPointAction->isEnabled());
        EXPECT_TRUE(f->ResetAction->isEnabled());
        EXPECT_FALSE(f->CompileAction->isEnabled());
        EXPECT_FALSE(f->AcceptAction->isEnabled());
        EXPECT_TRUE(f->ViewBreakAction->isEnabled());
        EXPECT_FALSE(f->ReturnAction->isEnabled());
        EXPECT_FALSE(f->RunToAction->isEnabled());
        f->StepOverAction->trigger();
    });
    steps.Then([&] {
        EXPECT_EQ(f->Debugger()->NextLine(), 6);
        EXPECT_EQ(f->ActiveLine(), 5);
        // An edit while paused: the next step asks; No goes on with the
        // compiled code and is not asked again until the next edit.
        f->Editor->insertAt(QStringLiteral(" "), 8, 0);
        Dialogs.answer(mrNo);
        f->StepOverAction->trigger();
    });
    steps.Then([&] {
        EXPECT_EQ(f->Debugger()->NextLine(), 7);
        ASSERT_EQ(f->OutputList->count(), 1);
        EXPECT_EQ(f->OutputList->item(0)->text(), QStringLiteral("x"));
        // No answer is queued for this step. The total of two questions checked at the end shows
        // that none was asked here.
        f->StepOverAction->trigger();
    });
    steps.Then([&] {
        EXPECT_EQ(f->Debugger()->NextLine(), 8);
        EXPECT_EQ(f->WatchTexts().value(0), QStringLiteral("i: 2"));
        // A new edit makes the question due again. The space goes into the last line, so the line
        // numbers of the statements do not move.
        f->Editor->insertAt(QStringLiteral(" "), 8, 0);
        Dialogs.answer(mrCancel);
        f->StepOverAction->trigger();
    });
    steps.Then([&] {
        EXPECT_EQ(f->Debugger()->NextLine(), 8);
        f->ResetAction->trigger();
    });
    // This call returns only when the run is over. All the steps above run inside it, which is why
    // the last one has to reset the script.
    f->RunAction->trigger();
    EXPECT_TRUE(steps.Steps.empty());
    EXPECT_FALSE(f->Debugger()->Running());
    EXPECT_FALSE(f->Scripter()->Running());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Macro - Script Editor"));
    EXPECT_EQ(f->ActiveLine(), -1);
    EXPECT_EQ(f->WatchTexts().value(0), QStringLiteral("i: (process not accessible)"));
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Script source has been modified. Start again?"));
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbYes | mbNo | mbCancel);
    EXPECT_TRUE(f->RunAction->isEnabled());
    EXPECT_FALSE(f->ResetAction->isEnabled());
}

TEST_F(ScriptEditor, YesToStartAgainHaltsAndRunsTheEditedScript)
{
    SetMacro(QString::fromUtf8(kSteps));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->GutterClick(4, false);
    PausedSteps steps(f);
    steps.Then([&] {
        // Line 6 (editor line 5): "  Output('x');" becomes 'y'.
        f->Editor->setSelection(5, 10, 5, 11);
        // Columns 0 to 9 hold the two spaces, the word Output, the bracket and the quote, so the
        // selection from 10 to 11 is just the x.
        f->Editor->replaceSelectedText(QStringLiteral("y"));
        Dialogs.answer(mrYes);
        f->RunAction->trigger();
    });
    // The repeated Run compiles the new text; the breakpoint stays.
    steps.Then([&] {
        EXPECT_EQ(f->Debugger()->NextLine(), 5);
        f->RunAction->trigger();
    });
    f->RunAction->trigger();
    // The restarted run need not take place inside the trigger above, so the event loop is given
    // up to 100 turns of 10 ms, about a second, to reach the remaining step. The limit keeps a
    // lost step from hanging the test.
    for (int i = 0; i < 100 && !steps.Steps.empty(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(steps.Steps.empty());
    QTRY_VERIFY(!f->Debugger()->Running());
    ASSERT_GE(f->OutputList->count(), 1);
    // Only the last entry is compared, so the check does not depend on how many lines the list
    // holds; y can come only from the edited text.
    EXPECT_EQ(f->OutputList->item(f->OutputList->count() - 1)->text(), QStringLiteral("y"));
}

TEST_F(ScriptEditor, ClosingWhilePausedHaltsTheRunBeforeTheWindowGoes)
{
    SetMacro(QString::fromUtf8(kSteps));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->GutterClick(4, false);
    QPointer<TScriptEditorForm> window(f);
    // Taken while the window exists. It may be used only as long as the window lives, since the
    // engine is freed together with it.
    TqsEngine* engine = f->Scripter();
    PausedSteps steps(f);
    bool closed = false;
    steps.Then([&] {
        EXPECT_TRUE(engine->Running());
        // Called from inside the paused run, with the engine's own calls still on the stack.
        // Deleting the window at this point would pull the engine away from under them, so the
        // deletion has to wait.
        f->close();
        closed = true;
    });
    f->RunAction->trigger();
    EXPECT_TRUE(closed);
    // The window is freed once the run has unwound, engine and all.
    ASSERT_FALSE(window.isNull());
    // Reading the engine is allowed here only because the line above has shown that the window
    // still exists.
    EXPECT_FALSE(engine->Running());
    flushDeletes();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ScriptEditor, RemovingThePropertyWhilePausedClosesAndHalts)
{
    SetMacro(QString::fromUtf8(kSteps));
    QPointer<TScriptEditorForm> f = Open();
    ASSERT_TRUE(f);
    f->GutterClick(4, false);
    PausedSteps steps(f);
    steps.Then([&] {
        // The deletion is posted from the nested event loop of the pause, so the window must both
        // halt its script and close. The Run call below returns only if the halt works.
        NewChangeGroup(QStringLiteral("Delete Property"));
        Wall->Properties()->Delete(QStringLiteral("Macro"));
        PostChanges();
    });
    f->RunAction->trigger();
    flushDeletes();
    EXPECT_TRUE(f.isNull());
}

TEST_F(ScriptEditor, GutterMarksFollowTheEngine)
{
    SetMacro(QString::fromUtf8(kSteps));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    // Before the first compile a mark waits; the compile drops the marks
    // of lines without a statement.
    f->GutterClick(0, false);
    f->GutterClick(2, false);
    EXPECT_TRUE(f->HasBreakpointMark(0));
    ASSERT_TRUE(f->Compile());
    EXPECT_FALSE(f->HasBreakpointMark(0));
    EXPECT_TRUE(f->HasBreakpointMark(2));
    EXPECT_TRUE(f->Debugger()->HasBreakpoint(3));
    EXPECT_FALSE(f->IsExecutableMark(1));
    EXPECT_TRUE(f->IsExecutableMark(2));
    // Compiled, a click on a line without a statement does nothing; a
    // second click clears; a double click also toggles a bookmark.
    f->GutterClick(1, false);
    EXPECT_FALSE(f->HasBreakpointMark(1));
    f->GutterClick(2, false);
    EXPECT_FALSE(f->HasBreakpointMark(2));
    EXPECT_FALSE(f->Debugger()->HasBreakpoint(3));
    // The second argument says that the click was a double click, which sets the breakpoint and
    // the bookmark together.
    f->GutterClick(3, true);
    EXPECT_TRUE(f->HasBreakpointMark(3));
    EXPECT_TRUE(f->HasBookmark(3));
}

TEST_F(ScriptEditor, WatchLinesKeepAPlaceholderAndEditAndDelete)
{
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->WatchTexts(), QStringList({""}));
    // The placeholder edited in place becomes a watch.
    f->WatchList->setCurrentRow(0);
    // Changing the item's text stands for a finished edit in place. The list then shows the
    // expression with its state and adds a new empty placeholder below.
    f->WatchList->item(0)->setText(QStringLiteral("a + 1"));
    EXPECT_EQ(f->WatchTexts(), QStringList({"a + 1: (process not accessible)", ""}));
    // Insert edits the placeholder in place; the Return that ends the edit
    // adds the watch and opens nothing.
    f->show();
    f->activateWindow();
    f->WatchList->setFocus();
    f->WatchList->setCurrentRow(1);
    QTest::keyClick(f->WatchList, Qt::Key_Insert);
    // The list creates its line edit only while an item is being edited, so finding one proves
    // that Insert started an edit.
    auto* inPlace = f->WatchList->findChild<QLineEdit*>();
    ASSERT_TRUE(inPlace);
    QTest::keyClicks(inPlace, QStringLiteral("b"));
    QTest::keyClick(inPlace, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(f->WatchTexts(), QStringList({"a + 1: (process not accessible)", "b: (process not accessible)", ""}));
    // Has to be set up before the key press: Return on a watch opens a modal dialog, and keyClick
    // does not come back until that dialog is closed.
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Watch"));
        EXPECT_EQ(d->textValue(), QStringLiteral("b"));
        d->setTextValue(QStringLiteral("c"));
        d->accept();
    });
    f->WatchList->setCurrentRow(1);
    f->WatchList->setFocus();
    QTest::keyClick(f->WatchList, Qt::Key_Return);
    EXPECT_EQ(f->WatchTexts(), QStringList({"a + 1: (process not accessible)", "c: (process not accessible)", ""}));
    // The debugger holds two watches while the list shows three lines, because the placeholder is
    // not a watch.
    ASSERT_EQ(f->Debugger()->Watches().size(), 2u);
    EXPECT_EQ(f->Debugger()->Watches()[1].Expression, QStringLiteral("c"));
    // Delete removes the line and its watch; the placeholder stays.
    f->WatchList->setCurrentRow(0);
    QTest::keyClick(f->WatchList, Qt::Key_Delete);
    // After the first deletion row 0 is c and row 1 is the placeholder, so this second Delete must
    // change nothing.
    f->WatchList->setCurrentRow(1);
    QTest::keyClick(f->WatchList, Qt::Key_Delete);
    EXPECT_EQ(f->WatchTexts(), QStringList({"c: (process not accessible)", ""}));
    EXPECT_EQ(f->Debugger()->Watches().size(), 1u);
}

TEST_F(ScriptEditor, OutputAndClearOutputFromTheScript)
{
    SetMacro(QStringLiteral("begin Output('a'); OutputList.Add('b'); Output('c'); end."));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->RunAction->trigger();
    ASSERT_EQ(f->OutputList->count(), 3);
    // OutputList.Add writes to the same list as Output, and the order of the calls is kept.
    EXPECT_EQ(f->OutputList->item(1)->text(), QStringLiteral("b"));
    f->Editor->setText(QStringLiteral("begin Output('a'); ClearOutput; Output('d'); end."));
    f->RunAction->trigger();
    // ClearOutput removes the a written just before it and anything left from the first run, so d
    // is alone.
    ASSERT_EQ(f->OutputList->count(), 1);
    EXPECT_EQ(f->OutputList->item(0)->text(), QStringLiteral("d"));
}

struct FileCase
{
    const char* Name;
    bool ScriptFile;
};

TEST_F(ScriptEditor, SavingChoosesTheFormByTheExactExtension)
{
    SetMacro(QStringLiteral("begin end."), QStringLiteral("a,b"));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->Editor->setText(QStringLiteral("begin\nResult := 1;\nend."));
    // Each file is checked right after it is saved, so it does no harm that x.PAS and x.pas are
    // one file on a file system that ignores case. Only the lower-case .pas gives plain text; the
    // upper-case one gets the XML form.
    for (const FileCase& c : {FileCase{"x.PAS", true}, FileCase{"x.pas", false}, FileCase{"x.qvscript", true}}) {
        const QString name = Files.path() + QLatin1Char('/') + QString::fromLatin1(c.Name);
        f->SaveToFileNamed(name);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.Name;
        const QByteArray data = file.readAll();
        EXPECT_EQ(data.startsWith("<?xml"), c.ScriptFile) << c.Name;
        if (c.ScriptFile) {
            TQVScript script = LoadQVScript(name);
            EXPECT_EQ(script.SourceCode().remove(QLatin1Char('\r')), QStringLiteral("begin\nResult := 1;\nend."));
            EXPECT_EQ(script.Parameters().Count(), 1) << c.Name; // one line "a,b"
        } else {
            // The plain form writes CR LF line ends and adds one after the last line, although the
            // editor's text has none there.
            EXPECT_EQ(data, QByteArray("begin\r\nResult := 1;\r\nend.\r\n"));
        }
    }
}

TEST_F(ScriptEditor, LoadingAScriptFileSetsTheDialectAndParameters)
{
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    const QString name = Files.path() + QStringLiteral("/basic.qvscript");
    {
        TQVScript script = NewQVScript();
        script.SetMajorVersion(1);
        // The file stores the language and the script type as numbers; 1 comes back as qvlBasic
        // for the language and as sptMethod for the type.
        script.SetLanguage(1);
        script.SetScriptType(1);
        script.Parameters().Add().SetName(QStringLiteral("p"));
        script.Parameters().Add().SetName(QStringLiteral("q"));
        script.SetSourceCode(QStringLiteral("Result = p"));
        script.SaveToFile(name);
    }
    ASSERT_TRUE(f->LoadFromFileNamed(name));
    EXPECT_EQ(f->Editor->text(), QStringLiteral("Result = p"));
    EXPECT_EQ(Macro->ScriptLanguage(), qvlBasic);
    EXPECT_EQ(Macro->ScriptType(), sptMethod);
    // Two parameter entries in the file become two lines in the property. The comma form seen in
    // other tests is a single line.
    EXPECT_EQ(Macro->Parameters(), QStringLiteral("p\nq"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Load Script File"));
    // The styler stays the one chosen when the window opened.
    EXPECT_TRUE(qobject_cast<TqvPascalLexer*>(f->Styler()));
    // A file that is not a script file changes nothing.
    const QString bad = Files.writeFile(QStringLiteral("bad.qvscript"), "not xml");
    // The failed load reports through its return value alone; the check of Calls below shows that
    // no message is put up.
    EXPECT_FALSE(f->LoadFromFileNamed(bad));
    EXPECT_EQ(f->Editor->text(), QStringLiteral("Result = p"));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    // Language, type and parameters were loaded in one group, so one undo brings back Pascal and
    // the empty parameters. The bad file must not have posted a group of its own, or this call
    // would take back that one instead.
    CancelChanges();
    EXPECT_EQ(Macro->ScriptLanguage(), qvlPascal);
    EXPECT_EQ(Macro->Parameters(), QString());
}

TEST_F(ScriptEditor, HelpTopicsFillTheTreeAndInsertTheirNames)
{
    NewChangeGroup(QStringLiteral("Help"));
    auto* developers = TqvTreeObject::New<TqvFolder>(Root(), false, QString(), QStringLiteral("Developers"));
    auto* help = TqvTreeObject::New<TqvFolder>(developers, false, QString(), QStringLiteral("_Quarvelle Help"));
    auto* functions = TqvTreeObject::New<TqvFolder>(help, false, QString(), QStringLiteral("Functions"));
    auto* topic = TqvTreeObject::New<TqvItem>(functions, false, QString(), QStringLiteral("GetArea"));
    // Adds one text property to a topic; the window reads a topic's name, type, declaration and
    // page from such properties.
    auto text = [](TqvTreeObject* AObject, const char* AName, const QString& AValue) {
        AObject->Properties()->New(TqvTextProperty::StaticClass(), QString::fromLatin1(AName), AValue);
    };
    text(topic, "NAME", QStringLiteral("GetArea"));
    text(topic, "TYPE", QStringLiteral("Function"));
    text(topic, "DECLARATION", QStringLiteral("function GetArea(Item: String): Double"));
    text(topic, "HTMLSOURCE", QStringLiteral("<h1>GetArea</h1><script>alert(1)</script>"));
    PostChanges();

    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    // The folder gets its type once, in a group of its own.
    EXPECT_EQ(developers->ItemType(), QStringLiteral("Development"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Developer Help"));
    // The help folder itself is not shown: its child Functions is the single top node and the
    // topic lies below it.
    ASSERT_EQ(f->HelpTree->topLevelItemCount(), 1);
    QTreeWidgetItem* node = f->HelpTree->topLevelItem(0)->child(0);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(0), QStringLiteral("GetArea"));
    EXPECT_EQ(f->HelpDeclarations(), QStringList({"function GetArea(Item: String): Double"}));
    f->Editor->setText(QStringLiteral("x := "));
    // The text "x := " has five characters, so index 5 is its end and the name is inserted there.
    f->Editor->setCursorPosition(0, 5);
    emit f->HelpTree->itemDoubleClicked(node, 0);
    // For a function the name is inserted with an opening bracket, ready for the arguments.
    EXPECT_EQ(f->Editor->text(), QStringLiteral("x := GetArea("));
    // A folder node inserts nothing.
    emit f->HelpTree->itemDoubleClicked(f->HelpTree->topLevelItem(0), 0);
    EXPECT_EQ(f->Editor->text(), QStringLiteral("x := GetArea("));

    f->HelpTree->setCurrentItem(node);
    // The help page opens as a modal dialog, so the checks are registered before the click. The
    // reject at their end is what lets the click return.
    whenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("GetArea"));
        EXPECT_EQ(w->size(), QSize(800, 600));
        auto* browser = w->findChild<QTextBrowser*>();
        ASSERT_TRUE(browser);
        EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("GetArea")));
        static_cast<QDialog*>(w)->reject();
    });
    f->ShowHelpButton->click();
}

TEST_F(ScriptEditor, DevelopersFolderIsMadeWhenMissing)
{
    // The setup must not have made the folder already, or finding it later would say nothing about
    // the window.
    ASSERT_EQ(Root()->FindChild(QStringLiteral("Developers")), nullptr);
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    TqvTreeObject* developers = Root()->FindChild(QStringLiteral("Developers"));
    ASSERT_TRUE(developers);
    EXPECT_EQ(developers->ItemType(), QStringLiteral("Development"));
    EXPECT_EQ(f->HelpTree->topLevelItemCount(), 0);
    // The folder is made in a change group, so a single undo removes it again.
    CancelChanges();
    EXPECT_EQ(Root()->FindChild(QStringLiteral("Developers")), nullptr);
}

TEST_F(ScriptEditor, FindSaysWhenTheTextIsNotThere)
{
    SetMacro(QStringLiteral("begin\n  Output('needle');\nend."));
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->FindAction->trigger();
    // Found as a child of the window and used directly: the trigger has already returned, so the
    // dialog does not block the editor.
    auto* find = f->findChild<TqvScriptFindDialog*>();
    ASSERT_TRUE(find);
    find->FindEdit->setText(QStringLiteral("needle"));
    EXPECT_TRUE(find->FindNext());
    int line = -1, index = -1;
    f->Editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    // A hit is selected in the editor, not only reached by the caret.
    EXPECT_EQ(f->Editor->selectedText(), QStringLiteral("needle"));
    find->FindEdit->setText(QStringLiteral("haystack"));
    EXPECT_FALSE(find->FindNext());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Text not found"));
}

TEST_F(ScriptEditor, BoundsAreKeptInTheSettingsAndPlacedOnTheWorkArea)
{
    TScriptEditorForm* f = Open();
    ASSERT_TRUE(f);
    f->setGeometry(100, 120, 640, 480);
    // The size is stored in answer to window events, so the check retries until the new width has
    // arrived.
    QTRY_COMPARE(Settings()->GetSettingAsInteger(QStringLiteral("Script Editor\\Width"), 0), 640);
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("Script Editor\\Height"), 0), 480);
    f->close();
    flushDeletes();
    // Bounds off the screen come back onto it, size kept.
    Settings()->SetSetting(QStringLiteral("Script Editor\\Left"), Value(50000), false);
    f = Open();
    ASSERT_TRUE(f);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Left was stored as 50000, far beyond the screen. Only the top left corner is tested, because
    // a window of the kept size need not fit a small screen entirely.
    EXPECT_TRUE(area.contains(f->geometry().topLeft())) << f->geometry().left();
    EXPECT_EQ(f->width(), 640);
}

} // namespace
