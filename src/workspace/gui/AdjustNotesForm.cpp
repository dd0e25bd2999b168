/*
 * Sets up the shared adjust form for notes and runs one fresh dialog per Execute call.
 */
#include "workspace/gui/AdjustNotesForm.h"

#include <memory>

namespace {
// Objects that also answer to Label are left out, so a label that counts as a note keeps its
// properties.
const TAdjustKind cNotesKind{"AdjustNotesForm", 33100, "Adjust Notes", "Note", "Label",
                       {"\\_Types\\!Find(Note)", "\\_Types\\!Find(_Note)"},
                       "Default note item not found.\r\nYou may need to reinstall.", "Edit Note Properties",
                       "Adjust Notes Form Shown", "Ok button clicked in Adjust Notes Form",
                       "Adjust Notes Form Closed", true};
}

TAdjustNotesForm::TAdjustNotesForm(QWidget* AParent) : TAdjustObjectsForm(cNotesKind, AParent) {}

bool TAdjustNotesForm::Execute()
{
    std::unique_ptr<TAdjustNotesForm> form(TqvForm::Create<TAdjustNotesForm>());
    return form->Run();
}
