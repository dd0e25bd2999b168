/*
 * Lets the user type the length and angle of a line in a modal dialog and works out the point
 * where that line ends. ExecuteTypedLine drives the whole run: it creates the form, shows it, and
 * turns an accepted length into page units and then into an end point. While the dialog is shown,
 * an application-wide event filter takes the plus, minus and space keys before the entry boxes do.
 * Plus and minus make it a running calculator: finished terms gather in AddedTotal, the sign of
 * the term being typed waits in Minusing, and UpdateCalculator joins them into Measurement, the
 * length that is finally used.
 */
#include "workspace/gui/AddLineForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvMeasurement.h"
#include "model/qvAlias.h"
#include "model/qvTreeObjects.h"
#include "model/qvValue.h"
#include "pages/gui/DimenFrame.h"
#include "pages/qvPage.h"
#include "pages/qvTypedLine.h"
#include "platform/qvKeys.h"
#include "shell/qvKeyRouting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

// The pair -1, -1 means no position is remembered yet. Being static, the position outlives each
// form object, so the next dialog opens where the last one was hidden.
int TAddLineForm::PosLeft = -1;
int TAddLineForm::PosTop = -1;
// The sign of the term now being typed, not of the last finished one. It is shared by all
// instances, so FormShow resets it for each new entry.
bool TAddLineForm::Minusing = false;

namespace {

// Raised in showEvent and lowered in hideEvent or the destructor, with FShown making sure each
// form is counted once. IsShowing reads it.
int gAddLineShowing = 0;

// Draws each line of the calculator list as rich text, so that a minus
// term shows in its colour.
class TRichLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QStyleOptionViewItem option = AOption;
        initStyleOption(&option, AIndex);
        const QString html = option.text;
        // With the text emptied, the style draws only the background and selection. Otherwise the
        // raw markup would appear under the rich text drawn below.
        option.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &option, APainter, option.widget);
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setDocumentMargin(1);
        doc.setHtml(html);
        APainter->save();
        // The document draws from its own origin, so the painter is moved to the item's corner.
        // The rectangle passed to drawContents then clips long text to the item.
        APainter->translate(option.rect.topLeft());
        doc.drawContents(APainter, QRectF(0, 0, option.rect.width(), option.rect.height()));
        APainter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(AOption, AIndex);
        // The extra 2 pixels match the document margin of 1 above and below the text.
        s.setHeight(qMax(s.height(), AOption.fontMetrics.height() + 2));
        return s;
    }
};

// A diagonal line with a right-angle mark: the pictures beside a diagonal
// angle.
QIcon DiagonalPicture(bool AMirrored)
{
    // Both pictures are right triangles in a 20 by 20 square. The plain one rises to the right
    // with its square corner at bottom right (17,17); the mirrored one falls to the right with
    // that corner at bottom left (3,17).
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    if (AMirrored) {
        p.drawLine(3, 3, 17, 17);
        p.drawLine(3, 17, 17, 17);
        p.drawLine(3, 3, 3, 17);
    } else {
        p.drawLine(3, 17, 17, 3);
        p.drawLine(3, 17, 17, 17);
        p.drawLine(17, 3, 17, 17);
    }
    return QIcon(pixmap);
}

} // namespace

TAddLineForm::TAddLineForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("AddLineForm"));
    setWindowTitle(QStringLiteral("Add Line"));

    pnl2 = new QFrame(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    lbl1 = new QLabel(pnl2);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    QFont big = lbl1->font();
    big.setBold(true);
    lbl1->setFont(big);
    JvHTListBox1 = new QListWidget(pnl2);
    JvHTListBox1->setObjectName(QStringLiteral("JvHTListBox1"));
    // A view does not take ownership of its delegate, so the list is given as parent to delete it.
    JvHTListBox1->setItemDelegate(new TRichLineDelegate(JvHTListBox1));
    JvHTListBox1->setFocusPolicy(Qt::NoFocus);
    JvHTListBox1->setMinimumWidth(140);
    auto* calculator = new QVBoxLayout(pnl2);
    calculator->setContentsMargins(0, 0, 0, 0);
    calculator->addWidget(lbl1);
    calculator->addWidget(JvHTListBox1, 1);
    // The calculator stays hidden until the first plus or minus key. UpdateCalculator fills it all
    // the same, so it is already up to date when it appears.
    pnl2->setVisible(false);

    pnl3 = new QFrame(this);
    pnl3->setObjectName(QStringLiteral("pnl3"));
    lblAngle = new QLabel(QStringLiteral("Angle:"), pnl3);
    lblAngle->setObjectName(QStringLiteral("lblAngle"));
    AngleEdit = new QDoubleSpinBox(pnl3);
    AngleEdit->setObjectName(QStringLiteral("AngleEdit"));
    // Angles come from keys (whole degrees) and from the pointer (any).
    AngleEdit->setRange(-360, 360);
    // The box rounds to these six decimals, which lets AngleEditChange compare with exact values:
    // 45.0000001 is stored as 45.
    AngleEdit->setDecimals(6);
    AngleEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    btn3 = new QToolButton(pnl3);
    btn3->setObjectName(QStringLiteral("btn3"));
    btn3->setIcon(DiagonalPicture(false));
    btn3->setAutoRaise(true);
    btn4 = new QToolButton(pnl3);
    btn4->setObjectName(QStringLiteral("btn4"));
    btn4->setIcon(DiagonalPicture(true));
    btn4->setAutoRaise(true);
    DimenFrame = new TDimenFrame(pnl3);
    DimenFrame->setObjectName(QStringLiteral("DimenFrame"));
    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(lblAngle);
    angleRow->addWidget(AngleEdit);
    angleRow->addWidget(btn3);
    angleRow->addWidget(btn4);
    angleRow->addStretch(1);
    auto* entry = new QVBoxLayout(pnl3);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->addWidget(DimenFrame, 1);
    entry->addLayout(angleRow);

    btn1 = new QPushButton(QStringLiteral("Cancel"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2 = new QPushButton(QStringLiteral("Ok"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    chk1 = new QCheckBox(QStringLiteral("Offset point (Do not draw line)"), this);
    chk1->setObjectName(QStringLiteral("chk1"));
    // Without focus of their own, these controls can be clicked while the keyboard stays in the
    // box being typed in.
    for (QWidget* w : std::initializer_list<QWidget*>{btn1, btn2, chk1, btn3, btn4})
        w->setFocusPolicy(Qt::NoFocus);

    auto* body = new QHBoxLayout;
    body->addWidget(pnl2);
    body->addWidget(pnl3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chk1);
    buttons->addStretch(1);
    buttons->addWidget(btn2);
    buttons->addWidget(btn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    // The dialog sizes itself: it grows when the calculator appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn1, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(btn2, &QPushButton::clicked, this, &TAddLineForm::btn2Click);
    connect(AngleEdit, &QDoubleSpinBox::valueChanged, this, &TAddLineForm::AngleEditChange);
    // The frame handles its controls first, then the dialog's calculator.
    connect(DimenFrame, &TDimenFrame::StandardChanged, this, &TAddLineForm::DimenFrametxtFeetChange);
    connect(DimenFrame, &TDimenFrame::FISChanged, this, &TAddLineForm::DimenFrameFISDimenChange);
    connect(DimenFrame, &TDimenFrame::DecimalChanged, this, &TAddLineForm::DimenFrameDecDimenChange);
    // A new tab gives a new value in another unit: the total follows it.
    connect(DimenFrame, &TDimenFrame::TabChanged, this, &TAddLineForm::UpdateCalculator);
    // No valueChanged signal has come yet, so this call sets the starting state: at angle 0 both
    // diagonal pictures are hidden.
    AngleEditChange();
}

// Covers a form destroyed while still shown. By the time the base class hides the window, this
// class's hideEvent can no longer be reached, so the count and the filter are undone here.
TAddLineForm::~TAddLineForm()
{
    if (FShown) {
        --gAddLineShowing;
        qApp->removeEventFilter(this);
    }
}

bool TAddLineForm::IsShowing() { return gAddLineShowing > 0; }

void TAddLineForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(38003, QStringLiteral("Add Line")));
    lblAngle->setText(rs(38004, QStringLiteral("Angle:")));
    chk1->setText(rs(38005, QStringLiteral("Offset point (Do not draw line)")));
    DimenFrame->Localize();
}

// Only the Metric tab has a choice of unit; a length from any other tab is taken as feet.
QString TAddLineForm::EntryUnits() const
{
    if (DimenFrame->PageControl->currentWidget() == DimenFrame->tsMetric)
        return DimenFrame->cmbUnits->currentText();
    return QString::fromLatin1(cTypedLengthFeet);
}

void TAddLineForm::ClearFrame()
{
    for (QLineEdit* box : {DimenFrame->txtFeet, DimenFrame->txtInches, DimenFrame->txtFractionTop,
                           DimenFrame->txtFractionBottom, DimenFrame->FISDimen, DimenFrame->DecDimen})
        box->clear();
    // Called directly so that the frame is brought up to date even when the boxes were already
    // empty and clear() raised no change.
    DimenFrame->PageControlChange();
}

void TAddLineForm::FormShow()
{
    AddToActionLog(QStringLiteral("Add Line Form Shown"));
    Minusing = false;
    // Metric jobs start on Metric, English jobs shown in feet-inches-
    // sixteenths on F-I-S, others on Standard.
    QWidget* first = DimenFrame->tsStandard;
    if (TDimenFrame::JobMeasurementType() != QLatin1String("English"))
        first = DimenFrame->tsMetric;
    else if (TDimenFrame::JobEnglishDisplayType() != QLatin1String("English"))
        first = DimenFrame->tsFIS;
    {
        // Choosing the first tab must not run the tab-change handling half way through the reset.
        // ClearFrame does that work once, after AddedTotal is zero.
        const QSignalBlocker block(DimenFrame->PageControl);
        DimenFrame->PageControl->setCurrentWidget(first);
    }
    AddedTotal = 0;
    ClearFrame();
}

void TAddLineForm::PlaceDialog()
{
    // One coordinate other than -1 is enough to count as a remembered place.
    if (PosLeft != -1 || PosTop != -1) {
        move(PosLeft, PosTop);
        return;
    }
    // Centred by the size it has once its content is laid out.
    if (layout())
        layout()->activate();
    if (QScreen* s = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void TAddLineForm::FormActivate()
{
    const int autoTab = DimenFrame->PageControl->indexOf(DimenFrame->tsAuto);
    DimenFrame->PageControl->setTabVisible(autoTab, false);
}

void TAddLineForm::FormClose()
{
    PosLeft = x();
    PosTop = y();
}

void TAddLineForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // A second show event without a hide between them must not count the form twice or wipe what
    // has been typed.
    if (FShown)
        return;
    FShown = true;
    ++gAddLineShowing;
    // Like a form that previews its keys: the shortcuts act before the
    // focused box sees them.
    qApp->installEventFilter(this);
    FormShow();
    // The Auto tab is never offered here, whether or not the window
    // system reports the activation.
    FormActivate();
    PlaceDialog();
}

void TAddLineForm::hideEvent(QHideEvent* AEvent)
{
    if (FShown) {
        // Cleared before the rest so that the destructor does not lower the count again. The
        // position is saved here, so Ok and Cancel both remember it.
        FShown = false;
        --gAddLineShowing;
        qApp->removeEventFilter(this);
        FormClose();
    }
    TqvForm::hideEvent(AEvent);
}

bool TAddLineForm::event(QEvent* AEvent)
{
    if (AEvent->type() == QEvent::WindowActivate)
        FormActivate();
    return TqvForm::event(AEvent);
}

bool TAddLineForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The filter sits on the application and sees events for every object. Key presses reach the
    // native window object before the focused widget, so the widget test keeps one key from acting
    // twice and also makes the cast valid.
    if (AEvent->type() == QEvent::KeyPress && AWatched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(AWatched);
        if (w == this || isAncestorOf(w)) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            bool handled = false;
            FormShortCut(KeyEventVirtualKey(key), KeyEventShift(key), handled);
            // Returning true stops the key here, so a plus or minus never lands in the box as
            // text.
            if (handled)
                return true;
        }
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}

// Handled is set only when the key was used; the caller must pass it in as false. Space with the
// check box hidden is left unhandled and goes on to the focused box.
void TAddLineForm::FormShortCut(int AKey, TShiftState, bool& Handled)
{
    if (AKey == qvKeys::VK_SPACE) {
        if (chk1->isVisible()) {
            chk1->toggle();
            Handled = true;
        }
        return;
    }
    if (AKey != qvKeys::VK_ADD && AKey != qvKeys::VK_SUBTRACT)
        return;
    pnl2->setVisible(true);
    // The finished term is added with the sign chosen before it, and only then does the new key
    // set the sign for the next one. Typing 10, minus, 3, plus, 2 gives 0+10=10, then 10-3=7, and
    // the total shown becomes 7+2=9.
    if (Minusing)
        AddedTotal -= DimenFrame->Measurement;
    else
        AddedTotal += DimenFrame->Measurement;
    Minusing = AKey == qvKeys::VK_SUBTRACT;
    const int count = JvHTListBox1->count();
    // An empty last line is used again, so pressing plus and then minus only changes the sign. The
    // new line must exist before the boxes are cleared, because an update raised by the clearing
    // writes to the last line and would overwrite the finished term.
    if (count == 0 || !JvHTListBox1->item(count - 1)->text().isEmpty())
        JvHTListBox1->addItem(QString());
    ClearFrame();
    // The term is already in AddedTotal, so the frame must go back to zero or UpdateCalculator
    // would count it twice.
    DimenFrame->SetMeasurement(0);
    UpdateCalculator();
    Handled = true;
}

void TAddLineForm::AngleEditChange()
{
    const double a = AngleEdit->value();
    // Only these four values show the pictures; -45, though allowed by the range, does not.
    const bool diagonal = a == 45 || a == 135 || a == 225 || a == 315;
    btn3->setVisible(diagonal);
    btn4->setVisible(diagonal);
}

void TAddLineForm::btn2Click()
{
    AddToActionLog(QStringLiteral("Ok button clicked in Add Line Form"));
    // Ends the modal loop, and ExecuteTypedLine goes on to read the form's values.
    SetModalResult(mrOk);
}

void TAddLineForm::DimenFrametxtFeetChange()
{
    Measurement = DimenFrame->Measurement;
    UpdateCalculator();
}

void TAddLineForm::DimenFrameFISDimenChange() { UpdateCalculator(); }

void TAddLineForm::DimenFrameDecDimenChange() { UpdateCalculator(); }

void TAddLineForm::SetLastLine(const QString& AText)
{
    // Needs at least one line in the list, since item(-1) is null. UpdateCalculator adds a line
    // first when the list is empty.
    JvHTListBox1->item(JvHTListBox1->count() - 1)->setText(AText);
}

// Works out the total afresh from AddedTotal and the term being typed, and leaves AddedTotal
// alone, so it can run after every keystroke. With AddedTotal 10, Minusing set and 3 in the frame,
// Measurement becomes 7.
void TAddLineForm::UpdateCalculator()
{
    if (JvHTListBox1->count() == 0)
        JvHTListBox1->addItem(QString());
    QWidget* tab = DimenFrame->PageControl->currentWidget();
    const TDisplayMeasurementType format = tab == DimenFrame->tsStandard ? mtEng
                                           : tab == DimenFrame->tsFIS    ? mtFIS
                                                                         : mtDec;
    const double term = DimenFrame->Measurement;
    if (Minusing) {
        Measurement = AddedTotal - term;
        // A zero term leaves the line blank, which is how FormShortCut knows that it can be used
        // again.
        SetLastLine(term != 0 ? QStringLiteral("<font color=#0000FF>-") + DimenFrame->Msg() + QStringLiteral("</font>")
                              : QString());
    } else {
        Measurement = AddedTotal + term;
        SetLastLine(term != 0 ? QStringLiteral("+") + DimenFrame->Msg() : QString());
    }
    lbl1->setText(MeasurementToStr(format, 16, true, double(Measurement)));
}

// Returns true only after Ok and a successful conversion. On false, ANewPoint and AOffsetOnly keep
// the values the caller gave them.
bool TAddLineForm::ExecuteTypedLine(TqvPage* APage, double AAngle, const TFloatPoint& AStartPoint,
                                    TFloatPoint& ANewPoint, bool& AOffsetOnly)
{
    std::unique_ptr<TAddLineForm> form(TqvForm::Create<TAddLineForm>());
    // Set before the dialog is shown; FormShow resets the length entry but not the angle. The box
    // limits the value to -360 to 360.
    form->AngleEdit->setValue(AAngle);
    form->StartPoint = AStartPoint;
    if (form->ShowModal() != mrOk)
        return false;
    // The dialog's length is in feet or in the chosen metric unit; the page
    // scale is pixels per the page's own unit.
    double length = 0;
    QString message;
    if (!TypedLengthInScaleUnits(APage, double(form->Measurement), form->EntryUnits(), length, message)) {
        if (DialogService())
            DialogService()->ShowMessage(message);
        return false;
    }
    // The angle is read back from the box, so a change made by the user replaces AAngle.
    form->NewPoint = TypedLineEnd(APage, form->StartPoint, form->AngleEdit->value(), length);
    ANewPoint = form->NewPoint;
    AOffsetOnly = form->chk1->isChecked();
    return true;
}
