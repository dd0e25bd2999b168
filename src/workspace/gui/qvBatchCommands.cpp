/*
 * Runs the batch dialogs from button clicks, logging each click that gets that far. The three
 * adjust commands share one template that needs an active page and first ends the pointer tool in
 * use. Rotate and rename need a job with a linked object, while contrast opens unconditionally.
 */
#include "workspace/gui/qvBatchCommands.h"

#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvServices.h"
#include "workspace/TakeoffForm.h"
#include "workspace/gui/AdjustDimensionsForm.h"
#include "workspace/gui/AdjustLabelsForm.h"
#include "workspace/gui/AdjustNotesForm.h"
#include "workspace/gui/BatchRenameForm.h"
#include "workspace/gui/BatchRotateForm.h"
#include "workspace/gui/ContrastForm.h"
#include "workspace/tools/qvActiveView.h"

#include <QAction>

namespace {
bool jobOpen() { return Job() && Job()->LinkedObject(); }

template <class TForm>
void adjust(const char* ALogLine)
{
    // Without an active page the click does nothing and leaves no log line.
    if (!ActivePage())
        return;
    AddToActionLog(QLatin1String(ALogLine));
    // The running tool ends before the dialog opens, so no half-made pointer action is pending
    // while the dialog works.
    PointerTools()->CancelCurrentTool();
    TForm::Execute();
}
}

void AdjustLabelsCommand() { adjust<TAdjustLabelsForm>("Adjust Labels Button Clicked"); }

void AdjustDimensionsCommand() { adjust<TAdjustDimensionsForm>("Adjust Dimensions Button Clicked"); }

void AdjustNotesCommand() { adjust<TAdjustNotesForm>("Adjust Notes Button Clicked"); }

void BatchRotateCommand()
{
    // Logged before the job check, so a click with no job open still shows in the log.
    AddToActionLog(QStringLiteral("Batch Rotate Button Clicked"));
    if (jobOpen())
        TBatchRotateForm::Execute();
}

void BatchRenameCommand()
{
    AddToActionLog(QStringLiteral("Batch Rename Button Clicked"));
    if (jobOpen())
        TBatchRenameForm::Execute();
    // The button shows whether the tool window is open, whatever the click did.
    if (TakeoffForm && TakeoffForm->btnBatchRename)
        TakeoffForm->btnBatchRename->setChecked(TBatchRenameForm::Instance() != nullptr);
}

void ContrastCommand()
{
    AddToActionLog(QStringLiteral("Contrast Button Clicked"));
    TContrastForm::Execute();
}
