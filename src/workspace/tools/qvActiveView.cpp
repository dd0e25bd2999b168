/*
 * Holds the open plan views and the single active view and active page in file-level variables,
 * and reports changes of the active pair to the form list. A view change enters through
 * SetFActiveImageForm, which passes the view's page to SetFActivePage; that one cancels the
 * running tool, moves the selected mark and posts the page to automation. Both setters return at
 * once when the value is already set. ActiveImageForm may open a tab to get a view, while
 * ActiveImageFormIfAny reads the variable as it is.
 */
#include "workspace/tools/qvActiveView.h"

#include "model/qvObjectGuard.h"
#include "model/qvServices.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "shell/forms/qvForm.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

#include <QList>

namespace {
QList<IqvToolView*> gViews;
IqvToolView* gActiveImageForm = nullptr;
// Guarded: a page deleted while active reads as none.
TqvGuardedRef<TqvPage> gActivePage;
TqvNewImageTabHook gNewImageTab;

IqvToolView* newImageForm() { return gNewImageTab ? gNewImageTab() : nullptr; }

// The views showing the page; a snapshot, as a view may close on the way.
QList<IqvToolView*> viewsShowing(TqvPage* APage)
{
    // A nil page gives an empty list, so views without a page never match it.
    QList<IqvToolView*> r;
    for (IqvToolView* v : gViews)
        if (APage && v->Page() == APage)
            r << v;
    return r;
}
}

void RegisterToolView(IqvToolView* AView)
{
    if (AView && !gViews.contains(AView))
        gViews.append(AView);
}

void UnregisterToolView(IqvToolView* AView)
{
    // The view leaves the list before the active view is cleared, so a listener that calls
    // ActiveImageForm() meanwhile cannot pick it again.
    gViews.removeAll(AView);
    if (PointerImageForm() == AView)
        SetPointerImageForm(nullptr);
    if (gActiveImageForm == AView)
        SetFActiveImageForm(nullptr);
}

int ToolViewCount() { return int(gViews.size()); }
// QList::value gives nil for an index out of range.
IqvToolView* ToolViewAt(int AIndex) { return gViews.value(AIndex); }

void SetNewImageTabHook(TqvNewImageTabHook AHook) { gNewImageTab = std::move(AHook); }

IqvToolView* ActiveImageForm()
{
    if (!gActiveImageForm) {
        IqvToolView* v = gViews.isEmpty() ? newImageForm() : gViews.first();
        SetFActiveImageForm(v);
    }
    return gActiveImageForm;
}

IqvToolView* ActiveImageFormIfAny() { return gActiveImageForm; }

TImageForm* ActivePlanViewForm()
{
    IqvToolView* view = ActiveImageFormIfAny();
    return view ? view->Form() : nullptr;
}
TqvPage* ActivePage() { return gActivePage.Get(); }

void SetFActivePage(TqvPage* APage)
{
    TqvPage* previous = gActivePage.Get();
    if (APage == previous)
        return;
    {
        // The tool is cancelled while the old page is still active, so a tool that asks for
        // ActivePage() as it ends gets the old page.
        TqvToolDispatch dispatch;
        MouseAction()->Cancel();
    }
    if (previous)
        previous->SetSelected(false);
    // Stored before the calls below, so code they reach already reads the new page.
    gActivePage = APage;
    if (APage)
        APage->SetSelected(true);
    if (TqvFormList* forms = FormList())
        forms->ActivePageChanged(APage);
    // Automation clients learn the page by its GUID; none gives empty text.
    AutomationEvents()->PostEvent(8, APage ? APage->GetGUID() : QString());
}

void SetFActiveImageForm(IqvToolView* AImageForm)
{
    if (AImageForm == gActiveImageForm)
        return;
    // Set before the page, so listeners of the page change see the new view. When both views show
    // the same page, SetFActivePage returns early, but the form list still hears of the view.
    gActiveImageForm = AImageForm;
    SetFActivePage(AImageForm ? AImageForm->Page() : nullptr);
    if (TqvFormList* forms = FormList())
        forms->ActiveImageFormChanged(gActiveImageForm ? gActiveImageForm->Form() : nullptr);
}

void CloseActiveImageForm()
{
    if (IqvToolView* v = gActiveImageForm)
        v->Close();
    // If closing cleared the active view, this takes the first view left or opens a new tab;
    // otherwise it changes nothing.
    ActiveImageForm();
}

TqvDrawObject* ActivePageFocusedObject()
{
    TqvPage* page = ActivePage();
    return page ? TqvDrawObjectList::GetFocusedObject(page->GetDrawList()) : nullptr;
}

void SetFocusedObject(TqvDrawObject* AObject)
{
    if (AObject) {
        TqvPage* page = AObject->GetPage();
        // An object without a page leaves the present focus untouched.
        if (!page)
            return;
        if (TqvDrawObjectList* list = page->GetDrawList())
            list->SetFocusedObject(AObject);
        if (page != ActivePage())
            if (IqvToolView* v = ActiveImageForm())
                v->SetPage(page);
    } else if (TqvPage* page = ActivePage()) {
        if (TqvDrawObjectList* list = page->GetDrawList())
            list->SetFocusedObject(nullptr);
    }
}

void InvalidateAllImageForms()
{
    // A copy is walked, so views that register or unregister meanwhile do not disturb the loop.
    for (IqvToolView* v : QList<IqvToolView*>(gViews))
        v->Repaint();
}

void ClearAllImageBuffers()
{
    // Works per view: a page shown in two views is cleared twice.
    for (IqvToolView* v : QList<IqvToolView*>(gViews))
        if (TqvPage* p = v->Page())
            p->ClearImageBuffers();
}

void LoadAllImageBuffers()
{
    for (IqvToolView* v : QList<IqvToolView*>(gViews))
        if (TqvPage* p = v->Page())
            p->LoadImageBuffers();
}

void ReloadAllWithPage(TqvPage* APage)
{
    if (!FormList())
        return;
    for (IqvToolView* v : viewsShowing(APage)) {
        v->ForgetPage();
        v->SetPage(APage);
    }
}

void ReloadOverviewAllWithPage(TqvPage* APage)
{
    if (!FormList())
        return;
    for (IqvToolView* v : viewsShowing(APage))
        v->FreeOverview();
}

IqvToolView* NewImageTab()
{
    IqvToolView* v = newImageForm();
    if (v)
        v->SetFocus();
    return v;
}
