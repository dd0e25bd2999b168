#include "model/qvToolService.h"

namespace {
IqvToolService gNoTools;
IqvToolService* gTools = &gNoTools;
}

IqvToolService* ToolService() { return gTools; }
void SetToolService(IqvToolService* AService) { gTools = AService ? AService : &gNoTools; }
