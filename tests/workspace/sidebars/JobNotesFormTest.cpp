// The notes panel over a real job in a temporary folder storage: columns
// chosen in the columns dialog kept in the settings across a restart, a
// damaged layout, memo edits stored and undone as one step, new notes and
// "Go To Note".
#include "SidePanelTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "WhenModal.h"
#include "base/qvLocalize.h"
#include "pages/qvNote.h"
#include "workspace/sidebars/JobNotesForm.h"
#include "workspace/sidebars/TreeListColumnsForm.h"

#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

// Each test drives the panel through its click handlers and reads the outcome from the grid model,
// the note's properties, the stored files or the undo list. The job holds one note the panel
// lists, Memo, and one label it leaves out. Objects are made inside WithoutUndo, so the undo group
// a test looks at comes from the panel's own command.
class NotesPanelTest : public SidePanelFixture
{
protected:
    // The base SetUp has to run first, because House and Takeoff, the parents used here, are not
    // set in this class.
    void SetUp() override
    {
        SidePanelFixture::SetUp();
        WithoutUndo([this] {
            Notes = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Notes"));
            Memo = TqvTreeObject::New<TqvNote>(Notes, false, QString(), QStringLiteral("Site visit"));
            Memo->Properties()->SetValue(QStringLiteral("Text"), Value(QStringLiteral("Gate code 1234")));
            Label = TqvTreeObject::New<TqvNote>(Takeoff, false, QStringLiteral("label"), QStringLiteral("Area label"));
        });
    }
    // Fills the panel through an explicit RefreshForm. The restart test leaves that call out on
    // its second panel, to show that creating the panel is enough to bring the columns back.
    TJobNotesForm* OpenPanel()
    {
        auto* panel = NewPanel<TJobNotesForm>();
        panel->RefreshForm();
        return panel;
    }
    // Walks the nodes after the root in order. A row without an object gives an empty name instead
    // of being skipped, so an unexpected row still breaks the comparison.
    static QStringList RowNames(TJobNotesForm* APanel)
    {
        QStringList r;
        for (TqvcxTreeListNode* n = APanel->tlNotes->Root()->GetNext(); n; n = n->GetNext())
            r << (n->GetTreeObject() ? n->GetTreeObject()->GetName() : QString());
        return r;
    }
    // Reads the model, not the view, so hidden columns are listed too.
    static QStringList Captions(TJobNotesForm* APanel)
    {
        QStringList r;
        for (int i = 0; i < APanel->tlNotes->Model()->ColumnCount(); ++i)
            r << APanel->tlNotes->Model()->Column(i)->Caption;
        return r;
    }

    TqvTreeObject* Notes = nullptr;
    TqvNote* Memo = nullptr;
    TqvNote* Label = nullptr;
};

TEST(UniqueColumnNameTest, AppendsTheFirstFreeNumber)
{
    EXPECT_EQ(UniqueColumnName(QStringLiteral("GridColumn"), {}), QStringLiteral("GridColumn"));
    // Names are compared without regard to case: "gridcolumn" already takes "GridColumn", and
    // numbering starts at 2.
    EXPECT_EQ(UniqueColumnName(QStringLiteral("GridColumn"), {QStringLiteral("gridcolumn")}),
              QStringLiteral("GridColumn2"));
    EXPECT_EQ(UniqueColumnName(QStringLiteral("GridColumn"),
                               {QStringLiteral("GridColumn"), QStringLiteral("GridColumn2"), QStringLiteral("X")}),
              QStringLiteral("GridColumn3"));
}

TEST_F(NotesPanelTest, ListsTheJobsNotesWithoutLabels)
{
    TJobNotesForm* panel = OpenPanel();
    EXPECT_EQ(RowNames(panel), QStringList({QStringLiteral("Site visit")}));
    // A note outside the job is not listed; one added in the job is.
    WithoutUndo([&] { TqvTreeObject::New<TqvNote>(RootObject(), false, QString(), QStringLiteral("Stray")); });
    // No RefreshForm follows, so the row for "Later" can only come from the panel following the
    // tree by itself.
    WithoutUndo([&] { TqvTreeObject::New<TqvNote>(Notes, false, QString(), QStringLiteral("Later")); });
    EXPECT_EQ(RowNames(panel), QStringList({QStringLiteral("Site visit"), QStringLiteral("Later")}));
}

TEST_F(NotesPanelTest, ColumnsAddedAndCaptionedInTheDialogSurviveARestart)
{
    TJobNotesForm* panel = OpenPanel();
    EXPECT_EQ(panel->tlNotes->Model()->ColumnCount(), 0);
    bool shown = false;
    // Must be set up before NoteColumnsClick, which does not return until the dialog is closed.
    // Any other window is closed at once so the test cannot hang, and shown then stays false.
    whenModal([&](QWidget* AWidget) {
        auto* dialog = qobject_cast<TTreeListColumnsForm*>(AWidget);
        if (!dialog) {
            AWidget->close();
            return;
        }
        shown = true;
        dialog->AddClick();
        dialog->AddClick();
        QTreeWidgetItem* first = dialog->cxTreeList1->topLevelItem(0);
        first->setText(1, QStringLiteral("Name"));
        QTreeWidgetItem* second = dialog->cxTreeList1->topLevelItem(1);
        second->setText(1, QStringLiteral("Text"));
        // Unchecking hides the column but keeps it in the layout: the model still has two columns
        // and only the second is hidden.
        second->setCheckState(0, Qt::Unchecked);
        dialog->CloseClick();
    });
    panel->NoteColumnsClick();
    ASSERT_TRUE(shown);
    EXPECT_EQ(Captions(panel), QStringList({QStringLiteral("Name"), QStringLiteral("Text")}));
    // The second AddClick found the first column's name taken and got the next free one, the same
    // rule as in UniqueColumnNameTest.
    EXPECT_EQ(panel->tlNotes->Model()->Column(1)->Name, QStringLiteral("GridColumn2"));
    EXPECT_TRUE(panel->tlNotes->isColumnHidden(1));
    TqvcxTreeListNode* row = panel->tlNotes->Model()->FindTreeObject(Memo);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Values(0).toString(), QStringLiteral("Site visit"));

    // The next start reads the settings from disk again.
    delete panel;
    View->Free();
    View = nullptr;
    SetFActiveImageForm(nullptr);
    SetFActivePage(nullptr);
    FinalizeRoot();
    InitializeRoot(Data.path());
    auto* again = NewPanel<TJobNotesForm>();
    EXPECT_EQ(Captions(again), QStringList({QStringLiteral("Name"), QStringLiteral("Text")}));
    EXPECT_TRUE(again->tlNotes->isColumnHidden(1));
    EXPECT_FALSE(again->tlNotes->isColumnHidden(0));
}

TEST_F(NotesPanelTest, ADamagedColumnsStreamStartsAnEmptyGrid)
{
    TqvTreeObject* folder = TJobNotesForm::NotesSettingsFolder();
    ASSERT_NE(folder, nullptr);
    // Two kinds of damage: bytes that are no layout at all, and a stream of only eight bytes. Name
    // appears in the failure message to tell the cases apart.
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"garbage", QByteArray("not a column stream at all")},
        {"cut short", QByteArray::fromHex("5156433100000008")},
    };
    for (const auto& c : cases) {
        WithoutUndo([&] { WriteStreamProperty(folder, QStringLiteral("NotesColumns"), c.Bytes); });
        TJobNotesForm* panel = nullptr;
        ASSERT_NO_THROW(panel = OpenPanel()) << c.Name;
        EXPECT_EQ(panel->tlNotes->Model()->ColumnCount(), 0) << c.Name;
        // A bad layout costs only the columns; the notes are still listed.
        EXPECT_EQ(RowNames(panel), QStringList({QStringLiteral("Site visit")})) << c.Name;
        delete panel;
    }
    // Read once after both cases, so it proves that the error was logged at least once, not once
    // for each case.
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("**Error loading the notes grid layout")));
}

TEST_F(NotesPanelTest, MemoEditsReachTheNoteOnDiskAndUndoAsOneStep)
{
    TJobNotesForm* panel = OpenPanel();
    panel->tlNotes->SetFocusedTreeObject(Memo);
    EXPECT_EQ(panel->mmoJobNotes->toPlainText(), QStringLiteral("Gate code 1234"));
    panel->mmoJobNotes->setFocus();
    // Moves the cursor behind the loaded text so that the typing is appended.
    panel->mmoJobNotes->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel->mmoJobNotes, QStringLiteral(", ring twice"));
    // Twelve characters were typed as separate key events. The checks for the property, the file
    // and the undo group come after this call, which ends the edit.
    panel->EndMemoEdit();
    EXPECT_EQ(Memo->Properties()->GetFormulaFlat(QStringLiteral("TEXT")), QStringLiteral("Gate code 1234, ring twice"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Property Edit"));
    bool stored = false;
    // Searches the files that mention the note's GUID; one with the new text is enough. If none is
    // found, stored stays false and the test fails.
    for (const QString& f : StoredFilesContaining(Memo->GetGUID())) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        stored |= QString::fromUtf8(file.readAll()).contains(QStringLiteral("ring twice"));
    }
    EXPECT_TRUE(stored);
    const int groups = ChangeGroupList()->Count();
    // A single undo must remove exactly one group and restore the whole old text, so the twelve
    // keys count as one step.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(ChangeGroupList()->Count(), groups - 1);
    EXPECT_EQ(Memo->Properties()->GetFormulaFlat(QStringLiteral("TEXT")), QStringLiteral("Gate code 1234"));
}

TEST_F(NotesPanelTest, NewNoteGoesIntoTheNotesFolderInItsOwnGroup)
{
    TJobNotesForm* panel = OpenPanel();
    Dialogs.Inputs.push_back(QStringLiteral("Inspection"));
    panel->NewNoteClick();
    ASSERT_EQ(Dialogs.Prompts.size(), 1);
    EXPECT_EQ(Dialogs.Prompts.first(), QStringLiteral("New Note|Enter a name for the new note:|New Note"));
    TqvTreeObject* note = Notes->Items()->ByName(QStringLiteral("Inspection"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Note"));
    EXPECT_EQ(panel->tlNotes->GetFocusedTreeObject(), note);
    EXPECT_FALSE(StoredFilesContaining(note->GetGUID()).isEmpty());
    // Cancelled: nothing is made.
    panel->NewNoteClick();
    // The two are "Site visit" from SetUp and "Inspection"; the second click found no queued
    // input.
    EXPECT_EQ(Notes->Items()->Count(), 2);
}

TEST_F(NotesPanelTest, DeleteWithoutASelectedRowAsksAndDeletesNothing)
{
    TJobNotesForm* panel = OpenPanel();
    panel->tlNotes->selectionModel()->clearSelection();
    // Answering Yes gives the test its point: after a No, the unchanged note count would prove
    // nothing about the missing selection.
    Dialogs.answer(mrYes);
    panel->DeleteNoteClick();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, gsDeleteSelectedObject);
    EXPECT_EQ(Notes->Items()->Count(), 1);
    EXPECT_EQ(RowNames(panel), QStringList({QStringLiteral("Site visit")}));
}

TEST_F(NotesPanelTest, GoToNoteShowsOnlyAPageNamedByPageGuid)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
    TqvPage* second = nullptr;
    WithoutUndo([&] { second = AddPage(House, maIntoBottom, QStringLiteral("Second"), &graphic); });
    TqvNote* stray = nullptr;
    WithoutUndo([&] { stray = TqvTreeObject::New<TqvNote>(Notes, false, QString(), QStringLiteral("Stray link")); });
    // The GUID belongs to a real object, Takeoff, so the link can be resolved but does not lead to
    // a page.
    WithoutUndo([&] { stray->Properties()->SetValue(QStringLiteral("PageGUID"), Value(Takeoff->GetGUID())); });
    TqvNote* onPage = nullptr;
    WithoutUndo([&] { onPage = TqvDrawObject::NewOnPage<TqvNote>(Notes, second, QStringLiteral("Door schedule")); });
    ASSERT_EQ(onPage->Properties()->GetValueStringFlat(QStringLiteral("PAGEGUID"), QString()), second->GetGUID());
    TJobNotesForm* panel = OpenPanel();
    // No page link, and a link to an object that is no page: nothing happens.
    for (TqvNote* note : {Memo, stray}) {
        panel->tlNotes->SetFocusedTreeObject(note);
        // Makes sure the click acts on this note; otherwise an unchanged view would pass without
        // testing anything.
        ASSERT_EQ(panel->FocusedNote(), note);
        panel->GoToNoteClick();
        EXPECT_EQ(View->Page(), Sheet) << note->GetName().toStdString();
        EXPECT_FALSE(note->GetSelected());
    }
    panel->tlNotes->SetFocusedTreeObject(onPage);
    panel->GoToNoteClick();
    EXPECT_EQ(View->Page(), second);
    EXPECT_TRUE(onPage->GetSelected());
    EXPECT_EQ(SelectedObjects()->Count(), 1);
}

} // namespace
