/*
 * Lets the user check and correct a point by its distance from a reference point, given either as
 * horizontal and vertical feet, inches and sixteenths or as an angle and a length. Execute shows
 * the form modally; the show event fills both tabs from the two points and the scale of the active
 * page. Changes in the spin boxes carry between the three fields of a distance. OK turns the
 * fields of the current tab back into a point and writes it through the caller's pointer, while
 * Cancel leaves that point alone.
 */
#include "workspace/gui/VerifyEntryForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvMeasurement.h"
#include "model/qvServices.h"
#include "pages/qvPage.h"
#include "pages/qvTypedLine.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

namespace {

// Number of these forms on screen. The form's FShown records whether it is counted, so showEvent,
// hideEvent and the destructor together add and remove it once per showing.
int gVerifyEntryShowing = 0;

// Null when there are no pointer tools or no active page; callers then work with scales of 0.
TqvPage* pageToVerify() { return PointerTools() ? AsPage(PointerTools()->ActivePage()) : nullptr; }

QSpinBox* NewSpin(QWidget* AParent, const char* AName, int AMin, int AMax)
{
    auto* spin = new QSpinBox(AParent);
    spin->setObjectName(QString::fromLatin1(AName));
    // One below and one above the shown range, so that stepping past either
    // end carries into the next field.
    spin->setRange(AMin, AMax);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

QToolButton* NewDirection(QWidget* AParent, const char* AName, Qt::ArrowType AArrow)
{
    auto* button = new QToolButton(AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setArrowType(AArrow);
    button->setCheckable(true);
    // Clicking a direction leaves the keyboard focus in the distance field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The pictures of the angle tab: the distance along the angle, and the
// angle measured from the right.
QPixmap AnglePicture(bool AWithArc)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(6, 42, 42, 42);
    p.setPen(QPen(Qt::blue, 2));
    p.drawLine(6, 42, 38, 10);
    if (AWithArc) {
        p.setPen(QPen(Qt::red, 1.5));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from the right, so
        // this spans 45 degrees. The rectangle is centred on (6, 42), the corner where both lines
        // start, and the blue line rises 32 over a run of 32, which is the same 45 degrees.
        p.drawArc(QRect(-10, 26, 32, 32), 0, 45 * 16);
    }
    return pixmap;
}

QLabel* Caption(const QString& AText, QWidget* AParent)
{
    auto* label = new QLabel(AText, AParent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Only the address of the caller's point is kept, so that point must outlive the form. FormShow
// reads it and btnOKClick overwrites it.
TVerifyEntryForm::TVerifyEntryForm(const TFloatPoint& AReferencePoint, TFloatPoint* APoint, QWidget* AParent)
    : TqvForm(AParent, Qt::Dialog), FReferencePoint(AReferencePoint), FPoint(APoint)
{
    setObjectName(QStringLiteral("VerifyEntryForm"));
    setWindowTitle(QStringLiteral("Verify Entry"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    tsHorVer = new QWidget;
    tsHorVer->setObjectName(QStringLiteral("tsHorVer"));
    tsAngleDis = new QWidget;
    tsAngleDis->setObjectName(QStringLiteral("tsAngleDis"));
    // The doubled ampersand shows as one; a single one would mark a shortcut letter.
    RzPageControl1->addTab(tsHorVer, QStringLiteral("Horz. && Vert. Distance"));
    RzPageControl1->addTab(tsAngleDis, QStringLiteral("Angle && Distance"));
    // Both tab captions stay readable: the dialog grows to show them.
    RzPageControl1->setUsesScrollButtons(false);

    // Horizontal and vertical: a direction pair and a triple for each axis.
    VerifyRight = NewDirection(tsHorVer, "VerifyRight", Qt::RightArrow);
    VerifyLeft = NewDirection(tsHorVer, "VerifyLeft", Qt::LeftArrow);
    VerifyUp = NewDirection(tsHorVer, "VerifyUp", Qt::UpArrow);
    VerifyDown = NewDirection(tsHorVer, "VerifyDown", Qt::DownArrow);
    // The exclusive group keeps exactly one button of each pair pressed, so btnOKClick can read
    // the sign of an axis from one of them. Right and up are the starting choice.
    for (auto [a, b] : {std::pair{VerifyRight, VerifyLeft}, std::pair{VerifyUp, VerifyDown}}) {
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        group->addButton(a);
        group->addButton(b);
        a->setChecked(true);
    }
    XVerifyF = NewSpin(tsHorVer, "XVerifyF", -1, 9999999);
    // Inches show 0 to 11 and sixteenths 0 to 15; the values -1, 12 and 16 exist just long enough
    // for ConnectCarry to turn them into a carry.
    XVerifyI = NewSpin(tsHorVer, "XVerifyI", -1, 12);
    XVerifyS = NewSpin(tsHorVer, "XVerifyS", -1, 16);
    YVerifyF = NewSpin(tsHorVer, "YVerifyF", -1, 9999999);
    YVerifyI = NewSpin(tsHorVer, "YVerifyI", -1, 12);
    YVerifyS = NewSpin(tsHorVer, "YVerifyS", -1, 16);
    auto* horVer = new QGridLayout(tsHorVer);
    horVer->addWidget(Caption(QStringLiteral("Feet"), tsHorVer), 0, 2);
    horVer->addWidget(Caption(QStringLiteral("Inches"), tsHorVer), 0, 3);
    horVer->addWidget(Caption(QStringLiteral("16ths"), tsHorVer), 0, 4);
    horVer->addWidget(VerifyLeft, 1, 0);
    horVer->addWidget(VerifyRight, 1, 1);
    horVer->addWidget(XVerifyF, 1, 2);
    horVer->addWidget(XVerifyI, 1, 3);
    horVer->addWidget(XVerifyS, 1, 4);
    horVer->addWidget(VerifyUp, 2, 0);
    horVer->addWidget(VerifyDown, 2, 1);
    horVer->addWidget(YVerifyF, 2, 2);
    horVer->addWidget(YVerifyI, 2, 3);
    horVer->addWidget(YVerifyS, 2, 4);
    horVer->setRowStretch(3, 1);

    // Angle and distance.
    img1 = new QLabel(tsAngleDis);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setPixmap(AnglePicture(false));
    img2 = new QLabel(tsAngleDis);
    img2->setObjectName(QStringLiteral("img2"));
    img2->setPixmap(AnglePicture(true));
    VerifyF = NewSpin(tsAngleDis, "VerifyF", -1, 9999999);
    VerifyI = NewSpin(tsAngleDis, "VerifyI", -1, 12);
    VerifyS = NewSpin(tsAngleDis, "VerifyS", -1, 16);
    VerifyAngle = new QDoubleSpinBox(tsAngleDis);
    VerifyAngle->setObjectName(QStringLiteral("VerifyAngle"));
    VerifyAngle->setRange(0, 360);
    // The angle keeps four decimals.
    VerifyAngle->setDecimals(4);
    VerifyAngle->setAlignment(Qt::AlignRight);
    auto* angleDis = new QGridLayout(tsAngleDis);
    angleDis->addWidget(Caption(QStringLiteral("Feet"), tsAngleDis), 0, 1);
    angleDis->addWidget(Caption(QStringLiteral("Inches"), tsAngleDis), 0, 2);
    angleDis->addWidget(Caption(QStringLiteral("16ths"), tsAngleDis), 0, 3);
    angleDis->addWidget(img1, 1, 0);
    angleDis->addWidget(VerifyF, 1, 1);
    angleDis->addWidget(VerifyI, 1, 2);
    angleDis->addWidget(VerifyS, 1, 3);
    angleDis->addWidget(img2, 2, 0);
    angleDis->addWidget(VerifyAngle, 2, 1, 1, 2);
    angleDis->setRowStretch(3, 1);

    chkWaypoint = new QCheckBox(QStringLiteral("Waypoint"), this);
    chkWaypoint->setObjectName(QStringLiteral("chkWaypoint"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkWaypoint);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RzPageControl1, 1);
    layout->addLayout(buttons);

    ConnectCarry(XVerifyF, XVerifyI, XVerifyS);
    ConnectCarry(YVerifyF, YVerifyI, YVerifyS);
    ConnectCarry(VerifyF, VerifyI, VerifyS);
    for (QSpinBox* spin : {XVerifyF, XVerifyI, XVerifyS, YVerifyF, YVerifyI, YVerifyS, VerifyF, VerifyI, VerifyS})
        spin->installEventFilter(this);
    // The angle box is not a QSpinBox and so cannot join the list above; eventFilter casts to the
    // base class that both kinds share.
    VerifyAngle->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &TVerifyEntryForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TVerifyEntryForm::~TVerifyEntryForm()
{
    // A form destroyed while still shown gets no call of its own hideEvent any more, because by
    // then the base destructors are running. Without this the count would stay up and IsShowing
    // would keep returning true.
    if (FShown)
        --gVerifyEntryShowing;
}

bool TVerifyEntryForm::IsShowing() { return gVerifyEntryShowing > 0; }

void TVerifyEntryForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(45500, QStringLiteral("Verify Entry")));
    RzPageControl1->setTabText(RzPageControl1->indexOf(tsHorVer), rs(45501, QStringLiteral("Horz. && Vert. Distance")));
    RzPageControl1->setTabText(RzPageControl1->indexOf(tsAngleDis), rs(45502, QStringLiteral("Angle && Distance")));
    chkWaypoint->setText(rs(45503, QStringLiteral("Waypoint")));
}

// Links the three fields of one distance like an odometer. Stepping the sixteenths up from 5 ft 11
// in 15 makes them 0, pushes the inches to 12, which become 0, and raises the feet to 6. Stepping
// down from zero borrows through all fields until the feet reach -1, and that rule sets everything
// to 0, so a distance never falls below zero.
void TVerifyEntryForm::ConnectCarry(QSpinBox* AFeet, QSpinBox* AInches, QSpinBox* ASixteenths)
{
    // Each change may step the next field, whose own rule then runs.
    connect(AFeet, &QSpinBox::valueChanged, this, [=](int AValue) {
        if (AValue < 0) {
            AFeet->setValue(0);
            AInches->setValue(0);
            ASixteenths->setValue(0);
        }
    });
    connect(AInches, &QSpinBox::valueChanged, this, [=](int AValue) {
        if (AValue < 0) {
            // A field is put right before its neighbour is stepped, and the order matters. The
            // step down may reach the feet rule, which zeroes all three fields; setting 11
            // afterwards would turn an attempt to go below zero into 0 ft 11 in.
            AInches->setValue(11);
            AFeet->setValue(AFeet->value() - 1);
        } else if (AValue > 11) {
            AInches->setValue(0);
            AFeet->setValue(AFeet->value() + 1);
        }
    });
    connect(ASixteenths, &QSpinBox::valueChanged, this, [=](int AValue) {
        if (AValue < 0) {
            ASixteenths->setValue(15);
            AInches->setValue(AInches->value() - 1);
        } else if (AValue > 15) {
            ASixteenths->setValue(0);
            AInches->setValue(AInches->value() + 1);
        }
    });
}

// Fills the three fields and then rounds to whole inches, leaning on the carry rules: 5 ft 11 in 9
// first shows as such, the 9 raises the inches to 12, and the carry makes it 6 ft 0 in. The
// sixteenths are cleared last, since the rounding needs them.
void TVerifyEntryForm::ShowDistance(double ADistance, QSpinBox* AFeet, QSpinBox* AInches, QSpinBox* ASixteenths)
{
    const QString text = MeasurementToStr(mtFIS, 16, true, ADistance);
    AFeet->setValue(ExtractF(text));
    AInches->setValue(ExtractI(text));
    ASixteenths->setValue(ExtractS(text));
    // Whole inches only: half an inch or more rounds up (and may carry).
    if (ASixteenths->value() >= 8)
        AInches->setValue(AInches->value() + 1);
    ASixteenths->setValue(0);
}

QString TVerifyEntryForm::DistanceText(int AFeet, int AInches, int ASixteenths)
{
    // Inches and sixteenths are padded to two digits each, so the last four digits are theirs and
    // the rest is feet: 5 ft 3 in 7 gives "50307". Signs are dropped here and added by
    // ReadDistance.
    return QString::number(std::abs(AFeet)) + QStringLiteral("%1").arg(std::abs(AInches), 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(std::abs(ASixteenths), 2, 10, QLatin1Char('0'));
}

double TVerifyEntryForm::ReadDistance(QSpinBox* AFeet, QSpinBox* AInches, QSpinBox* ASixteenths, bool ANegative)
{
    QString text = DistanceText(AFeet->value(), AInches->value(), ASixteenths->value());
    // The fields hold magnitudes only, so the direction button supplies the sign: 5 ft 3 in 7 to
    // the left or down is read from "-50307".
    if (ANegative)
        text.prepend(QLatin1Char('-'));
    return StrToMeasurement(text, QStringLiteral("FIS"));
}

void TVerifyEntryForm::FormShow()
{
    AddToActionLog(QStringLiteral("Verify Entry Form Shown"));
    TqvPage* page = pageToVerify();
    const double scaleX = page ? page->GetScaleX() : 0;
    const double scaleY = page ? page->GetScaleY() : 0;
    const TFloatPoint& ref = FReferencePoint;
    const TFloatPoint& p = *FPoint;
    ShowDistance(Distance(ref, p, scaleX, scaleY), VerifyF, VerifyI, VerifyS);
    // Setting the other coordinate to 0 in both points leaves just the difference along one axis.
    ShowDistance(Distance({0, ref.Y}, {0, p.Y}, scaleX, scaleY), YVerifyF, YVerifyI, YVerifyS);
    ShowDistance(Distance({ref.X, 0}, {p.X, 0}, scaleX, scaleY), XVerifyF, XVerifyI, XVerifyS);
    VerifyAngle->setValue(CalcAngle(ref, p, scaleX, scaleY));
    (p.Y > ref.Y ? VerifyDown : VerifyUp)->setChecked(true);
    (p.X < ref.X ? VerifyLeft : VerifyRight)->setChecked(true);
}

void TVerifyEntryForm::FormClose() { AddToActionLog(QStringLiteral("Verify Entry Form Closed")); }

void TVerifyEntryForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // A further show event without a hide in between must neither count the form twice nor
    // overwrite what the user has typed.
    if (FShown)
        return;
    FShown = true;
    ++gVerifyEntryShowing;
    // Waits for the show event because the button's position and the window frame are not settled
    // earlier.
    if (FPlaceOkUnderPointer)
        PlaceOkUnderPointer();
    FormShow();
}

void TVerifyEntryForm::hideEvent(QHideEvent* AEvent)
{
    if (FShown) {
        // Cleared so that the destructor does not take the form off the count a second time, and
        // so that another showing fills the fields afresh.
        FShown = false;
        --gVerifyEntryShowing;
        FormClose();
    }
    TqvForm::hideEvent(AEvent);
}

bool TVerifyEntryForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Moving the pointer onto a field is enough to type into it. A field that already has the
    // focus is left alone, so passing over it does not disturb the selection or cursor. The event
    // itself is passed on to the base class in every case.
    if (AEvent->type() == QEvent::Enter)
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(AWatched))
            if (!spin->hasFocus()) {
                spin->setFocus();
                // The line edit is looked up as a child because the spin box's own accessor for it
                // is protected.
                if (auto* edit = spin->findChild<QLineEdit*>()) {
                    edit->deselect();
                    edit->setCursorPosition(10);
                }
            }
    return TqvForm::eventFilter(AWatched, AEvent);
}

void TVerifyEntryForm::btnOKClick()
{
    TqvPage* page = pageToVerify();
    const double scaleX = page ? page->GetScaleX() : 0;
    const double scaleY = page ? page->GetScaleY() : 0;
    const TFloatPoint& ref = FReferencePoint;
    // Only the visible tab counts. The two tabs are not kept in step, so values changed on the
    // other one are ignored.
    if (RzPageControl1->currentWidget() == tsAngleDis) {
        const double length = ReadDistance(VerifyF, VerifyI, VerifyS, false);
        *FPoint = TypedLineEnd(page, ref, VerifyAngle->value(), length);
    } else {
        const double horizontal = ReadDistance(XVerifyF, XVerifyI, XVerifyS, VerifyLeft->isChecked());
        // Down is read as negative and then subtracted, which moves the point to a larger Y: from
        // Y 100 with a scale of 2, a distance of 10 down gives 100 + 20 = 120. Without a page the
        // scales are 0 and the point falls on the reference point.
        const double vertical = ReadDistance(YVerifyF, YVerifyI, YVerifyS, VerifyDown->isChecked());
        *FPoint = {ref.X + scaleX * horizontal, ref.Y - scaleY * vertical};
    }
    SetModalResult(mrOk);
}

void TVerifyEntryForm::PlaceOkUnderPointer()
{
    // Shown, the layout has placed the button and the window system knows
    // the frame around the client area.
    const QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
    // move() places the outer frame, while the button's centre is measured from the client area,
    // so the frame's offset comes off as well. With the pointer at (500, 400), the centre at (200,
    // 150) and a frame of (8, 30), the window goes to (292, 220); its client area then starts at
    // (300, 250) and the centre meets the pointer.
    move(QCursor::pos() - btnOK->mapTo(this, btnOK->rect().center()) - frame);
}

bool TVerifyEntryForm::Execute(const TFloatPoint& AReferencePoint, TFloatPoint& APoint)
{
    std::unique_ptr<TVerifyEntryForm> form(TqvForm::Create<TVerifyEntryForm>(AReferencePoint, &APoint));
    // Set before ShowModal, since the show event reads it.
    form->FPlaceOkUnderPointer = true;
    // APoint has been changed only if this is true, because btnOKClick is the one place that
    // writes it.
    return form->ShowModal() == mrOk;
}
