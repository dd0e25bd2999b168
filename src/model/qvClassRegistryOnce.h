#pragma once
// Registration for the start-up routines: a class registered once, so that a
// repeated start-up changes nothing.
#include "model/qvObjects.h"

// Registers the class unless it is registered already.
void RegisterQvClassOnce(TqvClass AClass);
