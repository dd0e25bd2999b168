#pragma once
// The script editor: the window in which the script of one script property
// is written, compiled, run and debugged (breakpoints, stepping, watches),
// its parameter names edited with test values, saved to and loaded from
// script files, and written back into the property.
//
// Runs are synchronous: Run, Step Over and Trace Into on an idle script call
// into the engine, which returns when the script ends; while it is paused
// the debugger's wait runs a nested event loop, from which every further
// command (also closing the window) comes. Closing while a run is in
// progress halts it and frees the window once the run has unwound.
#include "model/qvObjectGuard.h"
#include "scripting/qvScript.h"
#include "shell/forms/qvForm.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QsciLexer;
class QsciScintilla;
class TqsCompletion;
class TqsDebugger;
class TqsEngine;
class TqvScriptEditorAPIs;
class TqvScriptProperty;
class TScript;

// The window's own message: repeats the debug action in its first
// parameter once a halted run has unwound.
constexpr int WM_DEBUGACTION = 1025;

enum TDebugAction { daNone = 0, daRun = 1, daTraceInto = 2, daStepOver = 3, daReturn = 4, daRunTo = 5 };

class TScriptEditorForm : public TqvForm
{
    Q_OBJECT
public:
    // Opens the editor of the property, or brings its open one to the front.
    static void Execute(TqvScriptProperty* AProperty);
    // The open editor of a property; nil when none.
    static TScriptEditorForm* EditorOf(const TqvObject* AProperty);

    explicit TScriptEditorForm(TqvScriptProperty* AProperty);
    ~TScriptEditorForm() override;

    void ObjectRemoved(TqvObject* AObject) override;
    void Localize() override;

    TqvScriptProperty* Property() const { return fproperty.Get(); }
    TqsEngine* Scripter() const { return fscripter; }
    TqsDebugger* Debugger() const { return FDebugger; }
    bool Modified() const { return FModified; }
    // Whether the text or the parameters differ from what the property holds.
    bool Changed() const;

    // The commands (also reachable through the ribbon's actions).
    void Accept();
    void Save();
    void CancelScript();
    bool Compile();
    void Run();
    void Pause();
    void StepOver();
    void TraceInto();
    void ResetScript();
    void ShowExecutionPoint();
    void ToggleBreak();
    void ViewBreak();
    void EditParameters();
    void ParametersOk();
    void ParametersCancel();
    void SaveToFile();
    void LoadFromFile();
    // The same with the file name given (the file dialogs call these).
    void SaveToFileNamed(const QString& AFileName);
    bool LoadFromFileNamed(const QString& AFileName);
    void EditSettings();
    void ChangeFont();
    void FindText();

    // A click (ADouble: a double click) in the gutter of an editor line
    // (from 0).
    void GutterClick(int ALine, bool ADouble);
    bool HasBreakpointMark(int ALine) const;
    bool HasBookmark(int ALine) const;
    bool IsExecutableMark(int ALine) const;
    // The editor line of the active line marker; -1 when hidden.
    int ActiveLine() const;

    // Watches: the list's rows, placeholder last.
    void AddWatch(const QString& AExpression);
    void EditWatch(int ARow);
    void DeleteWatch(int ARow);
    void RefreshWatches();
    QStringList WatchTexts() const;

    // Debug output.
    void Output(const QString& AText);
    void ClearOutput();

    // The hover hint of the token at an editor position; empty for none.
    QString HintAt(int ALine, int AIndex) const;
    // The completion names at the caret.
    QStringList CompletionAt(int ALine, int AIndex) const;

    // Widgets, exposed for the tests and the benchmark.
    QsciScintilla* Editor = nullptr;
    QsciLexer* Styler() const { return fstyler; }
    QTreeWidget* CodeExplorer = nullptr;
    QTreeWidget* HelpTree = nullptr;
    QToolButton* ShowHelpButton = nullptr;
    QListWidget* WatchList = nullptr;
    QListWidget* OutputList = nullptr;
    QList<QLabel*> StatusPanels;
    QWidget* ParametersPanel = nullptr;
    QTableWidget* ParameterGrid = nullptr;
    QWidget* CompilePanel = nullptr;
    QLabel* CompileStatus = nullptr;
    QProgressBar* CompileProgress = nullptr;
    QWidget* LeftPane = nullptr;

    QAction *AcceptAction, *SaveAction, *CancelAction;
    QAction *RunAction, *PauseAction, *CompileAction;
    QAction *ExecutionPointAction, *ResetAction, *StepOverAction, *TraceIntoAction, *ReturnAction, *RunToAction;
    QAction *ToggleBreakAction, *ViewBreakAction;
    QAction *EditParametersAction, *SaveToFileAction, *LoadFromFileAction, *SettingsAction, *ChangeFontAction;
    QAction *AddWatchAction, *EditWatchAction, *DeleteWatchAction, *ClearOutputAction, *FindAction;

    // The help topics' declarations given to the parameter hints.
    QStringList HelpDeclarations() const;
    // Opens the help of a help-tree node (modal); the tests answer it.
    void ShowHelp();

protected:
    bool event(QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void buildWindow();
    void buildRibbon();
    void setupEditor();
    void InitScripter();
    void LoadHelpTree();
    void UpdateButtons();
    void UpdateCaption();
    void UpdateStatus();
    void UpdateClock();
    void EnsureWatchPlaceholder();
    void UpdateCodeExplorer();
    bool PrepareScriptToRun();
    bool RunningModeCheck();
    void AfterDebugCommand();
    void DoDebugAction(TDebugAction AAction);
    // Runs an engine call that may start a run; the window is freed after
    // it when it was closed meanwhile.
    void RunGuarded(const std::function<void()>& ACall);
    void TextEdited();
    void OnDebugHook();
    void OnRunningChanged();
    void OnPauseChanged();
    void OnCompileError(int ALine, int ACol, const QString& AMessage, bool& ARaise);
    void SaveBounds();
    void PlaceInWorkArea();
    QString PropertyName() const;
    void SetActiveLine(int ALine);
    QString EditorText() const;
    QStringList GridNames() const;
    void WriteBack(const QString& AGroupName, const std::function<void(TqvScriptProperty*)>& AChange);

    std::function<void()> FOldDebugHook, FOldRunningChanged, FOldPauseChanged;
    std::function<void(int, int, const QString&, bool&)> FOnCompileError;
    std::function<void()> FOldWait;
    bool FModified = true;
    int FLastModifiedAnswer = 0;
    bool FShowErrors = false;
    bool FUpdateWatches = false;
    TDebugAction FDebugAction = daNone;
    QsciLexer* fstyler = nullptr;
    TqsEngine* fscripter = nullptr;
    QString foriginalcode;
    QString foriginalparams;
    TqvGuardedRef<TqvScriptProperty> fproperty;
    std::unique_ptr<TScript> FScript;

    // The debugger the editor attached (nil when the engine had one).
    std::unique_ptr<TqsDebugger> FOwnDebugger;
    TqsDebugger* FDebugger = nullptr;
    TqvScriptEditorAPIs* FAPIs = nullptr;
    int FRunDepth = 0;
    bool FFreeAfterRun = false;
    bool FHalting = false;
    bool FPlaced = false;
    bool FCompiling = false;
    int FActiveLine = -1;
    int FLastGutterLine = -1;
    qint64 FLastGutterTime = 0;
    QTimer* FClock = nullptr;
    QTimer* FBoundsTimer = nullptr;
    QString FCaptionName;
    // The property's name when the window opened, for the caption once the
    // property is gone.
    QString FPropertyName;
};

// The program's script service: the engine's scripts and this editor.
class TqvProgramScriptService : public TqvEngineScriptService
{
public:
    void OpenScriptEditor(TqvObject* AScriptProperty) override;
};
// Installs the script service with the editor as OpenScriptEditor (the
// program's start-up does this).
void InstallProgramScriptService();
