/*
 * Runs a modal two-step wizard and turns its answers into an overlay on the active page.
 * ExecuteNew shows the form, FinishClick holds it open until a page and a name are there, and
 * CreateOverlay then reads the same widgets, so the form has to outlive that call. The tree is
 * rebuilt from the job's objects on each visit to the second step and on each change of the search
 * text; its nodes carry plain pointers to those objects. FNameTyped decides whether picking a node
 * may still propose a name.
 */
#include "workspace/gui/OverlayForm.h"

#include "base/gui/qvLocalizeControls.h"
#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvNumberKinds.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvDrawList.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "pages/qvRaster.h"
#include "shell/qvColorEdit.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvAlignOverlayTool.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizard>
#include <functional>
#include <memory>

namespace {
// Holds the node's TqvTreeObject as a void pointer. The node does not own it.
constexpr int cOverlayObjectRole = Qt::UserRole + 1;

// Object types the pages tree leaves out.
const char* const cTypesHiddenFromOverlay[] = {"Note", "Dimension", "Image", "Overlay", "Legend", "Highlighter"};

// A wizard page whose Next or Finish first asks a check.
class TCheckedWizardPage : public QWizardPage
{
public:
    using QWizardPage::QWizardPage;
    // An empty function lets the page pass. Just the second page is given one, so Next on the
    // first is not held back.
    std::function<bool()> Check;
    bool validatePage() override { return Check ? Check() : true; }
};

// AddNodes stops at such an object before it looks at the children, so the whole branch below it
// stays out of the tree too.
bool hiddenType(TqvTreeObject* AObject)
{
    for (const char* t : cTypesHiddenFromOverlay)
        if (AObject->IsType(QLatin1String(t)))
            return true;
    return false;
}

// Lists the descendants depth first, each parent before its children. AObject itself is not added,
// which is why the pages folder never gets a mark in LoadTree.
void collect(TqvTreeObject* AObject, QList<TqvTreeObject*>& AAll)
{
    for (int i = 0; i < AObject->Items()->Count(); ++i) {
        TqvTreeObject* child = AObject->Items()->GetItem(i);
        AAll << child;
        collect(child, AAll);
    }
}

// Ends the updates begun for the new overlay, also when making it fails.
struct TUpdateScope
{
    // May be nil; then just the page's items are held.
    IqvFormBroadcaster* Forms;
    TqvPage* Page;
    TUpdateScope(IqvFormBroadcaster* AForms, TqvPage* APage) : Forms(AForms), Page(APage)
    {
        if (Forms)
            Forms->BeginUpdate();
        Page->Items()->BeginUpdate();
    }
    // Ends the two updates in the reverse order of their start. The page has to live as long as
    // the scope.
    ~TUpdateScope()
    {
        Page->Items()->EndUpdate();
        if (Forms)
            Forms->EndUpdate();
    }
};
}

TOverlayForm::TOverlayForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("OverlayForm"));
    Wizard = new QWizard(this);
    Wizard->setObjectName(QStringLiteral("Wizard"));
    // A page of this window, not a dialog of its own.
    Wizard->setWindowFlags(Qt::Widget);
    Wizard->setWizardStyle(QWizard::ClassicStyle);
    // HaveCustomButton1 makes the wizard show the button that is set as CustomButton1 further
    // down.
    Wizard->setOptions(QWizard::NoBackButtonOnStartPage | QWizard::HaveCustomButton1);

    auto* type = new TCheckedWizardPage;
    pgType = type;
    pgType->setObjectName(QStringLiteral("pgType"));
    rbStandard = new QRadioButton(pgType);
    rbStandard->setObjectName(QStringLiteral("rbStandard"));
    rbStandard->setChecked(true);
    lblStandard = new QLabel(pgType);
    lblStandard->setWordWrap(true);
    rbComparative = new QRadioButton(pgType);
    rbComparative->setObjectName(QStringLiteral("rbComparative"));
    lblComparative = new QLabel(pgType);
    lblComparative->setWordWrap(true);
    auto* typeLayout = new QVBoxLayout(pgType);
    typeLayout->addWidget(rbStandard);
    typeLayout->addWidget(lblStandard);
    typeLayout->addSpacing(12);
    typeLayout->addWidget(rbComparative);
    typeLayout->addWidget(lblComparative);
    typeLayout->addStretch(1);

    auto* pick = new TCheckedWizardPage;
    pgPage = pick;
    pgPage->setObjectName(QStringLiteral("pgPage"));
    lblName = new QLabel(pgPage);
    OverlayName = new QLineEdit(pgPage);
    OverlayName->setObjectName(QStringLiteral("OverlayName"));
    lblColor = new QLabel(pgPage);
    FColorEdit = new TqvColorEdit(pgPage);
    FColorEdit->setObjectName(QStringLiteral("FColorEdit"));
    lblPages = new QLabel(pgPage);
    cxTreeList1 = new QTreeWidget(pgPage);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblSearch = new QLabel(pgPage);
    txtSearch = new QLineEdit(pgPage);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    auto* pickLayout = new QGridLayout(pgPage);
    pickLayout->addWidget(lblName, 0, 0);
    pickLayout->addWidget(OverlayName, 0, 1);
    pickLayout->addWidget(lblColor, 1, 0);
    pickLayout->addWidget(FColorEdit, 1, 1, Qt::AlignLeft);
    pickLayout->addWidget(lblPages, 2, 0, 1, 2);
    pickLayout->addWidget(cxTreeList1, 3, 0, 1, 2);
    pickLayout->addWidget(lblSearch, 4, 0);
    pickLayout->addWidget(txtSearch, 4, 1);
    pickLayout->setRowStretch(3, 1);

    // The wizard numbers its pages in the order they are added: pgType is 0 and pgPage is 1.
    // PageChanged relies on these ids, so a page put in between means changing it as well.
    Wizard->addPage(pgType);
    Wizard->addPage(pgPage);
    // Shown with its pages in place, so that it starts on the first.
    Wizard->setVisible(true);
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    Wizard->setButton(QWizard::CustomButton1, btnShowMeHow);
    ShellServices()->SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Overlay"));

    // A tool tip window of its own rather than a child inside the layout, so ShowBalloon places it
    // in screen coordinates.
    FBalloon = new QLabel(this, Qt::ToolTip);
    FBalloon->setObjectName(QStringLiteral("FBalloon"));
    FBalloon->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid #767676; padding: 4px; }"));
    FBalloon->hide();
    FBalloonTimer = new QTimer(this);
    FBalloonTimer->setSingleShot(true);
    connect(FBalloonTimer, &QTimer::timeout, this, [this] { HideBalloon(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Wizard);
    resize(520, 460);

    // 255 serves both when there are no settings and when nothing is stored under the key.
    FColorEdit->SetColorValue(Settings() ? Settings()->GetSettingAsInteger(QStringLiteral("SELECTEDOVERLAYCOLOR"), 255)
                                         : 255);
    // Finish asks the page to validate itself, which ends up here; false keeps the wizard open on
    // that page.
    pick->Check = [this] { return FinishClick(); };
    connect(rbStandard, &QRadioButton::clicked, this, [] {
        AddToActionLog(QStringLiteral("Standard Radio Button Selected in New Overlay Wizard"));
    });
    connect(rbComparative, &QRadioButton::clicked, this, [] {
        AddToActionLog(QStringLiteral("Comparitive Radio Button Selected in New Overlay Wizard"));
    });
    // Connected after the wizard was made visible, so the start on page 0 is not reported and
    // FLastPage is still -1 at the first Next.
    connect(Wizard, &QWizard::currentIdChanged, this, [this](int id) { PageChanged(id); });
    connect(cxTreeList1, &QTreeWidget::currentItemChanged, this, [this] { FocusedChanged(); });
    // textEdited comes from the user's typing alone. The setText in FocusedChanged does not raise
    // it, so a proposed name never counts as a typed one.
    connect(OverlayName, &QLineEdit::textEdited, this, [this] {
        FNameTyped = true;
        HideBalloon();
    });
    connect(txtSearch, &QLineEdit::textChanged, this, [this] { LoadTree(); });
    // The embedded wizard ends itself, not this window; its result is passed on so that ShowModal
    // returns. Anything but Accepted counts as Cancel.
    connect(Wizard, &QWizard::finished, this, [this](int r) { SetModalResult(r == QDialog::Accepted ? mrOk : mrCancel); });
}

TOverlayForm::~TOverlayForm() = default;

void TOverlayForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(26000, QStringLiteral("Overlay")));
    pgType->setTitle(rs(26010, QStringLiteral("Overlay Type")));
    pgType->setSubTitle(rs(26011, QStringLiteral("Select which overlay type you would like to create.")));
    rbStandard->setText(rs(26012, QStringLiteral("Standard Overlay")));
    lblStandard->setText(rs(26013, QStringLiteral("Overlay a plan page on top of the current page, like a "
                                                  "transparency. Typically used for comparing multiple levels of "
                                                  "the plan.")));
    rbComparative->setText(rs(26014, QStringLiteral("Comparative Overlay")));
    lblComparative->setText(rs(26015, QStringLiteral("Compare two versions of the same page after being revised to "
                                                     "view additions and deletions. Additions will be shown in red, "
                                                     "deletions will be shown in blue.")));
    pgPage->setTitle(rs(26020, QStringLiteral("Select Overlay Page")));
    pgPage->setSubTitle(
        rs(26021, QStringLiteral("Select which page you would like to be overlayed onto the current page.")));
    lblName->setText(rs(26022, QStringLiteral("Name:")));
    lblColor->setText(rs(26023, QStringLiteral("Color:")));
    lblPages->setText(rs(26024, QStringLiteral("Page to overlay on top of current page:")));
    lblSearch->setText(rs(26025, QStringLiteral("Search:")));
    Wizard->setButtonText(QWizard::BackButton, rs(40, QStringLiteral("< &Back")));
    Wizard->setButtonText(QWizard::NextButton, rs(41, QStringLiteral("&Next >")));
    Wizard->setButtonText(QWizard::FinishButton, rs(42, QStringLiteral("&Finish")));
    Wizard->setButtonText(QWizard::CancelButton, rs(11, QStringLiteral("Cancel")));
    LocalizeShowMeHow(btnShowMeHow);
}

// Each showing starts without a name and with proposals switched on again.
void TOverlayForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    AddToActionLog(QStringLiteral("New Overlay Wizard Shown"));
    OverlayName->clear();
    FNameTyped = false;
}

void TOverlayForm::hideEvent(QHideEvent* AEvent)
{
    // Also stops the timer, so no timeout is left running for a hidden form.
    HideBalloon();
    AddToActionLog(QStringLiteral("New Overlay Wizard Closed"));
    TqvForm::hideEvent(AEvent);
}

void TOverlayForm::PageChanged(int AId)
{
    // The page left is kept before FLastPage is overwritten; it tells a step back from 1 to 0 from
    // other changes.
    const int from = FLastPage;
    FLastPage = AId;
    if (AId == 1) {
        // A user who emptied the name gets proposals again. Typing "X", deleting it, then Back and
        // Next clears the flag, and the next node picked fills the name.
        if (OverlayName->text().isEmpty())
            FNameTyped = false;
        // The colour is asked for a standard overlay only; label and edit are hidden together.
        const bool standard = rbStandard->isChecked();
        FColorEdit->setVisible(standard);
        lblColor->setVisible(standard);
        LoadTree();
    } else if (AId == 0 && from == 1) {
        HideBalloon();
    }
}

// Works in two passes: every object below the pages folder first gets a mark, then AddNodes builds
// nodes for the marked ones. The rebuild drops the current node, so FocusedObject gives nil until
// a node becomes current again.
void TOverlayForm::LoadTree()
{
    if (!Job() || !Job()->LinkedObject())
        return;
    TqvTreeObject* root = RootObject();
    TqvTreeObject* pages = root ? root->FindObject(QStringLiteral("\\Job\\Pages")) : nullptr;
    if (!pages) {
        cxTreeList1->clear();
        return;
    }
    // collect walks just the items already present, so an empty folder is asked to load first.
    if (pages->Items()->Count() == 0)
        pages->LoadTree();
    QList<TqvTreeObject*> all;
    collect(pages, all);
    // 0 leaves an object out, 1 shows it, 2 is a hit of the search whose parents are opened.
    // Without a search text everything gets 1 and nothing is opened.
    QHash<TqvTreeObject*, int> marks;
    const QString search = txtSearch->text();
    for (TqvTreeObject* o : all)
        marks.insert(o, search.isEmpty() ? 1 : 0);
    if (!search.isEmpty()) {
        // Marks only go up. A hit that is also the parent or child of another hit keeps its 2,
        // whichever of them comes first.
        auto raise = [&marks](TqvTreeObject* AObject, int AMark) {
            auto it = marks.find(AObject);
            if (it != marks.end() && *it < AMark)
                *it = AMark;
        };
        // Searching "a1" in a folder "Plans" with "A1" and "A2" gives A1 a 2 and Plans a 1, while
        // A2 stays at 0 and is left out.
        for (TqvTreeObject* o : all) {
            if (!o->GetName().contains(search, Qt::CaseInsensitive))
                continue;
            raise(o, 2);
            // Without its parents marked a hit could not appear, since AddNodes turns back at the
            // first 0 on the way down.
            for (TqvTreeObject* p = o->Parent(); p && p != pages; p = p->Parent())
                raise(p, 1);
            // Just the direct children of a hit come along; deeper ones need a hit of their own.
            for (int i = 0; i < o->Items()->Count(); ++i)
                raise(o->Items()->GetItem(i), 1);
        }
    }
    cxTreeList1->setUpdatesEnabled(false);
    // Clearing and refilling would otherwise report changes of the current node, and
    // FocusedChanged would hide the balloon or alter the name in the middle of the rebuild.
    const QSignalBlocker block(cxTreeList1);
    cxTreeList1->clear();
    // The pages folder gets no node; its children are the top level.
    for (int i = 0; i < pages->Items()->Count(); ++i)
        AddNodes(pages->Items()->GetItem(i), nullptr, marks);
    cxTreeList1->setUpdatesEnabled(true);
}

// Adds the object and then its children. An unmarked or hidden object ends the descent, so nothing
// below it is reached.
void TOverlayForm::AddNodes(TqvTreeObject* AObject, QTreeWidgetItem* AParent,
                            const QHash<TqvTreeObject*, int>& AMarks)
{
    const int mark = AMarks.value(AObject, 0);
    if (mark == 0 || hiddenType(AObject))
        return;
    auto* node = AParent ? new QTreeWidgetItem(AParent, QStringList{AObject->GetName()})
                         : new QTreeWidgetItem(cxTreeList1, QStringList{AObject->GetName()});
    // Stored from exactly TqvTreeObject*, the type FocusedObject casts back to. Another pointer
    // type here would make that cast invalid.
    node->setData(0, cOverlayObjectRole, QVariant::fromValue(static_cast<void*>(AObject)));
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        AddNodes(AObject->Items()->GetItem(i), node, AMarks);
    // Opens the parents so that the hit can be seen; the hit itself stays closed unless a deeper
    // one opens it.
    if (mark == 2)
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
            p->setExpanded(true);
    // Selected is not the same as current. FocusedObject reads the current node, so this mark
    // alone does not satisfy FinishClick.
    if (AObject->GetSelected())
        node->setSelected(true);
}

TqvTreeObject* TOverlayForm::FocusedObject() const
{
    QTreeWidgetItem* node = cxTreeList1->currentItem();
    return node ? static_cast<TqvTreeObject*>(node->data(0, cOverlayObjectRole).value<void*>()) : nullptr;
}

void TOverlayForm::FocusedChanged()
{
    TqvTreeObject* object = FocusedObject();
    // No current node: name and balloon stay as they are.
    if (!object)
        return;
    HideBalloon();
    // Picking the page "A1" proposes "A1 overlay", and each further pick replaces it until the
    // user types.
    if (!FNameTyped)
        OverlayName->setText(object->GetName() + tr(" overlay"));
}

bool TOverlayForm::FinishClick()
{
    AddToActionLog(QStringLiteral("Finish Button Clicked in New Overlay Wizard"));
    // The cast fails for no node as well as for a node that is not a page, such as a folder, so
    // both get the same balloon. The page is checked before the name.
    if (!dynamic_cast<TqvPage*>(FocusedObject())) {
        ShowBalloon(cxTreeList1, tr("Please select an overlay page!"));
        return false;
    }
    if (OverlayName->text().isEmpty()) {
        ShowBalloon(OverlayName, tr("Please enter a valid name!"));
        return false;
    }
    return true;
}

void TOverlayForm::ShowBalloon(QWidget* AControl, const QString& AText, int AMilliseconds)
{
    FBalloon->setText(AText);
    // Has to come before the move, which uses the balloon's width for the new text.
    FBalloon->adjustSize();
    const QRect r = AControl->rect();
    // Centred on the control and overlapping its lower edge a little. For a control of 200 by 24
    // and a balloon 100 wide the corner is at x = 99 - 50 = 49 and y = 23 - 4 = 19 within the
    // control.
    FBalloon->move(AControl->mapToGlobal(QPoint(r.center().x() - FBalloon->width() / 2, r.bottom() - 4)));
    FBalloon->show();
    // Starting a running timer restarts it, so a second balloon gets its full time.
    FBalloonTimer->start(AMilliseconds);
}

void TOverlayForm::HideBalloon()
{
    FBalloonTimer->stop();
    FBalloon->hide();
}

bool TOverlayForm::BalloonVisible() const { return FBalloon->isVisible(); }

QString TOverlayForm::BalloonText() const { return FBalloon->text(); }

// Expects the form just after OK, with the tree still filled. Gives nil, before any change group
// is begun, when the active page or the picked page is missing.
TqvOverlay* TOverlayForm::CreateOverlay()
{
    TqvPage* page = ActivePage();
    auto* overlayPage = dynamic_cast<TqvPage*>(FocusedObject());
    if (!page || !overlayPage)
        return nullptr;
    const TColor color = FColorEdit->ColorValue();
    TqvOverlay* overlay = nullptr;
    NewChangeGroup(QStringLiteral("New Overlay"));
    {
        // The inner block ends this scope before PostChanges, so page and forms are out of their
        // updates when the changes are posted.
        TUpdateScope updates(qvFormList(), page);
        // Drops the old selection, as the new overlay is selected at the end.
        page->GetDrawList()->ClearSelected();
        overlay = TqvDrawObject::NewOnPage<TqvOverlay>(page, page, OverlayName->text(), QStringLiteral("Overlay"));
        // Set for a comparative overlay too, from the edit that is hidden in that case.
        overlay->Properties()->SetValue(QStringLiteral("Color"), Value(int32_t(color)),
                                        TqvColorProperty::StaticClass());
        overlay->SetOverlayPage(overlayPage);
        overlay->SetSelected(false);
        overlay->SetCompare(rbComparative->isChecked());
        overlay->SetVisible(true);
        overlay->SetSelected(true);
        // The largest box of the overlay page's shape that fits the page, centred.
        const TFloatRect source{0, 0, double(overlayPage->ImageWidth()), double(overlayPage->ImageHeight())};
        const TFloatRect target{0, 0, double(page->ImageWidth()), double(page->ImageHeight())};
        // A 2000 by 1000 overlay page on a 1000 by 1000 page becomes 1000 by 500, with 250 free
        // above and below.
        overlay->SetPosition(GetCenteredRectToFit(source, target));
        if (TqvSettings* s = Settings())
            s->SetSetting(QStringLiteral("Selected Overlay Color"), Value(int32_t(color)), true, QString(),
                          TqvColorProperty::StaticClass());
    }
    PostChanges();
    return overlay;
}

bool TOverlayForm::ExecuteNew(QObject*)
{
    if (!ActivePage())
        return false;
    // Kept after ShowModal returns, because CreateOverlay still reads the name, the colour and the
    // current node from it.
    std::unique_ptr<TOverlayForm> form(TqvForm::Create<TOverlayForm>());
    if (form->ShowModal() != mrOk)
        return false;
    TqvOverlay* overlay = form->CreateOverlay();
    // The wizard is gone before the question is asked and the align tool starts.
    form.reset();
    if (!overlay)
        return false;
    // The question runs an event loop in which the overlay may be deleted; the guard then gives
    // nil and no alignment starts.
    TqvGuardedRef<TqvOverlay> guard(overlay);
    if (DialogService()->MessageDlg(tr("Would you like to align this overlay now?"), mtConfirmation, mbYes | mbNo)
            == mrYes
        && guard.Get())
        StartOverlayAlign(guard.Get());
    // Declining the alignment still counts as success, as the overlay exists.
    return true;
}

void InstallOverlayWizard()
{
    // Static, because only its address is handed over and it has to stay valid after this function
    // returns.
    static TqvOverlayWizardService wizard;
    SetOverlayWizard(&wizard);
}
