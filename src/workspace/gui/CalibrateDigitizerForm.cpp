/*
 * Collects two corner points from the digitizer tablet while a modal dialog tells the user which
 * one to press next. The presses arrive as form messages in event(), which reads the position from
 * the tablet control, fills FRect one corner at a time and closes the dialog with OK after the
 * second. GotFirstPoint is the only state between the presses, and Emphasize moves the highlight
 * along with it.
 */
#include "workspace/gui/CalibrateDigitizerForm.h"

#include "base/qvLocalize.h"
#include "base/qvBaseServices.h"
#include "workspace/qvTabletControl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <memory>

TCalibrateDigitizerForm::TCalibrateDigitizerForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("CalibrateDigitizerForm"));
    setWindowTitle(QStringLiteral("Calibrate Digitizer Tablet"));
    lblTopLeft = new QLabel(QStringLiteral("Click top left corner of page on digitizer tablet."), this);
    lblTopLeft->setObjectName(QStringLiteral("lblTopLeft"));
    lblBottomRight = new QLabel(QStringLiteral("Click bottom right corner of page on digitizer tablet."), this);
    lblBottomRight->setObjectName(QStringLiteral("lblBottomRight"));
    Label3 = new QLabel(QString(QChar(0x27A4)), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    FGrid = new QGridLayout;
    // Keeps room for the arrow, which shares column 0 between the two instruction rows.
    FGrid->setColumnMinimumWidth(0, 24);
    FGrid->addWidget(lblTopLeft, 0, 1);
    FGrid->addWidget(lblBottomRight, 1, 1);
    layout->addLayout(FGrid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // Comes last because Emphasize needs both labels, the arrow and the grid to exist.
    Emphasize(lblTopLeft, lblBottomRight, 0);
}

void TCalibrateDigitizerForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(39400, QStringLiteral("Calibrate Digitizer Tablet")));
    lblTopLeft->setText(rs(39401, QStringLiteral("Click top left corner of page on digitizer tablet.")));
    lblBottomRight->setText(rs(39402, QStringLiteral("Click bottom right corner of page on digitizer tablet.")));
}

// Changes copies of each label's font and palette and sets them back, so other attributes stay as
// they were. The arrow is one widget, taken out of its old row and added to ARow.
void TCalibrateDigitizerForm::Emphasize(QLabel* ACurrent, QLabel* AOther, int ARow)
{
    QFont big = ACurrent->font();
    big.setPointSize(15);
    ACurrent->setFont(big);
    QPalette blue = ACurrent->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    ACurrent->setPalette(blue);
    QFont normal = AOther->font();
    normal.setPointSize(12);
    AOther->setFont(normal);
    QPalette plain = AOther->palette();
    plain.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    AOther->setPalette(plain);
    FGrid->removeWidget(Label3);
    FGrid->addWidget(Label3, ARow, 0);
}

bool TCalibrateDigitizerForm::event(QEvent* AEvent)
{
    if (AEvent->type() == TqvFormMessageEvent::EventType()) {
        const auto* m = static_cast<TqvFormMessageEvent*>(AEvent);
        // A press counts only while the dialog is visible and has no result yet. A third press,
        // coming after OK was set but before the dialog is gone, therefore cannot alter FRect.
        if (m->Msg == QVFM_DIGITIZERTABLETBUTTONDOWN && isVisible() && ModalResult() == 0) {
            TqvTabletControl* tablet = Tablet();
            if (!GotFirstPoint) {
                FRect.Left = tablet->X();
                FRect.Top = tablet->Y();
                GotFirstPoint = true;
                Emphasize(lblBottomRight, lblTopLeft, 1);
            } else {
                // The corners are kept as pressed, without sorting: presses at 100, 200 and then
                // 5100, 7200 give Left 100, Top 200, Right 5100, Bottom 7200.
                FRect.Right = tablet->X();
                FRect.Bottom = tablet->Y();
                SetModalResult(mrOk);
            }
            return true;
        }
    }
    return TqvForm::event(AEvent);
}

bool TCalibrateDigitizerForm::Execute(TRect& ARect)
{
    std::unique_ptr<TCalibrateDigitizerForm> form(TqvForm::Create<TCalibrateDigitizerForm>());
    // A cancel after the first press leaves FRect half filled, so it is copied to the caller only
    // on OK.
    if (form->ShowModal() != mrOk)
        return false;
    ARect = form->FRect;
    return true;
}
