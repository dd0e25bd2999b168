#pragma once
// Properties run as actions: the runner the program installs for
// RunPropertyScript (qvEvents.h) runs TqvProperty::ExecuteScript. The editing
// operations of TqvProperty themselves are declared with the class
// (qvProperties.h) and defined in qvPropertyEditing.cpp.
#include "model/qvEditProperties.h"

// Installs TqvProperty::ExecuteScript as the property script runner.
void InstallPropertyActions();
