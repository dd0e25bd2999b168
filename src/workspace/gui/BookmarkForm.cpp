/*
 * Asks for a bookmark name in a modal dialog, then records the active page's GUID, its zoom
 * rectangle and, if wanted, a picture of the plan view as properties of a new tree object. Execute
 * drives it all: the dialog only collects the name and the tick, and the model is touched after it
 * has closed with OK. The writes form one change group, posted as a whole or cancelled on an
 * exception. PlanViewScreenshot draws its picture anew from the page and the view's mapping
 * instead of grabbing the screen.
 */
#include "workspace/gui/BookmarkForm.h"

#include "base/gui/qvLocalizeControls.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "pages/qvBookmark.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "shell/qvHelpVideos.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

// Works in view coordinates: the mapping tells where the page bitmap lies in the control, and the
// page is painted at that place into an image of the view's size. A null form gives a null image
// too, which Execute tests for before it stores a snapshot.
QImage PlanViewScreenshot(TImageForm* AForm)
{
    TqvPage* page = AForm ? AForm->Page() : nullptr;
    if (!page)
        return QImage();
    const TqvViewMapping& m = AForm->Image()->Mapping();
    // A side of zero would make a null QImage that cannot be painted on, so each side is at least
    // one pixel.
    const QSize size(std::max(1, m.ViewWidth()), std::max(1, m.ViewHeight()));
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(QColor::fromRgb(qRgb(158, 149, 139)));
    const TRect r = m.BitmapToControlFloatRect({0, 0, double(m.BitmapSize.width()), double(m.BitmapSize.height())});
    // A QRect made from two points includes its bottom right point, hence the minus one: edges at
    // 10 and 110 cover the pixels 10 to 109, which is 100 wide.
    page->Draw(bitmap, QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)));
    // Has to follow the page image, which would otherwise be painted over the objects.
    page->DrawObjects(bitmap, m.BitmapViewingRect(), 0);
    return bitmap.convertToFormat(QImage::Format_RGB32);
}

TBookmarkForm::TBookmarkForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("BookmarkForm"));
    setWindowTitle(QStringLiteral("Bookmark"));
    lblName = new QLabel(QStringLiteral("Bookmark Name:"), this);
    BookMarkName = new QLineEdit(this);
    BookMarkName->setObjectName(QStringLiteral("BookMarkName"));
    lblName->setBuddy(BookMarkName);
    cbSnapshot = new QCheckBox(QStringLiteral("Create Snapshot"), this);
    cbSnapshot->setObjectName(QStringLiteral("cbSnapshot"));
    cbSnapshot->setChecked(true);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));

    auto* grid = new QGridLayout;
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(BookMarkName, 0, 1);
    grid->addWidget(cbSnapshot, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(360, sizeHint().height());

    connect(btnOk, &QPushButton::clicked, this, &TBookmarkForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Bookmark"));
}

TBookmarkForm::~TBookmarkForm() = default;

void TBookmarkForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(32000, QStringLiteral("Bookmark")));
    lblName->setToolTip(rs(32001, QStringLiteral("Bookmark Name:")));
    cbSnapshot->setToolTip(rs(32002, QStringLiteral("Create Snapshot")));
    LocalizeShowMeHow(btnShowMeHow);
}

void TBookmarkForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    AddToActionLog(QStringLiteral("Bookmark Form Shown"));
    BookMarkName->setFocus();
}

void TBookmarkForm::hideEvent(QHideEvent* AEvent)
{
    AddToActionLog(QStringLiteral("Bookmark Form Closed"));
    TqvForm::hideEvent(AEvent);
}

// An empty name sets no modal result, so the dialog stays open with the focus back in the edit.
// The text is not trimmed: blanks count as a name.
void TBookmarkForm::btnOkClick()
{
    AddToActionLog(QStringLiteral("Ok button clicked in Bookmark Form"));
    if (BookMarkName->text().isEmpty()) {
        DialogService()->MessageDlg(rs(32004, QStringLiteral("Please enter a bookmark name!")), mtWarning, mbOK);
        BookMarkName->setFocus();
        return;
    }
    SetModalResult(mrOk);
}

TqvBookmark* TBookmarkForm::Execute(TqvTreeObject* AParent)
{
    TqvPage* page = ActivePage();
    if (!AParent || !page)
        return nullptr;
    QString name;
    bool snapshot = false;
    {
        // The dialog is destroyed at the end of this scope, before the model changes, so both
        // answers are copied out of it first.
        std::unique_ptr<TBookmarkForm> form(TqvForm::Create<TBookmarkForm>());
        if (form->ShowModal() != mrOk)
            return nullptr;
        name = form->BookMarkName->text();
        snapshot = form->cbSnapshot->isChecked();
    }
    // The dialog may have outlived the page or the parent (a modal loop runs
    // everything); both are looked at again.
    TqvGuardedRef<TqvTreeObject> parent = AParent;
    page = ActivePage();
    if (!page || !parent.Get())
        return nullptr;

    // Taken before the first write, so that the catch block can take back everything from the
    // creation of the bookmark onwards.
    const uint32_t group = NewChangeGroup(cgsNewBookmark);
    TqvBookmark* bookmark = nullptr;
    try {
        bookmark = TqvTreeObject::New<TqvBookmark>(parent.Get(), false, QStringLiteral("Bookmark"), name);
        TqvPropertyList* props = bookmark->Properties();
        props->SetValue(QStringLiteral("Page"), Value(page->GetGUID()), TqvTextProperty::StaticClass());
        // The edges are stored as four separate number properties: a zoom rectangle from 0, 0 to
        // 800, 600 gives LocationRight 800 and LocationBottom 600.
        const TFloatRect zoom = page->ZoomRect();
        const TqvClass number = TqvNumberProperty::StaticClass();
        props->SetValue(QStringLiteral("LocationLeft"), Value(zoom.Left), number);
        props->SetValue(QStringLiteral("LocationTop"), Value(zoom.Top), number);
        props->SetValue(QStringLiteral("LocationRight"), Value(zoom.Right), number);
        props->SetValue(QStringLiteral("LocationBottom"), Value(zoom.Bottom), number);
        IqvToolView* view = ActiveImageFormIfAny();
        TImageForm* form = view ? view->Form() : nullptr;
        // Without an active view the bookmark is still made, just without a picture.
        if (snapshot && form) {
            const QImage picture = PlanViewScreenshot(form);
            if (!picture.isNull()) {
                TqvRasterGraphic jpeg(TJPEGImageClass(), picture);
                // A new bookmark may already own a Snapshot image property; that one is then
                // filled, and another is created only when the cast finds none.
                if (auto* p = dynamic_cast<TqvImageProperty*>(props->ByName(QStringLiteral("Snapshot"))))
                    p->SetImage(&jpeg);
                else
                    TqvImageProperty::New(TqvImageProperty::StaticClass(), props, QStringLiteral("Snapshot"), &jpeg);
            }
        }
        bookmark->SetSelected(true);
    } catch (...) {
        // Rethrowing after the cancel lets the caller see the failure and skips PostChanges, so no
        // half-filled bookmark is posted.
        CancelChangesTo(group);
        throw;
    }
    PostChanges();
    return bookmark;
}
