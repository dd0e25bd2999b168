#pragma once
// The editor of Pascal and Basic script properties: a memo with an "Edit"
// button, standalone and in grid cells alike, that opens the script editor on
// the property (also on a locked one).
#include "editing/editors/qvcxCustomEdit.h"

class TqvcxScriptEdit : public TqvcxCustomMemo
{
    Q_OBJECT
public:
    explicit TqvcxScriptEdit(QWidget* AParent = nullptr);

protected:
    void DoButtonClick(int AIndex) override;
};
