#pragma once
// The automation interfaces as classes of the script engine, in both
// dialects, made from the type library's table: methods with their left-out
// defaults, indexed properties, the default member ("Item(0)" is
// "ChildItem(0)"), and the enumerations as constants. Interface results are
// wrappers that the run owns: they are freed when the run ends.
#include "platform/scripter/qsEngine.h"

class TAutoIntfObject;

// Defines the classes and constants in an engine (a script function
// installer of the program).
void DefineAutomationClasses(TqsEngine& AEngine);
// A script value of a wrapper the caller keeps alive (nil for nil); values
// taken from it read as freed once the wrapper is deleted.
TqsVariant AutomationScriptValue(TqsEngine& AEngine, TAutoIntfObject* AObject);
