#pragma once
// The "Notes" side panel: the notes of the open job (section labels left
// out) in a grid whose columns the user chooses, and the text of the focused
// note in a memo below it. New notes go to the job's "Notes" folder; a note
// placed on a page can be shown there. The grid's columns and layout live in
// the settings (folder "Notes"), so every job shows the same columns.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvDockForm.h"
#include "shell/qvcxTreeList.h"

class QAction;
class QPlainTextEdit;
class QSplitter;
class QTimer;
class QToolBar;
class TqvNote;

class TJobNotesForm : public TqvSidebarDockForm
{
    Q_OBJECT
public:
    explicit TJobNotesForm(QWidget* ANavBar);
    ~TJobNotesForm() override;

    void AliasLinked(TqvAlias* AAlias) override;
    void AliasUnLinked(TqvAlias* AAlias) override;
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void SettingChanged(TqvProperty* AProp) override;
    void RefreshForm() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void Localize() override;

    // Adds a row for every note below AObject that is not a label, in pre-order.
    void LoadNotes(TqvTreeObject* AObject);

    // ---- Commands -------------------------------------------------------------------
    void NewNoteClick();
    void DeleteNoteClick();
    void InsertDateTimeClick();
    void PropertiesClick();
    void GoToNoteClick();
    void NoteColumnsClick();

    // ---- The stored layout ("NotesColumns" and "NotesGridLayout" of Settings\Notes) ---
    void SaveLayout();
    // A damaged layout is logged and the grid starts without columns.
    void LoadLayout();
    static TqvTreeObject* NotesSettingsFolder();

    // The memo's editing burst: one "Property Edit" group, posted when the
    // burst ends (a pause, the memo losing focus, another row).
    void EndMemoEdit();
    TqvNote* FocusedNote() const;

    QToolBar* PagesToolbar = nullptr;
    QAction* btnNewNote = nullptr;
    QAction* btnDeleteNote = nullptr;
    QAction* btnInsertDateTime = nullptr;
    QAction* btnProperties = nullptr;
    QAction* btnGoToNote = nullptr;
    QAction* btnNoteColumns = nullptr;
    TqvcxTreeList* tlNotes = nullptr;
    QSplitter* splitter = nullptr;
    QPlainTextEdit* mmoJobNotes = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FocusedRowChanged();
    void MemoChanged();
    TqvTreeObject* LinkedJob() const;

    bool FCreating = true;
    bool FFillingMemo = false;
    TqvGuardedRef<TqvTreeObject> FMemoNote;
    const void* FMemoGroup = nullptr;
    QTimer* FMemoTimer = nullptr;
};

extern TJobNotesForm* JobNotesForm;

// Registers the panel for the takeoff work area's left bar (index 10).
void RegisterJobNotesForm();
