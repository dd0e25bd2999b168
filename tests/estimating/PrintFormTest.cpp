// "Print" over a job with pages in folders, shown beside the Takeoff tab's
// plan view: the page tree, the modes, and pages printed to a PDF file with
// the progress window's lines, cancelling, placement and the bitmap a page
// with its takeoff is drawn into.
#include "../workspace/qvTakeoffTestSupport.h"
#include "WhenModal.h"
#include "base/gui/qvPrinters.h"
#include "estimating/PrintForm.h"
#include "model/qvJobDialogService.h"
#include "model/qvProgress.h"
#include "workspace/gui/ProgressWindow.h"
#include "workspace/qvJobDialogs.h"

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The progress window as the dialog drives it: every status recorded, and
// Cancel pressed when a given second line shows.
class RecordingProgress : public IqvProgress, public IqvProgressWindow
{
public:
    // ACancel points at the caller's flag and is kept so that UpdateStatus can set it as a pressed
    // Cancel would. The window handed back holds just a pointer to this recorder, so captions,
    // lines and counts stay readable after the window is gone.
    std::unique_ptr<IqvProgressWindow> Start(QObject*, bool* ACancel, int AMaximum) override
    {
        Cancel = ACancel;
        Maximum = AMaximum;
        ++Opened;
        struct TWindow : IqvProgressWindow
        {
            RecordingProgress* Owner;
            explicit TWindow(RecordingProgress* AOwner) : Owner(AOwner) {}
            ~TWindow() override { ++Owner->Closed; }
            void SetCaption(const QString& ACaption) override { Owner->Caption = ACaption; }
            void UpdateStatus(const QString& A, const QString& B, int P) override
            {
                Owner->Lines << A + QLatin1Char('|') + B;
                Owner->Positions << P;
                // Taken from inside the print run, at the moment the status arrives. Without a
                // Dialog the entry is false.
                Owner->DialogEnabled << (Owner->Dialog && Owner->Dialog->ControlsEnabled()
                                         && Owner->Dialog->btnPrint->isEnabled());
                // The empty check is needed: "Initializing Printer…" comes with an empty second
                // line, which would equal an empty CancelAt and cancel the run before its first
                // page.
                if (!Owner->CancelAt.isEmpty() && B == Owner->CancelAt)
                    *Owner->Cancel = true;
            }
        };
        return std::make_unique<TWindow>(this);
    }
    bool* Cancel = nullptr;
    int Maximum = -1;
    int Opened = 0;
    int Closed = 0;
    QString Caption;
    QStringList Lines;
    QList<int> Positions;
    QList<bool> DialogEnabled;
    QString CancelAt;
    TPrintForm* Dialog = nullptr;
};

// One bit a pixel keeps even the 20000 by 10000 page small: 2500 bytes a row, 25 MB in all,
// against 800 MB at 32 bits.
QImage Monochrome(int AWidth, int AHeight)
{
    QImage i(AWidth, AHeight, QImage::Format_Mono);
    i.fill(1);
    return i;
}

class PrintFormTest : public TakeoffFixture
{
protected:
    // The hooks set here are global or static and some capture this fixture, so TearDown has to
    // put them back.
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        SetProgressService(&Progress);
        OnChangeDefaultPrinter = [this](const QString& AName) { DefaultChanges << AName; };
        TPrintForm::OnPageBitmap = [this](const QImage& AImage) { Bitmaps << AImage.size(); };
        SavedNames = TPrintForm::PrinterNames;
        TPrintForm::PrinterNames = [] { return QStringList(); };
        Pdf = Dir.filePath(QStringLiteral("pages.pdf"));
        // A QPrinter given a name ending in .pdf writes a PDF file, so pages can be printed and
        // read back without a device.
        CurrentPrinter()->setOutputFileName(Pdf);
        OpenJob();
        WithoutUndo([this] {
            Pages = House->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
            Level2 = TqvTreeObject::New<TqvFolder>(Pages, false, QStringLiteral("Folder"), QStringLiteral("Level 2"));
            Empty = TqvTreeObject::New<TqvFolder>(Pages, false, QStringLiteral("Folder"), QStringLiteral("Empty"));
            // A folder whose one child is itself an empty folder: having children is not enough to
            // appear in the tree, a page has to lie somewhere below.
            TqvTreeObject::New<TqvFolder>(Empty, false, QStringLiteral("Folder"), QStringLiteral("Emptier"));
        });
    }
    // The form goes first, while the printer, the hooks and the progress service it was opened
    // with still stand; the base fixture goes last.
    void TearDown() override
    {
        Form_.reset();
        CurrentPrinter()->setOutputFileName(QString());
        // Set again here because a failed ASSERT can leave the test that switches it off before it
        // switches it back.
        PdfFileOutputAvailable = [] { return true; };
        TPrintForm::PrinterNames = SavedNames;
        TPrintForm::OnPageBitmap = nullptr;
        OnChangeDefaultPrinter = nullptr;
        SetProgressService(nullptr);
        TakeoffFixture::TearDown();
    }
    TqvPage* PageIn(TqvTreeObject* AFolder, const QString& AName, const QImage& AImage)
    {
        TqvRasterGraphic graphic(TdxPNGImageClass(), AImage);
        TqvPage* page = nullptr;
        WithoutUndo([&] { page = AddPage(AFolder, maIntoBottom, AName, &graphic); });
        return page;
    }
    // The form belongs to Form_; the pointer returned is good until TearDown or the next Open().
    // Events are processed after show() so that whatever showing queues has run before a test
    // looks.
    TPrintForm* Open()
    {
        Form_.reset(TqvForm::Create<TPrintForm>(Main));
        Form_->show();
        QApplication::processEvents();
        Progress.Dialog = Form_.get();
        return Form_.get();
    }
    // Indents two spaces a level, up to four; items deeper than that would look like the second
    // level. The mark is for Qt::Checked alone, so "Level 2" stays bare while just one of its two
    // pages is ticked.
    QStringList TreeTexts() const
    {
        QStringList r;
        for (QTreeWidgetItemIterator it(Form_->RzCheckTree1); *it; ++it)
            r << QString(2 * ((*it)->parent() ? ((*it)->parent()->parent() ? 2 : 1) : 0), QLatin1Char(' '))
                     + (*it)->text(0) + ((*it)->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QString());
        return r;
    }
    // Gives -1 for a missing or unreadable file, so that a failed print cannot be taken for a page
    // count.
    int PdfPages() const
    {
        QPdfDocument doc;
        if (doc.load(Pdf) != QPdfDocument::Error::None)
            return -1;
        return doc.pageCount();
    }

    QString LogText() const
    {
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ScriptedDialogService Dialogs;
    RecordingProgress Progress;
    QStringList DefaultChanges;
    QList<QSize> Bitmaps;
    std::function<QStringList()> SavedNames;
    QTemporaryDir Dir;
    QString Pdf;
    TqvTreeObject* Pages = nullptr;
    TqvTreeObject* Level2 = nullptr;
    TqvTreeObject* Empty = nullptr;
    std::unique_ptr<TPrintForm> Form_;
};

TEST_F(PrintFormTest, TheTreeShowsFoldersWithPagesAndTicksTheActivePage)
{
    PageIn(Pages, QStringLiteral("Site"), Monochrome(100, 80));
    PageIn(Level2, QStringLiteral("East"), Monochrome(100, 80));
    TqvPage* west = PageIn(Level2, QStringLiteral("West"), Monochrome(100, 80));
    SetFActivePage(west);
    TPrintForm* f = Open();
    EXPECT_EQ(TreeTexts(), QStringList({"Level 2", "  East", "  West [x]", "Site"}));
    EXPECT_EQ(f->TickedPages(), QList<TqvPage*>({west}));
    EXPECT_EQ(f->PrintResult(), int(TPrintForm::prVisibleItems));
    // With an output file set, the file's name stands where a printer's would.
    EXPECT_EQ(f->Label1->text(), Pdf);
    EXPECT_TRUE(f->btnPrint->isEnabled());
    EXPECT_TRUE(LogText().contains(QStringLiteral("Print Form Shown")));
    if (qEnvironmentVariableIsSet("QV_GRAB_DIR"))
        f->grab().save(qEnvironmentVariable("QV_GRAB_DIR") + QStringLiteral("/PrintForm.png"));

    f->btnSelectAll->click();
    EXPECT_EQ(f->TickedPages().size(), 3);
    f->btnUnselectAll->click();
    EXPECT_TRUE(f->TickedPages().isEmpty());
    // Printing with nothing ticked says so.
    f->btnPrint->click();
    ASSERT_FALSE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("No pages selected."));

    // The modes: the tree only for the page modes, the pressed one larger.
    f->btnPrintCurrentView->click();
    EXPECT_FALSE(f->RzCheckTree1->isEnabled());
    EXPECT_EQ(f->btnPrintCurrentView->font().pointSize(), 11);
    EXPECT_EQ(f->btnPrintImageOnly->font().pointSize(), 10);
    f->btnPrintImageOnly->click();
    EXPECT_TRUE(f->RzCheckTree1->isEnabled());
    EXPECT_TRUE(LogText().contains(QStringLiteral("Print Current View Clicked in Print Dialog")));
}

TEST_F(PrintFormTest, ThreePagesPrintAsOneDocumentWithProgress)
{
    QList<TqvPage*> pages;
    for (const char* name : {"A1", "A2", "A3"})
        pages << PageIn(Level2, QString::fromLatin1(name), Monochrome(300, 200));
    TPrintForm* f = Open();
    f->btnSelectAll->click();
    f->btnPrint->click();
    EXPECT_EQ(PdfPages(), 3);
    // Positions count from zero, so the maximum for three pages is 2: page 1 stands at 0, page 2
    // at 1 and page 3 at 2, where the bar is full. "Initializing Printer…" shares position 0 with
    // page 1.
    EXPECT_EQ(Progress.Maximum, 2);
    EXPECT_EQ(Progress.Caption, QStringLiteral("Printer Progress"));
    EXPECT_EQ(Progress.Lines, QStringList({QStringLiteral("Initializing Printer…|"), QStringLiteral("A1|Page 1 of 3"),
                                           QStringLiteral("A2|Page 2 of 3"), QStringLiteral("A3|Page 3 of 3")}));
    EXPECT_EQ(Progress.Positions, QList<int>({0, 0, 1, 2}));
    // The dialog is disabled while pages print, enabled again after.
    EXPECT_EQ(Progress.DialogEnabled, QList<bool>({true, false, false, false}));
    EXPECT_TRUE(f->ControlsEnabled() && f->btnPrint->isEnabled() && f->RzCheckTree1->isEnabled());
    EXPECT_EQ(Progress.Closed, 1);
    // The system's default printer is never touched.
    EXPECT_TRUE(DefaultChanges.isEmpty());

    // Cancel during the second page: the document is aborted, nothing left.
    QFile::remove(Pdf);
    Progress.Lines.clear();
    Progress.CancelAt = QStringLiteral("Page 2 of 3");
    f->btnPrint->click();
    // The initializing line, page 1 and page 2; the flag set while page 2's status showed keeps
    // page 3 from being started.
    EXPECT_EQ(Progress.Lines.size(), 3);
    // The first run's file was removed above, so one found here could only come from the cancelled
    // run.
    EXPECT_FALSE(QFileInfo::exists(Pdf));
    EXPECT_TRUE(f->ControlsEnabled() && f->btnPrint->isEnabled());
    EXPECT_EQ(Progress.Closed, 2);

    // Mode 2 ignores the ticks: one page with the plan view's picture.
    Progress.CancelAt.clear();
    Progress.Lines.clear();
    ShowPage(400, 300, 0);
    f->btnPrintCurrentView->click();
    f->btnUnselectAll->click();
    f->btnPrint->click();
    EXPECT_EQ(PdfPages(), 1);
    // The current view prints without a single status line, unlike the page modes.
    EXPECT_TRUE(Progress.Lines.isEmpty());
}

TEST_F(PrintFormTest, TheProgramsProgressWindowKeepsItsCancelWhileTheDialogWaits)
{
    PageIn(Pages, QStringLiteral("One"), Monochrome(50, 50));
    PageIn(Pages, QStringLiteral("Two"), Monochrome(50, 50));
    InstallProgressWindows();
    TPrintForm* f = Open();
    f->btnSelectAll->click();
    QStringList states;
    // Replaces the fixture's hook and runs inside the click on Print, while the progress window
    // exists. It refers to this test's locals, so it must not be called after the test body;
    // TearDown clears it.
    TPrintForm::OnPageBitmap = [&](const QImage&) {
        auto* window = f->findChild<QProgressDialog*>();
        ASSERT_NE(window, nullptr);
        // Window enabled, window visible, Print enabled, each as 1 or 0: "1 1 0" is a usable
        // progress window over a disabled dialog.
        states << QStringLiteral("%1 %2 %3").arg(window->isEnabled()).arg(window->isVisible()).arg(f->btnPrint->isEnabled());
        // Cancel pressed on the first page: the second is not printed.
        QPushButton* cancel = window->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(cancel->isEnabled());
        cancel->click();
    };
    f->btnPrint->click();
    EXPECT_EQ(states, QStringList({"1 1 0"}));
    EXPECT_EQ(f->findChild<QProgressDialog*>(), nullptr);
    EXPECT_TRUE(f->btnPrint->isEnabled());
}

TEST_F(PrintFormTest, PagesAreCentredAndLargePagesDrawnIntoASmallerBitmap)
{
    // A tall black page: blank margins left and right, centred.
    QImage tall(200, 800, QImage::Format_RGB32);
    tall.fill(Qt::black);
    PageIn(Pages, QStringLiteral("Tall"), tall);
    TPrintForm* f = Open();
    f->btnSelectAll->click();
    f->btnPrintImageOnly->click();
    f->btnPrint->click();
    QPdfDocument doc;
    ASSERT_EQ(doc.load(Pdf), QPdfDocument::Error::None);
    const QImage rendered = doc.render(0, QSize(425, 550));
    ASSERT_FALSE(rendered.isNull());
    // The render is transparent where nothing was drawn.
    QImage shot(rendered.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter(&shot).drawImage(0, 0, rendered);
    const auto dark = [&shot](int x, int y) { return qGray(shot.pixel(x, y)) < 100; };
    const int y = shot.height() / 2;
    int left = -1, right = -1;
    for (int x = 0; x < shot.width(); ++x)
        if (dark(x, y)) {
            if (left < 0)
                left = x;
            right = x;
        }
    ASSERT_GE(left, 0);
    // A 1 to 4 page fitted to a height of 550 is at most about 138 wide, which leaves some 143 of
    // the 425 columns blank on each side, well over a quarter, 106.
    EXPECT_GT(left, shot.width() / 4);
    // Left is the number of blank columns before the picture, and width - 1 - right the number
    // after it: columns 144 to 280 of 425 would give 144 and 144. Four pixels of difference are
    // allowed.
    EXPECT_NEAR(left, shot.width() - 1 - right, 4);
    // Dark this near the top edge means the page was scaled to the sheet, not set in its middle at
    // a small size.
    EXPECT_TRUE(dark(shot.width() / 2, 40));
    EXPECT_EQ(Bitmaps, QList<QSize>({QSize(200, 800)}));

    // A 20000 by 10000 page with its takeoff goes through a 5000 by 2500 bitmap.
    Bitmaps.clear();
    PageIn(Pages, QStringLiteral("Huge"), Monochrome(20000, 10000));
    // The page was added after the form was opened; showing again fills the tree so that it can be
    // ticked.
    f->FormShow();
    f->btnUnselectAll->click();
    for (QTreeWidgetItemIterator it(f->RzCheckTree1); *it; ++it)
        if ((*it)->text(0) == QLatin1String("Huge"))
            (*it)->setCheckState(0, Qt::Checked);
    f->btnPrintVisibleItems->click();
    f->btnPrint->click();
    // A quarter of the page in each direction, so its shape is kept. At 32 bits a pixel that is 50
    // MB where the full size would take 800.
    EXPECT_EQ(Bitmaps, QList<QSize>({QSize(5000, 2500)}));
    EXPECT_EQ(PdfPages(), 1);
}

TEST_F(PrintFormTest, WithoutPrinterPrintIsOffAndSetupLeavesTheDefaultAlone)
{
    PageIn(Pages, QStringLiteral("P"), Monochrome(10, 10));
    // Cleared before Open(), since a set output file would count as a place to print to and show
    // in Label1.
    CurrentPrinter()->setOutputFileName(QString());
    PdfFileOutputAvailable = [] { return false; };
    TPrintForm* f = Open();
    EXPECT_EQ(f->Label1->text(), QStringLiteral("(No printers installed.)"));
    EXPECT_FALSE(f->btnPrint->isEnabled());
    f->btnSetupPrinter->click();
    ASSERT_FALSE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("No printers installed."));
    f->btnPrint->click(); // disabled: nothing
    EXPECT_EQ(TPrintForm::GetPrinterIndex(), -1);
    PdfFileOutputAvailable = [] { return true; };

    // No printer queue but Qt's PDF output: the printer setup offers it.
    Dialogs.Calls.clear();
    f->FormShow();
    EXPECT_EQ(f->Label1->text(), QStringLiteral("(No printer selected.)"));
    bool setup = false;
    // Armed before the click, because click() does not return until the modal window is closed;
    // the reject() is what lets it return.
    whenModal([&setup](QWidget* w) {
        setup = qobject_cast<QPrintDialog*>(w);
        static_cast<QDialog*>(w)->reject();
    });
    f->btnSetupPrinter->click();
    EXPECT_TRUE(setup);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // Printers exist but none is selected.
    TPrintForm::PrinterNames = [] { return QStringList({QStringLiteral("Office")}); };
    const QString before = DefaultPrinterName();
    f->FormShow();
    EXPECT_EQ(f->Label1->text(), QStringLiteral("(No printer selected.)"));
    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    f->btnSetupPrinter->click();
    EXPECT_TRUE(DefaultChanges.isEmpty());
    EXPECT_EQ(DefaultPrinterName(), before);
    // Called directly, so the message is reached whether or not the button is enabled.
    f->btnPrintClick();
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("No printer selected."));
}

TEST_F(PrintFormTest, TheProgramsPrintCommandsOpenThisDialog)
{
    InstallJobDialogs();
    ASSERT_TRUE(JobDialogs()->PrintAvailable());
    whenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Print"));
        EXPECT_TRUE(qobject_cast<TPrintForm*>(w));
        // Print() below waits until the dialog closes, so without this click the test would hang.
        static_cast<TPrintForm*>(w)->btnClose->click();
    });
    JobDialogs()->Print();
    EXPECT_TRUE(LogText().contains(QStringLiteral("Print Dialog Closed")));
    SetJobDialogs(nullptr);
}

} // namespace
