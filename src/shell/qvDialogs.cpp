/*
 * Builds and runs the program's message, input and password dialogs. MessageDlg and ShowMessage
 * both end in MessageDlgEx, which has CreateMessageDlg make the box, runs it modally and has
 * MessageDlgResult translate the clicked button. The two helpers share no variable: the modal
 * result travels as a dynamic property on each button. InstallDialogService has to run before the
 * model's dialog calls can reach this service.
 */
#include "shell/qvDialogs.h"

#include "editing/qvPasswordForm.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <csignal>

namespace {
// Ties one flag of the button set to the way its button is made and to the result it reports.
struct TButtonSpec
{
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard; // NoButton: a custom button
    // Caption and Role count only where Standard is NoButton; a standard button brings Qt's own
    // text and role.
    const char* Caption;
    QMessageBox::ButtonRole Role;
    int Result;
};

// In the order the buttons appear.
const TButtonSpec kButtons[] = {
    {mbYes, QMessageBox::Yes, nullptr, QMessageBox::YesRole, mrYes},
    {mbNo, QMessageBox::No, nullptr, QMessageBox::NoRole, mrNo},
    {mbOK, QMessageBox::Ok, nullptr, QMessageBox::AcceptRole, mrOk},
    {mbCancel, QMessageBox::Cancel, nullptr, QMessageBox::RejectRole, mrCancel},
    {mbAbort, QMessageBox::NoButton, "Abort", QMessageBox::RejectRole, mrAbort},
    {mbRetry, QMessageBox::Retry, nullptr, QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, QMessageBox::NoButton, "Ignore", QMessageBox::AcceptRole, mrIgnore},
    {mbAll, QMessageBox::NoButton, "All", QMessageBox::YesRole, mrAll},
    {mbNoToAll, QMessageBox::NoButton, "Not to All", QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, QMessageBox::NoButton, "Yes To All", QMessageBox::YesRole, mrYesToAll},
    {mbHelp, QMessageBox::Help, nullptr, QMessageBox::HelpRole, mrNone},
};

// CreateMessageDlg writes this property and MessageDlgResult reads it back.
const char* kResultProperty = "qvModalResult";

QString titleFor(TMsgDlgType AType)
{
    switch (AType) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    default: return QApplication::applicationName();
    }
}

QMessageBox::Icon iconFor(TMsgDlgType AType)
{
    switch (AType) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}
}

// The box is not shown, and the caller deletes it unless a parent does. An empty button set
// becomes a lone OK, so the box can always be answered.
QMessageBox* CreateMessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                              TMsgDlgBtn ADefaultButton, const QString& ACheckText, QWidget* AParent)
{
    auto* box = new QMessageBox(iconFor(AType), titleFor(AType), AMsg, QMessageBox::NoButton, AParent);
    if (AButtons == 0)
        AButtons = mbOK;
    QAbstractButton* escape = nullptr;
    for (const TButtonSpec& spec : kButtons) {
        if (!(AButtons & spec.Button))
            continue;
        QAbstractButton* b = spec.Standard != QMessageBox::NoButton
            ? box->addButton(spec.Standard)
            : box->addButton(QString::fromLatin1(spec.Caption), spec.Role);
        b->setProperty(kResultProperty, spec.Result);
        // A default of 0, which MessageDlg passes, matches no entry here, and the choice stays
        // with Qt.
        if (spec.Button == ADefaultButton)
            if (auto* pb = qobject_cast<QPushButton*>(b))
                box->setDefaultButton(pb);
        // Escape and the window's close button act as Cancel, or as No when there is no Cancel.
        // With Yes, No and Cancel, No is taken first and Cancel then replaces it, as it comes
        // later in the table.
        if (spec.Button == mbCancel || (!escape && spec.Button == mbNo))
            escape = b;
    }
    if (escape)
        box->setEscapeButton(escape);
    if (!ACheckText.isEmpty())
        box->setCheckBox(new QCheckBox(ACheckText, box));
    // Comes last because it measures the finished label and may move it out of the box's grid.
    FitMessageToScreen(box);
    return box;
}

namespace {
// The width a message box gives a long text before it wraps its lines.
constexpr int cWrappedMessageWidth = 500;
}

void FitMessageToScreen(QMessageBox* ABox)
{
    // This is the object name Qt itself gives the text label. If it or the grid layout is not
    // found, the box stays as Qt built it.
    QLabel* label = ABox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(ABox->layout());
    const QScreen* screen = ABox->screen() ? ABox->screen() : QGuiApplication::primaryScreen();
    if (!label || !grid || !screen)
        return;
    // Two thirds of the screen for the text leaves room for the buttons.
    const int most = screen->availableGeometry().height() * 2 / 3;
    // Long lines wrap: their height is the one at the narrowest width the
    // box gives a long text.
    const int wrapWidth = std::min(label->sizeHint().width(), cWrappedMessageWidth);
    // On a screen with 900 available pixels the limit is 600: a wrapping text that needs 700 at
    // the width of 500 scrolls, one that needs 550 stays as it is.
    const int height = std::max(label->sizeHint().height(),
                                label->wordWrap() && label->hasHeightForWidth() ? label->heightForWidth(wrapWidth) : 0);
    if (height <= most)
        return;
    // A text taller than that scrolls in its place.
    const int index = grid->indexOf(label);
    // The label's cell is read before the label is removed, since the scroll area has to take over
    // the same place and span.
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(ABox);
    scroll->setObjectName(QStringLiteral("qvMessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area becomes the label's parent and deletes it together with the box.
    scroll->setWidget(label);
    scroll->setFixedHeight(most);
    // The vertical bar's width is added so that it takes nothing from the text, which could not be
    // scrolled sideways.
    scroll->setMinimumWidth(std::min(label->sizeHint().width(), cWrappedMessageWidth) +
                            scroll->verticalScrollBar()->sizeHint().width());
    grid->addWidget(scroll, row, column, rows, columns);
}

int MessageDlgResult(QMessageBox* ABox)
{
    // No clicked button, as when code closes the box, counts as Cancel. A button without the
    // property was not added by CreateMessageDlg and gives mrNone, which is also what Help
    // carries.
    QAbstractButton* b = ABox->clickedButton();
    if (!b)
        return mrCancel;
    const QVariant r = b->property(kResultProperty);
    return r.isValid() ? r.toInt() : mrNone;
}

int TqvMessageBoxDialogService::MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                           const QString& ACheckText, bool* AChecked)
{
    return MessageDlgEx(AMsg, AType, AButtons, TMsgDlgBtn(0), ACheckText, AChecked);
}

int TqvMessageBoxDialogService::MessageDlgEx(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                             TMsgDlgBtn ADefaultButton, const QString& ACheckText, bool* AChecked)
{
    std::unique_ptr<QMessageBox> box(
        CreateMessageDlg(AMsg, AType, AButtons, ADefaultButton, ACheckText, QApplication::activeWindow()));
    box->exec();
    // AChecked is written in every case: a box without a check box sets it to false.
    if (AChecked)
        *AChecked = box->checkBox() && box->checkBox()->isChecked();
    return MessageDlgResult(box.get());
}

void TqvMessageBoxDialogService::ShowMessage(const QString& AMsg)
{
    // mtCustom gives the box the application's name as its title and no icon.
    MessageDlgEx(AMsg, mtCustom, mbOK, mbOK);
}

bool TqvMessageBoxDialogService::InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), ACaption, APrompt, QLineEdit::Normal, AValue, &ok);
    // Cancelling leaves AValue as it was, whereas an empty text confirmed with OK replaces it.
    if (ok)
        AValue = text;
    return ok;
}

std::unique_ptr<IqvPasswordPrompt> TqvMessageBoxDialogService::CreatePasswordPrompt()
{
    return std::make_unique<TqvPasswordFormPrompt>(QApplication::activeWindow());
}

void TqvMessageBoxDialogService::DebugMessage(const QString& AMsg)
{
    // Built by hand because "Break" is not among the buttons CreateMessageDlg knows.
    QMessageBox box(QMessageBox::Question, titleFor(mtConfirmation),
                    QStringLiteral("***DEBUG MESSAGE***\n\n") + AMsg, QMessageBox::Ok, QApplication::activeWindow());
    QAbstractButton* breakButton = box.addButton(QStringLiteral("Break"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == breakButton)
        std::raise(SIGTRAP); // stops in the attached debugger
}

void InstallDialogService()
{
    // Static because the service is handed over by pointer and must outlive this call; calling
    // again installs the same object.
    static TqvMessageBoxDialogService service;
    SetDialogService(&service);
}
