#pragma once
// Tree-object events, editing entry points, the "!" formula functions of
// items, the measurement type chain (object, page, job, setting), cached
// icons and template actions. The TqvTreeObject members declared in
// qvTreeObjects.h under "Editing, scripts, ..." and the base versions of
// DoOnNew, DoOnDelete, CalculateFormulaFunction, GetMeasurementType and
// AuditScaleUnits are defined in qvEvents.cpp.
#include "model/qvTreeObjects.h"

#include "model/qvServices.h"

#include <QStringList>
#include <functional>
#include <memory>

// Runs a property as an action: its script (or, for kinds that open files,
// the file) with the parameter values; AResult receives the script's result.
// The property-action unit installs its runner; until then any property
// whose result is text runs as a Pascal-like script through ScriptService().
using TqvPropertyScriptRunner = std::function<void(TqvProperty* AProperty, const QStringList& AParams, Value& AResult)>;
void SetPropertyScriptRunner(TqvPropertyScriptRunner ARunner);
void RunPropertyScript(TqvProperty* AProperty, const QStringList& AParams, Value& AResult);

// The script of a property (its CreateScript): its result text as source, in
// the dialect of a script property (Pascal-like for every other kind); with
// an owner, bound to the property with the constants "ItemPath", "ItemGUID",
// "Item" and "Property". Every script the tree runs from a property is made
// here.
std::unique_ptr<IqvScript> CreatePropertyScript(TqvProperty* AProperty);
// The base part of CreateScript, in the given dialect.
std::unique_ptr<IqvScript> CreatePropertyScriptOf(TqvProperty* AProperty, TqvScriptDialect ADialect);
// Whether the property is a script property of the "Execute" language (its
// result names a file to open, not a script).
bool IsExecuteScriptProperty(const TqvProperty* AProperty);

// The events the tree runs from an object's property of that name (of any
// kind: a text property runs its text as a script), in the order the
// properties dialog offers them.
const QStringList& ObjectEventNames();
// Whether a property so named is run as one of them (names compared flat).
bool IsObjectEventName(const QString& AName);

// Installs the event-script hook (OnSelectedChanged) into TreeHooks().
void InstallEventHooks();
