#include "workspace/gui/qvPlanFileDialog.h"

#include "base/qvFiles.h"
#include "pages/qvOverlay.h"
#include "workspace/gui/LayersForm.h"
#include "workspace/sidebars/BookmarksForm.h"
#include "workspace/tools/qvAlignOverlayTool.h"
#include "workspace/tools/qvMouseActionStack.h"

#include <QApplication>
#include <QFileDialog>

QStringList TqvPlanFileDialogServices::AskForPlanFiles()
{
    QStringList patterns;
    for (const QString& ext : ValidExtentions())
        patterns << QLatin1Char('*') + ext;
    const QString filter = QStringLiteral("Plan files (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), QStringLiteral("Add Pages"), QString(), filter);
}

void TqvPlanFileDialogServices::NewBookmark()
{
    if (BookmarksSidebarForm)
        BookmarksSidebarForm->tbNewBookmarkClick();
}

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
    static TqvPlanFileDialogServices services;
    SetPagesPanelServices(&services);
}
