#pragma once
// The editor of connection texts: its ellipsis opens the data-source prompt
// on the text; a changed answer becomes the edit value as if typed and is
// posted at once where the settings post at once. With a property, nothing
// happens while it is user- or system-locked; without one (a wizard's page)
// the prompt always opens.
#include "editing/editors/qvcxCustomEdit.h"

class TqvcxConnectionStringEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxConnectionStringEdit(QWidget* AParent = nullptr);

protected:
    void DoButtonClick(int AIndex) override;
};
