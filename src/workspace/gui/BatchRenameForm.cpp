/*
 * Walks through the job's pages so that each can be renamed while one corner of it fills the plan
 * view. Saving renames the active page, then makes the next or previous page active;
 * ActivePageChanged answers by refilling the name fields, and PositionView zooms to the chosen
 * corner again. The page itself is not stored here: each step asks ActivePage, so the tool follows
 * page changes made elsewhere. gBatchRenameForm holds the single open window and is kept in step
 * with the pressed state of the takeoff form's button.
 */
#include "workspace/gui/BatchRenameForm.h"

#include "base/gui/qvFormWindows.h"
#include "base/gui/qvLocalizeControls.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectPaths.h"
#include "model/qvTreeObjects.h"
#include "pages/qvPage.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Becomes nil by itself when the window is destroyed, but closeEvent clears it earlier: a window
// deleted on close lives on until the event loop deletes it, and Execute must not take it for an
// open one.
QPointer<TBatchRenameForm> gBatchRenameForm;

// Adds a page before the pages beneath it and looks inside pages as well as folders. A folder
// holding page A, which contains B, followed by C gives A, B, C. ChildListNeeded comes before the
// count at each level.
void collectAllPages(TqvTreeObject* AObject, QList<TqvPage*>& APages)
{
    AObject->ChildListNeeded();
    for (int i = 0; i < AObject->Items()->Count(); ++i) {
        TqvTreeObject* child = AObject->Items()->GetItem(i);
        if (auto* page = dynamic_cast<TqvPage*>(child))
            APages << page;
        collectAllPages(child, APages);
    }
}

// Does nothing while the takeoff form or its button does not exist. setChecked emits no clicked
// signal, so a handler for clicks is not run from here.
void setRenameButtonPressed(bool APressed)
{
    if (TakeoffForm && TakeoffForm->btnBatchRename)
        TakeoffForm->btnBatchRename->setChecked(APressed);
}

// The button is checkable but not auto-exclusive, as Qt's exclusive buttons cannot all be released
// by clicking; CornerClick raises the others instead.
QToolButton* cornerButton(QWidget* AParent, const char* AName, Qt::ArrowType AArrow)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(QLatin1String(AName));
    b->setCheckable(true);
    b->setArrowType(AArrow);
    return b;
}
}

TBatchRenameForm::TBatchRenameForm(QWidget* AParent) : TqvForm(AParent, Qt::Tool)
{
    setObjectName(QStringLiteral("BatchRenameForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    CloseOnEscape(this);
    lblCurrent = new QLabel(this);
    lblOldName = new QLabel(this);
    lblOldName->setObjectName(QStringLiteral("lblOldName"));
    lblNew = new QLabel(this);
    txtNewName = new QLineEdit(this);
    txtNewName->setObjectName(QStringLiteral("txtNewName"));
    // Lets eventFilter see Enter before the edit does.
    txtNewName->installEventFilter(this);
    btnSavePrev = new QPushButton(this);
    btnSavePrev->setObjectName(QStringLiteral("btnSavePrev"));
    btnSaveNext = new QPushButton(this);
    btnSaveNext->setObjectName(QStringLiteral("btnSaveNext"));
    BatchUpLeft = cornerButton(this, "BatchUpLeft", Qt::UpArrow);
    BatchUpRight = cornerButton(this, "BatchUpRight", Qt::UpArrow);
    BatchDownLeft = cornerButton(this, "BatchDownLeft", Qt::DownArrow);
    BatchDownRight = cornerButton(this, "BatchDownRight", Qt::DownArrow);
    // The bottom right corner is the starting choice. This emits no clicked signal, so the view
    // first moves in showEvent.
    BatchDownRight->setChecked(true);
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    ShellServices()->SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Batch Rename"));

    auto* names = new QGridLayout;
    names->addWidget(lblCurrent, 0, 0);
    names->addWidget(lblOldName, 0, 1);
    names->addWidget(lblNew, 1, 0);
    names->addWidget(txtNewName, 1, 1);
    auto* corners = new QGridLayout;
    corners->addWidget(BatchUpLeft, 0, 0);
    corners->addWidget(BatchUpRight, 0, 1);
    corners->addWidget(BatchDownLeft, 1, 0);
    corners->addWidget(BatchDownRight, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(corners);
    buttons->addStretch(1);
    buttons->addWidget(btnShowMeHow);
    buttons->addWidget(btnSavePrev);
    buttons->addWidget(btnSaveNext);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(names);
    layout->addLayout(buttons);

    connect(btnSaveNext, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Save & Next button clicked in Batch Rename Tool"));
        SaveAndMove(1);
    });
    connect(btnSavePrev, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Save & Prev. button clicked in Batch Rename Tool"));
        SaveAndMove(-1);
    });
    connect(BatchUpLeft, &QToolButton::clicked, this,
            [this] { CornerClick(BatchUpLeft, "Up Left button clicked in Batch Rename Tool"); });
    connect(BatchUpRight, &QToolButton::clicked, this,
            [this] { CornerClick(BatchUpRight, "Up Right button clicked in Batch Rename Tool"); });
    connect(BatchDownLeft, &QToolButton::clicked, this,
            [this] { CornerClick(BatchDownLeft, "Down Left button clicked in Batch Rename Tool"); });
    connect(BatchDownRight, &QToolButton::clicked, this,
            [this] { CornerClick(BatchDownRight, "Down Right button clicked in Batch Rename Tool"); });
}

TBatchRenameForm::~TBatchRenameForm()
{
    // After a normal close the pointer no longer names this window, so a late deletion leaves a
    // newer window and its pressed button alone. The test succeeds just when the form is destroyed
    // without having passed through closeEvent.
    if (gBatchRenameForm == this) {
        gBatchRenameForm = nullptr;
        setRenameButtonPressed(false);
    }
}

void TBatchRenameForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(39100, QStringLiteral("Batch Rename Tool")));
    lblCurrent->setText(rs(39101, QStringLiteral("Current:")));
    lblNew->setText(rs(39102, QStringLiteral("New:")));
    // "&&" shows one ampersand.
    btnSavePrev->setText(rs(39103, QStringLiteral("Save && Prev.")));
    btnSaveNext->setText(rs(39104, QStringLiteral("Save && Next")));
    LocalizeShowMeHow(btnShowMeHow);
}

TBatchRenameForm* TBatchRenameForm::Instance() { return gBatchRenameForm.data(); }

// The list is built anew on each call and is empty when there is no root or no pages folder.
QList<TqvPage*> TBatchRenameForm::JobPages()
{
    QList<TqvPage*> pages;
    TqvTreeObject* root = RootObject();
    if (TqvTreeObject* folder = root ? root->FindObject(QStringLiteral("\\Job\\Pages")) : nullptr)
        collectAllPages(folder, pages);
    return pages;
}

void TBatchRenameForm::Execute()
{
    if (gBatchRenameForm) {
        ForceClose();
        return;
    }
    auto* form = TqvForm::Create<TBatchRenameForm>();
    gBatchRenameForm = form;
    // Ten pixels in from the plan view's top left corner, converted to screen coordinates because
    // a top-level window is moved in those. With no active view the window keeps its default
    // place.
    if (IqvToolView* view = ActiveImageFormIfAny())
        if (TImageForm* image = view->Form())
            form->move(image->Image()->mapToGlobal(QPoint(10, 10)));
    form->show();
    form->activateWindow();
    form->txtNewName->setFocus();
    setRenameButtonPressed(true);
}

void TBatchRenameForm::ForceClose()
{
    if (TBatchRenameForm* form = gBatchRenameForm.data())
        form->close();
}

void TBatchRenameForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // With no page active there would be nothing to rename, so the job's first page, if there is
    // one, is put into the view before the names are read.
    if (!ActivePage()) {
        const QList<TqvPage*> pages = JobPages();
        if (!pages.isEmpty())
            if (IqvToolView* view = ActiveImageForm())
                view->SetPage(pages.first());
    }
    ShowNames();
    PositionView();
    // Once more when the view has laid out the scroll bars the zoom brought.
    QTimer::singleShot(0, this, &TBatchRenameForm::PositionView);
}

// Both fields are empty when no page is active. The new name starts as the old one and is fully
// selected, so typing replaces it while Enter alone keeps it.
void TBatchRenameForm::ShowNames()
{
    const QString name = ActivePage() ? ActivePage()->GetName() : QString();
    lblOldName->setText(name);
    txtNewName->setText(name);
    txtNewName->setFocus();
    txtNewName->selectAll();
}

void TBatchRenameForm::ActivePageChanged(TqvPage* APage)
{
    TqvForm::ActivePageChanged(APage);
    ShowNames();
}

// Each rename forms a change group of its own, separate from the page change that may follow it.
void TBatchRenameForm::Rename(TqvPage* APage, const QString& AName)
{
    NewChangeGroup(QStringLiteral("Page Rename"));
    APage->SetName(AName);
    PostChanges();
}

// AStep is 1 for the next page and -1 for the previous one. With three pages, a step of 1 from
// index 1 goes to index 2; from there 3 equals the size, so the name is saved and the page stays.
void TBatchRenameForm::SaveAndMove(int AStep)
{
    if (TqvPage* page = ActivePage()) {
        // Must come before the page changes, because ActivePageChanged overwrites the edit with
        // the new page's name.
        Rename(page, txtNewName->text());
        const QList<TqvPage*> pages = JobPages();
        const int index = int(pages.indexOf(page));
        const int next = index + AStep;
        // A page missing from the list has index -1, and a step of 1 would then give the
        // valid-looking index 0; testing index as well prevents that jump.
        if (index >= 0 && next >= 0 && next < pages.size()) {
            page->SetSelected(false);
            NewChangeGroup(QStringLiteral("Page Select"));
            if (IqvToolView* view = ActiveImageForm())
                view->SetPage(pages.at(next));
            PostChanges();
        }
    }
    PositionView();
}

// clicked arrives after the button has toggled, so isChecked is the new state. Clicking the
// pressed button releases it and leaves all four up, which makes PositionView show the whole page.
// setChecked emits no clicked signal, so raising the others does not come back here.
void TBatchRenameForm::CornerClick(QToolButton* AButton, const char* ALogLine)
{
    AddToActionLog(QLatin1String(ALogLine));
    // One group where all may be up: pressing one raises the others.
    if (AButton->isChecked())
        for (QToolButton* b : {BatchUpLeft, BatchUpRight, BatchDownLeft, BatchDownRight})
            if (b != AButton)
                b->setChecked(false);
    PositionView();
}

void TBatchRenameForm::PositionView()
{
    IqvToolView* view = ActiveImageFormIfAny();
    TImageForm* form = view ? view->Form() : nullptr;
    if (!form || !form->Page())
        return;
    TqvPlanView* image = form->Image();
    const double w = image->BitmapSize().width();
    const double h = image->BitmapSize().height();
    // Rounding down keeps the middle on a whole pixel: a bitmap 3401 wide splits at 1700, and the
    // right half gets the extra pixel.
    const double cx = std::floor(w / 2), cy = std::floor(h / 2);
    struct TCorner
    {
        QToolButton* Button;
        TFloatRect Quarter;
        TFloatPoint PageCorner;
        // The matching corner of the view: 0 the left or top, 1 the right or bottom.
        int ViewX;
        int ViewY;
    } const corners[] = {{BatchUpLeft, {0, 0, cx, cy}, {0, 0}, 0, 0},
                         {BatchUpRight, {cx, 0, w, cy}, {w, 0}, 1, 0},
                         {BatchDownLeft, {0, cy, cx, h}, {0, h}, 0, 1},
                         {BatchDownRight, {cx, cy, w, h}, {w, h}, 1, 1}};
    for (const TCorner& c : corners)
        if (c.Button->isChecked()) {
            // The zoom comes before the line-up, since it changes the scale at which the page
            // corner is placed in the view.
            view->ZoomToRect(c.Quarter, 0);
            // The view less its scroll bars, whether they show now or only
            // after the zoom has been laid out.
            const int bar = image->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, image);
            const int frame = image->frameWidth();
            const QSizeF visible(image->width() - 2 * frame - bar, image->height() - 2 * frame - bar);
            // For the bottom right button ViewX and ViewY are both 1, so the page's far corner
            // lands on the far corner of the visible area. A view 1000 wide with a frame of 1 and
            // a bar of 16 has 982 visible.
            view->LineUpPoints(QPointF(c.ViewX * visible.width(), c.ViewY * visible.height()), c.PageCorner);
            return;
        }
    // Reached when no corner button is pressed.
    image->ZoomToFit();
}

bool TBatchRenameForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == txtNewName && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // click runs SaveAndMove before it returns, so an unchanged active page means there
            // was no step to take. With no active page both values are nil and Enter closes the
            // window too.
            TqvPage* before = ActivePage();
            btnSaveNext->click();
            // On the last page nothing follows: the work is done.
            if (ActivePage() == before)
                close();
            // The key is used up here; passing it on could let it act a second time.
            return true;
        }
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}

void TBatchRenameForm::closeEvent(QCloseEvent* AEvent)
{
    // Asks only when the typed text differs from the stored name, so closing right after a save is
    // normally silent. Yes renames the page, No drops the text, and the closing goes on in both
    // cases.
    if (TqvPage* page = ActivePage())
        if (page->GetName() != txtNewName->text()
            && DialogService()->MessageDlg(QStringLiteral("Do you want to save changes to the name of this page?"),
                                           mtConfirmation, mbYes | mbNo)
                   == mrYes)
            Rename(page, txtNewName->text());
    if (gBatchRenameForm == this) {
        gBatchRenameForm = nullptr;
        setRenameButtonPressed(false);
    }
    TqvForm::closeEvent(AEvent);
}
