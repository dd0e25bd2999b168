#pragma once
// The typed-line dialog "Add Line": a length (with a running adding
// calculator) and an angle from a start point; the recording tool places the
// next point there.
#include "base/qvWindows.h"
#include "pages/qvGeometry.h"
#include "shell/forms/qvForm.h"

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TDimenFrame;
class TqvPage;

class TAddLineForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TAddLineForm(QWidget* AParent = nullptr);
    ~TAddLineForm() override;

    // Opens the dialog modally with the angle preset (degrees) for a line
    // from AStartPoint (page pixels) on APage. True on "Ok" with a length
    // that converts to the page's scale units: ANewPoint is the line's end
    // (page pixels) and AOffsetOnly the "Offset point (Do not draw line)"
    // box. False on Cancel, or after a message naming both units when the
    // typed unit has no factor to the page's.
    static bool ExecuteTypedLine(TqvPage* APage, double AAngle, const TFloatPoint& AStartPoint,
                                 TFloatPoint& ANewPoint, bool& AOffsetOnly);
    // True while the dialog is open: the recording tool opens no second one.
    static bool IsShowing();

    void Localize() override;

    // The unit Measurement is in: "FT" on the feet tabs, the chosen unit on
    // the Metric tab.
    QString EntryUnits() const;

    // ---- Controls and fields, in declaration order ----------------------------------
    QFrame* pnl2;
    QLabel* lbl1;
    // One line per term; a line may hold simple colour markup.
    QListWidget* JvHTListBox1;
    QFrame* pnl3;
    QLabel* lblAngle;
    QDoubleSpinBox* AngleEdit;
    QToolButton* btn3;
    QToolButton* btn4;
    TDimenFrame* DimenFrame;
    QPushButton* btn1;
    QPushButton* btn2;
    QCheckBox* chk1;
    long double AddedTotal = 0;
    long double Measurement = 0;
    TFloatPoint StartPoint;
    TFloatPoint NewPoint;

    // Where the dialog was last closed (-1 until then), and whether the
    // last calculator operator was minus.
    static int PosLeft;
    static int PosTop;
    static bool Minusing;

public slots:
    void AngleEditChange();
    void btn2Click();
    void DimenFrametxtFeetChange();
    void DimenFrameFISDimenChange();
    void DimenFrameDecDimenChange();
    void UpdateCalculator();

public:
    // Space toggles the offset box; numeric-pad plus and minus add the
    // entered term to the running total. AKey is a virtual-key code.
    void FormShortCut(int AKey, TShiftState AShift, bool& Handled);

protected:
    void FormShow();
    void FormActivate();
    void FormClose();
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    bool event(QEvent* AEvent) override;
    // Sees the keys of the dialog's controls before they do, while shown.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The frame's boxes emptied and its value recomputed for its tab.
    void ClearFrame();
    void SetLastLine(const QString& AText);
    // Centred on the screen the first time, else where it was last closed.
    void PlaceDialog();
    bool FShown = false;
};
