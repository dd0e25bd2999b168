// Calibrating the tablet: two clicks on the page, two pen presses in the
// dialog; the page keeps both rectangles (in Data.xml too) and then maps
// the pen onto the page. Cancel keeps the calibration the page had.
#include "StorageTestFixture.h"
#include "model/qvChangeGroups.h"
#include "qvToolTestSupport.h"
#include "shell/forms/qvForm.h"
#include "model/qvObjectPaths.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"
#include "workspace/gui/CalibrateDigitizerForm.h"
#include "workspace/qvTabletControl.h"
#include "workspace/tools/qvCalibrateDigitizer.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// Test pen: opening and closing the tablet do nothing, and samples come only from the test's own
// calls to Pen().
class PenSource : public IqvTabletSource
{
public:
    void TabletOpen(int, int) override {}
    void TabletClose() override {}
    // A press and its release are two calls with the same X and Y, first with AButtons 1 and then
    // with 0.
    void Pen(int X, int Y, int AButtons)
    {
        TqvTabletSample s;
        s.X = X;
        s.Y = Y;
        s.Buttons = AButtons;
        s.Prox = 1;
        EmitPoint(s);
    }
};

class CalibrateDigitizerTest : public ToolFixture
{
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        auto source = std::make_unique<PenSource>();
        // The raw pointer must be taken before the move, which leaves source null. Pen owns
        // nothing.
        Pen = source.get();
        InstallTablet(std::move(source));
        Tablet()->Connect();
        Store = NewFolderStorage(Data.filePath(QStringLiteral("store")));
        SetRootObject(Store);
        Sheet = TqvTreeObject::New<TqvPage>(Store, false, QString(), QStringLiteral("Sheet"));
        Store->SaveTree();
        View->FPage = Sheet;
        // Click() passes only a point, no view, so the view is announced here, after it has its
        // page.
        MouseAction()->MouseEnter(View.get());
    }
    void TearDown() override
    {
        FreeTablet();
        ResetMouseActions();
        // The view and the root let go of the tree before Store is deleted, so neither is left
        // pointing into freed objects.
        View->FPage = nullptr;
        SetRootObject(nullptr);
        // Freeing the test's tree is no change to record.
        LockChanges(true);
        delete Store;
        LockChanges(false);
        FreeFormList();
        ToolFixture::TearDown();
    }
    // The step runs from an event loop, so it fires only while one is turning; in these tests that
    // is the loop of the open dialog.
    static void Later(int AMs, std::function<void()> AStep) { QTimer::singleShot(AMs, qApp, std::move(AStep)); }
    static TCalibrateDigitizerForm* Dialog()
    {
        // The cast gives null when the modal form is of another class, so the steps test the
        // result before using it.
        return qobject_cast<TCalibrateDigitizerForm*>(TqvFormList::GetModalForm());
    }
    static void Click(const TFloatPoint& P)
    {
        // Button down and up at the same point make a plain click without a drag; the handled flag
        // is not looked at.
        bool handled = false;
        MouseAction()->MouseDown(mbLeft, 0, handled, P);
        MouseAction()->MouseUp(mbLeft, 0, P);
    }
    // The two page clicks; the dialog opens on the second and runs AInDialog
    // from its loop.
    void Calibrate(std::function<void()> AInDialog)
    {
        Tool = TMouseAction::Start<TmaCalibrateDigitizerTablet>();
        // A failed ASSERT leaves only this helper; the calling test still goes on to its own
        // checks.
        ASSERT_NE(Tool, nullptr);
        Hints << MouseAction()->ToolHint();
        Click({100, 100});
        Hints << MouseAction()->ToolHint();
        // Queued before the second click because that click does not return until the dialog has
        // closed; queued after it, the step would come too late.
        Later(0, std::move(AInDialog));
        Click({900, 700});
    }

    TempDataDir Data;
    PenSource* Pen = nullptr;
    TqvFolderStorage* Store = nullptr;
    TqvPage* Sheet = nullptr;
    // Read only for the null check in Calibrate(). Whether the tool has ended is asked of
    // MouseAction() by class, not through this pointer.
    TmaCalibrateDigitizerTablet* Tool = nullptr;
    QStringList Hints;
};

}

TEST_F(CalibrateDigitizerTest, TwoClicksAndTwoPenPressesCalibrateThePage)
{
    // The dialog is there only while its loop runs, so the steps copy what they see into these
    // locals, and the checks follow after Calibrate() returns.
    QString caption;
    int firstSize = 0, secondSize = 0;
    QColor secondColor;
    Calibrate([&] {
        ASSERT_NE(Dialog(), nullptr);
        caption = Dialog()->windowTitle();
        // First corner pressed, released 30 ms later, then the second corner pressed after another
        // 30 ms. The release in between makes the second sample a new press.
        Pen->Pen(1000, 2000, 1);
        Later(30, [&] {
            Pen->Pen(1000, 2000, 0);
            if (TCalibrateDigitizerForm* f = Dialog()) {
                EXPECT_TRUE(f->GotFirstPoint);
                // After the first point the emphasis has moved on: the top left label is down to
                // 12 points, the bottom right one is at 15 and blue.
                firstSize = f->lblTopLeft->font().pointSize();
                secondSize = f->lblBottomRight->font().pointSize();
                secondColor = f->lblBottomRight->palette().color(QPalette::WindowText);
            }
            Later(30, [&] { Pen->Pen(9000, 8000, 1); });
        });
    });
    EXPECT_EQ(Hints, QStringList({"Click top left corner.", "Click bottom right corner."}));
    EXPECT_EQ(caption, QStringLiteral("Calibrate Digitizer Tablet"));
    EXPECT_EQ(firstSize, 12);
    EXPECT_EQ(secondSize, 15);
    EXPECT_EQ(secondColor, QColor(Qt::blue));
    EXPECT_FALSE(MouseAction()->IsInStack<TmaCalibrateDigitizerTablet>());

    EXPECT_TRUE(Sheet->DigitizerTabletCalibrated());
    EXPECT_EQ(Sheet->DigCalibrationRect(), Rect(1000, 2000, 9000, 8000));
    const TFloatRect image = Sheet->DigCalibrationImageRect();
    EXPECT_EQ(image.Left, 100);
    EXPECT_EQ(image.Top, 100);
    EXPECT_EQ(image.Right, 900);
    EXPECT_EQ(image.Bottom, 700);
    TFloatPoint mapped;
    // The pen point is the middle of the pen rectangle: (5000 - 1000) / 8000 = 0.5 and (5000 -
    // 2000) / 6000 = 0.5. On the page that gives 100 + 0.5 * 800 = 500 and 100 + 0.5 * 600 = 400.
    Sheet->DigitizerToImage({5000, 5000}, mapped);
    EXPECT_EQ(mapped, (TFloatPoint{500, 400}));

    // The save in SetUp() came before the calibration, so the page has to be saved again before
    // the file is read.
    Store->SaveTree();
    QFile file(Data.filePath(QStringLiteral("store/Sheet/Data.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QString xml = QString::fromUtf8(file.readAll());
    for (const char* name : {"Digitizer Tablet Calibrated", "DigitizerTabletRectLeft", "DigitizerTabletRectBottom",
                             "DigitizerTabletImageRectRight", "9000", "8000"})
        EXPECT_TRUE(xml.contains(QLatin1String(name))) << name;
}

TEST_F(CalibrateDigitizerTest, CancelKeepsTheEarlierCalibration)
{
    // These numbers differ from each click and pen position used below, so a value taken over by
    // mistake would show.
    Sheet->SetDigCalibrationRect(Rect(10, 20, 30, 40));
    Sheet->SetDigCalibrationImageRect({1, 2, 3, 4});
    Sheet->SetDigitizerTabletCalibrated(true);
    Calibrate([&] {
        // Only the first corner is given before Cancel, so the dialog is left with half a
        // calibration, which must not reach the page.
        Pen->Pen(5000, 6000, 1);
        Later(30, [&] {
            if (TCalibrateDigitizerForm* f = Dialog())
                f->btnCancel->click();
        });
    });
    EXPECT_FALSE(MouseAction()->IsInStack<TmaCalibrateDigitizerTablet>()) << "the tool ends either way";
    EXPECT_TRUE(Sheet->DigitizerTabletCalibrated());
    EXPECT_EQ(Sheet->DigCalibrationRect(), Rect(10, 20, 30, 40));
    EXPECT_EQ(Sheet->DigCalibrationImageRect().Right, 3);
}
