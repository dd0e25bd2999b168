/*
 * Sets up the side panels by calling each panel unit's own registration function in turn; no state
 * is kept here, so a repeated call is dealt with by those functions.
 */
#include "workspace/sidebars/qvTakeoffSidePanels.h"

#include "workspace/sidebars/InputsForm.h"
#include "workspace/sidebars/JobNotesForm.h"
#include "workspace/sidebars/PagesSidebarForm.h"
#include "workspace/sidebars/PartsSidebarForm.h"
#include "workspace/sidebars/SummaryForm.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"
#include "workspace/sidebars/WebSidebarForm.h"

void RegisterTakeoffSidePanels()
{
    RegisterPartsSidebarForm();
    RegisterPagesSidebarForm();
    RegisterSummaryForm();
    RegisterJobNotesForm();
    RegisterInputsSidebarForms();
    RegisterTemplatesSidebarForms();
    RegisterWebSidebarForms();
}
