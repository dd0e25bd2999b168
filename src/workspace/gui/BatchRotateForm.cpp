/*
 * Turns the images of many pages in one run, together with the objects drawn on them. StartClick
 * asks RunPages for the list and the starting index, then calls RotatePage page by page, handling
 * waiting events in between so that the dialog stays responsive. Stopped is the shared state: true
 * means idle, false means running, and setting it during a run ends the loop after the current
 * page. The turned pages form one change group, and pages that could not be turned are collected
 * and reported at the end.
 */
#include "workspace/gui/BatchRotateForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvTreeObjects.h"
#include "pages/qvDrawList.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageImageUndo.h"
#include "pages/qvRasterGraphic.h"
#include "shell/MainUnit.h"
#include "workspace/tools/qvActiveView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace {
// Children are searched even when their parent page is not selected, so a selected page nested
// under an unselected one is still found. Parents come before their children.
void collectPagesToRotate(TqvTreeObject* AObject, QList<TqvPage*>& APages, bool ASelectedOnly)
{
    AObject->ChildListNeeded();
    for (int i = 0; i < AObject->Items()->Count(); ++i) {
        TqvTreeObject* child = AObject->Items()->GetItem(i);
        if (auto* page = dynamic_cast<TqvPage*>(child)) {
            if (!ASelectedOnly || page->GetSelected())
                APages << page;
        }
        collectPagesToRotate(child, APages, ASelectedOnly);
    }
}

QGroupBox* radioGroup(QWidget* AParent, const char* AName, QButtonGroup*& AButtons, int ACount)
{
    auto* box = new QGroupBox(AParent);
    box->setObjectName(QLatin1String(AName));
    AButtons = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < ACount; ++i) {
        auto* b = new QRadioButton(box);
        b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(AName)).arg(i));
        // The id equals the button's position, which RunPages and RotatePage rely on when they
        // read checkedId.
        AButtons->addButton(b, i);
        layout->addWidget(b);
    }
    AButtons->button(0)->setChecked(true);
    return box;
}

// One translated text holds all captions of a group, one per line. Surplus lines are ignored, and
// buttons without a line keep the text they have.
void setItems(QButtonGroup* AButtons, const QString& ALines)
{
    // Accepts line ends with or without the carriage return, so none is left at the end of a
    // caption.
    const QStringList lines = ALines.split(QRegularExpression(QStringLiteral("\r?\n")));
    for (int i = 0; i < AButtons->buttons().size() && i < lines.size(); ++i)
        AButtons->button(i)->setText(lines.at(i));
}

// Re-enables the main window when the dialog ends, also by an exception.
struct TMainWindowDisabled
{
    TMainWindowDisabled()
    {
        if (MainForm)
            MainForm->setEnabled(false);
    }
    ~TMainWindowDisabled()
    {
        if (MainForm)
            MainForm->setEnabled(true);
    }
};
}

TBatchRotateForm::TBatchRotateForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("BatchRotateForm"));
    rgStartPage = radioGroup(this, "rgStartPage", FStartButtons, 3);
    rgRotate = radioGroup(this, "rgRotate", FRotateButtons, 3);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    btnStart = new QPushButton(this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* groups = new QHBoxLayout;
    groups->addWidget(rgStartPage);
    groups->addWidget(rgRotate);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    connect(btnStart, &QPushButton::clicked, this, &TBatchRotateForm::StartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TBatchRotateForm::CancelClick);
}

TBatchRotateForm::~TBatchRotateForm() = default;

void TBatchRotateForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(39200, QStringLiteral("Batch Rotate Pages")));
    setItems(FStartButtons,
             rs(39201, QStringLiteral("Start with first page\r\nStart with current page\r\nSelected pages")));
    setItems(FRotateButtons, rs(39202, QStringLiteral("Rotate Left\r\nRotate Right\r\nRotate 180")));
    btnStart->setText(gsStart);
    // The button closes the dialog while idle and stops the run otherwise, so its caption follows
    // Stopped.
    btnCancel->setText(Stopped ? gsClose : gsStop);
}

void TBatchRotateForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    AddToActionLog(QStringLiteral("Batch Rotate Form Shown"));
    Stopped = true;
    Label1->clear();
}

void TBatchRotateForm::closeEvent(QCloseEvent* AEvent)
{
    // Closing the window during a run also ends the loop at its next test.
    Stopped = true;
    TqvForm::closeEvent(AEvent);
}

// For "current page" the whole list is returned and AFirstIndex tells where to begin: if the
// active page is the fourth of ten, it is 3 and the run covers indexes 3 to 9. The other choices
// begin at 0.
QList<TqvPage*> TBatchRotateForm::RunPages(int& AFirstIndex) const
{
    QList<TqvPage*> pages;
    AFirstIndex = 0;
    TqvTreeObject* job = Job() ? Job()->LinkedObject() : nullptr;
    if (!job)
        return pages;
    const int start = FStartButtons->checkedId();
    job->ChildListNeeded();
    // A job without a pages folder has no pages to turn; none is made.
    TqvTreeObject* folder = job->Items()->ByName(QStringLiteral("Pages"));
    if (!folder)
        return pages;
    collectPagesToRotate(folder, pages, start == spSelected);
    if (start == spCurrent)
        AFirstIndex = std::max<int>(0, int(pages.indexOf(ActivePage())));
    return pages;
}

// Returns true only when the image is seen to have turned, and leaves the drawn objects untouched
// in the other cases. The result is checked by comparing the page before and after, as
// RotateImage's call here yields no success value.
bool TBatchRotateForm::RotatePage(TqvPage* APage, int ARotate)
{
    static const TRotateDirection directions[3] = {rdLeft, rdRight, rd180};
    const TRotateDirection direction = directions[qBound(0, ARotate, 2)];
    // Taken before the turn, because the pivot and the shift below are both worked out from the
    // old size.
    const double w = APage->ImageWidth();
    const double h = APage->ImageHeight();
    // The image first: only a page whose image turned has its objects turned.
    std::shared_ptr<TqvGraphic> before = APage->GetImage();
    if (!before) {
        // An image not yet in memory is loaded first. A failed load is not passed on: the image
        // stays nil and the page counts as failed.
        try {
            APage->LoadImageBuffers();
        } catch (...) {
        }
        before = APage->GetImage();
    }
    if (!before)
        return false;
    auto* raster = dynamic_cast<TqvRasterGraphic*>(before.get());
    // Qt gives an image a new cache key when its pixels change, so two numbers can be compared
    // instead of the pictures. The key is saved now because the turn may alter the same graphic.
    const qint64 pixels = raster ? raster->Image().cacheKey() : 0;
    const TPageRotate rotate = APage->GetRotate();
    // A page whose picture cannot come back by Undo stays as it is.
    if (!KeepPageImageForUndo(APage))
        return false;
    APage->RotateImage(direction);
    bool turned = false;
    if (raster) {
        std::shared_ptr<TqvGraphic> after = APage->GetImage();
        auto* turnedRaster = dynamic_cast<TqvRasterGraphic*>(after.get());
        turned = turnedRaster && turnedRaster->Image().cacheKey() != pixels;
    } else {
        // Graphics that are not raster have no pixels to compare, so the page's rotation value
        // shows whether the turn took effect.
        turned = APage->GetRotate() != rotate;
    }
    if (!turned)
        return false;
    if (TqvDrawObjectList* list = APage->GetDrawList()) {
        // The objects turn about the old centre and, after a quarter turn, move to the new one.
        // For a page 3000 by 2000 the centre is (1500, 1000); the shift of -500 and 500 brings it
        // to (1000, 1500), the centre of the 2000 by 3000 page. A half turn keeps the size and
        // needs no shift.
        list->Rotate90(direction, TFloatPoint{w / 2, h / 2});
        if (direction != rd180)
            list->Move((h - w) / 2, (w - h) / 2);
    }
    return true;
}

void TBatchRotateForm::StartClick()
{
    AddToActionLog(QStringLiteral("Start button clicked in Batch Rotate Form"));
    NewChangeGroup(QStringLiteral("Batch Rotate Pages"));
    PushCursor(crHourGlass);
    // processEvents below delivers clicks during the run, so Start is disabled to prevent a second
    // run inside the first, and the choices are locked.
    btnStart->setEnabled(false);
    rgStartPage->setEnabled(false);
    rgRotate->setEnabled(false);
    btnCancel->setText(gsStop);
    Stopped = false;
    FailedPages.clear();
    // The form may be destroyed while events are handled, so its members are touched after that
    // only if this pointer is still set.
    QPointer<TBatchRotateForm> self(this);
    try {
        int first = 0;
        const QList<TqvPage*> pages = RunPages(first);
        // The bar is given the page index, so ten pages run from 0 to 9; max keeps an empty list
        // from giving -1.
        ProgressBar1->setMaximum(std::max<int>(0, int(pages.size()) - 1));
        ProgressBar1->show();
        const int rotate = FRotateButtons->checkedId();
        for (int i = first; i < pages.size(); ++i) {
            TqvPage* page = pages.at(i);
            ProgressBar1->setValue(i);
            Label1->setText(page->GetName());
            // Paints the name at once, before the turn blocks the event loop.
            Label1->repaint();
            if (!RotatePage(page, rotate))
                FailedPages << page->GetName();
            ReloadAllWithPage(page);
            QApplication::processEvents();
            // Tested between pages, so a stop never leaves a page half done. self comes first
            // because Stopped is a member of the form.
            if (!self || Stopped)
                break;
        }
    } catch (const std::exception& e) {
        // The controls and the cursor come back; what turned stays pending.
        PopCursor();
        if (self)
            EndRun();
        const auto* own = dynamic_cast<const EqvException*>(&e);
        DialogService()->MessageDlg(QStringLiteral("Error rotating pages.\r\n")
                                        + (own ? own->Message() : QString::fromLocal8Bit(e.what())),
                                    mtError, mbOK);
        return;
    }
    // Also reached after a stop: the pages turned so far stay turned and are posted.
    PostChanges();
    PopCursor();
    if (!self)
        return;
    // Copied because EndRun sets Stopped to true. The dialog ends with OK only after a full run,
    // and stays open after a stop.
    const bool stopped = Stopped;
    EndRun();
    if (!FailedPages.isEmpty())
        DialogService()->MessageDlg(
            QStringLiteral("The image of these pages could not be turned; their objects were left as they were:\r\n")
                + FailedPages.join(QStringLiteral("\r\n")),
            mtWarning, mbOK);
    if (!stopped)
        SetModalResult(mrOk);
}

// Returns the controls to the idle state. FailedPages is left alone, since StartClick reads it
// afterwards.
void TBatchRotateForm::EndRun()
{
    btnCancel->setText(gsClose);
    btnStart->setEnabled(true);
    rgStartPage->setEnabled(true);
    rgRotate->setEnabled(true);
    ProgressBar1->hide();
    Stopped = true;
    Label1->clear();
}

// During a run this only asks the loop to end; a second click, once the run is over, closes the
// dialog.
void TBatchRotateForm::CancelClick()
{
    if (Stopped)
        SetModalResult(mrCancel);
    else
        Stopped = true;
}

bool TBatchRotateForm::Execute()
{
    // Declared before the form, so it is destroyed after it: the main window is enabled again once
    // the dialog is gone. Meanwhile the events handled between pages cannot bring user input to
    // that window.
    TMainWindowDisabled disabled;
    std::unique_ptr<TBatchRotateForm> form(TqvForm::Create<TBatchRotateForm>());
    const int result = form->ShowModal();
    AddToActionLog(QStringLiteral("Batch Rotate Form Closed"));
    return result == mrOk;
}
