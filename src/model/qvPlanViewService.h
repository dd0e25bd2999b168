#pragma once
// What the page model asks of the open plan views. The plan views (the
// workspace) install the real answer; until then, and in headless use, the
// start-up's implementation tells the form broadcaster, which is all a
// program without plan views has to refresh.
class TqvObject;

class IqvPlanViewService
{
public:
    virtual ~IqvPlanViewService() = default;
    // Every open plan view that shows the page drops its whole-page overview
    // so that it is drawn again from the page; nothing without a broadcaster.
    virtual void ReloadOverviewAllWithPage(TqvObject* APage) = 0;
};

// Never nil: a service that does nothing answers when none is installed.
IqvPlanViewService* PlanViewService();
// Nil installs the service that does nothing.
void SetPlanViewService(IqvPlanViewService* AService);
// The start-up's service (see above).
IqvPlanViewService* HeadlessPlanViewService();
