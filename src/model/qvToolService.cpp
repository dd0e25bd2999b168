/*
 * Keeps a plain pointer to the installed service and does not delete it.
 */
#include "model/qvToolService.h"

namespace {
IqvToolService gNoTools;
IqvToolService* gToolService = &gNoTools;
}

IqvToolService* ToolService() { return gToolService; }
void SetToolService(IqvToolService* AService) { gToolService = AService ? AService : &gNoTools; }
