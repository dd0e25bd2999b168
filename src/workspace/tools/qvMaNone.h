#pragma once
// The select tool: the tool at the bottom of the stack whenever no other
// tool runs. Esc passes through it unhandled (see TMouseAction::KeyDown).
#include "workspace/tools/qvMouseAction.h"

class TmaNone : public TMouseAction
{
public:
    TmaNone() = default;
};
