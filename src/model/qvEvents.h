#pragma once
// Tree-object events, editing entry points, the "!" formula functions of
// items, the measurement type chain (object, page, job, setting), cached
// icons and template actions. The TqvTreeObject members declared in
// qvTreeObjects.h under "Editing, scripts, ..." and the base versions of
// DoOnNew, DoOnDelete, CalculateFormulaFunction, GetMeasurementType and
// AuditScaleUnits are defined in qvEvents.cpp.
#include "model/qvTreeObjects.h"

#include <QStringList>
#include <functional>

// Runs a property as an action: its script (or, for kinds that open files,
// the file) with the parameter values; AResult receives the script's result.
// The property-action unit installs its runner; until then any property
// whose result is text runs as a Pascal-like script through ScriptService().
using TqvPropertyScriptRunner = std::function<void(TqvProperty* AProperty, const QStringList& AParams, Value& AResult)>;
void SetPropertyScriptRunner(TqvPropertyScriptRunner ARunner);
void RunPropertyScript(TqvProperty* AProperty, const QStringList& AParams, Value& AResult);

// Installs the event-script hook (OnSelectedChanged) into TreeHooks().
void InstallEventHooks();
