/*
 * Lets the user enter a dimension as feet, inches and fraction, as one F-I-S number or as a metric
 * decimal, or pick an automatic scale. An edit runs its tab's change handler, which parses the
 * text, passes the value to SetMeasurement (stored in Measurement, shown in lblMsg) and then emits
 * a signal for the owner. A tab change does the same from the new tab's boxes, except on the Auto
 * tab, which has no measurement. The event filter judges keys before the boxes see them. Localize
 * also decides whether automatic scaling is offered, so it has to run before the frame is used.
 */
#include "pages/gui/DimenFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "base/qvLocalize.h"
#include "base/qvMeasurement.h"
#include "base/qvNumberFormat.h"
#include "base/qvTypedCharacter.h"
#include "model/qvAlias.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "model/qvValue.h"
#include "pages/qvPage.h"
#include "pages/qvScaleText.h"

namespace {

QLineEdit* NewBox(QWidget* AParent, const char* AName, int AWidth)
{
    auto* box = new QLineEdit(AParent);
    box->setObjectName(QString::fromLatin1(AName));
    box->setFixedWidth(AWidth);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QLabel* NewFrameLabel(QWidget* AParent, const char* AName, const QString& AText)
{
    auto* label = new QLabel(AText, AParent);
    // The punctuation labels between the boxes pass a null name and stay unnamed.
    if (AName)
        label->setObjectName(QString::fromLatin1(AName));
    return label;
}

} // namespace

TDimenFrame::TDimenFrame(QWidget* AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("DimenFrame"));
    lblMsg = NewFrameLabel(this, "lblMsg", QString());
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsStandard = new QWidget;
    tsStandard->setObjectName(QStringLiteral("tsStandard"));
    tsFIS = new QWidget;
    tsFIS->setObjectName(QStringLiteral("tsFIS"));
    tsMetric = new QWidget;
    tsMetric->setObjectName(QStringLiteral("tsMetric"));
    tsAuto = new QWidget;
    tsAuto->setObjectName(QStringLiteral("tsAuto"));
    PageControl->addTab(tsStandard, QStringLiteral("Standard"));
    PageControl->addTab(tsFIS, QStringLiteral("F-I-S"));
    PageControl->addTab(tsMetric, QStringLiteral("Metric"));
    PageControl->addTab(tsAuto, QStringLiteral("Auto"));

    // Standard: feet ' inches " top / bottom, with their captions below.
    txtFeet = NewBox(tsStandard, "txtFeet", 60);
    txtInches = NewBox(tsStandard, "txtInches", 40);
    txtFractionTop = NewBox(tsStandard, "txtFractionTop", 30);
    txtFractionBottom = NewBox(tsStandard, "txtFractionBottom", 30);
    lblFeet = NewFrameLabel(tsStandard, "lblFeet", QStringLiteral("Feet"));
    lblInch = NewFrameLabel(tsStandard, "lblInch", QStringLiteral("Inch"));
    lblFraction = NewFrameLabel(tsStandard, "lblFraction", QStringLiteral("Fraction"));
    auto* standard = new QGridLayout(tsStandard);
    standard->addWidget(txtFeet, 0, 0);
    standard->addWidget(NewFrameLabel(tsStandard, nullptr, QStringLiteral("'")), 0, 1);
    standard->addWidget(txtInches, 0, 2);
    standard->addWidget(NewFrameLabel(tsStandard, nullptr, QStringLiteral("\"")), 0, 3);
    standard->addWidget(txtFractionTop, 0, 4);
    standard->addWidget(NewFrameLabel(tsStandard, nullptr, QStringLiteral("/")), 0, 5);
    standard->addWidget(txtFractionBottom, 0, 6);
    standard->addWidget(lblFeet, 1, 0);
    standard->addWidget(lblInch, 1, 2);
    // The caption spans columns 4 to 6: fraction top, slash and fraction bottom.
    standard->addWidget(lblFraction, 1, 4, 1, 3);
    standard->setColumnStretch(7, 1);

    FISDimen = NewBox(tsFIS, "FISDimen", 120);
    FISDimen->setText(QStringLiteral("0"));
    auto* fis = new QHBoxLayout(tsFIS);
    fis->addWidget(FISDimen);
    fis->addStretch(1);

    DecDimen = NewBox(tsMetric, "DecDimen", 120);
    cmbUnits = new QComboBox(tsMetric);
    cmbUnits->setObjectName(QStringLiteral("cmbUnits"));
    auto* metric = new QHBoxLayout(tsMetric);
    metric->addWidget(DecDimen);
    metric->addWidget(cmbUnits);
    metric->addStretch(1);

    lblWarn = NewFrameLabel(tsAuto, "lblWarn", QString());
    lblWarn->setWordWrap(true);
    cbAuto = new QComboBox(tsAuto);
    cbAuto->setObjectName(QStringLiteral("cbAuto"));
    cbAuto->setEditable(true);
    cbAuto->addItems(AutoScaleEntries());
    // Filling an empty combo box selects its first entry; -1 undoes that, so the edit starts
    // empty.
    cbAuto->setCurrentIndex(-1);
    auto* autoTab = new QVBoxLayout(tsAuto);
    autoTab->addWidget(cbAuto);
    autoTab->addWidget(lblWarn, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl, 1);
    layout->addWidget(lblMsg);

    // The signals are connected only after the tabs and starting texts are set, so building the
    // frame runs no change handler and emits nothing to the owner.
    for (QLineEdit* box : {txtFeet, txtInches, txtFractionTop, txtFractionBottom}) {
        connect(box, &QLineEdit::textChanged, this, &TDimenFrame::txtFeetChange);
        box->installEventFilter(this);
    }
    connect(FISDimen, &QLineEdit::textChanged, this, &TDimenFrame::FISDimenChange);
    FISDimen->installEventFilter(this);
    connect(DecDimen, &QLineEdit::textChanged, this, &TDimenFrame::DecDimenChange);
    DecDimen->installEventFilter(this);
    connect(cbAuto, &QComboBox::editTextChanged, this, &TDimenFrame::cbAutoChange);
    connect(PageControl, &QTabWidget::currentChanged, this, &TDimenFrame::PageControlChange);

    FillUnits();
}

void TDimenFrame::FillUnits()
{
    cmbUnits->clear();
    TqvTreeObject* root = RootObject();
    // Without a root object or a units folder the list stays empty and no unit is selected.
    TqvTreeObject* units = root ? root->FindObject(QStringLiteral("\\_Units")) : nullptr;
    if (units)
        for (int i = 0; i < units->Items()->Count(); ++i) {
            TqvTreeObject* unit = units->Items()->GetItem(i);
            // A unit without the property reads as an empty string and is left out.
            if (unit->Properties()
                    ->GetValueStringFlat(QStringLiteral("MEASUREMENTTYPE"), QString())
                    .compare(QLatin1String("Metric"), Qt::CaseInsensitive) == 0)
                cmbUnits->addItem(unit->GetName());
        }
    TqvSettings* settings = Settings();
    const QString preferred =
        settings ? settings->GetSettingAsString(QStringLiteral("DefaultMetricUnits"), QStringLiteral("M"))
                 : QStringLiteral("M");
    // The preferred unit must match a listed name exactly. With "CM" preferred and only "MM" and
    // "M" listed, "M" is selected; if that is missing too, the index is -1 and nothing is
    // selected.
    int index = cmbUnits->findText(preferred, Qt::MatchExactly);
    if (index < 0)
        index = cmbUnits->findText(QStringLiteral("M"), Qt::MatchExactly);
    cmbUnits->setCurrentIndex(index);
}

// The leading "::" picks the global function; without it this method would call itself without
// end.
double TDimenFrame::ParseFISValues(const QString& ADimen) { return ::ParseFISValues(ADimen); }

QString TDimenFrame::GetMsg() const { return lblMsg->text(); }

void TDimenFrame::SetMsg(const QString& AValue) { lblMsg->setText(AValue); }

QString TDimenFrame::GetAutoText() const { return cbAuto->currentText(); }

void TDimenFrame::SetMeasurement(double ADimen)
{
    // Stored before the test below, so Measurement can be infinite or not a number while the label
    // shows "error". Readers of the field must allow for that.
    Measurement = ADimen;
    QWidget* tab = PageControl->currentWidget();
    // The format follows the visible tab, not the box that changed: setting FISDimen from code
    // while the Metric tab shows gives a decimal message.
    const TDisplayMeasurementType type = tab == tsStandard ? mtEng : tab == tsFIS ? mtFIS : mtDec;
    // A value that has no feet and inches (a division by zero upstream) is
    // the invalid operation the formatting reports as "error".
    QString text = QStringLiteral("error");
    if (std::isfinite(ADimen)) {
        // Catching everything keeps a formatting error from escaping through the Qt signal that
        // led here.
        try {
            text = MeasurementToStr(type, 16, true, ADimen);
        } catch (...) {
            text = QStringLiteral("error");
        }
    }
    SetMsg(text);
}

void TDimenFrame::txtFeetChange()
{
    // A change in one box recomputes the value from all four. The signal comes last, so listeners
    // already find the new Measurement and message.
    SetMeasurement(
        StandardDimenValue(txtFeet->text(), txtInches->text(), txtFractionTop->text(), txtFractionBottom->text()));
    emit StandardChanged();
}

void TDimenFrame::FISDimenChange()
{
    if (FISDimen->text().isEmpty()) {
        // Unblocked, setText would enter this handler again and FISChanged would be emitted twice
        // for one edit. The "0" is then selected so that the next digit typed replaces it: typing
        // 5 gives "5", not "05".
        const QSignalBlocker block(FISDimen);
        FISDimen->setText(QStringLiteral("0"));
        FISDimen->selectAll();
    }
    SetMeasurement(ParseFISValues(FISDimen->text()));
    emit FISChanged();
}

void TDimenFrame::DecDimenChange()
{
    // Only the box's text is parsed; the unit chosen in cmbUnits plays no part in Measurement.
    SetMeasurement(DecimalDimenValue(DecDimen->text()));
    emit DecimalChanged();
}

void TDimenFrame::cbAutoChange()
{
    // An automatic scale has no dimension to show, so the message is cleared. Measurement keeps
    // its last value; the choice itself is read through GetAutoText.
    SetMsg(QString());
    emit AutoChanged();
}

void TDimenFrame::PageControlChange()
{
    QWidget* tab = PageControl->currentWidget();
    if (tab == tsStandard) {
        // Boxes that fail the integer test are emptied on entering the tab. Their signals are
        // blocked, so the owner does not get a StandardChanged for each cleared box; the value is
        // computed once afterwards.
        for (QLineEdit* box : {txtFeet, txtInches, txtFractionTop, txtFractionBottom})
            if (!IsNonZeroInteger(box->text())) {
                const QSignalBlocker block(box);
                box->clear();
            }
        SetMeasurement(
            StandardDimenValue(txtFeet->text(), txtInches->text(), txtFractionTop->text(), txtFractionBottom->text()));
        txtFeet->setFocus();
    } else if (tab == tsFIS) {
        SetMeasurement(ParseFISValues(FISDimen->text()));
        FISDimen->setFocus();
    } else if (tab == tsMetric) {
        SetMeasurement(DecimalDimenValue(DecDimen->text()));
        DecDimen->setFocus();
    }
    // Emitted for every tab, after the value is up to date. The Auto tab has no branch above, so
    // there Measurement and the message stay as the previous tab left them.
    emit TabChanged();
}

void TDimenFrame::Localize()
{
    lblFeet->setText(rs(38000, QStringLiteral("Feet")));
    lblInch->setText(rs(38001, QStringLiteral("Inch")));
    lblFraction->setText(rs(38002, QStringLiteral("Fraction")));
    TqvPage* page = PointerTools() ? AsPage(PointerTools()->ActivePage()) : nullptr;
    // Without pointer tools, an active page or a resolution on that page, automatic scaling is
    // disabled. The answer holds for the page active now; after a page change Localize must run
    // again to refresh it.
    const bool canAutoScale = page && page->HasDPI();
    cbAuto->setEnabled(canAutoScale);
    lblWarn->setText(canAutoScale
                         ? QStringLiteral("WARNING: Automatic setting of scale is only as accurate as the scanned in "
                                          "drawing. MAKE SURE YOU DOUBLE CHECK SEVERAL DIMENSIONS ON THE PAGE TO MAKE "
                                          "SURE THE SCALE WAS SET ACCURATELY.")
                         : QStringLiteral("Unable to automatically scale this page."));
}

// Returns true when the key is used up and must not reach the box. A separator moves to the next
// box instead of being typed: the keys 5, space, 6, "-", 1, "/", 2 fill in 5 feet, 6 inches and
// 1/2.
bool TDimenFrame::StandardKeyPress(QLineEdit* ABox, QChar AKey, bool AEnter)
{
    const QChar decimal = NumberFormat().DecimalSeparator;
    if (AEnter || AKey == u' ' || AKey == u'/' || AKey == u'-' || AKey == u'*' || AKey == decimal) {
        // Feet -> inches -> fraction top -> fraction bottom -> feet.
        QLineEdit* next = ABox == txtFeet       ? txtInches
                          : ABox == txtInches   ? txtFractionTop
                          : ABox == txtFractionTop ? txtFractionBottom
                                                   : txtFeet;
        next->setFocus();
        // With the old text selected, the next digit replaces it rather than being added to it.
        next->selectAll();
        return true;
    }
    // A null character means that the key types nothing, so it passes; digits pass as well, and
    // other characters are swallowed.
    return !AKey.isNull() && !AKey.isDigit();
}

bool TDimenFrame::NumberKeyPress(QChar AKey)
{
    // Only digits and the decimal separator can be typed, so a minus sign is dropped. This judges
    // single keys, not the whole text: text pasted with the mouse never comes through here, and
    // the parsers must cope with it.
    return !AKey.isNull() && !AKey.isDigit() && AKey != NumberFormat().DecimalSeparator;
}

bool TDimenFrame::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::KeyPress)
        return QWidget::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    // Enter on the number pad carries the keypad modifier, which is masked out so that both Enter
    // keys count. Enter with Ctrl, Shift or Alt does not.
    const bool isEnter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Only typed characters are judged (and Enter in the feet-inches boxes):
    // Esc, the clipboard and editing keys keep their meaning.
    const QChar typed = TypedCharacter(key);
    // Returning true here stops the event before the line edit handles it; false lets the box
    // process the key as usual.
    if (auto* box = qobject_cast<QLineEdit*>(AWatched)) {
        if (box == txtFeet || box == txtInches || box == txtFractionTop || box == txtFractionBottom)
            return StandardKeyPress(box, typed, isEnter);
        if (box == FISDimen || box == DecDimen)
            return NumberKeyPress(typed);
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

TqvTreeObject* TDimenFrame::CurrentJob()
{
    // The open job goes first and Job() is the fallback. That can be null too, so callers test the
    // result.
    if (TqvTreeObject* job = OpenJob())
        return job;
    return Job();
}

QString TDimenFrame::JobMeasurementType()
{
    TqvTreeObject* job = CurrentJob();
    // "English" is the answer only when there is no job; for a job, the fallback handed to the
    // conversion is an empty string.
    return job ? VarToStringDef(job->GetMeasurementType(), QString()) : QStringLiteral("English");
}

QString TDimenFrame::JobEnglishDisplayType()
{
    TqvTreeObject* job = CurrentJob();
    // Follows the same rule as JobMeasurementType: "English" without a job, an empty fallback with
    // one.
    return job ? VarToStringDef(job->GetEnglishDisplayType(), QString()) : QStringLiteral("English");
}
