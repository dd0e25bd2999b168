/*
 * Sets up the shared adjust form for labels; Execute creates a fresh dialog for one modal run and
 * destroys it on return.
 */
#include "workspace/gui/AdjustLabelsForm.h"

#include <memory>

namespace {
// A null ExcludeType makes Load keep each object that GetAllOfType returns for labels.
const TAdjustKind cLabelsKind{"AdjustLabelsForm", 33200, "Adjust Labels", "label", nullptr,
                       {"\\_Types\\!Find(Label)", "\\_Types\\!Find(_Label)"},
                       "Default label item not found.\r\nYou may need to reinstall.", "Edit Label Properties",
                       "Adjust Labels Form Shown", "Ok button clicked in Adjust Labels Form",
                       "Adjust Labels Form Closed", true};
}

TAdjustLabelsForm::TAdjustLabelsForm(QWidget* AParent) : TAdjustObjectsForm(cLabelsKind, AParent) {}

bool TAdjustLabelsForm::Execute()
{
    std::unique_ptr<TAdjustLabelsForm> form(TqvForm::Create<TAdjustLabelsForm>());
    return form->Run();
}
