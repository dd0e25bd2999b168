/*
 * Runs the program's Pascal and Basic scripts. One prototype engine per dialect holds what is
 * common to all scripts: libraries, classes, constants and functions. A TScript makes its own
 * engine from the prototype when first needed and adds the stored settings, the application object
 * and itself as "Self". Execute then sets the source and parameters, runs the engine, leaves the
 * outcome in ScriptResult and frees what the run created. Libraries and functions must be
 * registered before an engine is made, since an existing engine is not rebuilt for them.
 */
#include "scripting/qvScript.h"

#include "model/qvChangeGroupSteps.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvFiles.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvFormulaTags.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/com/qvAutomationObjects.h"
#include "scripting/com/qvAutomationScript.h"
#include "scripting/qvScriptRunWatch.h"

#include <pugixml.hpp>

// The class names are written to XML as "ScriptType" and compared on loading, so a renamed one
// would no longer match scripts already saved.
const TScripterClassInfo TatPascalScripter{"TatPascalScripter", qdPascal};
const TScripterClassInfo TatBasicScripter{"TatBasicScripter", qdBasic};

// Every dialect other than sdBasic gets the Pascal scripter.
TScripterClass ScripterClassOf(TqvScriptDialect ADialect)
{
    return ADialect == sdBasic ? &TatBasicScripter : &TatPascalScripter;
}

namespace {

// Factories and installers run in the order of their registration. Prototypes holds Pascal at
// index 0 and Basic at index 1.
struct TScriptRegistry
{
    std::vector<TScriptLibraryFactory> Libraries;
    std::vector<TScriptFunctionsInstaller> Functions;
    std::shared_ptr<const TqsEngine> Prototypes[2];
};
TScriptRegistry& scriptRegistry()
{
    // Created on the first call, so even a registration made during static initialisation finds it
    // ready.
    static TScriptRegistry r;
    return r;
}

struct TNamedConstant
{
    const char* Name;
    int Value;
};
// The integer constants every engine gets, in the order they are added.
const TNamedConstant cKeyConstants[] = {
    {"EnterKey", 13}, {"TabKey", 9}, {"UpArrow", 38}, {"DownArrow", 40}, {"LeftArrow", 37}, {"RightArrow", 39},
    {"EscKey", 27}, {"EscapeKey", 27}, {"InsertKey", 45}, {"DelKey", 46}, {"DeleteKey", 46}, {"HomeKey", 36},
    {"EndKey", 35}, {"PageUpKey", 33}, {"PageDownKey", 34}, {"F1Key", 112}, {"F2Key", 113}, {"F3Key", 114},
    {"F4Key", 115}, {"F5Key", 116}, {"F6Key", 117}, {"F7Key", 118}, {"F8Key", 119}, {"F9Key", 120},
    {"F10Key", 121}, {"F11Key", 122}, {"F12Key", 123}};
// The groups reuse the same numbers: ptNumber and ptNormal are both 0, so a value has a meaning
// only together with the call it is passed to.
const TNamedConstant cOtherConstants[] = {
    {"CtrlKey", 17}, {"ShiftKey", 16}, {"AltKey", 18},
    {"ptNumber", 0}, {"ptColor", 1}, {"ptText", 2}, {"ptMemo", 3}, {"ptCheckBox", 4}, {"ptPath", 5},
    {"ptImage", 6}, {"ptLargeImage", 7}, {"ptType", 8}, {"ptScript", 9}, {"ptFile", 10}, {"ptLargeFile", 11},
    {"ptFileName", 12}, {"ptConnectionString", 13}, {"ptSlider", 14}, {"ptDimension", 15},
    {"inpStoreLocal", 0}, {"inpStoreParent", 1},
    {"ltSimpleList", 0}, {"ltList", 1}, {"ltTreeList", 2}, {"ltExecutePlugin", 3}, {"ltAutoList", 4},
    {"iaNormal", 0}, {"iaIgnore", 1}, {"iaInheritFormula", 2}, {"iaInheritResult", 3}, {"iaFlatten", 4},
    {"stEvent", 0}, {"stMethod", 1},
    {"slPascal", 0}, {"slBasic", 1}, {"slExecute", 2},
    {"ptNormal", 0}, {"ptArc", 1}, {"ptArcChild", 2}};

void addIntConstants(TqsEngine& E, const TNamedConstant* AFirst, const TNamedConstant* ALast)
{
    for (const TNamedConstant* c = AFirst; c != ALast; ++c)
        E.AddConstant(QLatin1String(c->Name), TqsVariant(int64_t(c->Value)));
}

// TStringList's constructor and destructors record the lists in the running
// script's StringListList; the engine frees what a run leaves.
void defineStringListHandlers(TqsEngine& E)
{
    TqsClass* sl = E.FindClass(QStringLiteral("TStringList"));
    TqsMethod* create = sl ? sl->FindMethod(QStringLiteral("Create")) : nullptr;
    if (!create)
        return;
    // The handler is copied out before "Create" is defined again. The new definition calls it for
    // the real construction and then notes the instance it returned.
    TqsHandler make = create->Handler;
    sl->DefineMethod(QStringLiteral("Create"), 0, tkObject, sl, [make](TqsCallContext& c) {
        make(c);
        if (TScript* s = TScript::Of(c.Engine()); s && c.Result().Type == vtObject)
            s->StringListList.append(c.Result().O.Instance);
    }, true);
    // The instance leaves the script's list before it is freed; otherwise FreeRunObjects would
    // free it a second time at the end of the run. The script is looked up at call time, because
    // the handler sits in a prototype shared by many scripts.
    auto destroy = [](TqsCallContext& c) {
        void* instance = c.Instance();
        if (TScript* s = TScript::Of(c.Engine()))
            s->StringListList.removeAll(instance);
        c.Engine().FreeObject(instance);
    };
    sl->DefineMethod(QStringLiteral("Destroy"), 0, tkNone, nullptr, destroy);
    sl->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr, destroy);
}

// Steps of the engine set-up that do not depend on the settings or on the
// script: libraries, classes, constants, the Basic "Result" and the global
// functions.
std::shared_ptr<const TqsEngine> buildPrototype(TqsDialect ADialect)
{
    auto e = std::make_shared<TqsEngine>(ADialect);
    for (const auto& f : scriptRegistry().Libraries)
        if (f)
            e->AddLibrary(f());
    // Comes after the libraries, so that a TStringList defined by one of them is found as well.
    defineStringListHandlers(*e);
    e->DefineClass(QStringLiteral("TDataSet"));
    TqsClass* scriptClass = e->DefineClass(QStringLiteral("TScript"));
    // Filled per script: the automation object and the script itself.
    e->AddConstant(QStringLiteral("Application"), TqsVariant());
    e->AddConstant(QStringLiteral("Quarvelle"), TqsVariant());
    // The null instance is a placeholder, but the class matters: InitializeScripter reads it back
    // from this constant when it puts the real script in.
    e->AddObject(QStringLiteral("Self"), nullptr, scriptClass);
    addIntConstants(*e, std::begin(cKeyConstants), std::end(cKeyConstants));
    e->AddConstant(QStringLiteral("CrLf"), TqsVariant(QStringLiteral("\r\n")));
    addIntConstants(*e, std::begin(cOtherConstants), std::end(cOtherConstants));
    // A Basic script hands back its value by assigning "Result", which goes straight into
    // ScriptResult. Pascal needs no such property here, as Execute takes the engine's return
    // value.
    if (ADialect == qdBasic)
        e->DefineProperty(
            QStringLiteral("Result"), tkVariant,
            [](TqsCallContext& c) {
                if (TScript* s = TScript::Of(c.Engine()))
                    c.SetResult(TqsVariant::FromQVariant(s->ScriptResult));
            },
            [](TqsCallContext& c) {
                if (TScript* s = TScript::Of(c.Engine()))
                    s->ScriptResult = c.Value().ToQVariant();
            });
    e->AddConstant(QStringLiteral("CurrentVersion"), TqsVariant(CurrentVersion4));
    // The installers run last and so can build on every class and constant defined above.
    for (const auto& f : scriptRegistry().Functions)
        if (f)
            f(*e);
    return e;
}

// The application's automation object, from the formula script objects'
// provider (asked without a property); empty until it exists.
QVariant applicationObject()
{
    const TqvFormulaScriptObjects& provider = FormulaScriptObjects();
    if (!provider)
        return QVariant();
    QVariant application, unused;
    provider(nullptr, application, unused);
    return application;
}

TqvProperty* findOrNewSetting(TqvTreeObject* AFolder, const QString& AName, TqvClass AClass)
{
    return AFolder->Properties()->FindOrNew(AName, AClass, QString());
}

} // namespace

// Builds the dialect's prototype on the first request and reuses it until a registration resets
// it. Whoever holds an older one keeps it alive through the shared pointer.
std::shared_ptr<const TqsEngine> ScriptPrototype(TqsDialect ADialect)
{
    auto& slot = scriptRegistry().Prototypes[ADialect == qdBasic ? 1 : 0];
    if (!slot)
        slot = buildPrototype(ADialect);
    return slot;
}

void ResetScriptPrototypes()
{
    scriptRegistry().Prototypes[0].reset();
    scriptRegistry().Prototypes[1].reset();
}

void RegisterScriptLibrary(TScriptLibraryFactory AFactory)
{
    scriptRegistry().Libraries.push_back(std::move(AFactory));
    // A prototype already built lacks the new library, so both are dropped and built again on the
    // next request.
    ResetScriptPrototypes();
}

void RegisterScriptFunctions(TScriptFunctionsInstaller AInstaller)
{
    scriptRegistry().Functions.push_back(std::move(AInstaller));
    ResetScriptPrototypes();
}

TqvTreeObject* GetScriptSettings()
{
    TqvSettings* settings = Settings();
    if (!settings)
        return nullptr;
    // An existing folder is returned as it is. Properties it lacks are added later, when
    // applyStoredScriptSettings asks for them.
    if (TqvTreeObject* f = settings->FindChild(QStringLiteral("Scripting")))
        return f;
    // A setting, made the first time a script runs: never part of the
    // command that happened to run the script, so Undo leaves it.
    TqvTreeObject* f = nullptr;
    WithoutUndo([&] {
        f = TqvTreeObject::New(TqvFolder::StaticClass(), settings, false, QStringLiteral("Folder"),
                               QStringLiteral("Scripting"));
        if (TqvProperty* name = f->Properties()->ByName(QStringLiteral("Name")))
            name->SetIsInput(false);
        findOrNewSetting(f, QStringLiteral("Search Path"), TqvMemoProperty::StaticClass())->SetIsInput(true);
        // Both switches start as "True", so a new installation allows DLL calls and script files
        // until the user changes them.
        for (const char* n : {"Allow DLL Calls", "Use Script Files"}) {
            TqvProperty* p = findOrNewSetting(f, QLatin1String(n), TqvCheckBoxProperty::StaticClass());
            p->SetIsInput(true);
            p->SetFormula(QStringLiteral("True"));
        }
        f->Save();
    });
    return f;
}

// ---- TScript ----------------------------------------------------------------------------

TScript::TScript() : TScript(&TatPascalScripter) {}

TScript::TScript(TScripterClass AScripterClass) : VersionRequired(CurrentVersion4), ScripterClass(AScripterClass) {}

// The run's objects go before the engine because the string lists are freed through it. Errors
// from the engine's own end are swallowed, since an exception leaving a destructor would end the
// program.
TScript::~TScript()
{
    if (FBeginUpdateCalled)
        EndDisplayUpdate();
    FreeRunObjects();
    try {
        FScripter.reset();
    } catch (...) {
    }
}

void TScript::FreeRunObjects()
{
    // Newest first: a window made later may sit on one made earlier.
    std::vector<QPointer<QObject>> forms;
    // The list is emptied before the first deletion, so code run by a closing form meets no
    // half-freed entries. A form already destroyed reads as null from its QPointer, and deleting
    // null does nothing.
    forms.swap(FormList);
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        delete it->data();
    // Works on a copy for the same reason: the member list is already empty while the engine frees
    // the instances.
    const QList<void*> lists = StringListList;
    StringListList.clear();
    if (FScripter)
        for (void* l : lists)
            FScripter->FreeObject(l);
}

namespace {
void applyStoredScriptSettings(TqvTreeObject* folder, TqsEngine& AEngine)
{
    folder->BeginUpdate();
    try {
        TqvProperty* path = findOrNewSetting(folder, QStringLiteral("Search Path"), TqvMemoProperty::StaticClass());
        path->SetIsInput(true);
        const QString text = path->ResultAsString();
        // An empty setting leaves the engine's own search path untouched; any text replaces it
        // completely.
        if (!text.isEmpty()) {
            AEngine.SearchPath.clear();
            QString lines = text;
            // The pair must be replaced before the single return, or each "\r\n" would turn into
            // two line breaks.
            lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            QStringList list = lines.split(QLatin1Char('\n'));
            // Last line first: later lines are searched first.
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                // Going backwards also keeps the remaining indexes valid after removeAt. With the
                // lines "X", an empty one and "Y", both folders existing, the engine gets Y, X and
                // the list keeps X, Y.
                if (!list.at(i).isEmpty() && DirectoryExists(list.at(i)))
                    AEngine.SearchPath.append(list.at(i));
                else
                    list.removeAt(i);
            }
            path->BeginUpdate();
            // The pruned list is written back, so a folder that does not exist at this moment,
            // such as one on a drive not connected, disappears from the stored setting for good.
            path->SetFormula(list.join(QStringLiteral("\r\n")));
            path->EndUpdate();
        }
        // A value that does not convert to a boolean counts as true, here and for the script files
        // below.
        AEngine.AllowDLLCalls =
            VarToBoolDef(findOrNewSetting(folder, QStringLiteral("Allow DLL Calls"), TqvCheckBoxProperty::StaticClass())
                             ->GetResultValue(),
                         true);
        AEngine.UseScriptFiles =
            VarToBoolDef(findOrNewSetting(folder, QStringLiteral("Use Script Files"), TqvCheckBoxProperty::StaticClass())
                             ->GetResultValue(),
                         true);
    } catch (...) {
        folder->EndUpdate();
        throw;
    }
    folder->EndUpdate();
}
} // namespace

// Errors go to the caller here, whereas TScript::ApplyScriptSettings shows them in a message.
void ApplyStoredScriptSettings(TqsEngine& AEngine)
{
    if (TqvTreeObject* folder = GetScriptSettings())
        applyStoredScriptSettings(folder, AEngine);
}

void TScript::ApplyScriptSettings(TqsEngine& AEngine)
{
    TqvTreeObject* folder = nullptr;
    try {
        folder = GetScriptSettings();
        if (!folder)
            return;
        // The settings this reads (and the search path it prunes) stay
        // outside the undo history of whatever runs the script.
        WithoutUndo([&] { applyStoredScriptSettings(folder, AEngine); });
    } catch (const EqvException& e) {
        // The message does not stop the set-up: InitializeScripter goes on with the settings that
        // were applied before the error.
        DialogService()->ShowMessage(QStringLiteral("Initialize Error: \n") + e.Message());
    } catch (const std::exception& e) {
        DialogService()->ShowMessage(QStringLiteral("Initialize Error: \n") + QString::fromUtf8(e.what()));
    }
}

void TScript::InitializeScripter()
{
    if (!ScripterClass) {
        DialogService()->ShowMessage(QStringLiteral("NoScripterClass"));
        return;
    }
    // LoadFromXML and CopyFrom can change the dialect of a script that already has an engine. The
    // engine is then replaced, and constants added to the former one through AddConstant are not
    // carried over.
    if (!FScripter || FScripter->Dialect() != ScripterClass->Dialect) {
        try {
            FScripter.reset();
        } catch (...) {
        }
        FScripter = std::make_unique<TqsEngine>(ScriptPrototype(ScripterClass->Dialect));
        FScripter->Host = this;
        ScripterInitialized = false;
    }
    if (ScripterInitialized)
        return;
    TqsEngine& e = *FScripter;
    // The default for when no settings can be read; the stored value, if there is one, overrides
    // it in the next call.
    e.UseScriptFiles = true;
    ApplyScriptSettings(e);
    e.UnitExtension = QStringLiteral(".pas");
    // The libraries, classes, constants and functions come with the
    // prototype; what belongs to this script is set here.
    const QVariant application = applicationObject();
    if (application.metaType() == QMetaType::fromType<TqvAutomationRef>()) {
        // The object stays alive while the script holds it.
        std::shared_ptr<TAutoIntfObject> object = application.value<TqvAutomationRef>().Object;
        // The script value is made from the bare pointer, so the shared pointer stored in
        // FConstantObjects below is what keeps the object alive.
        const TqsVariant value = AutomationScriptValue(e, object.get());
        e.AddConstant(QStringLiteral("Application"), value);
        e.AddConstant(QStringLiteral("Quarvelle"), value);
        FConstantObjects.insert(QStringLiteral("application"), std::move(object));
    } else {
        const TqsVariant value = TqsVariant::FromQVariant(application);
        e.AddConstant(QStringLiteral("Application"), value);
        e.AddConstant(QStringLiteral("Quarvelle"), value);
    }
    TqsVariant self;
    // Fetches the prototype's placeholder for its class, then defines "Self" again with this
    // script as the instance.
    e.FindConstant(QStringLiteral("Self"), self);
    e.AddObject(QStringLiteral("Self"), this, self.Type == vtObject ? self.O.Class : nullptr);
    // Set only at the very end: if a step above throws, the next call goes through the whole
    // set-up again.
    ScripterInitialized = true;
}

// The result can be null, as no engine is made while ScripterClass is null.
TqsEngine* TScript::GetScripter()
{
    InitializeScripter();
    return FScripter.get();
}

void TScript::AddConstant(const QString& AName, const QVariant& AValue)
{
    TqsEngine* e = GetScripter();
    if (!e)
        return;
    // The key ignores case, so "Doc" and "DOC" share one entry for the object held.
    const QString key = AName.toLower();
    if (AValue.metaType() == QMetaType::fromType<TqvAutomationRef>()) {
        std::shared_ptr<TAutoIntfObject> object = AValue.value<TqvAutomationRef>().Object;
        e->AddConstant(AName, AutomationScriptValue(*e, object.get()));
        // The wrapper the constant held before goes only now.
        FConstantObjects.insert(key, std::move(object));
        return;
    }
    e->AddConstant(AName, TqsVariant::FromQVariant(AValue));
    // A plain value needs no holder. The object held under this name is let go only after the
    // constant has stopped referring to it.
    FConstantObjects.remove(key);
}

// Runs the script once and waits for its end. The two unnamed flags have no effect. With
// AHideErrors errors are thrown to the caller, without it they are shown in a message and the call
// returns normally.
void TScript::Execute(const QStringList& AParameterList, bool, bool, bool AHideErrors)
{
    // Cleared before the early returns below, so a call that runs nothing does not leave the
    // result of an earlier run.
    ScriptResult = QVariant::fromValue(nullptr);
    // A script is not started again from within its own run; the second call only cancels the
    // current tool.
    if (FScripter && FScripter->Running()) {
        PointerTools()->CancelCurrentTool();
        return;
    }
    if (SourceCode.trimmed().isEmpty())
        return;
    // Whatever path leads here, a held script does not run.
    if (ScriptsHeld()) {
        AddToActionLog(QStringLiteral("Script held, not executed: ") + Name);
        return;
    }
    // Ends the run however it ends: the run's objects, a held display
    // update, and the script itself when it frees itself.
    struct TFinally
    {
        TScript* Script;
        ~TFinally()
        {
            Script->FreeRunObjects();
            if (Script->FBeginUpdateCalled)
                Script->EndDisplayUpdate();
            // Must stay the last step, because the steps before it use the script's members. After
            // Execute returns, a caller must not touch a script that frees itself.
            if (Script->FFreeOnTerminate)
                delete Script;
        }
    } finally{this};
    // Comes after the guard object, so that an exception during the set-up is cleaned up as well.
    InitializeScripter();
    TqsEngine* engine = FScripter.get();
    if (!engine || !ScripterInitialized)
        return;
    engine->SetSource(SourceCode);
    // Parameters are matched by position and passed as text. With the names A and B and the single
    // argument "5", A is "5" and B is an empty string; surplus arguments are ignored.
    for (qsizetype i = 0; i < ParameterList.size(); ++i)
        engine->AddConstant(ParameterList.at(i), TqsVariant(i < AParameterList.size() ? AParameterList.at(i) : QString()));
    if (!Name.isEmpty())
        AddToActionLog(QStringLiteral("Script Executed: ") + Name);
    ScriptResult = QVariant::fromValue(nullptr);
    try {
        // The run can be stopped by the wait window and by a time limit.
        TqvScriptRunScope watch(*engine, Name);
        TqsVariant value = engine->Execute();
        // In Basic the script has already set ScriptResult through its "Result" property, and the
        // engine's return value must not overwrite it.
        if (engine->Dialect() != qdBasic)
            ScriptResult = value.ToQVariant();
    } catch (const EqsScriptError& e) {
        if (AHideErrors)
            throw;
        DialogService()->ShowMessage(e.Message());
    } catch (const EqvException& e) {
        // Every error of a run leaves as the one script-error type, so that
        // whoever catches it can tell a script's error from the program's.
        if (AHideErrors)
            throw EqsScriptError(e.Message(), 0, 0, false);
        DialogService()->ShowMessage(e.Message());
    }
}

// Holds back the redrawing of the forms and the job while a script makes many changes. Calls do
// not nest: a second one does nothing, and a single EndDisplayUpdate releases everything.
void TScript::BeginDisplayUpdate()
{
    if (FBeginUpdateCalled)
        return;
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->BeginUpdate();
    // The job is remembered because another one may be current by the time the update ends.
    FUpdatedJob = TqvAlias::GetLinkedObject(Job());
    if (FUpdatedJob)
        FUpdatedJob->BeginUpdate();
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->LockMessages(true);
    FBeginUpdateCalled = true;
}

void TScript::EndDisplayUpdate()
{
    // Makes the call harmless when nothing is held, so the script, the end of a run and the
    // destructor may each ask for it.
    if (!FBeginUpdateCalled)
        return;
    // The job held may have been closed meanwhile: only the one still linked
    // is ended.
    if (FUpdatedJob && FUpdatedJob == TqvAlias::GetLinkedObject(Job()))
        FUpdatedJob->EndUpdate();
    FUpdatedJob = nullptr;
    if (IqvFormBroadcaster* forms = qvFormList()) {
        forms->EndUpdate();
        forms->LockMessages(false);
        // Comes after the lock is lifted, so that the forms catch up with what changed while
        // messages were held back.
        forms->RefreshForms();
    }
    FBeginUpdateCalled = false;
}

// ---- XML element -------------------------------------------------------------------------

namespace {
// Writes the element shared by both save formats; only the text for ReadOnly differs and is
// supplied by the caller.
void writeScriptElement(const TScript& S, pugi::xml_node ANode, const QString& AReadOnly)
{
    SetAttributeText(ANode, "Name", S.Name);
    SetAttributeText(ANode, "Script", S.SourceCode);
    SetAttributeText(ANode, "VersionRequired", S.VersionRequired);
    SetAttributeText(ANode, "ReadOnly", AReadOnly);
    // A script without a scripter class is saved as Pascal, so the attribute is never empty.
    SetAttributeText(ANode, "ScriptType",
                     QLatin1String(S.ScripterClass ? S.ScripterClass->ClassName : TatPascalScripter.ClassName));
    if (S.ParameterList.isEmpty())
        return;
    pugi::xml_node params = ANode.append_child("Parameters");
    for (const QString& p : S.ParameterList)
        SetAttributeText(params.append_child("Param"), "Name", p);
}
}

void TScript::SaveToXML(pugi::xml_node ANode)
{
    writeScriptElement(*this, ANode, ReadOnly ? QStringLiteral("True") : QStringLiteral("False"));
}

// Differs from SaveToXML only in writing ReadOnly as "-1" or "0" instead of "True" or "False".
void TScript::SaveToXML2(pugi::xml_node ANode)
{
    writeScriptElement(*this, ANode, ReadOnly ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TScript::LoadFromXML(pugi::xml_node ANode)
{
    // Only the exact Pascal name selects Pascal. Any other text, and a missing attribute too,
    // gives Basic.
    ScripterClass = AttributeText(ANode, "ScriptType") == QLatin1String(TatPascalScripter.ClassName) ? &TatPascalScripter
                                                                                                   : &TatBasicScripter;
    Name = AttributeText(ANode, "Name", QStringLiteral("Unnamed"));
    SourceCode = AttributeText(ANode, "Script");
    // Without the attribute the script keeps the version it has, which for a new one is
    // CurrentVersion4.
    if (HasAttribute(ANode, "VersionRequired"))
        VersionRequired = AttributeText(ANode, "VersionRequired");
    // ReadOnly changes only when the attribute is there and its text can be read as a boolean.
    bool readOnly = false;
    if (HasAttribute(ANode, "ReadOnly") && TryStrToBoolText(AttributeText(ANode, "ReadOnly"), readOnly))
        ReadOnly = readOnly;
    // Without a "Parameters" element pugixml returns an empty node, and the loop ends before its
    // first turn.
    for (pugi::xml_node p = ANode.child("Parameters").child("Param"); p; p = p.next_sibling("Param"))
        if (HasAttribute(p, "Name"))
            ParameterList.append(AttributeText(p, "Name"));
}

// Takes over the definition of the script only. The engine, the last result and the objects of a
// run stay with the source, and this script's engine is replaced at its next use if the dialect is
// now another.
void TScript::CopyFrom(const TScript* ASource)
{
    if (!ASource || ASource == this)
        return;
    Name = ASource->Name;
    SourceCode = ASource->SourceCode;
    ScripterClass = ASource->ScripterClass;
    VersionRequired = ASource->VersionRequired;
    ParameterList = ASource->ParameterList;
    ReadOnly = ASource->ReadOnly;
}

// ---- Service ------------------------------------------------------------------------------

std::unique_ptr<IqvScript> TqvEngineScriptService::CreateScript(TqvScriptDialect ADialect)
{
    return std::make_unique<TScript>(ScripterClassOf(ADialect));
}

void InstallScriptService()
{
    // Static, so the object stays valid for as long as the program may use the registered pointer.
    static TqvEngineScriptService service;
    SetScriptService(&service);
}
