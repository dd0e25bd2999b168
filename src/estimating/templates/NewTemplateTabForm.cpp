/*
 * Asks in a modal dialog for a name and a storage, then creates an item in that storage's
 * "Templates" folder. The constructor fills the box with the storages that have such a child.
 * Execute relies on that: an empty box means a message instead of the dialog, otherwise the chosen
 * entry is turned back into a storage through StorageOfEntry.
 */
#include "estimating/templates/NewTemplateTabForm.h"

#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvTreeObjects.h"
#include "shell/MainUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using TStorageRef = TqvGuardedRef<TqvTreeObject>;
}

TNewTemplateTabForm::TNewTemplateTabForm(QWidget* AOwner)
    : TqvForm(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("NewTemplateTabForm"));
    setWindowTitle(QStringLiteral("New Template Tab"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    lblStorage = new QLabel(QStringLiteral("Storage:"), this);
    lblStorage->setObjectName(QStringLiteral("lblStorage"));
    cboStorage = new QComboBox(this);
    cboStorage->setObjectName(QStringLiteral("cboStorage"));
    lblName = new QLabel(QStringLiteral("Name:"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    form->addRow(lblName, edtName);
    form->addRow(lblStorage, cboStorage);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    setTabOrder(edtName, cboStorage);

    // Only the storages already in memory are listed: nothing is loaded here.
    TqvTreeObject* root = RootObject();
    // With the root or its "Storages" child missing, this is nil and the loop does not run. The
    // box then stays empty, which Execute answers with its message.
    TqvTreeObject* storages = root ? root->Items()->ByName(QStringLiteral("Storages")) : nullptr;
    for (int i = 0; storages && i < storages->Items()->Count(); ++i) {
        TqvTreeObject* storage = storages->Items()->GetItem(i);
        TqvTreeObjectList* children = storage->Items();
        bool hasTemplates = false;
        // Stops at the first match. Case is ignored, so a child named "templates" qualifies its
        // storage too.
        for (int j = 0; children && j < children->Count() && !hasTemplates; ++j)
            hasTemplates = children->GetItem(j)->GetName().compare(QStringLiteral("Templates"), Qt::CaseInsensitive)
                           == 0;
        // The entry carries a guarded reference instead of a bare pointer, and the index alone is
        // enough to find the storage again even when two share a name.
        if (hasTemplates)
            cboStorage->addItem(storage->GetName(), QVariant::fromValue(TStorageRef(storage)));
    }
    if (cboStorage->count() > 0)
        cboStorage->setCurrentIndex(0);
    // At least 320 wide, while the 0 leaves the height to the layout: a hint of 250 by 110 becomes
    // 320 by 110.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

const QString TNewTemplateTabForm::cNoTemplateStorage =
    QStringLiteral("No storage holds templates, so the new tab has nowhere to go.\n\nAdd one in Settings, "
                   "Data Storage: click New and tick \"Store Templates\", then make the tab again.");

// Nil for an index outside the box, including the -1 that an empty combo box reports, and also
// when the reference no longer yields an object.
TqvTreeObject* TNewTemplateTabForm::StorageOfEntry(int AIndex) const
{
    if (AIndex < 0 || AIndex >= cboStorage->count())
        return nullptr;
    return cboStorage->itemData(AIndex).value<TStorageRef>().Get();
}

// The base class goes first, so the captions set here are the ones that remain.
void TNewTemplateTabForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(34100, QStringLiteral("New Template Tab")));
    lblName->setText(rs(21, QStringLiteral("Name:")));
    lblStorage->setText(rs(22, QStringLiteral("Storage:")));
}

// Returns the new item, or nil when no storage qualifies, the dialog is not confirmed or the
// chosen storage is gone. Nothing is created before all three have been passed.
TqvTreeObject* TNewTemplateTabForm::Execute()
{
    // The active window is preferred, so the dialog opens over whatever the user is working in;
    // MainForm stands in when the application has none.
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : MainForm;
    std::unique_ptr<TNewTemplateTabForm> form(TqvForm::Create<TNewTemplateTabForm>(owner));
    // Without a storage for templates the tab could go nowhere: say how to
    // add one instead of showing an empty list.
    if (form->cboStorage->count() == 0) {
        DialogService()->MessageDlg(cNoTemplateStorage, mtInformation, mbOK);
        return nullptr;
    }
    if (form->ShowModal() != mrOk)
        return nullptr;
    // Looked up after the dialog has closed, as the storage may have disappeared while it was
    // open.
    TqvTreeObject* storage = form->StorageOfEntry(form->cboStorage->currentIndex());
    if (!storage)
        return nullptr;
    // The folder was there when the box was filled, but is looked up anew and made again if it has
    // gone since.
    TqvTreeObject* templates = storage->Items()->FindOrNew(QStringLiteral("Templates"), TqvFolder::StaticClass());
    return TqvTreeObject::New(TqvItem::StaticClass(), templates, false, QString(), form->edtName->text());
}
