/*
 * Connects the pages panel to the dialogs, windows and tools that do its work. Most methods
 * forward to one function elsewhere; adding pages also blocks re-entry, and showing the layers
 * window first switches the plan view. One static instance is registered at set-up and serves from
 * then on.
 */
#include "workspace/gui/qvPlanFileDialog.h"

#include "jobs/AddPagesUnit.h"
#include "model/qvAlias.h"
#include "online/qvPlanRoom.h"
#include "pages/qvGraphic.h"
#include "pages/qvOverlay.h"
#include "workspace/gui/LayersForm.h"
#include "workspace/sidebars/BookmarksForm.h"
#include "workspace/tools/qvAlignOverlayTool.h"
#include "workspace/tools/qvMouseActionStack.h"

#include <QApplication>
#include <QFileDialog>

QStringList TqvPlanFileDialogServices::AskForPlanFiles()
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Add Pages"));
    dialog.setObjectName(QStringLiteral("AddPagesFileDialog"));
    // Set before the other properties, as Qt expects of dialog options.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // The kinds the program reads, from the registry that reads them.
    dialog.setNameFilters(QvPlanFileNameFilters());
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

void TqvPlanFileDialogServices::AddPages()
{
    // The wizard works on the open job; a second one meanwhile is not opened.
    static bool adding = false;
    // The flag is static and so shared by all callers, whichever button or panel asks.
    if (adding || !TqvAlias::GetLinkedObject(Job()))
        return;
    adding = true;
    // Clears the flag on every way out, including an exception from the wizard; otherwise Add
    // Pages would stay blocked until the program restarts.
    struct TAdding
    {
        ~TAdding() { adding = false; }
    } addingGuard;
    TAddPagesForm::Execute();
}

// The leading :: picks the free function; without it the method would call itself endlessly.
void TqvPlanFileDialogServices::ConnectToPlanroom() { ::ConnectToPlanroom(); }

void TqvPlanFileDialogServices::GetMorePages() { ::GetMorePages(); }

void TqvPlanFileDialogServices::NewBookmark()
{
    if (BookmarksSidebarForm)
        BookmarksSidebarForm->tbNewBookmarkClick();
}

// A layers form that exists but is hidden counts as no window.
bool TqvPlanFileDialogServices::LayersWindowExists() { return TheLayerForm && TheLayerForm->isVisible(); }

// The window follows the active page, so the page is shown first.
void TqvPlanFileDialogServices::ShowLayersWindow(TqvObject* APage)
{
    IqvPointerTools* tools = PointerTools();
    if (tools && APage && tools->ActivePage() != APage)
        tools->ShowPageInActivePlanView(APage);
    ShowLayersForm();
}

void TqvPlanFileDialogServices::CloseLayersWindow() { CloseLayersForm(); }

bool TqvPlanFileDialogServices::OverlayAlignmentRunning()
{
    return dynamic_cast<TmaAlignOverlayTool*>(CurrentMouseAction()) != nullptr;
}

void TqvPlanFileDialogServices::StartOverlayAlignment(TqvObject* AOverlay)
{
    StartOverlayAlign(dynamic_cast<TqvOverlay*>(AOverlay));
}

void InstallPlanFileDialog()
{
    // Static because the panel is handed a pointer to it, which must stay valid after this
    // function returns.
    static TqvPlanFileDialogServices services;
    SetPagesPanelServices(&services);
}
