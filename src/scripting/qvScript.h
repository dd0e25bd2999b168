#pragma once
// One runnable script of the tree: its source, dialect, declared parameters,
// the value it produced and the engine it runs on. The engine is configured
// from the settings folder "Settings\Scripting" and gets the program's
// libraries, classes, constants and global functions. That set-up is done
// once per dialect in a shared prototype engine; each script's engine is made
// from it, so a script made for one run costs little.
#include "model/qvServices.h"
#include "pages/qvGeometry.h"
#include "platform/scripter/qsEngine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class TqvTreeObject;
namespace pugi { class xml_node; }

// The engine classes of the two dialects; a script's ScripterClass is one of
// them, or nil (then nothing can run).
struct TScripterClassInfo
{
    const char* ClassName;
    TqsDialect Dialect;
};
using TScripterClass = const TScripterClassInfo*;
extern const TScripterClassInfo TatPascalScripter;
extern const TScripterClassInfo TatBasicScripter;
TScripterClass ScripterClassOf(TqvScriptDialect ADialect);

class TScript : public IqvScript
{
public:
    // Without a class: the Pascal-like one.
    TScript();
    explicit TScript(TScripterClass AScripterClass);
    ~TScript() override;
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    // Configures the engine when needed and returns it (nil without a
    // ScripterClass); callers add constants and objects of their own.
    TqsEngine* GetScripter();
    void InitializeScripter();

    // An automation object (TqvAutomationRef) becomes an object of its
    // interface's class that the script keeps until the constant is given
    // another value or the script is freed.
    void AddConstant(const QString& AName, const QVariant& AValue) override;
    // Runs SourceCode: the n-th value of AParameterList becomes the constant
    // of the n-th declared parameter (missing ones empty texts). A script
    // re-entered while it runs cancels the current pointer tool instead.
    // AAutoRefresh and AForceEndFormulaUpdate have no effect. With
    // AHideErrors an error reaches the caller (EqvException), otherwise it
    // is shown in a message box. With FreeOnTerminate the script deletes
    // itself at the end.
    void Execute(const QStringList& AParameterList, bool AAutoRefresh = false, bool AForceEndFormulaUpdate = false,
                 bool AHideErrors = false) override;

    // The script's own XML element (the caller names it): "Name", "Script",
    // "VersionRequired", "ReadOnly", "ScriptType" and the "Parameters"
    // children. SaveToXML writes Booleans as "True"/"False", SaveToXML2 as
    // "-1"/"0". LoadFromXML appends to ParameterList.
    virtual void SaveToXML(pugi::xml_node ANode);
    virtual void SaveToXML2(pugi::xml_node ANode);
    virtual void LoadFromXML(pugi::xml_node ANode);
    // Copies name, source, class, version, parameter names and ReadOnly; not
    // the engine, the result or the owning property.
    virtual void CopyFrom(const TScript* ASource);

    // The display update of the script function BeginUpdate: the forms and
    // the linked job held until EndDisplayUpdate or the end of the run.
    void BeginDisplayUpdate();
    void EndDisplayUpdate();
    bool BeginUpdateCalled() const { return FBeginUpdateCalled; }

    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool AValue) { FFreeOnTerminate = AValue; }
    TqsEngine* Scripter() const { return FScripter.get(); }
    TqvScriptDialect Dialect() const { return ScripterClass == &TatBasicScripter ? sdBasic : sdPascal; }

    // The windows a run made (NewForm, TForm.Create, controls without a
    // parent); freed after every run, newest first. A window that its
    // parent freed earlier reads as null here.
    std::vector<QPointer<QObject>> FormList;
    TFloatPoint ResultPoint{};
    TFloatPoint ResultPoint2{};
    bool ScripterInitialized = false;
    // String lists the script made (TStringList.Create, GetSelectionList):
    // engine objects, freed after every run.
    QList<void*> StringListList;
    QString VersionRequired;
    bool ReadOnly = false;
    TScripterClass ScripterClass = &TatPascalScripter;

    // The script an engine runs for (handlers find their script here).
    static TScript* Of(const TqsEngine& AEngine) { return static_cast<TScript*>(AEngine.Host); }

private:
    void ApplyScriptSettings(TqsEngine& AEngine);
    void FreeRunObjects();

    bool FBeginUpdateCalled = false;
    bool FFreeOnTerminate = false;
    // Declared before the engine, so that the engine goes first.
    QHash<QString, std::shared_ptr<void>> FConstantObjects;
    std::unique_ptr<TqsEngine> FScripter;
    TqvTreeObject* FUpdatedJob = nullptr;
};

// The folder "Settings\Scripting", made with its three settings when
// missing; nil without a settings object.
TqvTreeObject* GetScriptSettings();

// Applies "Search Path" (existing folders, last line first; the others are
// removed from the setting), "Allow DLL Calls" and "Use Script Files" to an
// engine. Setting changes belong to the caller's change group.
void ApplyStoredScriptSettings(TqsEngine& AEngine);

// What the program adds to every engine, in start-up order: libraries (after
// the engine's own) and global functions (handlers reach their script
// through TScript::Of). Registering drops the configured prototypes, so the
// next script is configured with the addition.
using TScriptLibraryFactory = std::function<std::shared_ptr<TqsLibrary>()>;
void RegisterScriptLibrary(TScriptLibraryFactory AFactory);
using TScriptFunctionsInstaller = std::function<void(TqsEngine& AEngine)>;
void RegisterScriptFunctions(TScriptFunctionsInstaller AInstaller);
// The configured engine of a dialect that script engines are made from.
std::shared_ptr<const TqsEngine> ScriptPrototype(TqsDialect ADialect);
void ResetScriptPrototypes();

// The script service the program installs: TScript on the engine above.
class TqvEngineScriptService : public IqvScriptService
{
public:
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect ADialect) override;
};

// Installs the script service (done by the program's start-up).
void InstallScriptService();
