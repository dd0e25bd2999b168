/*
 * Edits the hyperlink of a draw object: none, a URL or a bookmark. Execute loads the object's
 * properties into the controls through LoadFrom and runs the dialog; the OK button calls Save
 * before it sets the result, so the properties are written while the form is still open. The three
 * radio buttons decide which properties Save writes, and entering or picking in one of the two
 * edits selects its button. If the object goes away meanwhile, the dialog is cancelled and Save
 * has nothing to write to.
 */
#include "workspace/gui/HyperlinkForm.h"

#include "workspace/gui/qvObjectWatch.h"

#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "editing/editors/qvcxTreeListEdit.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "pages/qvDrawObjects.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

THyperlinkForm::THyperlinkForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("HyperlinkForm"));
    rbNone = new QRadioButton(this);
    rbNone->setObjectName(QStringLiteral("rbNone"));
    // The three radio buttons share the form as parent, so Qt makes them exclusive and checking
    // one clears the others.
    rbNone->setChecked(true);
    rbURL = new QRadioButton(QStringLiteral("URL:"), this);
    rbURL->setObjectName(QStringLiteral("rbURL"));
    rbBookmark = new QRadioButton(this);
    rbBookmark->setObjectName(QStringLiteral("rbBookmark"));
    edtURL = new QLineEdit(QStringLiteral("http://"), this);
    edtURL->setObjectName(QStringLiteral("edtURL"));
    pnlBookmark = new QFrame(this);
    FListEdit = new TqvcxTreeListEdit(pnlBookmark);
    FListEdit->setObjectName(QStringLiteral("FListEdit"));
    FListEdit->ActiveProperties()->SetShowSearch(true);
    FListEdit->ActiveProperties()->SetTreeList(QStringLiteral("\\Job\\Bookmarks"));
    auto* pickerLayout = new QHBoxLayout(pnlBookmark);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addWidget(FListEdit);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* grid = new QGridLayout;
    grid->addWidget(rbNone, 0, 0);
    grid->addWidget(rbURL, 1, 0);
    grid->addWidget(edtURL, 1, 1);
    grid->addWidget(rbBookmark, 2, 0);
    grid->addWidget(pnlBookmark, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());
    // Entering an edit checks its button.
    edtURL->installEventFilter(this);
    FListEdit->installEventFilter(this);
    // A pick in the tree list also selects the bookmark button, in addition to the focus rule in
    // eventFilter.
    connect(FListEdit, &TqvcxTreeListEdit::Picked, this, [this] { rbBookmark->setChecked(true); });
    // Save runs before the result is set: if it throws, SetModalResult is not reached.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        Save();
        SetModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

THyperlinkForm::~THyperlinkForm() = default;

void THyperlinkForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(41200, QStringLiteral("Edit Hyperlink")));
    rbNone->setText(rs(41201, QStringLiteral("None")));
    rbBookmark->setText(rs(41202, QStringLiteral("Bookmark:")));
}

// Only observes the focus change and then passes the event on to the base class, so the edits
// still receive their focus as usual.
bool THyperlinkForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::FocusIn) {
        if (AWatched == edtURL)
            rbURL->setChecked(true);
        else if (AWatched == FListEdit)
            rbBookmark->setChecked(true);
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}

// The stored type is compared without regard to case, and an empty or unknown type selects "None".
// Both edits are filled whatever the type is, so switching the button brings up the other stored
// value. ADrawObject must not be null here; Execute checks that.
void THyperlinkForm::LoadFrom(TqvDrawObject* ADrawObject)
{
    FDrawObject = ADrawObject;
    const QString type = ADrawObject->GetHyperlinkType();
    if (type.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0)
        rbURL->setChecked(true);
    else if (type.compare(QLatin1String("bookmark"), Qt::CaseInsensitive) == 0)
        rbBookmark->setChecked(true);
    else
        rbNone->setChecked(true);
    edtURL->setText(ADrawObject->Properties()->GetValueStringFlat(QStringLiteral("HYPERLINKURL"), QString()));
    FListEdit->setText(ADrawObject->Properties()->GetValueStringFlat(QStringLiteral("HYPERLINKBOOKMARK"), QString()));
}

// Writes the type and the value that goes with it as one change group. Only the chosen kind's
// value is written: going from a URL to a bookmark leaves the stored URL in place, and LoadFrom
// shows it again next time.
void THyperlinkForm::Save()
{
    if (!FDrawObject)
        return;
    const uint32_t group = NewChangeGroup(QStringLiteral("Hyperlink"));
    try {
        TqvPropertyList* props = FDrawObject->Properties();
        const TqvClass text = TqvTextProperty::StaticClass();
        if (rbURL->isChecked()) {
            props->SetValue(QStringLiteral("HyperlinkType"), Value(QStringLiteral("URL")), text);
            props->SetValue(QStringLiteral("HyperlinkURL"), Value(edtURL->text()), text);
        } else if (rbBookmark->isChecked()) {
            props->SetValue(QStringLiteral("HyperlinkType"), Value(QStringLiteral("Bookmark")), text);
            props->SetValue(QStringLiteral("HyperlinkBookmark"), Value(FListEdit->text()), text);
        } else {
            // "None" is stored as an empty type, which LoadFrom maps back to "None"; the URL and
            // bookmark values are not cleared.
            props->SetValue(QStringLiteral("HyperlinkType"), Value(QString()), text);
        }
    } catch (...) {
        // A failure between the two writes would leave a type without its matching value, so the
        // group is cancelled before the exception goes on.
        CancelChangesTo(group);
        throw;
    }
    PostChanges();
}

bool THyperlinkForm::Execute(TqvDrawObject* ADrawObject)
{
    if (!ADrawObject)
        return false;
    std::unique_ptr<THyperlinkForm> form(TqvForm::Create<THyperlinkForm>());
    form->LoadFrom(ADrawObject);
    // The condition reads the form's own reference to the object, so it must be set by LoadFrom
    // first; otherwise the dialog would count as orphaned from the start.
    CancelWhenGone(form.get(), [&form] { return !form->FDrawObject; });
    return form->ShowModal() == mrOk;
}
