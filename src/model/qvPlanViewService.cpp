#include "model/qvPlanViewService.h"

#include "model/qvServices.h"

namespace {
class TqvNoPlanViews : public IqvPlanViewService
{
public:
    void ReloadOverviewAllWithPage(TqvObject*) override {}
};

// Without plan views the overview of a page is whatever the forms draw from
// it: they are told that it changed.
class TqvHeadlessPlanViews : public IqvPlanViewService
{
public:
    void ReloadOverviewAllWithPage(TqvObject* APage) override
    {
        if (IqvFormBroadcaster* forms = qvFormList(); forms && APage && forms->PlanViewsShowing(APage) > 0)
            forms->RefreshForms();
    }
};

TqvNoPlanViews gNoPlanViews;
TqvHeadlessPlanViews gHeadlessPlanViews;
IqvPlanViewService* gPlanViews = &gNoPlanViews;
}

IqvPlanViewService* PlanViewService() { return gPlanViews; }
void SetPlanViewService(IqvPlanViewService* AService) { gPlanViews = AService ? AService : &gNoPlanViews; }
IqvPlanViewService* HeadlessPlanViewService() { return &gHeadlessPlanViews; }
