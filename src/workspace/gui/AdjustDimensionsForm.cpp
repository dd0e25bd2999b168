/*
 * Sets up the shared adjust form for dimensions and runs it: Execute creates a fresh dialog, Run
 * edits the active page modally, and the dialog is destroyed on return.
 */
#include "workspace/gui/AdjustDimensionsForm.h"

#include <memory>

namespace {
// Note is false, so the border and transparency rows stay hidden.
const TAdjustKind cDimensionsKind{"AdjustDimensionsForm", 33000, "Adjust Dimensions", "Dimension", nullptr,
                       {"\\Types\\!Find(Dimension)", "\\_Types\\!Find(_Dimension)"},
                       "Default dimension not found.\r\nYou may need to reinstall.", "Edit Dimension Properties",
                       "Adjust Dimension Form Shown", "Ok button clicked in Adjust Dimensions Form",
                       "Adjust Dimensions Form Closed", false};
}

TAdjustDimensionsForm::TAdjustDimensionsForm(QWidget* AParent) : TAdjustObjectsForm(cDimensionsKind, AParent) {}

bool TAdjustDimensionsForm::Execute()
{
    std::unique_ptr<TAdjustDimensionsForm> form(TqvForm::Create<TAdjustDimensionsForm>());
    return form->Run();
}
