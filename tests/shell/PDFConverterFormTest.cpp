// The PDF to TIF converter offscreen: texts and their string ids, the folder
// choice filling the ticked list, a batch of a 9-page and a 10-page PDF, Close
// pressed during a batch, the output-folder questions and a PDF that does not
// open.
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "FileDialogAnswer.h"
#include "WhenModal.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "pages/gui/PDFConverterForm.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <tiffio.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace PDFConverterFormTestFile {

namespace {

// Stands in for the shell services and keeps just the latest button and topic handed to it. Button
// stays null until a form registers one, so comparing it with the form's own button also proves
// that the call was made.
class ShowMeHowRecorder : public IqvShellServices
{
public:
    void SetShowMeHowButtonVisible(QObject* AButton, const QString& ATopic) override
    {
        Button = AButton;
        Topic = ATopic;
    }
    QObject* Button = nullptr;
    QString Topic;
};

// Copies the row texts in display order. Comparing the whole list with an expected one checks the
// order and the number of rows along with the texts.
QStringList Items(const QListWidget* AList)
{
    QStringList items;
    for (int i = 0; i < AList->count(); ++i)
        items << AList->item(i)->text();
    return items;
}

// Returns bare file names, sorted, without subfolders. A folder that does not exist gives an empty
// list.
QStringList Files(const QString& AFolder)
{
    return QDir(AFolder).entryList(QDir::Files, QDir::Name);
}

// Gives each test its own temporary folder, recorder and scripted dialogs, and a form that is
// created but not yet shown. Form is a raw pointer deleted in TearDown, while the members it works
// with are still alive.
class PDFConverterFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InputDir = Data.filePath(QStringLiteral("plans in"));
        // Only named here, not created. Tests that convert make the folder themselves, and the
        // test of the missing folder relies on its absence.
        OutputDir = Data.filePath(QStringLiteral("tif out"));
        // If this fails, the test body is skipped but TearDown still runs. Form is then null, and
        // deleting null does nothing.
        ASSERT_TRUE(QDir().mkpath(InputDir));
        SetActionLogFolder(Data.path());
        // Has to come before the form is created: the first test reads the recorder without
        // showing the form, so the button must have been registered by the end of Create.
        SetShellServices(&Shell);
        Form = TqvForm::Create<TPDFConverterForm>();
    }
    void TearDown() override
    {
        // The form goes first, while the recorder and the log folder are still installed. The
        // global pointer is cleared next because Shell dies with the fixture.
        delete Form;
        SetShellServices(nullptr);
        SetActionLogFolder(QString());
    }
    // APages small pages (72 x 36 points), each with a box.
    void MakePdf(const QString& AName, int APages)
    {
        QList<PdfFixturePage> pages;
        // The box moves one point to the right per page, from x = 4 on the first to x = 13 on a
        // tenth, so the pages differ from each other.
        for (int i = 0; i < APages; ++i)
            pages.append(PdfFixturePage{QSizeF(72, 36), {QRectF(4 + i, 4, 10, 10)}});
        ASSERT_TRUE(MakePdfFixture(QDir(InputDir).filePath(AName), pages));
    }
    // Answers the next folder dialog with AFolder.
    static void ChooseInFolderDialog(const QString& AFolder)
    {
        // Has to be armed before the click that opens the dialog, because that click returns only
        // once the dialog is closed. The folder is captured by value since the callback runs after
        // this helper has returned.
        whenModal([AFolder](QWidget* w) { AnswerFolderDialog(qobject_cast<QFileDialog*>(w), AFolder); });
    }
    bool Logged(const QString& AText) const
    {
        // Compares line ends only, so whatever a log line starts with does not matter. It tells
        // that a text was logged, not when or how often.
        for (const QString& line : ActionLogList()->Lines())
            if (line.endsWith(AText))
                return true;
        return false;
    }

    TempDataDir Data;
    QString InputDir, OutputDir;
    ShowMeHowRecorder Shell;
    ScriptedDialogService Dialogs;
    TPDFConverterForm* Form = nullptr;
};

} // namespace

TEST_F(PDFConverterFormTest, TextsFormatsAndShowMeHowTopic)
{
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("PDF to TIF Converter"));
    EXPECT_EQ(Form->SelectFolderBtn->text(), QStringLiteral("Select Folder"));
    EXPECT_EQ(Form->lblInputFile->text(), QStringLiteral("Input File:"));
    EXPECT_EQ(Form->lblOutputFolder->text(), QStringLiteral("Output Folder:"));
    EXPECT_EQ(Form->lblDPI->text(), QStringLiteral("DPI for TIF Files:"));
    EXPECT_EQ(Form->lblFormat->text(), QStringLiteral("Format:"));
    EXPECT_EQ(Form->ConvertBtn->text(), QStringLiteral("&Convert"));
    EXPECT_EQ(Form->CloseBtn->text(), QStringLiteral("Close"));
    QStringList formats;
    for (int i = 0; i < Form->Format->count(); ++i)
        formats << Form->Format->itemText(i);
    // The order counts as much as the texts, because a format's enum value is used directly as its
    // index in this box.
    EXPECT_EQ(formats, (QStringList{"Black & White", "Grayscale (16 shades)", "Grayscale (256 shades)", "16 Color",
                                    "256 Color", "True Color (32 bit)"}));
    EXPECT_EQ(Form->Format->currentIndex(), int(ifBlackWhite));
    EXPECT_EQ(Shell.Button, Form->btnShowMeHow);
    EXPECT_EQ(Shell.Topic, QStringLiteral("PDF to TIF Converter"));
}

TEST_F(PDFConverterFormTest, TextsComeFromTheirStringIds)
{
    TempDataDir lang;
    // Each line of the language file is an id, a tab and the text.
    lang.writeFile(QStringLiteral("Zed.qvl"), "1\tZed\n2\tZD\n42400\tz-caption\n42401\tz-select\n42402\tz-input\n"
                                              "42403\tz-output\n42404\tz-dpi\n42405\tz-format\n42406\tz-convert\n"
                                              "42407\tz-close\n");
    ResetLocalization();
    SetLanguageFolder(lang.path());
    SetLanguage(QStringLiteral("Zed"));
    // The form got its default texts when SetUp created it, so it has to be localized again after
    // the language switch.
    Form->Localize();
    const QStringList texts = {Form->windowTitle(),         Form->SelectFolderBtn->text(), Form->lblInputFile->text(),
                               Form->lblOutputFolder->text(), Form->lblDPI->text(),        Form->lblFormat->text(),
                               Form->ConvertBtn->text(),    Form->CloseBtn->text()};
    // The language is global state. The texts are already copied, so it can be put back before the
    // comparison and before the temporary language folder disappears.
    ResetLocalization();
    SetLanguageFolder(QString());
    EXPECT_EQ(texts, (QStringList{"z-caption", "z-select", "z-input", "z-output", "z-dpi", "z-format", "z-convert",
                                  "z-close"}));
}

TEST_F(PDFConverterFormTest, SelectFolderListsThePdfFilesTicked)
{
    MakePdf(QStringLiteral("b.pdf"), 1);
    // Made after b.pdf and with its extension in capitals: the list must sort by name and accept
    // either case, while notes.txt must stay out.
    MakePdf(QStringLiteral("a.PDF"), 1);
    Data.writeFile(QStringLiteral("plans in/notes.txt"), "x");
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    EXPECT_TRUE(Logged(QStringLiteral("PDF to TIFF Converter Form Shown")));
    ChooseInFolderDialog(InputDir);
    QTest::mouseClick(Form->SelectFolderBtn, Qt::LeftButton);
    // Compared in canonical form because a dialog may return another spelling of the same folder,
    // for example through a symbolic link.
    EXPECT_EQ(QFileInfo(Form->InputFolder()).canonicalFilePath(), QFileInfo(InputDir).canonicalFilePath());
    EXPECT_EQ(Form->InputFile->text(), QDir::toNativeSeparators(Form->InputFolder()));
    EXPECT_EQ(Form->InputFile->toolTip(), Form->InputFile->text());
    // Choosing the input folder also fills in the output folder, so a different output has to be
    // entered after the choice.
    EXPECT_EQ(Form->Output->text(), Form->InputFile->text());
    EXPECT_EQ(Items(Form->FileList), (QStringList{"a.PDF", "b.pdf"}));
    for (int i = 0; i < Form->FileList->count(); ++i)
        EXPECT_EQ(Form->FileList->item(i)->checkState(), Qt::Checked);
    Form->close();
    EXPECT_TRUE(Logged(QStringLiteral("PDF to TIFF Converter Form Closed")));
}

TEST_F(PDFConverterFormTest, EveryPageOfTheTickedFilesBecomesATiffFile)
{
    // Nine and ten pages lie on either side of the padding limit: page 1 becomes "1 - a.tif" in
    // the first batch file but "01 - b.tif" in the second.
    MakePdf(QStringLiteral("a.pdf"), 9);
    MakePdf(QStringLiteral("b.pdf"), 10);
    MakePdf(QStringLiteral("c.pdf"), 2);
    ASSERT_TRUE(QDir().mkpath(OutputDir));
    Form->SetInputFolder(InputDir);
    Form->Output->setText(OutputDir);
    Form->FileList->item(2)->setCheckState(Qt::Unchecked); // c.pdf
    // A page of 72 x 36 points is 1 x 0.5 inch, so 100 DPI must give 100 x 50 pixels.
    Form->DPI->setValue(100);
    Form->Format->setCurrentIndex(int(ifGray256));
    Form->show();
    // The click returns only when the batch has ended, so the results can be read at once without
    // waiting.
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);

    QStringList expected;
    for (int i = 1; i <= 9; ++i)
        expected << QStringLiteral("%1 - a.tif").arg(i);
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("%1 - b.tif").arg(i, 2, 10, QLatin1Char('0'));
    // The padded names mix with the others when sorted: "01 - b.tif" comes before "1 - a.tif". The
    // expected list therefore needs the same order as Files.
    expected.sort();
    EXPECT_EQ(Files(OutputDir), expected);
    EXPECT_EQ(Form->LogList->item(0)->text(), QStringLiteral("Converting a.pdf - Page 1 of 9 ..."));
    EXPECT_EQ(Form->LogList->item(9)->text(), QStringLiteral("Converting b.pdf - Page 1 of 10 ..."));
    EXPECT_EQ(Form->LogList->currentItem()->text(), QStringLiteral("Conversion Completed!"));
    // One line per page and a closing one: a.pdf takes rows 0 to 8, b.pdf rows 9 to 18, and the
    // completion text row 19.
    EXPECT_EQ(Form->LogList->count(), 20);
    EXPECT_TRUE(Logged(QStringLiteral("Convert Button Clicked in PDF to TIFF Converter Form")));
    EXPECT_FALSE(Form->Converting());
    EXPECT_TRUE(Form->ConvertBtn->isEnabled());
    EXPECT_EQ(Form->CloseBtn->text(), QStringLiteral("Close"));

    // One frame each, at the chosen resolution and depth, LZW.
    TIFF* tif = TIFFOpen(QDir(OutputDir).filePath(QStringLiteral("07 - b.tif")).toLocal8Bit().constData(), "r");
    ASSERT_NE(tif, nullptr);
    // Starting at zero makes a missing tag fail the checks below, since TIFFGetField leaves the
    // variable untouched when the tag is absent.
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // The defaulted call fills in the TIFF standard's value when a file omits the tag.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
    TIFFClose(tif);
    EXPECT_EQ(w, 100u);
    EXPECT_EQ(h, 50u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    // Nothing but the TIFF files is left behind (written through a rename).
    EXPECT_EQ(QDir(OutputDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 19);
}

TEST_F(PDFConverterFormTest, ClosePressedDuringABatchStopsAfterTheCurrentPage)
{
    MakePdf(QStringLiteral("a.pdf"), 9);
    MakePdf(QStringLiteral("b.pdf"), 3);
    ASSERT_TRUE(QDir().mkpath(OutputDir));
    Form->SetInputFolder(InputDir);
    Form->Output->setText(OutputDir);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    // Close is clicked by an event the batch processes while announcing page 2.
    bool closeWasCancel = false;
    // The log's model is the hook into the running batch. The locals captured by reference stay
    // valid because the batch runs inside the click on Convert further down.
    QObject::connect(Form->LogList->model(), &QAbstractItemModel::rowsInserted, Form, [&] {
        if (Form->LogList->count() > 0 &&
            Form->LogList->item(Form->LogList->count() - 1)->text() == QStringLiteral("Converting a.pdf - Page 2 of 9 ..."))
            QTimer::singleShot(0, Form, [&] {
                // Stored in a flag and checked after the batch, so the test also fails if this
                // callback never runs.
                closeWasCancel = Form->CloseBtn->text() == QStringLiteral("Cancel");
                QTest::mouseClick(Form->CloseBtn, Qt::LeftButton);
            });
    });
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);

    EXPECT_TRUE(closeWasCancel);
    // Page 2 was already announced when the click arrived, so it is still written. Page 3 and the
    // whole of b.pdf are not.
    EXPECT_EQ(Files(OutputDir), (QStringList{"1 - a.tif", "2 - a.tif"}));
    EXPECT_EQ(Form->LogList->currentItem()->text(), QStringLiteral("Cancelled."));
    EXPECT_EQ(Items(Form->LogList).count(QStringLiteral("Conversion Completed!")), 0);
    // The dialog stays open, idle again.
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->Converting());
    EXPECT_EQ(Form->CloseBtn->text(), QStringLiteral("Close"));
    EXPECT_TRUE(Form->SelectFolderBtn->isEnabled());
    // Now Close closes.
    QTest::mouseClick(Form->CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(PDFConverterFormTest, AMissingOutputFolderIsMadeOnlyWhenTheUserSaysYes)
{
    MakePdf(QStringLiteral("a.pdf"), 1);
    Form->SetInputFolder(InputDir);
    // Two levels are missing here, "tif out" and "deeper", so saying yes must create the parent
    // folder too.
    const QString nested = QDir(OutputDir).filePath(QStringLiteral("deeper"));
    Form->Output->setText(nested);
    Form->show();

    Dialogs.answer(mrNo);
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("The selected output folder does not exist.\nWould you like to create it?"));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtConfirmation);
    EXPECT_EQ(Dialogs.Calls[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    // After No not even the parent folder exists, and the empty log shows that the batch never
    // started.
    EXPECT_FALSE(QFileInfo::exists(OutputDir));
    EXPECT_EQ(Form->LogList->count(), 0);

    Dialogs.answer(mrYes);
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);
    EXPECT_EQ(Files(nested), QStringList{"1 - a.tif"});

    // A folder that cannot be made: the error text, nothing converted.
    const QString blocker = Data.writeFile(QStringLiteral("file"), "x");
    // A path below a plain file can never become a folder, whatever rights the test runs with.
    Form->Output->setText(QDir(blocker).filePath(QStringLiteral("sub")));
    // Emptied so that the two calls counted next are the question and the error that follows it.
    Dialogs.Calls.clear();
    Dialogs.answer(mrYes);
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("Error creating folder. You may not have sufficient rights."));
    EXPECT_EQ(Dialogs.Calls[1].Type, mtError);
}

TEST_F(PDFConverterFormTest, APdfThatDoesNotOpenIsLoggedAndTheBatchGoesOn)
{
    // Has a PDF header but no document behind it. The name sorts before b.pdf, so the failure
    // comes first and the good file has to be converted after it.
    Data.writeFile(QStringLiteral("plans in/a bad.pdf"), "%PDF-1.4\nnot a document\n");
    MakePdf(QStringLiteral("b.pdf"), 2);
    ASSERT_TRUE(QDir().mkpath(OutputDir));
    Form->SetInputFolder(InputDir);
    Form->Output->setText(OutputDir);
    Form->show();
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);
    EXPECT_EQ(Form->LogList->item(0)->text(), QStringLiteral("a bad.pdf: File not PDF format or corrupted"));
    EXPECT_EQ(Files(OutputDir), (QStringList{"1 - b.tif", "2 - b.tif"}));
    EXPECT_EQ(Form->LogList->currentItem()->text(), QStringLiteral("Conversion Completed!"));
    // The failure is reported in the log alone; no message box interrupts the batch.
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(PDFConverterFormTest, LogTextsComeFromTheirStringIdsInTheirOrder)
{
    MakePdf(QStringLiteral("a.pdf"), 2);
    ASSERT_TRUE(QDir().mkpath(OutputDir));
    Form->SetInputFolder(InputDir);
    Form->Output->setText(OutputDir);
    TempDataDir lang;
    // The placeholders take the file name, the page and the page count in that order, so the first
    // page gives "z-page a.pdf: 1/2".
    lang.writeFile(QStringLiteral("Zed.qvl"), "1\tZed\n2\tZD\n42412\tz-page %s: %d/%d\n42415\tz-done\n");
    ResetLocalization();
    SetLanguageFolder(lang.path());
    SetLanguage(QStringLiteral("Zed"));
    // Localize is not called after the switch, so the log texts must be looked up when each line
    // is written, not when the form is created.
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);
    const QStringList log = Items(Form->LogList);
    ResetLocalization();
    SetLanguageFolder(QString());
    EXPECT_EQ(log, (QStringList{"z-page a.pdf: 1/2", "z-page a.pdf: 2/2", "z-done"}));
}

} // namespace PDFConverterFormTestFile
