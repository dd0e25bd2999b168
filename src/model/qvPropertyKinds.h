#pragma once
// The property kinds, each in its own unit (included here), and their
// registration: registering them all means a stored property of any kind
// loads without loss.
#include "model/qvProperties.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvScriptProperty.h"
#include "model/qvTextProperty.h"
