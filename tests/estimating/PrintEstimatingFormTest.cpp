// The estimating printout: the grid's visible rows printed through the
// printer list's "Print to PDF file" on a system without a printer queue and
// read back with QtPdf; margins and rows per page kept as settings; the
// printer list and the system's default printer.
#include "EstimatingTestSupport.h"
#include "ScreenGrab.h"
#include "../workspace/qvJobStateSupport.h"
#include "base/gui/qvPrinters.h"
#include "estimating/PrintEstimatingForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPdfDocument>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Opens the print dialog over the fixture's grid, prints through the shared current printer to a
// PDF file in a temporary folder and compares the text read back with the grid and the tree. The
// printer list, the PDF availability and the default printer notice are replaceable functions,
// which the tests set before opening the dialog and TearDown puts back. Modal windows are answered
// by a callback queued before the click that opens them, since that click does not return until
// they close. PrintedPages joins these parts: it answers the chooser, prints, and returns one
// string a page.
class PrintEstimatingFormTest : public EstimatingFixture
{
protected:
    void SetUp() override
    {
        EstimatingFixture::SetUp();
        OldNames = TPrintEstimatingForm::PrinterNames;
        // No printer queue: Qt's PDF output is all there is.
        TPrintEstimatingForm::PrinterNames = [] { return QStringList(); };
        // Counts instead of changing anything; TearDown expects the count to be still 0 after
        // every test.
        OnChangeDefaultPrinter = [this](const QString&) { ++DefaultChanges; };
        Pdf = Dir.filePath(QStringLiteral("estimate.pdf"));
        CurrentPrinter()->setOutputFileName(QString());
        // Set after the file name, because QPrinter may go back to its native format when the name
        // is cleared.
        CurrentPrinter()->setOutputFormat(QPrinter::PdfFormat);
        // The printer is shared and keeps its state, so size and orientation are fixed here; the
        // page counts depend on them.
        CurrentPrinter()->setPageSize(QPageSize(QPageSize::Letter));
        CurrentPrinter()->setPageOrientation(QPageLayout::Portrait);
    }
    void TearDown() override
    {
        // The dialog was created with Main and shows the fixture's grid, so it goes before the
        // base class tears down. Deleting it first also lets the count below include anything done
        // while it closes.
        delete Print;
        Print = nullptr;
        EXPECT_EQ(DefaultChanges, 0) << "the system's default printer is never changed";
        // The function holds a pointer to this fixture, so it must not stay set once the test is
        // over.
        OnChangeDefaultPrinter = nullptr;
        TPrintEstimatingForm::PrinterNames = OldNames;
        PdfFileOutputAvailable = [] { return true; };
        CurrentPrinter()->setOutputFileName(QString());
        EstimatingFixture::TearDown();
    }
    void OpenDialog()
    {
        // A second call replaces the dialog with a new one, so its values must come from the
        // stored settings and not from the old controls.
        delete Print;
        Print = TqvForm::Create<TPrintEstimatingForm>(Main);
        Print->SetTreeList(Grid());
        Print->show();
        QApplication::processEvents();
    }
    // Answers the PDF file chooser that the next Print opens with the file
    // (empty: cancels it); tells whether it was asked.
    void AnswerPdfChooser(const QString& AFile)
    {
        ChooserAsked = false;
        // The callback waits in the event queue until the click on Print lets events through. It
        // then looks for the chooser up to 200 times, 10 ms apart, so about two seconds; if none
        // comes up, ChooserAsked stays false.
        QTimer::singleShot(0, [this, AFile] {
            for (int i = 0; i < 200; ++i) {
                if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    ChooserAsked = true;
                    if (AFile.isEmpty()) {
                        d->reject();
                    } else {
                        d->selectFile(AFile);
                        // accept is protected in QFileDialog, so it is called by name through the
                        // meta-object.
                        QMetaObject::invokeMethod(d, "accept");
                    }
                    return;
                }
                // qWait processes events, so the chooser can still open while this loop is
                // running.
                QTest::qWait(10);
            }
        });
    }
    QStringList PrintedPages()
    {
        // An earlier printout is removed first, so that a print that writes nothing cannot pass by
        // reading the old file.
        QFile::remove(Pdf);
        AnswerPdfChooser(Pdf);
        Print->btnPrint->click();
        EXPECT_TRUE(ChooserAsked);
        QPdfDocument doc;
        EXPECT_EQ(doc.load(Pdf), QPdfDocument::Error::None);
        QStringList pages;
        for (int i = 0; i < doc.pageCount(); ++i)
            pages << doc.getAllText(i).text();
        return pages;
    }

    std::function<QStringList()> OldNames;
    bool ChooserAsked = false;
    int DefaultChanges = 0;
    QTemporaryDir Dir;
    QString Pdf;
    TPrintEstimatingForm* Print = nullptr;
};

TEST_F(PrintEstimatingFormTest, PagesFollowTheRowGeometryAndShowWhatTheGridShows)
{
    // The numbers are padded to three digits so that no name is part of another: "Item 1" would
    // also be found in "Item 10".
    for (int i = 1; i <= 119; ++i)
        NewItem(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), QString::number(i));
    TqvTreeObject* roof = NewItem(QStringLiteral("Roof"), QStringLiteral("1234.5"));
    TqvTreeObject* rafter = TqvTreeObject::New<TqvItem>(roof, false, QString(), QStringLiteral("Hidden Rafter"));
    rafter->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    // With the roof collapsed the grid has 119 items and the roof, 120 visible rows; the rafter
    // below it is not one of them.
    Grid()->collapse(Grid()->IndexOfNode(RowOf(roof)));
    // The grid shows Qty with thousands separators; the printout its raw value.
    Grid()->Column(ColumnOf(QStringLiteral("Qty")))->FooterFormat = QStringLiteral("#,##0.00");
    OpenDialog();
    ASSERT_EQ(Print->ComboBox1->count(), 1);
    EXPECT_EQ(Print->ComboBox1->currentText(), QStringLiteral("Print to PDF file"));
    EXPECT_TRUE(Print->btnPrint->isEnabled());
    EXPECT_EQ(Print->seRowsPerPage->value(), 50);
    EXPECT_DOUBLE_EQ(Print->seLeftMargin->value(), 0.25);

    // The Part's geometry: margins in hundredths of an inch at the printer's
    // resolution, the row height the printable bottom over rows + 1, a page
    // break once the next row would pass the bottom, two rows for the heading
    // and the column header.
    QPrinter* p = CurrentPrinter();
    const int res = p->resolution();
    const int paperHeight = p->paperRect(QPrinter::DevicePixel).toRect().height();
    const int top = 25 * res / 100;
    const int bottom = paperHeight - 25 * res / 100;
    // 51 is the 50 rows a page plus one. At 1200 dots an inch, for instance, Letter paper is 13200
    // high, the top is 300, the bottom 12900 and a row 252.
    const int itemHeight = bottom / 51;
    int perPage = 0;
    // Rows 0 and 1 are the heading and the column header, so data starts at row 2. With the
    // numbers above, row 48 ends the test at exactly 12900 and goes on, row 49 gives 13152 and
    // breaks, so the page holds 48 data rows.
    for (int row = 2;; ++row) {
        ++perPage;
        if (top + (row + 2) * itemHeight > bottom)
            break;
    }
    // The setting of 50 is not the number of data rows: the top margin and the two header rows
    // take their share of the page.
    EXPECT_LT(perPage, 50);
    const int rows = 120;
    // Division rounded up, so a partly filled last page counts: 120 rows at 48 a page are (120 +
    // 47) / 48 = 3 pages.
    const int expectedPages = (rows + perPage - 1) / perPage;

    EXPECT_EQ(Print->FPrintPreview->pageCount(), expectedPages);
    const QStringList pages = PrintedPages();
    ASSERT_EQ(pages.size(), expectedPages);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Page: 1")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page: 2"))) << pages[1].left(200).toStdString();
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Page: 1")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Qty"))) << "the column header on every page";
    const QString all = pages.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Item 001")));
    EXPECT_TRUE(all.contains(QStringLiteral("Item 119")));
    EXPECT_TRUE(all.contains(QStringLiteral("1234.5")));
    EXPECT_FALSE(all.contains(QStringLiteral("1,234.50")));
    EXPECT_FALSE(all.contains(QStringLiteral("Hidden Rafter"))) << "rows in collapsed rows are not printed";
    // The first page's data rows: perPage of them.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Item %1").arg(perPage, 3, 10, QLatin1Char('0'))));
    // Item numbers follow the row order, so the item numbered perPage is the last on the first
    // page and the next number must be on the second.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Item %1").arg(perPage + 1, 3, 10, QLatin1Char('0'))));
    EXPECT_EQ(Print->lblPage->text(), QStringLiteral("1 of %1").arg(expectedPages));

    // The grab of the dialog for a look.
    Print->resize(1000, 700);
    QApplication::processEvents();
    Print->grab().save(QDir::temp().filePath(QStringLiteral("print-estimating.png")));
}

TEST_F(PrintEstimatingFormTest, PreviewAndPrintChangeNothingAndTheNextChangeStays)
{
    // Cells the items lack (a folder's prices, every Description) and an
    // inherited Qty: an editor's start would make or un-inherit them.
    TqvTreeObject* roof = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"), QStringLiteral("Roof"));
    TqvTreeObject* rafter = TqvTreeObject::New<TqvItem>(roof, false, QString(), QStringLiteral("Rafter"));
    rafter->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("7"));
    TqvTreeObject* door = NewItem(QStringLiteral("Door"), QStringLiteral("5"));
    door->Properties()->ByName(QStringLiteral("Qty"))->SetIsInherited(true);
    PostChanges();
    ShowForm();
    Grid()->expand(Grid()->IndexOfNode(RowOf(roof)));
    QApplication::processEvents();
    // Saved before the snapshot, so that changes still waiting from the set-up are on disk and do
    // not show up later as differences. The form is already open and expanded, which keeps its own
    // effects out of the comparison too.
    Root()->SaveTree();
    const QString tree = TreeText(House);
    const QMap<QString, QByteArray> files = StoredFileDigests(Scope.Data.path());
    const int groups = ChangeGroupList()->Count();

    OpenDialog();
    const QStringList pages = PrintedPages();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Rafter")));
    Print->btnClose->click();
    QApplication::processEvents();
    EXPECT_TRUE(Dialogs.Calls.isEmpty()) << "no question about inheritance";
    EXPECT_EQ(ChangeGroupList()->Count(), groups) << "no change group" << UndoGroupName().toStdString();
    ExpectSameTree(tree, TreeText(House));
    EXPECT_FALSE(roof->Properties()->ByName(QStringLiteral("Price Total")));
    EXPECT_TRUE(door->Properties()->ByName(QStringLiteral("Qty"))->IsInherited());
    // A second save would write whatever the preview and the print had marked as changed, so equal
    // digests show that nothing was.
    Root()->SaveTree();
    ExpectSameFiles(files, StoredFileDigests(Scope.Data.path()));

    // New Area, then away to another tab and back: the area stays.
    Form->btnNewArea->trigger();
    QApplication::processEvents();
    // AsListOrdered hands over a list that the caller owns. The new area is taken from its end.
    std::unique_ptr<TqvSimpleObjectList> ordered(Takeoff->Items()->AsListOrdered());
    TqvTreeObject* area = AsTreeObject(ordered->GetItem(ordered->Count() - 1));
    ASSERT_EQ(area->ItemType(), QStringLiteral("Area"));
    // The area is found again by its GUID, as the pointer could not be trusted if hiding the form
    // removed the object.
    const QString guid = area->GetGUID();
    Form->hide();
    QApplication::processEvents();
    Form->show();
    QApplication::processEvents();
    bool kept = false;
    for (int i = 0; i < Takeoff->Items()->Count(); ++i)
        kept = kept || Takeoff->Items()->GetItem(i)->GetGUID() == guid;
    EXPECT_TRUE(kept) << "the new area is still there";
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Area"));
}

TEST_F(PrintEstimatingFormTest, MarginsAndRowsPerPageAreStoredAndComeBack)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    OpenDialog();
    // Measured with the default margin of 0.25 inch, to be compared with the rectangle after the
    // change to 0.5.
    const QRect wide = Print->PrintableRect(CurrentPrinter());
    Print->seLeftMargin->setValue(0.5);
    // The default passed here is 0, so a setting that was never stored cannot pass for 0.5; the
    // same holds for the rows below.
    EXPECT_DOUBLE_EQ(Settings()->GetSettingAsFloat(QStringLiteral("Estimating\\Printing\\LeftMargin"), 0), 0.5);
    const QRect narrow = Print->PrintableRect(CurrentPrinter());
    // The left edge moves by the difference of the margins, a quarter of an inch, which is 25
    // hundredths of the resolution.
    EXPECT_EQ(narrow.left() - wide.left(), 25 * CurrentPrinter()->resolution() / 100);
    Print->seRowsPerPage->setValue(20);
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("Estimating\\Printing\\RowsPerPage"), 0), 20);
    // QRect::bottom is one less than the real lower edge, hence the + 1; 20 rows a page divide the
    // height by 21.
    EXPECT_EQ(Print->ItemHeight(narrow), (narrow.bottom() + 1) / 21);

    OpenDialog();
    EXPECT_DOUBLE_EQ(Print->seLeftMargin->value(), 0.5);
    // The right margin was not touched, so it must come back with its default and not with the
    // left one's value.
    EXPECT_DOUBLE_EQ(Print->seRightMargin->value(), 0.25);
    EXPECT_EQ(Print->seRowsPerPage->value(), 20);
}

TEST_F(PrintEstimatingFormTest, ZoomListFollowsTheZoom)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    OpenDialog();
    EXPECT_EQ(Print->ZoomComboBox->currentIndex(), 1) << "100% on showing";
    // ZoomChosen is called directly, without choosing in the list, so the index checked afterwards
    // has to be set by the form.
    Print->ZoomChosen(3);
    EXPECT_DOUBLE_EQ(Print->FPrintPreview->zoomFactor(), 2.0);
    EXPECT_EQ(Print->ZoomComboBox->currentIndex(), 3);
    Print->ZoomChosen(4);
    EXPECT_EQ(Print->FPrintPreview->zoomMode(), QPrintPreviewWidget::FitToWidth);
    EXPECT_EQ(Print->ZoomComboBox->currentIndex(), 4);
    Print->ZoomChosen(6);
    EXPECT_EQ(Print->FPrintPreview->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_EQ(Print->ZoomComboBox->currentIndex(), 6);
}

// The preview opens on the top of the first page: its upper edge is in
// view, not the empty middle of the sheet.
TEST_F(PrintEstimatingFormTest, ThePreviewOpensAtTheTopOfTheFirstPage)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    OpenDialog();
    auto* view = Print->FPrintPreview->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    // Until the preview has laid out its page there is nothing to scroll, and the position of the
    // view would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(view->verticalScrollBar()->maximum() > 0, 5000);
    QApplication::processEvents();
    GrabScreenForReview(QStringLiteral("estimating-preview"), Print);
    EXPECT_EQ(Print->FPrintPreview->currentPage(), 1);
    const QList<QGraphicsItem*> pages = view->scene()->items(Qt::AscendingOrder);
    ASSERT_FALSE(pages.isEmpty());
    // The first page is the topmost item of the scene.
    qreal top = std::numeric_limits<qreal>::max();
    for (QGraphicsItem* i : pages)
        top = std::min(top, i->sceneBoundingRect().top());
    // The visible part of the viewport in scene coordinates, so that it can be compared with the
    // items' rectangles.
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    // The view's margin may hide the page's frame; never the page's middle.
    EXPECT_LE(shown.top(), top + 20) << "the view starts at " << shown.top() << ", the first page at " << top;
}

TEST_F(PrintEstimatingFormTest, ThePdfFileFollowsThePrintersAndAsksWhereItGoes)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    // Replaced before the dialog opens, so that its list is filled with two printers; the PDF
    // entry follows them as the third.
    TPrintEstimatingForm::PrinterNames = [] { return QStringList{QStringLiteral("Office"), QStringLiteral("Plotter")}; };
    OpenDialog();
    ASSERT_EQ(Print->ComboBox1->count(), 3);
    EXPECT_EQ(Print->ComboBox1->itemText(0), QStringLiteral("Office"));
    EXPECT_EQ(Print->ComboBox1->itemText(2), QStringLiteral("Print to PDF file"));
    EXPECT_EQ(Print->ComboBox1->currentIndex(), 2) << "the PDF output is the current printer";
    EXPECT_TRUE(Print->FPrintPreview->isVisible());
    EXPECT_EQ(Print->FPrintPreview->pageCount(), 1);

    // Cancelling the chooser prints nothing.
    QFile::remove(Pdf);
    AnswerPdfChooser(QString());
    Print->btnPrint->click();
    EXPECT_TRUE(ChooserAsked);
    EXPECT_FALSE(QFile::exists(Pdf));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // A file that cannot be written is named in a message.
    const QString blocked = Dir.filePath(QStringLiteral("no such folder/estimate.pdf"));
    AnswerPdfChooser(blocked);
    Print->btnPrint->click();
    // Cancelling added no message, so this one must come from the failed write.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(blocked)) << Dialogs.Calls[0].Msg.toStdString();

    // Written where the chooser says; the printer keeps no file to write
    // over unasked later (the page printing shares it).
    EXPECT_EQ(PrintedPages().size(), 1);
    EXPECT_EQ(CurrentPrinter()->outputFileName(), QString());
    EXPECT_EQ(CurrentPrinter()->outputFormat(), QPrinter::PdfFormat);
}

TEST_F(PrintEstimatingFormTest, TheWindowOpensWithEveryButtonInsideItsFrame)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    OpenDialog();
    // A 1280 x 800 desktop holds the window whole.
    EXPECT_LE(Print->frameGeometry().width(), 1280);
    EXPECT_LE(Print->frameGeometry().height(), 800);
    const QRect inside = Print->rect();
    for (QWidget* w : Print->findChildren<QWidget*>()) {
        // Hidden controls take no room in the window, and labels and containers are left out: the
        // test is about what the user operates.
        if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractSpinBox*>(w)))
            continue;
        // Controls may sit in nested containers, so their origin is mapped to the dialog before
        // the comparison.
        const QRect r(w->mapTo(Print, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << w->objectName().toStdString();
    }
}

TEST_F(PrintEstimatingFormTest, ThePageSetUpShowsItsMarginsInInchesAsTheMarginsHereAre)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    OpenDialog();
    QString units;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 200; ++i) {
            // The print dialog itself may be the active modal window, so the search goes on until
            // another one is in front.
            if (QWidget* d = QApplication::activeModalWidget(); d && d != Print) {
                // unitCombo is the object name inside Qt's own page set-up dialog. If it is not
                // found, the text stored instead contains no "Inch", so the check fails with a
                // readable message.
                if (auto* combo = d->findChild<QComboBox*>(QStringLiteral("unitCombo")))
                    units = combo->currentText();
                else
                    units = QStringLiteral("<no units list>");
                // Without this the click on the set-up button would not return.
                qobject_cast<QDialog*>(d)->reject();
                return;
            }
            QTest::qWait(10);
        }
    });
    Print->btnConfigurePrinter->click();
    EXPECT_TRUE(units.contains(QStringLiteral("Inch"), Qt::CaseInsensitive)) << units.toStdString();
}

TEST_F(PrintEstimatingFormTest, WithoutPrintersNothingIsDrawnAndPrintIsOff)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    // With no printer names from SetUp and no PDF output, the list has nothing to offer. TearDown
    // makes the output available again for the next test.
    PdfFileOutputAvailable = [] { return false; };
    OpenDialog();
    EXPECT_EQ(Print->ComboBox1->currentText(), QStringLiteral("(no printers installed)"));
    EXPECT_FALSE(Print->btnPrint->isEnabled());
    EXPECT_FALSE(Print->FPrintPreview->isVisible()) << "no page is shown";
    EXPECT_TRUE(Print->lblPage->text().isEmpty());
    // An explicit redraw must not bring the preview back either.
    Print->Redraw();
    EXPECT_FALSE(Print->FPrintPreview->isVisible());
}

TEST_F(PrintEstimatingFormTest, ThePrintButtonOfTheTabOpensThePreview)
{
    NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    EXPECT_TRUE(Form->btnPrint->isEnabled());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 100 && !seen; ++i) {
            if (auto* w = qobject_cast<TPrintEstimatingForm*>(QApplication::activeModalWidget())) {
                // Set only when the preview holds its one page, so a dialog that opens empty fails
                // the test as well. It is closed in both cases, which lets the trigger below
                // return.
                seen = w->FPrintPreview->pageCount() == 1;
                w->btnClose->click();
                return;
            }
            QTest::qWait(10);
        }
    });
    Form->btnPrint->trigger();
    EXPECT_TRUE(seen);
}

} // namespace
