#pragma once
// The length entry embedded wherever the user types a length: feet, inches
// and a fraction in separate boxes ("Standard"), compact feet-inches-
// sixteenths digits ("F-I-S"), a decimal with a metric unit ("Metric"), and
// a list of drawing scales for automatic scaling ("Auto"). It keeps the
// value in Measurement (feet; on Metric the typed number in the chosen unit)
// and echoes it, formatted, on its message line.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TqvTreeObject;

class TDimenFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TDimenFrame(QWidget* AOwner = nullptr);

    // Stores the value and shows it on the message line in the shown tab's
    // format; "error" when it cannot be formatted.
    void SetMeasurement(double ADimen);
    static double ParseFISValues(const QString& ADimen);

    // The open job, else the job alias (whose measurement type then follows
    // the settings' default); nil without either. The forms that embed the
    // frame pick its tab from the job's measurement and display types
    // ("English" without a job).
    static TqvTreeObject* CurrentJob();
    static QString JobMeasurementType();
    static QString JobEnglishDisplayType();

    QString GetMsg() const;
    void SetMsg(const QString& AValue);
    QString Msg() const { return GetMsg(); }
    QString GetAutoText() const;
    QString AutoText() const { return GetAutoText(); }

    // ---- Controls, in declaration order -------------------------------------------
    QLabel* lblMsg;
    QTabWidget* PageControl;
    QWidget* tsStandard;
    QWidget* tsFIS;
    QWidget* tsMetric;
    QWidget* tsAuto;
    QLineEdit* txtFeet;
    QLineEdit* txtInches;
    QLineEdit* txtFractionTop;
    QLineEdit* txtFractionBottom;
    QLabel* lblFeet;
    QLabel* lblInch;
    QLabel* lblFraction;
    QLineEdit* FISDimen;
    QLineEdit* DecDimen;
    QComboBox* cmbUnits;
    QLabel* lblWarn;
    QComboBox* cbAuto;

    double Measurement = 0;

public slots:
    // Captions, and the Auto tab: enabled only when the active page knows
    // its DPI both ways.
    void Localize();

    // ---- The frame's own handling of its controls ----------------------------------
    void txtFeetChange();
    void FISDimenChange();
    void DecDimenChange();
    void cbAutoChange();
    void PageControlChange();

signals:
    // After the frame's own handling, for embedding forms that chain theirs.
    void StandardChanged();
    void FISChanged();
    void DecimalChanged();
    void AutoChanged();
    void TabChanged();

protected:
    // The key filters of the length boxes.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // True when the key was swallowed. AKey is the typed character (null
    // when the key types none), AEnter a plain Enter.
    bool StandardKeyPress(QLineEdit* ABox, QChar AKey, bool AEnter);
    bool NumberKeyPress(QChar AKey);
    void FillUnits();
};
