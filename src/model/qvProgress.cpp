/*
 * Keeps one unowned pointer; an installed service must stay alive until it is replaced.
 */
#include "model/qvProgress.h"

namespace {
IqvProgress gDefaultProgress;
IqvProgress* gProgress = &gDefaultProgress;
}

IqvProgress* ProgressService() { return gProgress; }
void SetProgressService(IqvProgress* AProgress) { gProgress = AProgress ? AProgress : &gDefaultProgress; }
