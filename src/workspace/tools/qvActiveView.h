#pragma once
// The active plan view and the active page: the view the workspace's
// commands act on and the page it shows. Every open plan view registers
// itself here, in the order it was opened.
#include <functional>

class TImageForm;

class IqvToolView;
class TqvDrawObject;
class TqvPage;

// The open plan views, in the order they opened; a view unregistering while
// active makes the active view nil.
void RegisterToolView(IqvToolView* AView);
void UnregisterToolView(IqvToolView* AView);
int ToolViewCount();
IqvToolView* ToolViewAt(int AIndex);

// How the Takeoff tab opens a new image tab; returns its view.
using TqvNewImageTabHook = std::function<IqvToolView*()>;
void SetNewImageTabHook(TqvNewImageTabHook AHook);

// The active view; when none, the first open view, else a new image tab
// becomes active. Nil only when no tab could be made.
IqvToolView* ActiveImageForm();
// The active view as it is, without making one.
IqvToolView* ActiveImageFormIfAny();
// The active plan view's form as it is; nil when none.
TImageForm* ActivePlanViewForm();
TqvPage* ActivePage();
void SetFActiveImageForm(IqvToolView* AImageForm);
void SetFActivePage(TqvPage* APage);
void CloseActiveImageForm();
TqvDrawObject* ActivePageFocusedObject();
void SetFocusedObject(TqvDrawObject* AObject);
void InvalidateAllImageForms();
void ClearAllImageBuffers();
void LoadAllImageBuffers();
void ReloadAllWithPage(TqvPage* APage);
void ReloadOverviewAllWithPage(TqvPage* APage);
IqvToolView* NewImageTab();
