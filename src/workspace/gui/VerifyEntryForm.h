#pragma once
// The exact-entry dialog "Verify Entry": corrects a clicked point as
// horizontal and vertical distances, or a distance and an angle, from the
// previous point.
#include "pages/qvGeometry.h"
#include "shell/forms/qvForm.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

class TVerifyEntryForm : public TqvForm
{
    Q_OBJECT
public:
    // The dialog for APoint (page pixels, written on OK) relative to
    // AReferencePoint.
    TVerifyEntryForm(const TFloatPoint& AReferencePoint, TFloatPoint* APoint, QWidget* AParent = nullptr);
    ~TVerifyEntryForm() override;

    // Shows the dialog for APoint (the clicked position, page pixels of the
    // active page) relative to AReferencePoint; on OK writes the entered
    // point to APoint and returns true; Cancel leaves APoint unchanged.
    static bool Execute(const TFloatPoint& AReferencePoint, TFloatPoint& APoint);
    // True while the dialog is the active form (the recording tool keeps its
    // rubber point when the pointer leaves the view for it).
    static bool IsShowing();

    void Localize() override;

    // A feet, inches and sixteenths triple as the "FIS" text that reads it:
    // whole feet, then inches and sixteenths as two digits each.
    static QString DistanceText(int AFeet, int AInches, int ASixteenths);

    // ---- Controls and fields, in declaration order ----------------------------------
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTabWidget* RzPageControl1;
    QWidget* tsHorVer;
    QWidget* tsAngleDis;
    QToolButton* VerifyRight;
    QToolButton* VerifyLeft;
    QToolButton* VerifyUp;
    QToolButton* VerifyDown;
    QSpinBox* XVerifyF;
    QSpinBox* XVerifyI;
    QSpinBox* XVerifyS;
    QSpinBox* YVerifyF;
    QSpinBox* YVerifyI;
    QSpinBox* YVerifyS;
    QLabel* img1;
    QLabel* img2;
    QSpinBox* VerifyF;
    QSpinBox* VerifyI;
    QSpinBox* VerifyS;
    QDoubleSpinBox* VerifyAngle;
    QCheckBox* chkWaypoint;
    TFloatPoint FReferencePoint;
    TFloatPoint* FPoint;

public slots:
    void btnOKClick();

protected:
    void FormShow();
    void FormClose();
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    // A spin edit under the pointer takes the focus.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The carry rules between one triple's feet, inches and sixteenths.
    void ConnectCarry(QSpinBox* AFeet, QSpinBox* AInches, QSpinBox* ASixteenths);
    // The distance split into the triple, sixteenths rounded to the inch.
    static void ShowDistance(double ADistance, QSpinBox* AFeet, QSpinBox* AInches, QSpinBox* ASixteenths);
    static double ReadDistance(QSpinBox* AFeet, QSpinBox* AInches, QSpinBox* ASixteenths, bool ANegative);
    // Moves the dialog so that the OK button's centre lies under the
    // pointer (on showing, when Execute asks for it).
    void PlaceOkUnderPointer();
    bool FPlaceOkUnderPointer = false;
    bool FShown = false;
};
