/*
 * Shows a modal dialog with an input and an output folder and hands both texts to
 * StartCPCFolderConversion. The constructor builds and connects the controls, and Localize
 * replaces their English captions. Both folder buttons go through ChooseFolder, and a chosen input
 * folder is also proposed as the output folder. Convert leaves the dialog open; Close ends it with
 * cancel.
 */
#include "pages/gui/CPCUnit.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "base/gui/qvLocalizeControls.h"
#include "base/qvBaseServices.h"
#include "pages/qvCPCGraphic.h"
#include "base/gui/qvFormWindows.h"

namespace {

QLabel* NewToolLabel(const QString& AName, const QString& AText, QWidget* AParent)
{
    auto* label = new QLabel(AText, AParent);
    label->setObjectName(AName);
    return label;
}

} // namespace

TCPCForm::TCPCForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("CPCForm"));
    setWindowTitle(QStringLiteral("CPC Converter Tool"));

    ttlCPC = NewToolLabel(QStringLiteral("ttlCPC"), QStringLiteral("CPC Converter Tool"), this);
    QFont title = ttlCPC->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.5);
    ttlCPC->setFont(title);
    btnShowMeHow = Named(new QPushButton(QStringLiteral("Show Me How"), this), "btnShowMeHow");

    lblCPCFolder = NewToolLabel(QStringLiteral("lblCPCFolder"), QStringLiteral("Folder Containing CPC Files:"), this);
    Input = Named(new QLineEdit(this), "Input");
    InputButton = Named(new QToolButton(this), "InputButton");
    InputButton->setText(QStringLiteral("..."));
    lblCPCFolder->setBuddy(Input);

    lblOutputFolder = NewToolLabel(QStringLiteral("lblOutputFolder"), QStringLiteral("Output Folder:"), this);
    Output = Named(new QLineEdit(this), "Output");
    OutputButton = Named(new QToolButton(this), "OutputButton");
    OutputButton->setText(QStringLiteral("..."));
    lblOutputFolder->setBuddy(Output);

    ConvertBtn = Named(new QPushButton(QStringLiteral("&Convert"), this), "ConvertBtn");
    ConvertBtn->setDefault(true);
    CloseBtn = Named(new QPushButton(QStringLiteral("Close"), this), "CloseBtn");

    auto* header = new QHBoxLayout;
    header->addWidget(ttlCPC);
    header->addStretch();
    header->addWidget(btnShowMeHow, 0, Qt::AlignTop);
    auto* folders = new QGridLayout;
    // Each label spans both columns, so the edit and its button share the row below it.
    folders->addWidget(lblCPCFolder, 0, 0, 1, 2);
    folders->addWidget(Input, 1, 0);
    folders->addWidget(InputButton, 1, 1);
    folders->addWidget(lblOutputFolder, 2, 0, 1, 2);
    folders->addWidget(Output, 3, 0);
    folders->addWidget(OutputButton, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ConvertBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addSpacing(8);
    layout->addLayout(folders);
    // Extra height goes here, which keeps the buttons at the bottom edge.
    layout->addStretch();
    layout->addLayout(buttons);
    resize(460, 220);

    connect(InputButton, &QToolButton::clicked, this, &TCPCForm::InputButtonClick);
    connect(OutputButton, &QToolButton::clicked, this, &TCPCForm::OutputButtonClick);
    connect(ConvertBtn, &QPushButton::clicked, this, &TCPCForm::ConvertBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TCPCForm::CloseBtnClick);

    // Passes the fixed English title, not the window's caption, which Localize can change.
    ShellServices()->SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("CPC Converter Tool"));
}

bool TCPCForm::Execute(QWidget* AParent)
{
    // The form is freed when Execute returns, also by an exception, so nothing may keep a pointer
    // to it or its controls.
    std::unique_ptr<TCPCForm> form(TqvForm::Create<TCPCForm>(AParent));
    return form->ShowModal() == mrOk;
}

void TCPCForm::Localize()
{
    TqvForm::Localize();
    LocalizeControl(this, 39910);
    LocalizeControl(ttlCPC, 39910);
    LocalizeControl(lblCPCFolder, 39911);
    LocalizeControl(lblOutputFolder, 39912);
    LocalizeControl(ConvertBtn, 39913);
    LocalizeControl(CloseBtn, 19);
    LocalizeShowMeHow(btnShowMeHow);
}

bool TCPCForm::ChooseFolder(QLineEdit* AEdit)
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // With an empty edit the dialog picks its own starting folder.
    if (!AEdit->text().isEmpty())
        dialog.setDirectory(AEdit->text());
    // A cancelled dialog leaves the edit's text as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Qt gives paths with forward slashes; on Windows "C:/Plans" goes into the edit as "C:\Plans".
    AEdit->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    return true;
}

void TCPCForm::InputButtonClick()
{
    // A chosen input folder replaces whatever Output holds, even a folder picked there before.
    // Typing into Input does not do this, and a cancelled dialog leaves both edits alone.
    if (ChooseFolder(Input))
        Output->setText(Input->text());
}

void TCPCForm::OutputButtonClick() { ChooseFolder(Output); }

// The texts go on as typed, without a test here for empty or missing folders. No modal result is
// set, so another folder can be converted afterwards.
void TCPCForm::ConvertBtnClick() { StartCPCFolderConversion(Input->text(), Output->text()); }

// Execute compares the result with mrOk, so closing this way makes it return false.
void TCPCForm::CloseBtnClick() { SetModalResult(mrCancel); }
