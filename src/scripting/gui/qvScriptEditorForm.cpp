/*
 * Edits, compiles and debugs the script of one property in a window of its own. The editor's text
 * is handed to the script's engine on compile, and a debugger runs it and calls back into the
 * form, which then moves the execution mark and refreshes watches, caption and buttons. A paused
 * run waits in a nested event loop, so commands and even a close can arrive while the run is still
 * on the stack; flags and a run counter delay restarts and deletion until it has unwound. The
 * property changes only through named command groups, and a guarded reference covers its removal.
 */
#include "scripting/gui/qvScriptEditorForm.h"

#include "base/qvBaseServices.h"
#include "base/qvCommaText.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "platform/scripter/qsCompletion.h"
#include "platform/scripter/qsDebugger.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/gui/qvScriptFindDialog.h"
#include "scripting/gui/qvScriptLexers.h"
#include "scripting/qvScriptFile.h"
#include "shell/forms/qvRibbon.h"
#include "storage/qvRoot.h"

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Higher numbers draw over lower ones: a breakpoint over the executable
// mark, the execution point over both.
enum Marker { mkExecutable = 0, mkBreakpoint = 1, mkActiveLine = 2, mkActiveArrow = 3, mkBookmark = 4, mkModified = 5 };
// Margin 0 holds the line numbers, so the symbols and the folding boxes take the next two.
constexpr int cSymbolMargin = 1;
constexpr int cFoldMargin = 2;

// Serves both the window's title and the caption of the settings dialog.
QString editorCaption() { return rs(45000, QStringLiteral("Script Editor")); }

// A missing property reads as an empty string, so LoadHelpTree needs just one test for absent and
// empty fields.
QString helpProperty(TqvTreeObject* AObject, const QString& AName)
{
    TqvProperty* p = TqvPropertyList::ByName(AObject->Properties(), AName);
    return p ? p->ResultAsString() : QString();
}

// The property's formula becomes its own, no longer its type's.
void stopInheriting(TqvProperty* AProperty)
{
    // Both setters are called only where there is something to undo, so a property that already
    // stands on its own is left untouched.
    if (AProperty->InheritedFrom())
        AProperty->SetInheritedFrom(nullptr);
    if (AProperty->IsInherited())
        AProperty->SetIsInherited(false);
}

} // namespace

// Completion lists from the engine for the token at the caret, and the help
// topics' declarations as call tips.
class TqvScriptEditorAPIs : public QsciAbstractAPIs
{
public:
    // The base class attaches the object to the lexer, and the editor finds its completions and
    // call tips through the lexer it has been given.
    TqvScriptEditorAPIs(QsciLexer* ALexer, TScriptEditorForm* AForm) : QsciAbstractAPIs(ALexer), FForm(AForm) {}

    // The names come from the caret's position, not from the context that is passed in. The
    // context's last word is used as a filter, ignoring case; an empty word lets every name
    // through.
    void updateAutoCompletionList(const QStringList& AContext, QStringList& AList) override
    {
        int line = 0, index = 0;
        FForm->Editor->getCursorPosition(&line, &index);
        const QString prefix = AContext.isEmpty() ? QString() : AContext.last();
        for (const QString& name : FForm->CompletionAt(line, index))
            if (name.startsWith(prefix, Qt::CaseInsensitive))
                AList << name;
    }
    // Behind "Foo(" the context is "Foo" and an empty word, so the routine is the last but one
    // entry. With fewer than two entries there is no open call to describe.
    QStringList callTips(const QStringList& AContext, int, QsciScintilla::CallTipsStyle, QList<int>& AShifts) override
    {
        QStringList tips;
        if (AContext.size() < 2)
            return tips;
        const QString name = AContext.at(AContext.size() - 2);
        for (const QString& d : Declarations) {
            // The routine's name is the word before its "(".
            QString head = d.left(d.indexOf(QLatin1Char('('))).trimmed();
            // "function Foo(A: Integer)" is first cut to "function Foo", then to "Foo". Without a
            // space lastIndexOf gives -1, and mid(0) keeps the whole head.
            head = head.mid(head.lastIndexOf(QLatin1Char(' ')) + 1);
            if (head.compare(name, Qt::CaseInsensitive) == 0) {
                tips << d;
                // The shifts run parallel to the tips, so every tip needs its entry.
                AShifts << 0;
            }
        }
        return tips;
    }
    // Filled by LoadHelpTree; empty while there are no help topics.
    QStringList Declarations;

private:
    TScriptEditorForm* FForm;
};

// ---- Opening ----------------------------------------------------------------------------

TScriptEditorForm* TScriptEditorForm::EditorOf(const TqvObject* AProperty)
{
    TqvFormList* list = FormList();
    if (!list || !AProperty)
        return nullptr;
    // A window with FFreeAfterRun set is closing and about to be deleted, so it is passed over and
    // the property gets a fresh one.
    for (int i = 0; i < list->Count(); ++i)
        if (auto* f = qobject_cast<TScriptEditorForm*>(list->GetItem(i)))
            if (f->Property() == AProperty && !f->FFreeAfterRun)
                return f;
    return nullptr;
}

// Keeps to one editor per property: an open one is brought to the front, even from its minimized
// state, instead of making a second with its own copy of the text.
void TScriptEditorForm::Execute(TqvScriptProperty* AProperty)
{
    if (!AProperty)
        return;
    if (TScriptEditorForm* open = EditorOf(AProperty)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        open->Editor->setFocus();
        return;
    }
    auto* form = TqvForm::Create<TScriptEditorForm>(AProperty);
    // A window opened while a modal dialog runs (the properties dialog's
    // events) would be blocked by it: the editor is modal over the dialog.
    if (QApplication::activeModalWidget())
        form->setWindowModality(Qt::ApplicationModal);
    form->show();
    form->activateWindow();
    form->Editor->setFocus();
}

// The order matters. The widgets must exist before setupEditor configures them, the text is in
// place before the outline is read from it, and InitScripter must have found a debugger before the
// watches are refreshed.
TScriptEditorForm::TScriptEditorForm(TqvScriptProperty* AProperty) : TqvForm(nullptr, Qt::Window)
{
    fproperty = AProperty;
    // Kept as a copy so that the caption still has a name once the property is gone.
    FPropertyName = AProperty->GetName();
    setObjectName(QStringLiteral("ScriptEditorForm"));
    resize(900, 700);
    buildWindow();
    // Wide enough for the whole ribbon, within the screen.
    if (auto* ribbon = findChild<TqvRibbon*>(); ribbon && ribbon->TabCount() > 0) {
        // The window grows to the ribbon but never shrinks: a need of 1116 gives 1116 on a screen
        // 1920 wide and 1024 on one 1024 wide, while the starting width of 900 is the lower bound.
        const int ribbonWidth = ribbon->Tab(0)->sizeHint().width() + 16;
        const int screenWidth = screen() ? screen()->availableGeometry().width() : ribbonWidth;
        resize(std::max(width(), std::min(ribbonWidth, screenWidth)), height());
    }
    setupEditor();

    // The text CancelScript goes back to, until Save replaces it with a newer one.
    foriginalcode = AProperty->GetFormula();
    Editor->setText(foriginalcode);
    Editor->setModified(false);
    // Loading the text ran through the handler that marks changed lines, so the marks it left are
    // taken away again.
    Editor->markerDeleteAll(mkModified);
    // The form owns the script, and fscripter merely points to its engine. Without a script both
    // stay null, which the methods that need an engine test first.
    FScript.reset(dynamic_cast<TScript*>(AProperty->CreateScript().release()));
    fscripter = FScript ? FScript->GetScripter() : nullptr;
    if (fscripter)
        fscripter->UseScriptFiles = true;
    // Basic-like colouring for the Basic dialect only; "Execute" and every
    // other dialect read as Pascal.
    if (AProperty->ScriptLanguage() == qvlBasic)
        fstyler = new TqvBasicLexer(Editor);
    else
        fstyler = new TqvPascalLexer(Editor);
    FAPIs = new TqvScriptEditorAPIs(fstyler, this);
    Editor->setLexer(fstyler);
    foriginalparams = AProperty->Parameters();
    // No rows means that the parameters have not been loaded yet; EditParameters fills the grid
    // and Save leaves the parameters alone on that sign.
    ParameterGrid->setRowCount(0);
    InitScripter();
    LoadHelpTree();
    UpdateCodeExplorer();
    EnsureWatchPlaceholder();
    RefreshWatches();
    UpdateButtons();
}

// The debugger may belong to the engine and live on, so its former handlers go back first. Halting
// after that cannot call into a form that is half destroyed.
TScriptEditorForm::~TScriptEditorForm()
{
    // A run still in progress (the window freed from outside) is halted
    // before the engine goes.
    if (FDebugger) {
        FDebugger->OnDebugHook = FOldDebugHook;
        FDebugger->OnRunningChanged = FOldRunningChanged;
        FDebugger->OnPauseChanged = FOldPauseChanged;
        FDebugger->OnCompileError = FOnCompileError;
        FDebugger->Wait = FOldWait;
        if (FDebugger->Running())
            FDebugger->Halt();
    }
    // Detached while editor and lexer both still exist; they are deleted later as child objects.
    if (Editor)
        Editor->setLexer(nullptr);
    // The form's own debugger was built on the engine that comes from FScript, so it has to go
    // before the script does.
    FOwnDebugger.reset();
    FDebugger = nullptr;
    FScript.reset();
}

// ---- The window ------------------------------------------------------------------------

void TScriptEditorForm::buildWindow()
{
    // The layout has to exist before buildRibbon, which adds the ribbon through layout().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildRibbon();

    Editor = new QsciScintilla(this);
    Editor->setObjectName(QStringLiteral("CodeEditor"));

    LeftPane = new QWidget(this);
    LeftPane->setObjectName(QStringLiteral("CodeExplorerHelp"));
    auto* left = new QVBoxLayout(LeftPane);
    left->setContentsMargins(2, 2, 2, 2);
    auto* leftTitle = new QLabel(LeftPane);
    // Localize looks the titles and the panel's buttons up by object name and uses the result
    // unchecked, so a name changed here must be changed there too.
    leftTitle->setObjectName(QStringLiteral("LeftPaneTitle"));
    left->addWidget(leftTitle);
    auto* leftSplit = new QSplitter(Qt::Vertical, LeftPane);
    auto* explorerBox = new QWidget(leftSplit);
    auto* explorerLayout = new QVBoxLayout(explorerBox);
    explorerLayout->setContentsMargins(0, 0, 0, 0);
    auto* explorerTitle = new QLabel(explorerBox);
    explorerTitle->setObjectName(QStringLiteral("CodeExplorerTitle"));
    explorerLayout->addWidget(explorerTitle);
    CodeExplorer = new QTreeWidget(explorerBox);
    CodeExplorer->setHeaderHidden(true);
    explorerLayout->addWidget(CodeExplorer);
    auto* helpBox = new QWidget(leftSplit);
    auto* helpLayout = new QVBoxLayout(helpBox);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    auto* helpHead = new QHBoxLayout;
    auto* helpTitle = new QLabel(helpBox);
    helpTitle->setObjectName(QStringLiteral("HelpTitle"));
    helpHead->addWidget(helpTitle, 1);
    ShowHelpButton = new QToolButton(helpBox);
    ShowHelpButton->setText(QStringLiteral("Show Help"));
    helpHead->addWidget(ShowHelpButton);
    helpLayout->addLayout(helpHead);
    HelpTree = new QTreeWidget(helpBox);
    HelpTree->setHeaderHidden(true);
    helpLayout->addWidget(HelpTree);
    left->addWidget(leftSplit, 1);

    auto* bottom = new QSplitter(Qt::Horizontal, this);
    auto* watchBox = new QWidget(bottom);
    auto* watchLayout = new QVBoxLayout(watchBox);
    watchLayout->setContentsMargins(0, 0, 0, 0);
    auto* watchTitle = new QLabel(watchBox);
    watchTitle->setObjectName(QStringLiteral("WatchTitle"));
    watchLayout->addWidget(watchTitle);
    WatchList = new QListWidget(watchBox);
    WatchList->setObjectName(QStringLiteral("WatchList"));
    // No click or key starts an edit by itself. Add Watch opens the empty last line with editItem,
    // and the other lines are changed through EditWatch's dialog.
    WatchList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WatchList->setContextMenuPolicy(Qt::ActionsContextMenu);
    watchLayout->addWidget(WatchList);
    auto* outputBox = new QWidget(bottom);
    auto* outputLayout = new QVBoxLayout(outputBox);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    auto* outputTitle = new QLabel(outputBox);
    outputTitle->setObjectName(QStringLiteral("OutputTitle"));
    outputLayout->addWidget(outputTitle);
    OutputList = new QListWidget(outputBox);
    OutputList->setObjectName(QStringLiteral("OutputList"));
    OutputList->setContextMenuPolicy(Qt::ActionsContextMenu);
    outputLayout->addWidget(OutputList);

    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->addWidget(LeftPane);
    middle->addWidget(Editor);
    // The explorer and help pane can be dragged shut, the code editor cannot.
    middle->setCollapsible(0, true);
    middle->setCollapsible(1, false);
    middle->setSizes({220, 680});
    auto* vertical = new QSplitter(Qt::Vertical, this);
    vertical->addWidget(middle);
    vertical->addWidget(bottom);
    vertical->setSizes({520, 150});
    layout->addWidget(vertical, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(true);
    // Panel 0 shows the caret, 1 the insert mode and 2 the clock. UpdateStatus and UpdateClock do
    // nothing with fewer than six panels, so the count here matters to them.
    for (int w : {50, 200, 120, 50, 50, 50}) {
        auto* panel = new QLabel(status);
        panel->setMinimumWidth(w);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        status->addWidget(panel, w == 200 ? 0 : 0);
        StatusPanels << panel;
    }
    layout->addWidget(status);

    // The floating panels.
    ParametersPanel = new QWidget(this, Qt::Tool);
    ParametersPanel->setObjectName(QStringLiteral("ScriptParameters"));
    auto* pl = new QVBoxLayout(ParametersPanel);
    ParameterGrid = new QTableWidget(0, 2, ParametersPanel);
    ParameterGrid->horizontalHeader()->setStretchLastSection(true);
    ParameterGrid->verticalHeader()->hide();
    ParameterGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    pl->addWidget(ParameterGrid);
    auto* pb = new QHBoxLayout;
    pb->addStretch(1);
    auto* ok = new QPushButton(ParametersPanel);
    ok->setObjectName(QStringLiteral("ParametersOk"));
    auto* cancel = new QPushButton(ParametersPanel);
    cancel->setObjectName(QStringLiteral("ParametersCancel"));
    pb->addWidget(ok);
    pb->addWidget(cancel);
    pl->addLayout(pb);
    ParametersPanel->resize(320, 240);
    connect(ok, &QPushButton::clicked, this, &TScriptEditorForm::ParametersOk);
    connect(cancel, &QPushButton::clicked, this, &TScriptEditorForm::ParametersCancel);
    auto* addRow = new QAction(QStringLiteral("Add"), ParameterGrid);
    addRow->setShortcut(Qt::Key_Insert);
    // With the widget context, Insert and Delete act on rows only while the grid itself has the
    // focus, not while a cell is being typed in or the code editor is in use.
    addRow->setShortcutContext(Qt::WidgetShortcut);
    connect(addRow, &QAction::triggered, this, [this] {
        const int row = ParameterGrid->rowCount();
        ParameterGrid->insertRow(row);
        // Both cells get an item at once, as editItem below needs one to open.
        ParameterGrid->setItem(row, 0, new QTableWidgetItem);
        ParameterGrid->setItem(row, 1, new QTableWidgetItem);
        ParameterGrid->setCurrentCell(row, 0);
        ParameterGrid->editItem(ParameterGrid->item(row, 0));
    });
    auto* deleteRow = new QAction(QStringLiteral("Delete"), ParameterGrid);
    deleteRow->setShortcut(Qt::Key_Delete);
    deleteRow->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteRow, &QAction::triggered, this, [this] {
        if (ParameterGrid->currentRow() >= 0)
            ParameterGrid->removeRow(ParameterGrid->currentRow());
    });
    ParameterGrid->addAction(addRow);
    ParameterGrid->addAction(deleteRow);
    // Names stay unique: a name that another row has already is refused.
    connect(ParameterGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* AItem) {
        // Only names must be unique; two parameters may have the same value.
        if (AItem->column() != 0)
            return;
        const QString name = AItem->text().trimmed();
        for (int r = 0; r < ParameterGrid->rowCount(); ++r) {
            QTableWidgetItem* other = ParameterGrid->item(r, 0);
            if (r != AItem->row() && other && !name.isEmpty() && other->text().trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                // Blocked, or putting the old name back would start this handler again. With rows
                // "A" and "B", renaming the second to "a" returns it to "B"; a new row has no
                // earlier name and becomes empty.
                const QSignalBlocker block(ParameterGrid);
                AItem->setText(AItem->data(Qt::UserRole).toString());
                return;
            }
        }
        // Remembers the accepted name for a later refusal. Storing it raises itemChanged once
        // more, but the second pass stores the same value, which Qt takes as no change, so it ends
        // there.
        AItem->setData(Qt::UserRole, AItem->text());
    });

    CompilePanel = new QWidget(this, Qt::Tool);
    CompilePanel->setObjectName(QStringLiteral("CompileInProgress"));
    auto* cl = new QVBoxLayout(CompilePanel);
    CompileStatus = new QLabel(CompilePanel);
    CompileProgress = new QProgressBar(CompilePanel);
    cl->addWidget(CompileStatus);
    cl->addWidget(CompileProgress);
    CompilePanel->resize(300, 80);

    // Watches and output.
    AddWatchAction = new QAction(QStringLiteral("Add Watch"), WatchList);
    EditWatchAction = new QAction(QStringLiteral("Edit Watch"), WatchList);
    DeleteWatchAction = new QAction(QStringLiteral("Delete Watch"), WatchList);
    WatchList->addAction(AddWatchAction);
    WatchList->addAction(EditWatchAction);
    WatchList->addAction(DeleteWatchAction);
    connect(AddWatchAction, &QAction::triggered, this, [this] {
        // Makes sure that the last line is the empty one before it is opened for typing.
        EnsureWatchPlaceholder();
        QListWidgetItem* placeholder = WatchList->item(WatchList->count() - 1);
        WatchList->setCurrentItem(placeholder);
        WatchList->editItem(placeholder);
    });
    connect(EditWatchAction, &QAction::triggered, this, [this] { EditWatch(WatchList->currentRow()); });
    connect(DeleteWatchAction, &QAction::triggered, this, [this] { DeleteWatch(WatchList->currentRow()); });
    connect(WatchList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* AItem) { EditWatch(WatchList->row(AItem)); });
    connect(WatchList, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
        // Only the placeholder is edited in place: its text becomes a watch.
        const int row = WatchList->row(AItem);
        if (row != WatchList->count() - 1 || AItem->text().trimmed().isEmpty())
            return;
        const QString expression = AItem->text().trimmed();
        {
            // Emptied first, so that AddWatch finds an empty last line to turn into the watch's
            // line. Without the blocker the change would come back to this handler.
            const QSignalBlocker block(WatchList);
            AItem->setText(QString());
        }
        AddWatch(expression);
    });
    // The list's keys are handled in eventFilter, which must first tell them from keys typed into
    // an open line.
    WatchList->installEventFilter(this);
    ClearOutputAction = new QAction(QStringLiteral("Clear"), OutputList);
    OutputList->addAction(ClearOutputAction);
    connect(ClearOutputAction, &QAction::triggered, this, &TScriptEditorForm::ClearOutput);

    connect(HelpTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* AItem) {
        const QString type = AItem->data(0, Qt::UserRole + 2).toString();
        const QString name = AItem->data(0, Qt::UserRole + 3).toString();
        const QString declaration = AItem->data(0, Qt::UserRole + 4).toString();
        // Only topics that name something callable or readable insert text; folders and other
        // topics do nothing here.
        if (type != QLatin1String("Function") && type != QLatin1String("Procedure") &&
            type != QLatin1String("Property") && type != QLatin1String("Event"))
            return;
        // The topic "function Foo(A: Integer)" inserts "Foo(", ready for arguments, and "property
        // Bar: Integer" inserts "Bar".
        const QString text = declaration.contains(QLatin1Char(')')) ? name + QLatin1Char('(') : name;
        int line = 0, index = 0;
        Editor->getCursorPosition(&line, &index);
        Editor->insert(text);
        // Inserting does not move the caret, so it is set behind the text: "Foo(" inserted at
        // index 4 puts it at 8.
        Editor->setCursorPosition(line, index + int(text.size()));
        Editor->setFocus();
    });
    connect(ShowHelpButton, &QToolButton::clicked, this, &TScriptEditorForm::ShowHelp);
    connect(CodeExplorer, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* AItem) {
        const int line = AItem->data(0, Qt::UserRole).toInt();
        if (line > 0) {
            Editor->setCursorPosition(line - 1, 0);
            Editor->ensureLineVisible(line - 1);
            Editor->setFocus();
        }
    });

    FClock = new QTimer(this);
    // The tick also refreshes the status panels, which is how a switch between insert and
    // overwrite shows up without a caret move.
    FClock->setInterval(200);
    connect(FClock, &QTimer::timeout, this, &TScriptEditorForm::UpdateClock);
    FBoundsTimer = new QTimer(this);
    // Each move or resize starts the timer anew, so a drag ends in one save, 300 ms after its last
    // step.
    FBoundsTimer->setSingleShot(true);
    FBoundsTimer->setInterval(300);
    connect(FBoundsTimer, &QTimer::timeout, this, &TScriptEditorForm::SaveBounds);
}

void TScriptEditorForm::buildRibbon()
{
    auto* ribbon = new TqvRibbon(this);
    layout()->addWidget(ribbon);
    TqvRibbonTab* tab = ribbon->AddTab(QStringLiteral("Scripts"));
    ribbon->SetShowTabs(false);
    // The captions are provisional, as Localize sets the final ones. The object name is the
    // caption without spaces and ampersands: "&Save To File" gives "SaveToFile".
    auto make = [this](TqvRibbonGroup* AGroup, const char* AName, auto ASlot, QKeySequence AKey = {}) {
        auto* a = new QAction(QString::fromLatin1(AName), this);
        a->setObjectName(QString::fromLatin1(AName).remove(QLatin1Char(' ')).remove(QLatin1Char('&')));
        if (!AKey.isEmpty()) {
            a->setShortcut(AKey);
            a->setShortcutContext(Qt::WindowShortcut);
            // A shortcut works only for an action that belongs to a widget of the window, so
            // actions with a key are added to the form as well.
            addAction(a);
        }
        connect(a, &QAction::triggered, this, ASlot);
        AGroup->AddAction(a);
        return a;
    };
    TqvRibbonGroup* close = tab->AddGroup(QStringLiteral("Close Script"));
    AcceptAction = make(close, "&Accept", &TScriptEditorForm::Accept);
    SaveAction = make(close, "&Save", &TScriptEditorForm::Save);
    CancelAction = make(close, "&Cancel", &TScriptEditorForm::CancelScript);
    TqvRibbonGroup* run = tab->AddGroup(QStringLiteral("Run Script"));
    RunAction = make(run, "Run", &TScriptEditorForm::Run, QKeySequence(Qt::Key_F9));
    PauseAction = make(run, "Pause", &TScriptEditorForm::Pause);
    CompileAction = make(run, "Compile", [this] { Compile(); });
    TqvRibbonGroup* debug = tab->AddGroup(QStringLiteral("Debug Script"));
    ExecutionPointAction = make(debug, "Execution Point", &TScriptEditorForm::ShowExecutionPoint);
    ResetAction = make(debug, "Reset Script", &TScriptEditorForm::ResetScript, QKeySequence(Qt::CTRL | Qt::Key_F2));
    StepOverAction = make(debug, "Step Over", &TScriptEditorForm::StepOver, QKeySequence(Qt::Key_F8));
    TraceIntoAction = make(debug, "Trace Into", &TScriptEditorForm::TraceInto, QKeySequence(Qt::Key_F7));
    ReturnAction = make(debug, "Return", [] {});
    RunToAction = make(debug, "Run To", [] {});
    TqvRibbonGroup* breaks = tab->AddGroup(QStringLiteral("Break Points"));
    ToggleBreakAction = make(breaks, "Toggle Break", &TScriptEditorForm::ToggleBreak);
    ViewBreakAction = make(breaks, "View Break", &TScriptEditorForm::ViewBreak);
    TqvRibbonGroup* params = tab->AddGroup(QStringLiteral("Script Parameters"));
    EditParametersAction = make(params, "Edit Parameters", &TScriptEditorForm::EditParameters);
    SaveToFileAction = make(params, "&Save To File", &TScriptEditorForm::SaveToFile);
    LoadFromFileAction = make(params, "&Load From File", &TScriptEditorForm::LoadFromFile);
    SettingsAction = make(params, "Settings", &TScriptEditorForm::EditSettings);
    ChangeFontAction = make(params, "Change Font", &TScriptEditorForm::ChangeFont);
    FindAction = new QAction(QStringLiteral("Find"), this);
    FindAction->setShortcut(Qt::Key_F3);
    FindAction->setShortcutContext(Qt::WindowShortcut);
    // Find has no ribbon button; adding it to the form is what makes F3 work.
    addAction(FindAction);
    connect(FindAction, &QAction::triggered, this, &TScriptEditorForm::FindText);
}

void TScriptEditorForm::setupEditor()
{
    QsciScintilla* e = Editor;
    // Makes the editor count its length in UTF-8 bytes, which Changed relies on when it compares
    // lengths.
    e->setUtf8(true);
    e->setTabWidth(4);
    e->setIndentationsUseTabs(false);
    e->setAutoIndent(true);
    e->setBackspaceUnindents(true);
    e->setTabIndents(true);
    e->setFolding(QsciScintilla::BoxedTreeFoldStyle, cFoldMargin);
    e->setMarginType(0, QsciScintilla::NumberMargin);
    e->setMarginLineNumbers(0, true);
    e->setMarginWidth(0, 60);
    e->setMarginType(cSymbolMargin, QsciScintilla::SymbolMargin);
    e->setMarginWidth(cSymbolMargin, 16);
    e->setMarginSensitivity(cSymbolMargin, true);
    e->setMarginSensitivity(0, true);
    // Bit n admits marker n, here 0, 1, 3, 4 and 5, which add up to 59. The active line's marker 2
    // is left out because it colours the background of the text line instead of showing a symbol.
    e->setMarginMarkerMask(cSymbolMargin, (1 << mkBreakpoint) | (1 << mkExecutable) | (1 << mkActiveArrow) |
                                              (1 << mkBookmark) | (1 << mkModified));
    e->setMarginMarkerMask(0, 0);
    e->setEdgeMode(QsciScintilla::EdgeNone);
    e->setWrapMode(QsciScintilla::WrapNone);
    e->setCallTipsPosition(QsciScintilla::CallTipsBelowText);
    e->setCallTipsStyle(QsciScintilla::CallTipsContext);
    e->setCaretLineVisible(false);
    e->setAutoCompletionSource(QsciScintilla::AcsAPIs);
    // A threshold of -1 keeps the list from opening while typing; the Ctrl+Space action at the end
    // of this method asks for it.
    e->setAutoCompletionThreshold(-1);
    e->setAutoCompletionCaseSensitivity(false);
    e->markerDefine(QsciScintilla::Circle, mkBreakpoint);
    e->setMarkerBackgroundColor(QColor(220, 0, 0), mkBreakpoint);
    e->setMarkerForegroundColor(QColor(120, 0, 0), mkBreakpoint);
    e->markerDefine(QsciScintilla::SmallRectangle, mkExecutable);
    e->setMarkerBackgroundColor(QColor(120, 170, 230), mkExecutable);
    e->setMarkerForegroundColor(QColor(120, 170, 230), mkExecutable);
    e->markerDefine(QsciScintilla::Background, mkActiveLine);
    e->setMarkerBackgroundColor(QColor(190, 210, 255), mkActiveLine);
    e->markerDefine(QsciScintilla::RightArrow, mkActiveArrow);
    e->setMarkerBackgroundColor(QColor(0, 160, 0), mkActiveArrow);
    e->markerDefine(QsciScintilla::Bookmark, mkBookmark);
    e->setMarkerBackgroundColor(QColor(30, 30, 160), mkBookmark);
    e->markerDefine(QsciScintilla::LeftRectangle, mkModified);
    e->setMarkerBackgroundColor(QColor(230, 200, 0), mkModified);
    // After 500 ms at rest over the text the editor reports a dwell, which the handler below turns
    // into a hint.
    e->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);

    connect(e, &QsciScintilla::textChanged, this, &TScriptEditorForm::TextEdited);
    connect(e, &QsciScintilla::cursorPositionChanged, this, [this] { UpdateStatus(); });
    connect(e, &QsciScintilla::marginClicked, this, [this](int, int ALine, Qt::KeyboardModifiers) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The margin reports single clicks only, so two clicks on the same line within the
        // system's double-click time are paired here.
        const bool isDouble = ALine == FLastGutterLine && now - FLastGutterTime <= QApplication::doubleClickInterval();
        // Forgetting the line after a pair makes a third quick click count as a new first one.
        FLastGutterLine = isDouble ? -1 : ALine;
        FLastGutterTime = now;
        GutterClick(ALine, isDouble);
    });
    // Lines changed since the last save carry a mark in the gutter.
    connect(e, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int APosition, int AType, const char*, int, int ALinesAdded, int, int, int, int, int) {
                // Setting a marker raises this notification too. Letting only text changes through
                // keeps the marks added below from calling for more.
                if (!(AType & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
                    return;
                const int line = int(Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, APosition));
                for (int l = line; l <= line + std::max(0, ALinesAdded); ++l)
                    if (!(Editor->markersAtLine(l) & (1 << mkModified)))
                        Editor->markerAdd(l, mkModified);
            });
    connect(e, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int APosition, int AX, int AY) {
        // A negative position means that the mouse rests away from any character.
        if (APosition < 0)
            return;
        int line = 0, index = 0;
        Editor->lineIndexFromPosition(APosition, &line, &index);
        const QString hint = HintAt(line, index);
        if (!hint.isEmpty())
            QToolTip::showText(Editor->viewport()->mapToGlobal(QPoint(AX, AY)), hint, Editor);
        else
            QToolTip::hideText();
    });
    connect(e, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    auto* complete = new QAction(this);
    complete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    complete->setShortcutContext(Qt::WidgetShortcut);
    e->addAction(complete);
    connect(complete, &QAction::triggered, this, [this] { Editor->autoCompleteFromAPIs(); });
}

void TScriptEditorForm::Localize()
{
    TqvForm::Localize();
    UpdateCaption();
    findChild<QLabel*>(QStringLiteral("LeftPaneTitle"))->setText(rs(45001, QStringLiteral("Code Explorer / Help")));
    findChild<QLabel*>(QStringLiteral("CodeExplorerTitle"))->setText(rs(45002, QStringLiteral("Code Explorer")));
    findChild<QLabel*>(QStringLiteral("HelpTitle"))->setText(rs(45003, QStringLiteral("Help")));
    ParametersPanel->setWindowTitle(rs(45004, QStringLiteral("Script Parameters")));
    findChild<QLabel*>(QStringLiteral("WatchTitle"))->setText(rs(45005, QStringLiteral("Watch Window")));
    findChild<QLabel*>(QStringLiteral("OutputTitle"))->setText(rs(45006, QStringLiteral("Debug Output")));
    ParameterGrid->setHorizontalHeaderLabels(
        {rs(45007, QStringLiteral("Name")), QStringLiteral("Value")});
    ParametersPanel->findChild<QPushButton*>(QStringLiteral("ParametersOk"))->setText(rs(45008, QStringLiteral("OK")));
    ParametersPanel->findChild<QPushButton*>(QStringLiteral("ParametersCancel"))
        ->setText(rs(45009, QStringLiteral("Cancel")));
    CompilePanel->setWindowTitle(QStringLiteral("Compile in Progress"));
    if (TqvRibbon* ribbon = GetRibbon(); ribbon && ribbon->TabCount() > 0) {
        // Captions are matched to groups by position, so the two tables below must follow the
        // order in which buildRibbon adds the groups.
        const QList<TqvRibbonGroup*> groups = ribbon->Tab(0)->Groups();
        const int ids[] = {45010, 45011, 45012, 45013, 45014};
        const char* names[] = {"Close Script", "Run Script", "Debug Script", "Break Points", "Script Parameters"};
        for (int i = 0; i < groups.size() && i < 5; ++i)
            groups[i]->SetCaption(rs(ids[i], QString::fromLatin1(names[i])));
    }
    struct Text
    {
        QAction* Action;
        int Id;
        const char* Caption;
        // Not read when Hint is null, which is why those rows can carry -1; the tooltip is then
        // the caption without its ampersand.
        int HintId;
        const char* Hint;
    };
    const Text texts[] = {
        {AcceptAction, 45015, "&Accept", 45016, "Accept Changes"},
        {SaveAction, 45017, "&Save", 45018, "&Save"},
        {CancelAction, 45019, "&Cancel", 45020, "Cancel Changes"},
        {RunAction, 45021, "Run", -1, nullptr},
        {PauseAction, 45022, "Pause", -1, nullptr},
        {CompileAction, 45023, "Compile", -1, nullptr},
        {ExecutionPointAction, 45024, "Execution Point", 45025, "Show Execution Point"},
        {ResetAction, 45026, "Reset Script", -1, nullptr},
        {StepOverAction, 45027, "Step Over", -1, nullptr},
        {TraceIntoAction, 45028, "Trace Into", -1, nullptr},
        {ReturnAction, 45029, "Return", -1, nullptr},
        {RunToAction, 45030, "Run To", -1, nullptr},
        {ToggleBreakAction, 45031, "Toggle Break", -1, nullptr},
        {ViewBreakAction, 45032, "View Break", -1, nullptr},
        {EditParametersAction, 45033, "Edit Parameters", -1, nullptr},
        {SaveToFileAction, 45034, "&Save To File", 45035, "&Save To File"},
        {LoadFromFileAction, 45036, "&Load From File", 45037, "&Load From File"},
        {SettingsAction, 45038, "Settings", 45039, "Script Settings"},
    };
    for (const Text& t : texts) {
        t.Action->setText(rs(t.Id, QString::fromLatin1(t.Caption)));
        t.Action->setToolTip(t.Hint ? rs(t.HintId, QString::fromLatin1(t.Hint)).remove(QLatin1Char('&'))
                                    : t.Action->text().remove(QLatin1Char('&')));
    }
    EditWatchAction->setText(rs(45042, QStringLiteral("Edit Watch")));
    // The status panels and the watch lines contain translated words, so they are rebuilt in the
    // new language.
    UpdateStatus();
    RefreshWatches();
}

// ---- Engine ------------------------------------------------------------------------

void TScriptEditorForm::InitScripter()
{
    // Without an engine FDebugger stays null, and the run, step and watch commands return at once.
    if (!fscripter)
        return;
    // Gives scripts an object named OutputList over the window's own list. The form is passed as
    // the instance, but the methods reach the list through the captured pointer, so they are valid
    // only as long as the form is.
    TqsClass* listClass = fscripter->DefineClass(QStringLiteral("TDebugOutputList"));
    listClass->DefineMethod(QStringLiteral("Add"), 1, tkInteger, nullptr, [this](TqsCallContext& C) {
        Output(C.ArgString(0));
        // The result is the index of the new line: the fourth line added returns 3.
        C.SetResult(TqsVariant(int64_t(OutputList->count() - 1)));
    });
    listClass->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [this](TqsCallContext&) { ClearOutput(); });
    listClass->DefineProperty(QStringLiteral("Count"), tkInteger,
                              [this](TqsCallContext& C) { C.SetResult(TqsVariant(int64_t(OutputList->count()))); },
                              {});
    fscripter->AddObject(QStringLiteral("OutputList"), this, listClass);
    fscripter->DefineMethod(QStringLiteral("Output"), 1, tkNone, nullptr,
                            [this](TqsCallContext& C) { Output(C.ArgString(0)); });
    fscripter->DefineMethod(QStringLiteral("ClearOutput"), 0, tkNone, nullptr,
                            [this](TqsCallContext&) { ClearOutput(); });
    FUpdateWatches = false;
    FDebugger = fscripter->Debugger();
    // A debugger the engine already has is shared; otherwise the form makes one and owns it.
    // FDebugger points to whichever it is.
    if (!FDebugger) {
        FOwnDebugger = std::make_unique<TqsDebugger>(*fscripter);
        FDebugger = FOwnDebugger.get();
    }
    // The former handlers are kept so that the destructor can put them back.
    FOldDebugHook = FDebugger->OnDebugHook;
    FOldRunningChanged = FDebugger->OnRunningChanged;
    FOldPauseChanged = FDebugger->OnPauseChanged;
    FOnCompileError = FDebugger->OnCompileError;
    FOldWait = FDebugger->Wait;
    FDebugger->OnDebugHook = [this] { OnDebugHook(); };
    FDebugger->OnRunningChanged = [this] { OnRunningChanged(); };
    FDebugger->OnPauseChanged = [this] { OnPauseChanged(); };
    FDebugger->OnCompileError = [this](int ALine, int ACol, const QString& AMessage, bool& ARaise) {
        OnCompileError(ALine, ACol, AMessage, ARaise);
    };
    // A paused run waits in a nested event loop: every command comes from
    // there.
    FDebugger->Wait = [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents); };
}

// ShowExecutionPoint returns at once unless the run is paused, so a hook call during a free run
// only brings the buttons up to date.
void TScriptEditorForm::OnDebugHook()
{
    ShowExecutionPoint();
    UpdateButtons();
}

void TScriptEditorForm::OnRunningChanged()
{
    // The halted run has now unwound, so a restart that waits in event() may go ahead.
    if (!FDebugger->Running())
        FHalting = false;
    ShowExecutionPoint();
    UpdateCaption();
    EnsureWatchPlaceholder();
    // With the run over the values no longer hold; the refresh replaces them with the text for a
    // process that is not accessible.
    if (!FDebugger->Running())
        RefreshWatches();
    UpdateButtons();
}

void TScriptEditorForm::OnPauseChanged()
{
    ShowExecutionPoint();
    UpdateCaption();
    EnsureWatchPlaceholder();
    UpdateButtons();
}

void TScriptEditorForm::OnCompileError(int ALine, int ACol, const QString& AMessage, bool& ARaise)
{
    // The error is reported in this window, with the caret and the line mark on it, so the flag is
    // taken back.
    ARaise = false;
    // The engine counts lines and columns from 1, the editor from 0: an error at 12:5 puts the
    // caret at 11, 4. An unknown position of 0 is held at the start. The message keeps the
    // engine's number.
    const int line = std::max(0, ALine - 1);
    Editor->setCursorPosition(line, std::max(0, ACol - 1));
    Editor->ensureLineVisible(line);
    SetActiveLine(line);
    // Set by showEvent, so a form that has never been shown opens no message box.
    if (FShowErrors)
        DialogService()->MessageDlg(
            rs(45054, QStringLiteral("Error at line")) + QStringLiteral(" %1: %2").arg(ALine).arg(AMessage), mtError,
            mbOK);
}

// ---- Compiling and running -----------------------------------------------------------------

QString TScriptEditorForm::EditorText() const { return Editor->text(); }

bool TScriptEditorForm::Compile() { return PrepareScriptToRun(); }

// Hands the editor's text to the engine, compiles it, and then carries the breakpoints over and
// marks the executable lines. Returns false on a compile error, on an exception it has reported,
// and when a compile is already under way, which can happen because the method lets events
// through.
bool TScriptEditorForm::PrepareScriptToRun()
{
    if (!fscripter || !FDebugger || FCompiling)
        return false;
    FCompiling = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Editor->viewport()->setCursor(Qt::WaitCursor);
    if (TqvRibbon* ribbon = GetRibbon())
        ribbon->setEnabled(false);
    // Holds to the end of the method, so caret moves made while an error is reported raise no
    // editor signals.
    const QSignalBlocker blockEditor(Editor);
    Editor->setUpdatesEnabled(false);
    bool ok = false;
    try {
        QString source = EditorText();
        // The engine gets plain line feeds, so that its line numbers match the editor's.
        source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        fscripter->SetSource(source);
        const int lines = Editor->lines();
        CompileStatus->setText(rs(45043, QStringLiteral("Compiling Source Code")));
        CompileProgress->setRange(0, lines + 4);
        CompileProgress->setValue(0);
        if (isVisible()) {
            const QPoint centre = mapToGlobal(rect().center());
            // The panel is 300 wide, so 150 to the left centres it over the window.
            CompilePanel->move(centre - QPoint(150, 50));
            CompilePanel->show();
            // Lets the panel paint itself. User input is held back, or a click could start a
            // command in the middle of the compile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        ok = FDebugger->Compile();
        if (ok) {
            CompileStatus->setText(rs(45044, QStringLiteral("Solving Addresses")));
            CompileProgress->setValue(1);
            CompileStatus->setText(rs(45045, QStringLiteral("Setting BreakPoints")));
            CompileProgress->setValue(2);
            // Editor lines count from 0, the engine's from 1.
            FDebugger->ClearBreakpoints();
            for (int line = Editor->markerFindNext(0, 1 << mkBreakpoint); line >= 0;
                 line = Editor->markerFindNext(line + 1, 1 << mkBreakpoint))
                if (!FDebugger->SetBreakpoint(line + 1))
                    Editor->markerDelete(line, mkBreakpoint);
            CompileStatus->setText(rs(45046, QStringLiteral("Updating BreakPoints")));
            CompileProgress->setValue(3);
            // The mark of an earlier error or of the last execution point no longer fits the newly
            // compiled text.
            SetActiveLine(-1);
            Editor->markerDeleteAll(mkExecutable);
            CompileStatus->setText(rs(45047, QStringLiteral("Displaying Attributes")));
            CompileProgress->setValue(4);
            for (int line : FDebugger->ExecutableLines())
                Editor->markerAdd(line - 1, mkExecutable);
            // Editor and engine agree again: the next run needs no compile, and gutter clicks may
            // ask the engine about a line.
            FModified = false;
        }
    } catch (const EqvException& e) {
        DialogService()->MessageDlg(e.Message(), mtError, mbOK);
    }
    // Reached after success, after a failed compile and after a reported exception alike, so the
    // cursor, the ribbon and FCompiling are put back in these cases.
    Editor->setUpdatesEnabled(true);
    CompilePanel->hide();
    Editor->viewport()->unsetCursor();
    QApplication::restoreOverrideCursor();
    if (TqvRibbon* ribbon = GetRibbon())
        ribbon->setEnabled(true);
    FCompiling = false;
    // After a failed compile the explorer keeps its last outline.
    if (ok)
        UpdateCodeExplorer();
    UpdateButtons();
    return ok;
}

// Decides whether the command in FDebugAction may go ahead now. Unchanged text passes; changed
// text is compiled if nothing runs; during a run the user chooses between starting again, going on
// with the old code and giving up. FDebugAction is cleared on each way out except the restart,
// where it has to survive.
bool TScriptEditorForm::RunningModeCheck()
{
    // An answer of No is remembered until the next edit, so that stepping on through the old code
    // does not ask at every step.
    if (FModified && FLastModifiedAnswer != mrNo) {
        if (FDebugger->Running()) {
            FLastModifiedAnswer = DialogService()->MessageDlg(
                QStringLiteral("Script source has been modified. Start again?"), mtConfirmation, mbYes | mbNo | mbCancel);
            if (FLastModifiedAnswer == mrCancel || FLastModifiedAnswer == mrNone) {
                FDebugAction = daNone;
                return false;
            }
            if (FLastModifiedAnswer == mrYes) {
                // The pending action repeats once the halted run has unwound.
                FHalting = true;
                // FDebugAction keeps its value, so AfterDebugCommand posts it, and event() holds
                // it back until OnRunningChanged has cleared FHalting.
                FDebugger->Halt();
                return false;
            }
        } else if (!PrepareScriptToRun()) {
            FDebugAction = daNone;
            return false;
        }
    }
    // Cleared before the command is carried out, or AfterDebugCommand would post it a second time.
    FDebugAction = daNone;
    return true;
}

// Wraps a call that starts a run and returns when that run has ended. Script errors are shown with
// their position and other engine errors as plain messages; none of these leaves the method.
void TScriptEditorForm::RunGuarded(const std::function<void()>& ACall)
{
    // Above zero, the counter tells closeEvent that a run started here is still on the stack and
    // that the form must not be deleted yet.
    ++FRunDepth;
    try {
        ACall();
    } catch (const EqsScriptError& e) {
        // A window that is closing reports nothing, since its run was halted on purpose.
        if (!FFreeAfterRun) {
            const int line = e.Line() - 1;
            // An error without a line, reported as 0, gives -1 here and moves neither caret nor
            // mark.
            if (line >= 0) {
                Editor->setCursorPosition(line, std::max(0, e.Column() - 1));
                SetActiveLine(line);
            }
            DialogService()->MessageDlg(e.ErrorText(), mtError, mbOK);
        }
    } catch (const EqvException& e) {
        if (!FFreeAfterRun)
            DialogService()->MessageDlg(e.Message(), mtError, mbOK);
    }
    --FRunDepth;
    // The outermost call carries out the deletion that closeEvent put off. It is deferred to the
    // event loop because the command that called still uses the form's members.
    if (FRunDepth == 0 && FFreeAfterRun)
        deleteLater();
}

// Ends the Run, Step Over and Trace Into commands. An action still set at this point waits for a
// halted run, so it is posted rather than called, which gives the stack time to unwind.
void TScriptEditorForm::AfterDebugCommand()
{
    if (FFreeAfterRun)
        return;
    if (FDebugAction != daNone) {
        QCoreApplication::postEvent(this, new TqvFormMessageEvent(WM_DEBUGACTION, FDebugAction, 0));
        FDebugAction = daNone;
    }
    UpdateButtons();
}

void TScriptEditorForm::Run()
{
    if (!FDebugger)
        return;
    FUpdateWatches = true;
    FDebugAction = daRun;
    if (RunningModeCheck()) {
        // A paused run is still inside the RunGuarded call that started it, so it is merely told
        // to go on. A new run needs its own guard, and a run that is neither paused nor stopped is
        // left alone.
        if (FDebugger->Paused())
            FDebugger->Run();
        else if (!FDebugger->Running())
            RunGuarded([this] { FDebugger->Run(); });
    }
    AfterDebugCommand();
}

void TScriptEditorForm::Pause()
{
    if (!FDebugger)
        return;
    // Asks ShowExecutionPoint to refresh the watches the next time the run stops at a line.
    FUpdateWatches = true;
    FDebugger->Pause();
}

void TScriptEditorForm::StepOver()
{
    if (!FDebugger)
        return;
    FUpdateWatches = true;
    FDebugAction = daStepOver;
    if (RunningModeCheck()) {
        FDebugger->Pause();
        // A run in progress is stepped from where it is, inside its existing guard. Otherwise the
        // step itself starts the run and stays in RunGuarded until that ends.
        if (FDebugger->Running())
            FDebugger->StepOver();
        else
            RunGuarded([this] { FDebugger->StepOver(); });
    }
    AfterDebugCommand();
}

void TScriptEditorForm::TraceInto()
{
    if (!FDebugger)
        return;
    // Works as StepOver does, with an action of its own so that a restart repeats the right
    // command.
    FUpdateWatches = true;
    FDebugAction = daTraceInto;
    if (RunningModeCheck()) {
        FDebugger->Pause();
        if (FDebugger->Running())
            FDebugger->TraceInto();
        else
            RunGuarded([this] { FDebugger->TraceInto(); });
    }
    AfterDebugCommand();
}

void TScriptEditorForm::ResetScript()
{
    if (!FDebugger)
        return;
    FUpdateWatches = true;
    FDebugger->Halt();
    ShowExecutionPoint();
    // ShowExecutionPoint leaves the marks alone when nothing is paused, so the last one has to be
    // removed here.
    SetActiveLine(-1);
    UpdateButtons();
}

// Repeats a posted action through the ordinary commands, so the changed text is checked and
// compiled on the way.
void TScriptEditorForm::DoDebugAction(TDebugAction AAction)
{
    switch (AAction) {
    case daRun: Run(); break;
    case daTraceInto: TraceInto(); break;
    case daStepOver: StepOver(); break;
    // Return and Run To are never enabled.
    case daReturn:
    case daRunTo:
    case daNone: break;
    }
}

void TScriptEditorForm::ShowExecutionPoint()
{
    if (!FDebugger || !FDebugger->Paused())
        return;
    // The engine counts from 1; a next line of 0 becomes -1, which clears the mark and leaves the
    // caret where it is.
    const int line = FDebugger->NextLine() - 1;
    SetActiveLine(line);
    if (line >= 0) {
        Editor->setCursorPosition(line, 0);
        Editor->ensureLineVisible(line);
    }
    // One refresh for each command that asked for it: the hook and the pause notification both
    // come here, and the second finds the flag cleared.
    if (FUpdateWatches) {
        FUpdateWatches = false;
        RefreshWatches();
    }
}

// At most one line carries the active marks, and -1 stands for none. The line counts from 0 and is
// also the one ToggleBreak and ViewBreak work on.
void TScriptEditorForm::SetActiveLine(int ALine)
{
    Editor->markerDeleteAll(mkActiveLine);
    Editor->markerDeleteAll(mkActiveArrow);
    FActiveLine = ALine;
    if (ALine >= 0) {
        Editor->markerAdd(ALine, mkActiveLine);
        Editor->markerAdd(ALine, mkActiveArrow);
    }
}

int TScriptEditorForm::ActiveLine() const { return FActiveLine; }

// ---- Breakpoints ---------------------------------------------------------------------------

void TScriptEditorForm::GutterClick(int ALine, bool ADouble)
{
    // Clicks below the last line have no line to mark.
    if (ALine < 0 || ALine >= Editor->lines())
        return;
    // Compiled, the engine decides which lines may hold a breakpoint; before
    // the first compile the mark waits for it (the compile drops the marks
    // the engine refuses).
    const bool known = FDebugger && !FModified;
    // The engine's answer counts only while the text is the one it compiled; after an edit its
    // line numbers may be off.
    if (known && !FDebugger->IsExecutableLine(ALine + 1))
        return;
    const bool set = !HasBreakpointMark(ALine);
    if (known) {
        // Setting can be refused, and then the gutter stays as it was. Clearing goes through the
        // comma expression, which calls ClearBreakpoint and yields false, so the code below
        // removes the mark.
        if (set ? !FDebugger->SetBreakpoint(ALine + 1) : (FDebugger->ClearBreakpoint(ALine + 1), false))
            return;
    }
    if (set)
        Editor->markerAdd(ALine, mkBreakpoint);
    else
        Editor->markerDelete(ALine, mkBreakpoint);
    // The second click of a pair has toggled the breakpoint back above, so a double click leaves
    // it as it was and switches the bookmark.
    if (ADouble) {
        if (HasBookmark(ALine))
            Editor->markerDelete(ALine, mkBookmark);
        else
            Editor->markerAdd(ALine, mkBookmark);
    }
    UpdateButtons();
}

// Tells what the gutter shows, which before a compile may be a breakpoint the engine does not know
// yet.
bool TScriptEditorForm::HasBreakpointMark(int ALine) const
{
    return Editor->markersAtLine(ALine) & (1 << mkBreakpoint);
}

bool TScriptEditorForm::HasBookmark(int ALine) const { return Editor->markersAtLine(ALine) & (1 << mkBookmark); }

bool TScriptEditorForm::IsExecutableMark(int ALine) const
{
    return Editor->markersAtLine(ALine) & (1 << mkExecutable);
}

// Acts on the active line, which is the execution point or the line of the last error, not on the
// caret's line.
void TScriptEditorForm::ToggleBreak()
{
    if (FActiveLine >= 0 && FDebugger && FDebugger->IsExecutableLine(FActiveLine + 1))
        GutterClick(FActiveLine, false);
}

void TScriptEditorForm::ViewBreak()
{
    // Asks the engine instead of the gutter, since the name shown comes from the engine's
    // breakpoint.
    if (!FDebugger || FActiveLine < 0 || !FDebugger->HasBreakpoint(FActiveLine + 1))
        return;
    DialogService()->MessageDlg(rs(50, QStringLiteral("Breakpoint")) + QStringLiteral(": ") +
                                    FDebugger->BreakpointName(FActiveLine + 1) + QLatin1Char(';'),
                                mtInformation, mbOK);
}

// ---- Watches and output --------------------------------------------------------------------

void TScriptEditorForm::EnsureWatchPlaceholder()
{
    // Keeps the rule that the list ends in one empty, editable line, so that row n belongs to the
    // debugger's watch n and the last row to none. Signals are blocked because a new line is not a
    // new watch.
    const QSignalBlocker block(WatchList);
    if (WatchList->count() == 0 || !WatchList->item(WatchList->count() - 1)->text().isEmpty()) {
        auto* item = new QListWidgetItem(WatchList);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

void TScriptEditorForm::AddWatch(const QString& AExpression)
{
    if (!FDebugger || AExpression.trimmed().isEmpty())
        return;
    FDebugger->AddWatch(AExpression.trimmed());
    const QSignalBlocker block(WatchList);
    // The placeholder becomes the watch's line; a new one follows.
    QListWidgetItem* last = WatchList->item(WatchList->count() - 1);
    // If the last line already holds text, a fresh one is added rather than overwriting it.
    if (!last || !last->text().isEmpty())
        last = new QListWidgetItem(WatchList);
    // A finished line shows expression and value together, so it must not be edited as text.
    last->setFlags(last->flags() & ~Qt::ItemIsEditable);
    last->setText(AExpression.trimmed());
    EnsureWatchPlaceholder();
    RefreshWatches();
}

void TScriptEditorForm::EditWatch(int ARow)
{
    if (!FDebugger || ARow < 0 || ARow >= WatchList->count())
        return;
    // The last row has no watch behind it; asking the debugger for one at that index would read
    // past its list.
    const bool placeholder = ARow == WatchList->count() - 1;
    QInputDialog dialog(this);
    dialog.setWindowTitle(rs(45042, QStringLiteral("Edit Watch")));
    dialog.setLabelText(QStringLiteral("Expression:"));
    dialog.setTextValue(placeholder ? QString() : FDebugger->Watches()[size_t(ARow)].Expression);
    // Cancel and an empty expression both leave the watch as it is; removing one is DeleteWatch's
    // task.
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().trimmed().isEmpty())
        return;
    if (placeholder) {
        AddWatch(dialog.textValue());
        return;
    }
    FDebugger->SetWatchExpression(ARow, dialog.textValue().trimmed());
    RefreshWatches();
}

void TScriptEditorForm::DeleteWatch(int ARow)
{
    // The bound leaves out the empty last line, which must stay.
    if (!FDebugger || ARow < 0 || ARow >= WatchList->count() - 1)
        return;
    FDebugger->RemoveWatch(ARow);
    const QSignalBlocker block(WatchList);
    // The same index goes from the debugger and from the list, which keeps the rows in step.
    // takeItem gives the item to the caller, who has to delete it.
    delete WatchList->takeItem(ARow);
    EnsureWatchPlaceholder();
}

void TScriptEditorForm::RefreshWatches()
{
    // The constructor and Localize call this even for a form without an engine.
    if (!FDebugger || !WatchList)
        return;
    FDebugger->RefreshWatches();
    const auto& watches = FDebugger->Watches();
    const QSignalBlocker block(WatchList);
    // Stops at the shorter of the two lists, so the empty last line is never overwritten.
    for (size_t i = 0; i < watches.size() && int(i) < WatchList->count() - 1; ++i) {
        const TqsWatch& w = watches[i];
        QString text;
        // Values are shown only while paused. A watch on X reads "X: 5" then, "X: (process not
        // accessible)" otherwise, and names the reason in brackets if its evaluation failed.
        if (!FDebugger->Paused())
            text = w.Expression + QStringLiteral(": (") + rs(45051, QStringLiteral("process not accessible")) +
                   QLatin1Char(')');
        else if (w.Result.Status == esOk)
            text = w.Expression + QStringLiteral(": ") + w.Result.ValueText();
        else {
            QString status;
            switch (w.Result.Status) {
            case esCompileError: status = rs(45049, QStringLiteral("compile error on expression")); break;
            case esRuntimeError: status = rs(45050, QStringLiteral("runtime error on expression")); break;
            case esNotAccessible: status = rs(45051, QStringLiteral("process not accessible")); break;
            default: status = rs(45048, QStringLiteral("not evaluated")); break;
            }
            text = w.Expression + QStringLiteral(": (") + status + QLatin1Char(')');
        }
        WatchList->item(int(i))->setText(text);
    }
}

// Gives the lines as shown, including the empty one at the end.
QStringList TScriptEditorForm::WatchTexts() const
{
    QStringList texts;
    for (int i = 0; i < WatchList->count(); ++i)
        texts << WatchList->item(i)->text();
    return texts;
}

// Scripts get here through the Output routine and through OutputList.Add; the newest line is
// scrolled into view.
void TScriptEditorForm::Output(const QString& AText)
{
    OutputList->addItem(AText);
    OutputList->scrollToBottom();
}

void TScriptEditorForm::ClearOutput() { OutputList->clear(); }

// ---- Hints and completion ------------------------------------------------------------------

QString TScriptEditorForm::HintAt(int ALine, int AIndex) const
{
    if (!fscripter)
        return QString();
    const QString word = Editor->wordAtLineIndex(ALine, AIndex);
    if (word.isEmpty())
        return QString();
    // The hint reads the editor's text, not the compiled one.
    const QStringList compiled = fscripter->Lines;
    // SetSource replaces the engine's Lines, so they are saved before and put back after the
    // lookup; the debugger goes on with the text that was compiled.
    fscripter->SetSource(EditorText());
    QString hint = TqsCompletion(*fscripter).Hint(ALine + 1, word);
    fscripter->Lines = compiled;
    if (FDebugger && FDebugger->Paused()) {
        // While paused, a value takes the place of the declaration: an Integer that holds 3 shows
        // "value = 3: Integer". If the word cannot be evaluated, the hint found above stays.
        const TqsEvalResult r = FDebugger->Evaluate(word);
        if (r.Status == esOk) {
            // A result of type Null shows no hint at all, not even the declaration.
            if (r.TypeName() == QLatin1String("Null"))
                return QString();
            hint = QStringLiteral("value = ") + r.ValueText() + QStringLiteral(": ") + r.TypeName();
        }
    }
    return hint;
}

QStringList TScriptEditorForm::CompletionAt(int ALine, int AIndex) const
{
    QStringList names;
    if (!fscripter)
        return names;
    const QStringList compiled = fscripter->Lines;
    fscripter->SetSource(EditorText());
    for (const TqsCompletionItem& item : TqsCompletion(*fscripter).Items(ALine + 1, AIndex + 1))
        names << item.Name;
    fscripter->Lines = compiled;
    return names;
}

void TScriptEditorForm::UpdateCodeExplorer()
{
    CodeExplorer->clear();
    if (!fscripter)
        return;
    const QStringList compiled = fscripter->Lines;
    // The outline follows the editor's text; the compiled lines are put back as soon as it has
    // been read.
    fscripter->SetSource(EditorText());
    const QList<TqsOutlineItem> outline = TqsCompletion(*fscripter).Outline();
    fscripter->Lines = compiled;
    // A named function object, because it calls itself for routines nested in other routines.
    std::function<void(QTreeWidgetItem*, const QList<TqsOutlineItem>&)> add =
        [&](QTreeWidgetItem* AParent, const QList<TqsOutlineItem>& AItems) {
            for (const TqsOutlineItem& o : AItems) {
                auto* node = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(CodeExplorer);
                node->setText(0, (o.IsFunction ? QStringLiteral("function ") : QStringLiteral("procedure ")) + o.Name);
                // The double-click handler reads this line number, which counts from 1.
                node->setData(0, Qt::UserRole, o.Line);
                add(node, o.Routines);
            }
        };
    add(nullptr, outline);
    CodeExplorer->expandAll();
}

// ---- Buttons, caption, status --------------------------------------------------------------

bool TScriptEditorForm::Changed() const
{
    TqvScriptProperty* p = fproperty.Get();
    if (!p)
        return false;
    // Compared with the property as it is now, not with the text at opening, so a change made
    // elsewhere counts as well.
    const QString formula = p->GetFormula();
    // Lengths first: a cheap answer for most edits of a long script.
    if (Editor->length() != formula.toUtf8().size())
        return true;
    // Equal lengths can still hide a change, as with "ab" and "ac". Parameters are compared with
    // those at opening or at the last Save, so a list stored by ParametersOk counts as a change
    // too.
    return EditorText() != formula || p->Parameters() != foriginalparams;
}

void TScriptEditorForm::UpdateButtons()
{
    const bool running = FDebugger && FDebugger->Running();
    const bool paused = FDebugger && FDebugger->Paused();
    // A paused run is still running for the debugger; busy means that script code is being carried
    // out right now. Run and the step commands are open when stopped or paused, Pause only when
    // busy, and Compile and Cancel only when stopped.
    const bool busy = running && !paused;
    const bool canRun = FDebugger && !busy;
    RunAction->setEnabled(canRun);
    StepOverAction->setEnabled(canRun);
    TraceIntoAction->setEnabled(canRun);
    ToggleBreakAction->setEnabled(canRun);
    PauseAction->setEnabled(busy);
    ExecutionPointAction->setEnabled(paused);
    ResetAction->setEnabled(running);
    ReturnAction->setEnabled(false);
    RunToAction->setEnabled(false);
    CompileAction->setEnabled(FDebugger && !running);
    CancelAction->setEnabled(!running);
    // Accept and Save follow what the property holds, not the last compile,
    // so that a compiled edit can still be stored.
    const bool changed = !running && Changed();
    SaveAction->setEnabled(changed);
    AcceptAction->setEnabled(changed);
    // Needs a run, an active line and a breakpoint of the engine on it, since ViewBreak shows
    // nothing otherwise.
    ViewBreakAction->setEnabled(running && FActiveLine >= 0 && FDebugger->HasBreakpoint(FActiveLine + 1));
}

QString TScriptEditorForm::PropertyName() const
{
    // Falls back on the name noted at opening when the property has been removed.
    TqvScriptProperty* p = fproperty.Get();
    return p ? p->GetName() : FPropertyName;
}

void TScriptEditorForm::UpdateCaption()
{
    QString caption = PropertyName() + QStringLiteral(" - ") + editorCaption();
    // Paused is tested first because a paused run also counts as running.
    if (FDebugger && FDebugger->Paused())
        caption += QStringLiteral("  (") + rs(45053, QStringLiteral("Paused")) + QLatin1Char(')');
    else if (FDebugger && FDebugger->Running())
        caption += QStringLiteral("  (") + rs(45052, QStringLiteral("Running")) + QLatin1Char(')');
    setWindowTitle(caption);
}

void TScriptEditorForm::UpdateStatus()
{
    if (StatusPanels.size() < 6)
        return;
    int line = 0, index = 0;
    Editor->getCursorPosition(&line, &index);
    StatusPanels[0]->setText(QStringLiteral("%1:%2").arg(index + 1).arg(line + 1));
    StatusPanels[1]->setText(Editor->overwriteMode() ? rs(45040, QStringLiteral("Overwrite"))
                                                     : rs(45041, QStringLiteral("Insert")));
}

void TScriptEditorForm::UpdateClock()
{
    if (StatusPanels.size() < 6)
        return;
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    StatusPanels[2]->setText(locale.toString(now.time(), QLocale::LongFormat) + QLatin1Char(' ') +
                             locale.toString(now.date(), QLocale::ShortFormat));
    UpdateStatus();
}

// Marks the compiled text as out of date and forgets an earlier answer, so the next command asks
// or compiles again. Loading a script that is not empty comes through here as well, which is why
// its first run compiles.
void TScriptEditorForm::TextEdited()
{
    FModified = true;
    FLastModifiedAnswer = mrNone;
    // Before the window is shown there is no need to compare long texts for the buttons; showEvent
    // updates them.
    if (isVisible())
        UpdateButtons();
}

// ---- Closing the script ----------------------------------------------------------------------

void TScriptEditorForm::WriteBack(const QString& AGroupName, const std::function<void(TqvScriptProperty*)>& AChange)
{
    // The one way by which Accept, Save, Cancel and the parameters panel change the property: does
    // nothing once it is gone, and otherwise makes the change in one named command group.
    TqvScriptProperty* p = fproperty.Get();
    if (!p)
        return;
    InCommandGroup(AGroupName, [&] { AChange(p); });
}

// The trimmed names in row order, without rows that have no name yet.
QStringList TScriptEditorForm::GridNames() const
{
    QStringList names;
    for (int r = 0; r < ParameterGrid->rowCount(); ++r) {
        QTableWidgetItem* item = ParameterGrid->item(r, 0);
        const QString name = item ? item->text().trimmed() : QString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void TScriptEditorForm::Accept()
{
    // The script is not replaced while a run of it is in progress.
    if (!fproperty.Get() || (FDebugger && FDebugger->Running()))
        return;
    const QString text = EditorText();
    WriteBack(QStringLiteral("Accept Script"), [&](TqvScriptProperty* p) {
        // Inheritance is cut before the formula is set, so that the text lands in a property that
        // already stands on its own.
        stopInheriting(p);
        p->SetFormula(text);
    });
    close();
}

void TScriptEditorForm::Save()
{
    if (!fproperty.Get() || (FDebugger && FDebugger->Running()))
        return;
    const QString text = EditorText();
    const QStringList names = GridNames();
    WriteBack(QStringLiteral("Save Script"), [&](TqvScriptProperty* p) {
        stopInheriting(p);
        p->SetFormula(text);
        // An empty grid means that the parameters were never loaded into it, not that there are
        // none, so they are left alone.
        if (ParameterGrid->rowCount() > 0)
            p->SetParameters(names.join(QLatin1Char('\n')));
    });
    // From here on CancelScript returns to the saved state, and the changed-line marks start over.
    foriginalcode = text;
    if (TqvScriptProperty* p = fproperty.Get())
        foriginalparams = p->Parameters();
    Editor->markerDeleteAll(mkModified);
    Editor->setModified(false);
    UpdateButtons();
}

void TScriptEditorForm::CancelScript()
{
    if (FDebugger && FDebugger->Running())
        return;
    TqvScriptProperty* p = fproperty.Get();
    // Writes only if the property itself has moved away from the last saved state, for example
    // through ParametersOk. Text that was typed but not stored is simply dropped with the window.
    if (p && (p->GetFormula() != foriginalcode || p->Parameters() != foriginalparams))
        WriteBack(QStringLiteral("Cancel Script"), [&](TqvScriptProperty* AProperty) {
            AProperty->SetFormula(foriginalcode);
            AProperty->SetParameters(foriginalparams);
        });
    close();
}

void TScriptEditorForm::ObjectRemoved(TqvObject* AObject)
{
    // Without the test for null, a null argument would match a property that is already gone.
    if (AObject && AObject == fproperty.Get())
        close();
}

void TScriptEditorForm::closeEvent(QCloseEvent* AEvent)
{
    TqvForm::closeEvent(AEvent);
    // The base class may refuse the close; nothing has been taken down before that is known.
    if (!AEvent->isAccepted())
        return;
    ParametersPanel->hide();
    CompilePanel->hide();
    FClock->stop();
    // A save still waiting is done now, as its timer goes away with the form.
    if (FBoundsTimer->isActive()) {
        FBoundsTimer->stop();
        SaveBounds();
    }
    if (FDebugger && FDebugger->Running()) {
        // The run unwinds first; the window goes once it has.
        FFreeAfterRun = true;
        FDebugger->Halt();
        // With no RunGuarded call on the stack, nobody else would delete the form after the halt.
        if (FRunDepth == 0)
            deleteLater();
        return;
    }
    // The flag also says that deletion is already arranged, so closing a second time does not ask
    // for it again.
    if (!FFreeAfterRun) {
        FFreeAfterRun = true;
        deleteLater();
    }
}

bool TScriptEditorForm::event(QEvent* AEvent)
{
    if (AEvent->type() == TqvFormMessageEvent::EventType()) {
        auto* m = static_cast<TqvFormMessageEvent*>(AEvent);
        if (m->Msg == WM_DEBUGACTION) {
            // WParam carries the action that AfterDebugCommand posted.
            const auto action = TDebugAction(m->WParam);
            if (FDebugger && FDebugger->Running() && FHalting)
                // The halted run has not unwound yet: try again shortly.
                QTimer::singleShot(10, this, [this, action] {
                    // Posts the same message anew, so the test is repeated every 10 ms until the
                    // run is over. The timer is bound to the form and dies with it.
                    QCoreApplication::postEvent(this, new TqvFormMessageEvent(WM_DEBUGACTION, action, 0));
                });
            else if (!FFreeAfterRun)
                DoDebugAction(action);
            return true;
        }
    }
    return TqvForm::event(AEvent);
}

// ---- Parameters ------------------------------------------------------------------------------

void TScriptEditorForm::EditParameters()
{
    TqvScriptProperty* p = fproperty.Get();
    // Filled on first use or after Cancel; rows from an earlier visit stay, along with the test
    // values typed into them.
    if (p && ParameterGrid->rowCount() == 0) {
        // Filling the grid must not set off the check for unique names cell by cell.
        const QSignalBlocker block(ParameterGrid);
        for (const QString& name : FromCommaText(p->Parameters())) {
            if (name.isEmpty())
                continue;
            const int row = ParameterGrid->rowCount();
            ParameterGrid->insertRow(row);
            auto* item = new QTableWidgetItem(name);
            // Notes the name as the accepted one, to go back to if a later change is refused.
            item->setData(Qt::UserRole, name);
            ParameterGrid->setItem(row, 0, item);
            ParameterGrid->setItem(row, 1, new QTableWidgetItem);
        }
    }
    const QPoint centre = mapToGlobal(rect().center());
    ParametersPanel->move(centre - QPoint(200, 150));
    ParametersPanel->show();
    ParametersPanel->raise();
}

void TScriptEditorForm::ParametersOk()
{
    ParametersPanel->hide();
    QStringList names;
    for (int r = 0; r < ParameterGrid->rowCount(); ++r) {
        QTableWidgetItem* item = ParameterGrid->item(r, 0);
        const QString name = item ? item->text().trimmed() : QString();
        // Rows without a name give neither a constant nor a parameter.
        if (name.isEmpty())
            continue;
        QTableWidgetItem* value = ParameterGrid->item(r, 1);
        // The test value the runs in the editor see.
        if (FScript)
            FScript->AddConstant(name, value ? value->text() : QString());
        names << name;
    }
    // Only the names are stored in the property; the test values stay with this window's script as
    // constants.
    WriteBack(QStringLiteral("Script Parameters"), [&](TqvScriptProperty* p) { p->SetParameters(ToCommaText(names)); });
    // The constants have changed although the text has not, so the next run has to compile again.
    FModified = true;
    FLastModifiedAnswer = mrNone;
    UpdateButtons();
}

void TScriptEditorForm::ParametersCancel()
{
    ParametersPanel->hide();
    // An empty grid makes EditParameters read the property's names again, so edits that were not
    // confirmed disappear.
    ParameterGrid->setRowCount(0);
}

// ---- Files and settings --------------------------------------------------------------------

namespace {

// Already in Qt's own form, with two semicolons between filters, so it needs no conversion.
const char* const cScriptFilter = "Quarvelle Script File (*.qvscript);;Pascal Source File (*.pas)";

// The "Search Path" setting holds one folder per line, and the first one is the starting folder of
// the file dialogs. Without settings or without that property the result is empty, and Qt starts
// in the current directory.
QString firstSearchFolder()
{
    TqvTreeObject* settings = GetScriptSettings();
    TqvProperty* path = settings ? TqvPropertyList::ByName(settings->Properties(), QStringLiteral("Search Path")) : nullptr;
    if (!path)
        return QString();
    QString text = path->ResultAsString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

void TScriptEditorForm::SaveToFile()
{
    TqvScriptProperty* p = fproperty.Get();
    if (!p)
        return;
    QFileDialog dialog(this, QStringLiteral("Save Script As..."), firstSearchFolder(), QString::fromLatin1(cScriptFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types a name without an ending.
    dialog.setDefaultSuffix(QStringLiteral("qvscript"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(p->GetName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SaveToFileNamed(dialog.selectedFiles().first());
}

void TScriptEditorForm::SaveToFileNamed(const QString& AFileName)
{
    TqvScriptProperty* p = fproperty.Get();
    if (!p)
        return;
    try {
        // Writes the text in the editor, which may be newer than the formula the property holds.
        SaveScriptFile(*p, EditorText(), AFileName);
    } catch (const EqvException& e) {
        DialogService()->MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TScriptEditorForm::LoadFromFile()
{
    QFileDialog dialog(this, QStringLiteral("Open Script File..."), firstSearchFolder(), QString::fromLatin1(cScriptFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("qvscript"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        LoadFromFileNamed(dialog.selectedFiles().first());
}

bool TScriptEditorForm::LoadFromFileNamed(const QString& AFileName)
{
    TqvScriptProperty* p = fproperty.Get();
    if (!p)
        return false;
    // Starts as the present text and is passed along for the loader to replace; the editor is
    // touched only after a successful load.
    QString source = EditorText();
    bool loaded = false;
    // The loader receives the property as well as the text. For anything other than a plain source
    // file the call runs in a command group, so that changes to the property are kept together.
    if (IsPlainScriptSource(AFileName))
        loaded = LoadScriptFile(*p, source, AFileName);
    else
        InCommandGroup(QStringLiteral("Load Script File"), [&] { loaded = LoadScriptFile(*p, source, AFileName); });
    // Setting the text counts as an edit, so the next run compiles it.
    if (loaded)
        Editor->setText(source);
    UpdateButtons();
    return loaded;
}

void TScriptEditorForm::EditSettings()
{
    TqvTreeObject* settings = GetScriptSettings();
    if (!settings || !fscripter)
        return;
    InCommandGroup(QStringLiteral("Script Settings"), [&] {
        // A confirmed edit takes effect on this window's engine at once, without reopening the
        // editor.
        if (settings->DoEdit(editorCaption()))
            ApplyStoredScriptSettings(*fscripter);
    });
}

void TScriptEditorForm::ChangeFont()
{
    const QFont font(QStringLiteral("Liberation Mono"), 13);
    Editor->setFont(font);
    // The lexer's styles carry fonts of their own that win over the editor's, so each one is
    // changed too. Styles without a description are not in use.
    if (fstyler)
        for (int style = 0; style < 128; ++style)
            if (!fstyler->description(style).isEmpty()) {
                // Bold and italic are taken from the old font, so keywords and comments keep their
                // look.
                QFont f = font;
                f.setBold(fstyler->font(style).bold());
                f.setItalic(fstyler->font(style).italic());
                fstyler->setFont(f, style);
            }
}

void TScriptEditorForm::FindText()
{
    // The dialog is a child of the form and is found again on later calls, so its last search is
    // kept unless a selection replaces it.
    auto* dialog = findChild<TqvScriptFindDialog*>();
    if (!dialog)
        dialog = new TqvScriptFindDialog(Editor, this);
    if (Editor->hasSelectedText())
        dialog->FindEdit->setText(Editor->selectedText());
    dialog->show();
    dialog->raise();
    dialog->FindEdit->setFocus();
}

// ---- Help ------------------------------------------------------------------------------------

void TScriptEditorForm::LoadHelpTree()
{
    HelpTree->clear();
    TqvTreeObject* root = Root();
    // Without an open root there is no help; the tree stays empty, and editing works as usual.
    if (!root)
        return;
    TqvTreeObject* developers = root->FindChild(QStringLiteral("Developers"));
    const QString type = QStringLiteral("Development");
    // Creates the folder if it is missing and corrects its type if it is wrong. When it is already
    // right, no command group is opened.
    if (!developers || developers->ItemType() != type)
        InCommandGroup(QStringLiteral("Developer Help"), [&] {
            if (!developers)
                developers = TqvTreeObject::New<TqvFolder>(root, false, type, QStringLiteral("Developers"));
            else
                developers->SetType(type);
        });
    if (!developers)
        return;
    // Objects load their contents on demand, so each level is loaded before its children are
    // looked up.
    if (!developers->Loaded())
        developers->Load();
    TqvTreeObject* help = developers->FindChild(QStringLiteral("_Quarvelle Help"));
    QStringList declarations;
    // Goes through the help objects depth first, adding a node for each and collecting the
    // declarations for the call tips on the way.
    std::function<void(QTreeWidgetItem*, TqvTreeObject*)> add = [&](QTreeWidgetItem* AParent, TqvTreeObject* AObject) {
        if (!AObject->Loaded())
            AObject->Load();
        TqvTreeObjectList* items = AObject->Items();
        // The list is tested in the loop because an object may have none.
        for (int i = 0; items && i < items->Count(); ++i) {
            TqvTreeObject* child = items->GetItem(i);
            if (!child)
                continue;
            if (!child->Loaded())
                child->Load();
            // The name that a double click inserts, which may differ from the object's own name
            // shown in the tree.
            QString name = helpProperty(child, QStringLiteral("NAME"));
            if (name.isEmpty())
                name = child->GetName();
            const QString declaration = helpProperty(child, QStringLiteral("DECLARATION"));
            auto* node = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(HelpTree);
            node->setText(0, child->GetName());
            // These data roles are read by number in the double-click handler and in ShowHelp: 2
            // type, 3 name, 4 declaration, 5 page. They have to be changed in step.
            node->setData(0, Qt::UserRole + 2, helpProperty(child, QStringLiteral("TYPE")));
            node->setData(0, Qt::UserRole + 3, name);
            node->setData(0, Qt::UserRole + 4, declaration);
            node->setData(0, Qt::UserRole + 5, helpProperty(child, QStringLiteral("HTMLSOURCE")));
            if (!declaration.isEmpty())
                declarations << declaration;
            add(node, child);
        }
    };
    if (help)
        add(nullptr, help);
    // Replaces the former list even when nothing was found, so no old declarations remain.
    if (FAPIs)
        FAPIs->Declarations = declarations;
}

QStringList TScriptEditorForm::HelpDeclarations() const { return FAPIs ? FAPIs->Declarations : QStringList(); }

void TScriptEditorForm::ShowHelp()
{
    QTreeWidgetItem* node = HelpTree->currentItem();
    if (!node)
        return;
    // Help pages come with plugin packages: shown as rich text, never run.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ScriptHelp"));
    dialog.setWindowTitle(node->text(0));
    auto* layout = new QVBoxLayout(&dialog);
    auto* browser = new QTextBrowser(&dialog);
    // Otherwise a click on a link would make the browser leave the page and try to load the
    // target.
    browser->setOpenLinks(false);
    browser->setHtml(node->data(0, Qt::UserRole + 5).toString());
    layout->addWidget(browser);
    dialog.resize(800, 600);
    // The screen under the middle of the editor, so that help opens on the same monitor; if that
    // point is on no screen, the primary one is used.
    QScreen* screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Half of 800 by 600 is taken off the screen's centre, which puts the dialog in the middle.
    if (screen)
        dialog.move(screen->geometry().center() - QPoint(400, 300));
    dialog.exec();
}

// ---- Bounds ----------------------------------------------------------------------------------

void TScriptEditorForm::PlaceInWorkArea()
{
    // The present geometry supplies the default for every value that has not been stored yet.
    QRect r = geometry();
    if (TqvSettings* s = Settings()) {
        r = QRect(s->GetSettingAsInteger(QStringLiteral("Script Editor\\Left"), r.left()),
                  s->GetSettingAsInteger(QStringLiteral("Script Editor\\Top"), r.top()),
                  s->GetSettingAsInteger(QStringLiteral("Script Editor\\Width"), r.width()),
                  s->GetSettingAsInteger(QStringLiteral("Script Editor\\Height"), r.height()));
    }
    // A stored position may lie on a monitor that is no longer connected; the primary screen then
    // takes over, and the rectangle is fitted into its work area.
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        r = ForceRectOntoDesktopWorkArea(r, screen->availableGeometry());
    setGeometry(r);
}

void TScriptEditorForm::SaveBounds()
{
    TqvSettings* s = Settings();
    // Before the first placement the geometry is still the constructor's, and saving it would
    // overwrite the stored bounds.
    if (!s || !FPlaced)
        return;
    const QRect r = geometry();
    // Window bounds are layout: kept, never undone.
    WithoutUndo([&] {
        s->SetSetting(QStringLiteral("Script Editor\\Left"), Value(r.left()), false);
        s->SetSetting(QStringLiteral("Script Editor\\Top"), Value(r.top()), false);
        s->SetSetting(QStringLiteral("Script Editor\\Width"), Value(r.width()), false);
        s->SetSetting(QStringLiteral("Script Editor\\Height"), Value(r.height()), false);
    });
}

void TScriptEditorForm::showEvent(QShowEvent* AEvent)
{
    // Placed on the first show only, so hiding and showing again keeps the position the user
    // chose.
    if (!FPlaced) {
        PlaceInWorkArea();
        FPlaced = true;
    }
    TqvForm::showEvent(AEvent);
    FShowErrors = true;
    UpdateCaption();
    UpdateStatus();
    // Called directly, as the timer's first tick comes 200 ms later.
    UpdateClock();
    FClock->start();
    UpdateButtons();
}

void TScriptEditorForm::moveEvent(QMoveEvent* AEvent)
{
    TqvForm::moveEvent(AEvent);
    // Moves before the first placement or while hidden are not the user's and are not saved.
    if (FPlaced && isVisible())
        FBoundsTimer->start();
}

void TScriptEditorForm::resizeEvent(QResizeEvent* AEvent)
{
    TqvForm::resizeEvent(AEvent);
    if (FPlaced && isVisible())
        FBoundsTimer->start();
}

bool TScriptEditorForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == WatchList && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        // Combinations with Shift, Ctrl or Alt keep their usual meaning in the list.
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            return TqvForm::eventFilter(AObject, AEvent);
        // The Return that ends an in-place edit reaches the list too.
        if (auto* editor = WatchList->findChild<QLineEdit*>(); editor && editor->isVisible())
            return TqvForm::eventFilter(AObject, AEvent);
        switch (key->key()) {
        case Qt::Key_Insert: AddWatchAction->trigger(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // On the empty last line this asks for a new watch, on any other it changes the
            // existing one. Returning true keeps the list from handling the key as well.
            EditWatch(WatchList->currentRow());
            return true;
        case Qt::Key_Delete: DeleteWatch(WatchList->currentRow()); return true;
        default: break;
        }
    }
    return TqvForm::eventFilter(AObject, AEvent);
}

// ---- The service -----------------------------------------------------------------------------

void TqvProgramScriptService::OpenScriptEditor(TqvObject* AScriptProperty)
{
    // An object of another type casts to null, which Execute ignores.
    TScriptEditorForm::Execute(dynamic_cast<TqvScriptProperty*>(AScriptProperty));
}

void InstallProgramScriptService()
{
    // Registered by address, so it has to live as long as the program does.
    static TqvProgramScriptService service;
    SetScriptService(&service);
}
