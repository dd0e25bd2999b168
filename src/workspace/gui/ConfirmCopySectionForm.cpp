/*
 * Asks whether copied sections go into the same item or a new one, and turns the answer into a
 * number. Execute creates the dialog, runs it modally and reads the radio buttons after it has
 * closed; the button handlers only set the modal result or write to the action log.
 */
#include "workspace/gui/ConfirmCopySectionForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

TConfirmCopySectionForm::TConfirmCopySectionForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ConfirmCopySectionForm"));
    lblQuestion = new QLabel(this);
    lblQuestion->setWordWrap(true);
    rbSameItem = new QRadioButton(this);
    rbSameItem->setObjectName(QStringLiteral("rbSameItem"));
    // The preset choice: pressing OK at once makes Execute return 1.
    rbSameItem->setChecked(true);
    rbNewItem = new QRadioButton(this);
    rbNewItem->setObjectName(QStringLiteral("rbNewItem"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblQuestion);
    layout->addWidget(rbSameItem);
    layout->addWidget(rbNewItem);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Ok button clicked in Confirmation Copy Section Form"));
        SetModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // The clicked signal comes from the user's action and not from setChecked, so the preset above
    // leaves no entry in the log.
    connect(rbNewItem, &QRadioButton::clicked, this,
            [] { AddToActionLog(QStringLiteral("Paste Sections Into A New Item selected in Copy Section Form")); });
    connect(rbSameItem, &QRadioButton::clicked, this,
            [] { AddToActionLog(QStringLiteral("Paste Sections Into Same Item selected in Copy Section Form")); });
}

TConfirmCopySectionForm::~TConfirmCopySectionForm() = default;

// The constructor leaves the title, the question and both choices without text; they get it here.
void TConfirmCopySectionForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(39600, QStringLiteral("Confirm Copy Section")));
    lblQuestion->setText(rs(39601, QStringLiteral("Would you like to paste the selected sections as new sections in the "
                                                  "same item, or create a new item?")));
    rbSameItem->setText(rs(39602, QStringLiteral("Paste sections into same item")));
    rbNewItem->setText(rs(39603, QStringLiteral("Paste sections into a new item")));
}

int TConfirmCopySectionForm::Execute()
{
    std::unique_ptr<TConfirmCopySectionForm> form(TqvForm::Create<TConfirmCopySectionForm>());
    // Shows the normal pointer while the user answers, whatever cursor was set before. It is
    // popped ahead of the result tests, so each of the returns below leaves the cursor stack as it
    // was.
    PushCursor(crDefault);
    AddToActionLog(QStringLiteral("Confirmation Copy Section Form Shown"));
    const int result = form->ShowModal();
    AddToActionLog(QStringLiteral("Confirmation Copy Section Form Closed"));
    PopCursor();
    // Anything but OK counts as cancelled, whichever radio button is checked.
    if (result != mrOk)
        return 2;
    if (form->rbNewItem->isChecked())
        return 0;
    if (form->rbSameItem->isChecked())
        return 1;
    // The two radio buttons share a parent and so exclude each other, with one checked from the
    // start; this is just the fallback.
    return 2;
}
