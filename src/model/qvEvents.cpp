/*
 * Fires the events of a tree object by running the script held in the property of the same name,
 * and answers formula functions, measurement settings, icons and template actions for such
 * objects. DoOnNew, DoOnDelete and DoEdit call ExecuteScript, which finds the property and passes
 * it to RunPropertyScript; that uses the installed runner, or else the default one, which builds
 * an IqvScript and hands back its result. Measurement queries climb from the object towards page,
 * job and settings until one has a value. Shared state is the program-wide runner and the cache
 * slots of an object, where a pending slot makes the next reader evaluate the property again.
 */
#include "model/qvEvents.h"

#include "model/qvFormulaTags.h"

#include "model/qvCopyMove.h"

#include "model/qvChangeGroups.h"
#include "base/qvExceptions.h"
#include "model/qvItems.h"
#include "base/qvMeasurement.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "base/qvStrings.h"
#include "model/qvTypes.h"
#include "base/qvWindows.h"
#include "storage/qvFolderStorage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

namespace {
// The runner lives in a function-local static, built on first use, so a unit may install its own
// during static initialisation. An empty function means that none is installed.
TqvPropertyScriptRunner& scriptRunner()
{
    static TqvPropertyScriptRunner runner;
    return runner;
}


// Whether a script result is the Boolean true (a number: not zero).
bool IsTrue(const Value& AValue)
{
    // Text is not parsed for a truth value: whatever is neither Boolean nor number is false.
    if (AValue.IsBoolean() || AValue.IsNumeric())
        return VarToBoolDef(AValue, false);
    return false;
}

// AResult is assigned after Execute returns, so it keeps the caller's value when the property
// names a file to open, when its result is not text or when the script throws.
void DefaultScriptRunner(TqvProperty* AProperty, const QStringList& AParams, Value& AResult)
{
    // A file to open is the property-action unit's work; no script runs.
    if (IsExecuteScriptProperty(AProperty))
        return;
    QString source;
    // The text read here serves as a test and is not passed on; the script receives its source
    // when the property creates it.
    if (!TryVarAsString(AProperty->GetResultValue(), source))
        return;
    std::unique_ptr<IqvScript> script = CreatePropertyScript(AProperty);
    script->Execute(AParams);
    AResult = ValueFromVariant(script->ScriptResult);
}

// Moves a new object into a folder, appended last.
void MoveInto(TqvTreeObject*& AObject, TqvTreeObject* ADest) { MoveObject(AObject, ADest, maIntoBottom); }

// Case is ignored but spaces count: "linear total" matches "Linear Total", "LinearTotal" does not.
bool EventFunctionIs(const QString& AFunction, const char* AName)
{
    return AFunction.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}

// Strips one surrounding pair of quotes: 'Width' becomes Width. The length test keeps a lone
// quote, which both starts and ends the text, from being taken for a pair.
QString UnquoteParam(QString AText)
{
    if (AText.size() >= 2 && AText.startsWith(QLatin1Char('\'')) && AText.endsWith(QLatin1Char('\'')))
        AText = AText.mid(1, AText.size() - 2);
    return AText;
}

bool IsSettingsObject(const TqvTreeObject* AObject) { return dynamic_cast<const TqvSettings*>(AObject) != nullptr; }

// The nearest page at or above the object: of type "Page", or a page object
// whatever its type (a page made from a file has one such as ".PNG Page",
// which a library without page types does not know as a page).
TqvTreeObject* NearestPage(const TqvTreeObject* AObject)
{
    for (TqvTreeObject* o = const_cast<TqvTreeObject*>(AObject); o; o = o->Parent())
        if (ClassNamed(o, "TqvPage") || o->IsType(QStringLiteral("Page")))
            return o;
    return nullptr;
}

// The nearest page at or above the object, else its nearest job; nil when
// that is the object itself.
TqvTreeObject* MeasurementParent(const TqvTreeObject* AObject)
{
    // A page finds itself first and so moves on to its job. Returning null instead of the object
    // itself ends the climb; without that, GetMeasurementType would call itself on the same object
    // endlessly.
    TqvTreeObject* p = NearestPage(AObject);
    if (!p || p == AObject)
        p = AObject->ParentOfType(QStringLiteral("Job"), true);
    return p == AObject ? nullptr : p;
}

// The cached text of a measurement property, read again when pending.
bool CachedText(TqvTreeObject* AObject, TqvTreeObject::TCache ACache, const QString& AName, QString& AText)
{
    // A missing property is stored as an empty value. The function then returns false, which sends
    // the caller on to the next level of the chain.
    if (VarIsPending(AObject->Cache(ACache))) {
        TqvProperty* p = AObject->Properties()->ByName(AName);
        AObject->SetCache(ACache, p ? p->GetResultValue() : Value());
    }
    const Value& v = AObject->Cache(ACache);
    return !v.IsEmptyOrNull() && TryVarAsString(v, AText);
}

TqvTemplateAction CachedAction(TqvTreeObject* AObject, TqvTreeObject::TCache ACache, const QString& AName)
{
    // The slot holds the action as an integer, so the property text is parsed when the slot is
    // pending and not at each query. A missing property is parsed as empty text.
    if (VarIsPending(AObject->Cache(ACache))) {
        TqvProperty* p = AObject->Properties()->ByName(AName);
        const QString text = p ? VarToStringDef(p->GetResultValue(), QString()) : QString();
        AObject->SetCache(ACache, Value(int32_t(StringToTemplateAction(text))));
    }
    const Value& v = AObject->Cache(ACache);
    return v.IsEmpty() ? taNone : TqvTemplateAction(VarToIntDef(v, taNone));
}
}

const QStringList& ObjectEventNames()
{
    // IsObjectEventName builds its lookup from this list, so a name added here is recognised there
    // too. Listing a name does not fire it: some code must still call ExecuteScript with it.
    static const QStringList names = [] {
        QStringList l;
        for (const char* name :
             {"OnApplied", "OnCopyItem", "OnDelete", "OnDeleted", "OnDoneRecording", "OnDoneRecordingSection", "OnEdit",
              "OnGetMouseHintText", "OnItemPointsMoved", "OnNew", "OnNewTemplate", "OnPointAdded", "OnPointDelete",
              "OnPointDeleted", "OnPointMoved", "OnPropertiesChanged", "OnSectionDelete", "OnSectionDeleted",
              "OnStartRecording", "OnPropertyChanged", "OnSelectedChanged"})
            l << QString::fromLatin1(name);
        return l;
    }();
    return names;
}

bool IsObjectEventName(const QString& AName)
{
    // The set and the name asked for go through the same flattening; changing it on one side alone
    // would make the lookup miss.
    static const QSet<QString> flat = [] {
        QSet<QString> s;
        for (const QString& n : ObjectEventNames())
            s.insert(StripSpacesUpper(n));
        return s;
    }();
    return flat.contains(StripSpacesUpper(AName));
}

bool IsExecuteScriptProperty(const TqvProperty* AProperty)
{
    // A null property also gives false, since a dynamic_cast of null yields null.
    auto* s = dynamic_cast<const TqvScriptProperty*>(AProperty);
    return s && s->ScriptLanguage() == qvlExecute;
}

std::unique_ptr<IqvScript> CreatePropertyScript(TqvProperty* AProperty) { return AProperty->CreateScript(); }

std::unique_ptr<IqvScript> CreatePropertyScriptOf(TqvProperty* AProperty, TqvScriptDialect ADialect)
{
    std::unique_ptr<IqvScript> script = ScriptService()->CreateScript(ADialect);
    // Named after the property: its runs are written to the action log.
    script->Name = AProperty->GetName();
    QString source;
    // When the result is not text, SourceCode stays as the script service left it.
    if (TryVarAsString(AProperty->GetResultValue(), source))
        script->SourceCode = source;
    // Path and GUID come from the owner, so a property without one gets a script with no binding
    // and no constants.
    if (TqvTreeObject* owner = AProperty->Owner()) {
        script->qvProperty = AProperty;
        QVariant item, property;
        // The provider of the script objects is optional. Without it both variants stay invalid,
        // yet the constants "Item" and "Property" are still added.
        if (const TqvFormulaScriptObjects& objects = FormulaScriptObjects())
            objects(AProperty, item, property);
        script->AddConstant(QStringLiteral("ItemPath"), owner->FullPath());
        script->AddConstant(QStringLiteral("ItemGUID"), owner->GetGUID());
        script->AddConstant(QStringLiteral("Item"), item);
        script->AddConstant(QStringLiteral("Property"), property);
    }
    return script;
}

// Replaces the earlier runner; an empty function brings DefaultScriptRunner back into use.
void SetPropertyScriptRunner(TqvPropertyScriptRunner ARunner) { scriptRunner() = std::move(ARunner); }

void RunPropertyScript(TqvProperty* AProperty, const QStringList& AParams, Value& AResult)
{
    // AResult is left as passed when nothing runs, so a caller that reads it afterwards must clear
    // it first, as ExecuteScript does.
    if (!AProperty || ScriptsHeld())
        return;
    if (scriptRunner())
        scriptRunner()(AProperty, AParams, AResult);
    else
        DefaultScriptRunner(AProperty, AParams, AResult);
}

void InstallEventHooks()
{
    // The hook has no way to return a value, so the script's result is dropped.
    TreeHooks().ExecuteScript = [](TqvProperty* AProperty) {
        Value ignored;
        RunPropertyScript(AProperty, QStringList(), ignored);
    };
}

// ---- Events -----------------------------------------------------------------------------

void TqvTreeObject::DoOnNew(bool& Handled, const QString& DefaultPropertiesPageSetting, bool AllowNeedNewLocation,
                            bool DoEditIfNoOnNew)
{
    // Handled already set on entry means that the creation has been dealt with; then not even the
    // automation event is posted.
    if (Handled)
        return;
    AutomationEvents()->PostEvent(5, GetGUID());
    TqvTreeObject* self = this;
    // The guard clears self when the object is destroyed. A script, the dialog or the move below
    // can do that, so self must be tested after each of them before a member is touched.
    TqvMonitorGuard<TqvTreeObject> guard(self);
    // Needs both the caller's consent and a job above the object, because the move below looks for
    // its destination under that job.
    NeedsNewFolder = AllowNeedNewLocation && IsUnderAJob();
    // Handled gets its value in one of three ways: the truth of the OnNew result, the confirmation
    // of the edit, or plain true when there is neither script nor edit. False has the object
    // deleted further down.
    if (Properties()->ByName(QStringLiteral("OnNew"))) {
        Value r;
        ExecuteScript(QStringLiteral("OnNew"), QStringList(), r);
        Handled = IsTrue(r);
    } else if (DoEditIfNoOnNew) {
        Handled = DoEdit(DefaultPropertiesPageSetting);
    } else {
        Handled = true;
    }
    if (!self) {
        // The script or the dialog removed the object itself.
        Handled = false;
        return;
    }
    if (!NewLocation.isEmpty()) {
        if (Handled)
            if (TqvTreeObject* job = ParentOfType(QStringLiteral("Job"), false)) {
                // FindOrNew supplies the Takeoff folder when the job has none yet, and NewLocation
                // is resolved below it. Without a destination the object stays where it is.
                TqvTreeObject* takeoff = job->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
                TqvTreeObject* dest = takeoff ? takeoff->ForceFolders(NewLocation) : nullptr;
                // MoveInto takes its object pointer by reference, which "this" cannot be bound to,
                // hence the local copy.
                TqvTreeObject* moved = this;
                if (dest)
                    MoveInto(moved, dest);
                // Leaves before NewLocation and NeedsNewFolder are written, as they would belong
                // to a destroyed object.
                if (!self)
                    return;
            }
        // Cleared even when the creation was not confirmed, so that a later call does not move the
        // object to an old location.
        NewLocation.clear();
    }
    NeedsNewFolder = false;
    // An object that was not confirmed is taken out of the tree again. The catch block restores
    // the cursor before it rethrows, or a failed deletion would leave the hourglass showing.
    if (!Handled) {
        PushCursor(crHourGlass);
        try {
            Delete();
            PostChanges();
        } catch (...) {
            PopCursor();
            throw;
        }
        PopCursor();
    }
}

void TqvTreeObject::DoOnDelete()
{
    AutomationEvents()->PostEvent(3, GetGUID());
    // The script's result is discarded, so an OnDelete that returns false does not stop the
    // deletion by that.
    if (Properties()->ByName(QStringLiteral("OnDelete")))
        ExecuteScript(QStringLiteral("OnDelete"), QStringList());
}

bool TqvTreeObject::DoEdit(const QString& DefaultPageSetting)
{
    // Shift skips the script and opens the properties dialog. FInOnEditScript does the same for a
    // nested call: an OnEdit script that edits its own object gets the dialog instead of starting
    // itself again.
    if (!ShiftPressed() && !FInOnEditScript) {
        TqvProperty* p = Properties()->ByName(QStringLiteral("OnEdit"));
        // An OnEdit property with a blank formula counts as absent, so the dialog opens.
        if (p && !p->GetFormula().trimmed().isEmpty()) {
            TqvTreeObject* self = this;
            TqvMonitorGuard<TqvTreeObject> guard(self);
            FInOnEditScript = true;
            Value r;
            try {
                ExecuteScript(QStringLiteral("OnEdit"), QStringList(), r);
            } catch (...) {
                // The script may have destroyed the object before it threw; the flag may be reset
                // only while the object still exists. The normal path below makes the same test.
                if (self)
                    FInOnEditScript = false;
                throw;
            }
            if (self)
                FInOnEditScript = false;
            // Reads the local result alone, so it works even when the object is gone.
            return IsTrue(r);
        }
    }
    return EditProperties(DefaultPageSetting);
}

bool TqvTreeObject::EditProperties(const QString& DefaultPageSetting)
{
    // A suppressed dialog counts as confirmed.
    if (FSuppressEditProperties)
        return true;
    // The answer travels through DoEdit to DoOnNew, where false means that the new object is
    // deleted.
    return PropertyEditing()->EditProperties(this, DefaultPageSetting);
}

bool TqvTreeObject::ExecuteRenameDialog()
{
    QString name = GetName();
    if (!DialogService()->InputQuery(QStringLiteral("Rename"), QStringLiteral("Enter New Name:"), name))
        return false;
    // An accepted query counts as a rename and returns true even when the name was left as it was.
    SetName(name);
    return true;
}

void TqvTreeObject::ExecuteScript(const QString& AScriptName, const QStringList& Params, Value& Result)
{
    // Cleared first, so a missing property or held scripts give an empty result and not the
    // caller's old value.
    Result = Value();
    if (TqvProperty* p = FindProperty(AScriptName))
        RunPropertyScript(p, Params, Result);
}

void TqvTreeObject::ExecuteScript(const QString& AScriptName, const QStringList& Params)
{
    Value ignored;
    ExecuteScript(AScriptName, Params, ignored);
}

// ---- Formula functions ---------------------------------------------------------------------

bool TqvTreeObject::CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive,
                                             Value& AResult, bool& AError)
{
    Q_UNUSED(APassive);
    // Returns true although the call failed: the return value says that the function name was
    // recognised, while AError marks the failure and AResult carries its message. False is kept
    // for an unknown name, at the very end.
    auto fail = [&](const QString& AMessage) {
        AError = true;
        AResult = Value(AMessage);
        return true;
    };
    const QString noParams = QStringLiteral("Error - No Params Allowed");
    // Functions without parameters test the raw AParams; those that need a certain number count
    // these parts.
    QStringList parts;
    SplitString(AParams, QLatin1Char(','), parts);

    if (EventFunctionIs(AFunction, "path")) {
        if (!AParams.isEmpty())
            return fail(noParams);
        AResult = Value(FullPath());
        return true;
    }
    if (EventFunctionIs(AFunction, "folderlocation")) {
        if (!AParams.isEmpty())
            return fail(noParams);
        QString folder;
        // An object kept in another kind of storage has no folder, and the cast then gives null
        // and the result is empty text.
        auto* storage = dynamic_cast<TqvFolderStorage*>(::Storage(this));
        try {
            if (!storage || !storage->GetFolderPathToObject(this, folder, false))
                folder.clear();
        } catch (const std::exception&) {
            // A storage error gives empty text and not a formula error; clearing drops whatever
            // was filled in before the exception.
            folder.clear();
        }
        AResult = Value(folder);
        return true;
    }
    if (EventFunctionIs(AFunction, "takeoffpath")) {
        if (!AParams.isEmpty())
            return fail(noParams);
        QString path;
        if (TqvTreeObject* job = ParentOfType(QStringLiteral("Job"), false))
            if (TqvTreeObject* takeoff = job->Items()->ByName(QStringLiteral("Takeoff")))
                if (HasAsParent(takeoff) && takeoff != this)
                    path = ExtractPath(takeoff->RelativePath(this));
        AResult = Value(path);
        return true;
    }
    if (EventFunctionIs(AFunction, "takeofffolder")) {
        if (!AParams.isEmpty())
            return fail(noParams);
        // Unlike "takeoffpath", this takes a parent of type Folder without checking that it lies
        // under Takeoff.
        TqvTreeObject* folder = ParentOfType(QStringLiteral("Folder"), false);
        AResult = Value(folder ? folder->GetName() : QString());
        return true;
    }
    if (EventFunctionIs(AFunction, "exepath")) {
        if (!AParams.isEmpty())
            return fail(noParams);
        // Qt knows the application path once an application object exists; without one the answer
        // is empty text.
        AResult = Value(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
        return true;
    }
    if (EventFunctionIs(AFunction, "exefilename")) {
        if (!AParams.isEmpty())
            return fail(noParams);
        AResult = Value(QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString());
        return true;
    }
    const bool date = EventFunctionIs(AFunction, "date");
    const bool time = EventFunctionIs(AFunction, "time");
    if (date || time || EventFunctionIs(AFunction, "datetime")) {
        if (!AParams.isEmpty())
            return fail(noParams);
        // One clock reading serves all three functions. "datetime" puts a space between date and
        // time where the ISO format has a T.
        const QDateTime now = QDateTime::currentDateTime();
        AResult = Value(date   ? now.date().toString(Qt::ISODate)
                        : time ? now.time().toString(Qt::ISODate)
                               : now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return true;
    }
    const bool units = EventFunctionIs(AFunction, "units");
    if (units || EventFunctionIs(AFunction, "inputunits")) {
        if (parts.size() != 1)
            return fail(units ? QStringLiteral("Error - Units required 1 params")
                              : QStringLiteral("Error - InputUnits required 1 params"));
        // Quotes around the property name are optional: 'Width' and Width find the same property.
        TqvProperty* p = FindProperty(UnquoteParam(AParams));
        if (!p)
            return fail(QStringLiteral("Error - Invalid Property"));
        AResult = Value(units ? p->GetUnits() : p->GetInputUnits());
        return true;
    }
    if (EventFunctionIs(AFunction, "if")) {
        if (parts.size() != 3)
            return fail(QStringLiteral("Error - If required 3 params"));
        try {
            // The condition is evaluated as a Basic script, the branches are returned as plain
            // text. With the parameters 3>2,yes,no the source is "Result = 3>2", the result is
            // true and the value is "yes".
            std::unique_ptr<IqvScript> script = ScriptService()->CreateScript(sdBasic);
            script->SourceCode = QStringLiteral("Result = ") + parts[0];
            script->Execute(QStringList(), false, false, true);
            AResult = Value(IsTrue(ValueFromVariant(script->ScriptResult)) ? parts[1] : parts[2]);
        } catch (const std::exception& E) {
            // The program's own exceptions carry their message as a QString; for others the bytes
            // of what() are read in the local encoding.
            const auto* qe = dynamic_cast<const EqvException*>(&E);
            return fail(qe ? qe->Message() : QString::fromLocal8Bit(E.what()));
        }
        return true;
    }
    if (EventFunctionIs(AFunction, "ItemList")) {
        if (parts.size() != 1)
            return fail(QStringLiteral("Error - ItemList required 1 param"));
        QStringList names;
        // An object that is not found gives an empty list, not an error.
        if (TqvTreeObject* o = FindObject(UnquoteParam(parts[0]))) {
            // The children may not be loaded yet, so they are requested before Items() is read.
            o->ChildListNeeded();
            for (TqvObject* c : o->Items()->List())
                names << c->GetName();
        }
        AResult = Value(names.join(QStringLiteral("\r\n")));
        return true;
    }
    if (EventFunctionIs(AFunction, "ScreenList")) {
        AResult = Value(ShellServices()->ScreenTabCaptions().join(QStringLiteral("\r\n")));
        return true;
    }
    if (EventFunctionIs(AFunction, "RibbonGroups")) {
        if (parts.size() != 1)
            return fail(QStringLiteral("Error - RibbonGroups required 1 param"));
        QStringList captions;
        // Three of the outcomes become formula errors with a text of their own; a missing screen
        // does not and still counts as recognised.
        switch (ShellServices()->RibbonGroupCaptions(parts[0], captions)) {
        case IqvShellServices::rqOk:
            AResult = Value(captions.join(QStringLiteral("\r\n")));
            break;
        case IqvShellServices::rqTabNotFound:
            return fail(QStringLiteral("Error - Tab Not Found"));
        case IqvShellServices::rqNoRibbon:
            return fail(QStringLiteral("Error - No Ribbon on Form"));
        case IqvShellServices::rqRibbonTabNotFound:
            return fail(QStringLiteral("Error - Ribbon Tab not found"));
        case IqvShellServices::rqNoScreen:
            break; // the value stays as it was
        }
        return true;
    }
    // Base answer for objects that measure nothing: the text "0", so a formula using the quantity
    // still gets a value. A type that does measure must answer these names before it falls back on
    // this version.
    for (const char* quantity : {"Area", "Linear Total", "Point Count", "Segment Count", "Section Count"})
        if (EventFunctionIs(AFunction, quantity)) {
            AResult = Value(QStringLiteral("0"));
            return true;
        }
    return false;
}

// ---- Measurement type ------------------------------------------------------------------------

Value TqvTreeObject::GetMeasurementType()
{
    QString text;
    if (CachedText(this, rfMeasurementType, QStringLiteral("Measurement Type"), text))
        return Value(text);
    // A settings object ends the chain: without a value of its own it answers English and does not
    // climb further.
    if (IsSettingsObject(this))
        return Value(QStringLiteral("English"));
    // Each call climbs one level and the parent repeats the same steps. For an item on a page in a
    // job the order is item, page, job, then the default setting; the first one with a text wins.
    if (TqvTreeObject* p = MeasurementParent(this))
        return p->GetMeasurementType();
    return Value(SettingText(QStringLiteral("DEFAULTMEASUREMENTTYPE"), QStringLiteral("English")));
}

void TqvTreeObject::SetMeasurementType(const QString& AValue)
{
    Properties()->SetValue(QStringLiteral("Measurement Type"), Value(AValue));
}

Value TqvTreeObject::GetEnglishDisplayType()
{
    QString text;
    if (CachedText(this, rfEnglishDisplayType, QStringLiteral("English Display Type"), text))
        return Value(text);
    if (IsSettingsObject(this))
        return Value(QStringLiteral("English"));
    if (TqvTreeObject* p = MeasurementParent(this))
        return p->GetEnglishDisplayType();
    TqvSettings* s = Settings();
    // Here the settings object itself is asked, unlike the single default setting used for the
    // measurement type. The comparison with this object prevents a call to itself.
    return s && s != this ? s->GetEnglishDisplayType() : Value(QStringLiteral("English"));
}

void TqvTreeObject::SetEnglishDisplayType(const QString& AValue)
{
    Properties()->SetValue(QStringLiteral("English Display Type"), Value(AValue));
}

QString TqvTreeObject::MeasurementToString(double AMeasurement)
{
    if (VarToStringDef(GetMeasurementType(), QString()) != QLatin1String("English")) {
        QString r = MeasurementToStr(mtDec, 16, true, AMeasurement);
        // The unit comes from the page, not from the measured object; without a page the number
        // stands alone.
        if (TqvTreeObject* page = NearestPage(this))
            r += QLatin1Char(' ') + page->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString());
        return r;
    }
    // Any display type other than "FIS" gets the mtEng format.
    const bool fis = VarToStringDef(GetEnglishDisplayType(), QString()) == QLatin1String("FIS");
    return MeasurementToStr(fis ? mtFIS : mtEng, 16, true, AMeasurement);
}

QString TqvTreeObject::AuditScaleUnits()
{
    // The object's own units come first. Without them a measurement type of "english" gives FT, in
    // any letter case, and "Metric" gives the DEFAULTMETRICUNITS setting, or M when that is not
    // set.
    const QString units = Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString());
    if (!units.isEmpty())
        return units;
    if (VarToStringDef(GetMeasurementType(), QString()).compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("FT");
    return SettingText(QStringLiteral("DEFAULTMETRICUNITS"), QStringLiteral("M"));
}

// ---- Icons and template actions -------------------------------------------------------------

TqvGraphic* TqvTreeObject::Icon()
{
    // A graphic found earlier is returned without evaluating the property. The second test covers
    // a slot of graphic kind that yields no object.
    if (VarIsGraphic(Cache(rfIcon)))
        if (TqvGraphic* g = GraphicFromVar(Cache(rfIcon)))
            return g;
    TqvProperty* p = Properties()->ByName(QStringLiteral("Icon"));
    if (!p)
        return nullptr;
    try {
        const Value v = p->GetResultValue();
        if (VarIsGraphic(v)) {
            SetCache(rfIcon, v);
            return GraphicFromVar(v);
        }
    } catch (const std::exception&) {
        // A failing icon formula gives no icon and does not disturb the caller. As the slot then
        // holds no graphic, the next call evaluates the property again.
        SetCache(rfIcon, Value());
    }
    return nullptr;
}

TqvGraphic* TqvTreeObject::LargeIcon()
{
    TqvProperty* p = Properties()->ByName(QStringLiteral("Large Icon"));
    if (!p)
        return nullptr;
    // There is no cache slot in use here, so the property is evaluated at every call; a failure
    // gives null, as for Icon.
    try {
        const Value v = p->GetResultValue();
        return VarIsGraphic(v) ? GraphicFromVar(v) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

TqvTemplateAction TqvTreeObject::GetDragDropAction()
{
    // The three action getters differ in slot and property name. The two must stay paired, or one
    // action would be answered from another's cached value.
    return CachedAction(this, rfDragDropAction, QStringLiteral("DragDropAction"));
}

TqvTemplateAction TqvTreeObject::GetDoubleClickAction()
{
    return CachedAction(this, rfDoubleClickAction, QStringLiteral("DoubleClickAction"));
}

TqvTemplateAction TqvTreeObject::GetLaunchAction()
{
    return CachedAction(this, rfLaunchAction, QStringLiteral("LaunchAction"));
}
