#pragma once
// "Contrast": a slider from -100 to 100 that changes the contrast of the
// active page's image. Moves preview the result in memory only; closing the
// dialog saves the image once, in one change group "Contrast" (nothing when
// the slider is back at 0).
#include "model/qvObjectGuard.h"
#include "pages/qvPage.h"
#include "shell/forms/qvForm.h"

#include <QImage>

class QLabel;
class QPushButton;
class QSlider;
class TqvPage;

// The contrast transform: AAmount 0 to 100, raising or lowering the
// contrast about the middle grey. Indexed pictures change their colour
// table only.
QImage ContrastImage(const QImage& AImage, int AAmount, bool AIncrease);

class TContrastForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TContrastForm(QWidget* AParent = nullptr);
    ~TContrastForm() override;
    void Localize() override;

    // Modal over the active page; false without a page whose image is a
    // raster picture. True when a changed image was saved.
    static bool Execute();

    QSlider* tbContrast;
    QLabel* lblContrast;
    QPushButton* btnClose;

    // Saves the image when the slider is off 0; else puts the original back.
    bool Finish();

private:
    void Preview(int APosition);
    // Puts APixels in the page's picture in memory and redraws its views.
    void ShowPixels(const QImage& APixels);

    // Nil once the page is destroyed; the dialog then ends with Cancel.
    TqvGuardedRef<TqvPage> FPage;
    QImage FOriginal;
    bool FFinished = false;
};
