// The CPC converter tool offscreen: its texts and string ids, the folder
// choice, the batch conversion started without waiting, Close, and what a
// grab of the window shows.
#include "TempDataDir.h"
#include "FileDialogAnswer.h"
#include "WhenModal.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "pages/gui/CPCUnit.h"
#include "pages/qvCPCGraphic.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace CPCUnitTestFile {

namespace {

// Drives the converter form offscreen through real mouse clicks and reads the results from its
// public controls. The fixture registers a recorder as the shell services and a temporary tool
// folder before it creates the form, and undoes both after deleting it. Folder dialogs and modal
// runs block, so their answers are queued before the click or call that opens them. For the
// conversion, a shell script stands in the tool folder and leaves its arguments and working folder
// in files, which the test reads once the script has said it is done.
class ShowMeHowRecorder : public IqvShellServices
{
public:
    void SetShowMeHowButtonVisible(QObject* AButton, const QString& ATopic) override
    {
        Button = AButton;
        Topic = ATopic;
    }
    // Points to the form's own button and is used only for comparison, so it must not be followed
    // after the form is deleted.
    QObject* Button = nullptr;
    QString Topic;
};

class CPCFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder names contain blanks, a semicolon, a dollar expression and quotes, which a
        // shell would split or interpret. The conversion test thereby also checks that paths reach
        // the converter unchanged.
        ProgramDir = Data.filePath(QStringLiteral("program dir"));
        InputDir = Data.filePath(QStringLiteral("cpc in; $(x)"));
        OutputDir = Data.filePath(QStringLiteral("tif \"out\""));
        RecordDir = Data.filePath(QStringLiteral("record"));
        for (const QString& d : {ProgramDir, InputDir, OutputDir, RecordDir})
            ASSERT_TRUE(QDir().mkpath(d));
        // Both settings come before the form: the topic test makes no call of its own, so the
        // recorder must be in place while the form is being created.
        SetCPCToolFolder(ProgramDir);
        SetShellServices(&Shell);
        Form = TqvForm::Create<TCPCForm>();
    }
    void TearDown() override
    {
        // The form goes first, while the recorder is still registered. The services pointer is
        // then cleared because Shell is a member of the fixture and dies with it.
        delete Form;
        SetShellServices(nullptr);
        SetCPCToolFolder(QString());
    }
    // A batch converter that records its arguments and working folder, then
    // holds on until the test releases it (at most ten seconds) and says it
    // is done.
    void InstallBatchConverter()
    {
        // Each %1 becomes the record folder, while %s is left alone because QString::arg replaces
        // only numbered markers. The arguments are written with a zero byte after each, so blanks,
        // quotes and even line breaks inside them survive.
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   "pwd > '%1/cwd'\n"
                                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1/args'\n"
                                   "i=0\n"
                                   "while [ ! -e '%1/release' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                                   "touch '%1/done'\n")
                                   .arg(RecordDir);
        QFile f(QDir(ProgramDir).filePath(QStringLiteral("CPCTool")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
        f.close();
        // Without the execute permission the file could not be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Record(const char* AName) const { return QDir(RecordDir).filePath(QLatin1String(AName)); }
    // Returns an empty list if the converter has not written its arguments.
    QStringList RecordedArgs() const
    {
        QFile f(Record("args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        for (const QByteArray& a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        // Every argument ends with a zero byte, so splitting leaves one empty piece at the end:
        // '-B', '-C' and '' for two arguments. Only that piece is dropped; an argument that is
        // really empty would stay.
        args.removeLast();
        return args;
    }
    // Answers the next folder dialog with AFolder.
    static void ChooseInFolderDialog(const QString& AFolder)
    {
        // The folder is captured by value because the callback runs later, inside the dialog's own
        // event loop.
        whenModal([AFolder](QWidget* w) { AnswerFolderDialog(qobject_cast<QFileDialog*>(w), AFolder); });
    }

    TempDataDir Data;
    QString ProgramDir, InputDir, OutputDir, RecordDir;
    ShowMeHowRecorder Shell;
    TCPCForm* Form = nullptr;
};

} // namespace

TEST_F(CPCFormTest, TextsAndShowMeHowTopic)
{
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("CPC Converter Tool"));
    EXPECT_EQ(Form->ttlCPC->text(), QStringLiteral("CPC Converter Tool"));
    EXPECT_EQ(Form->lblCPCFolder->text(), QStringLiteral("Folder Containing CPC Files:"));
    EXPECT_EQ(Form->lblOutputFolder->text(), QStringLiteral("Output Folder:"));
    EXPECT_EQ(Form->ConvertBtn->text(), QStringLiteral("&Convert"));
    EXPECT_EQ(Form->CloseBtn->text(), QStringLiteral("Close"));
    EXPECT_EQ(Form->btnShowMeHow->text(), QStringLiteral("Show Me How"));
    EXPECT_EQ(Shell.Button, Form->btnShowMeHow);
    EXPECT_EQ(Shell.Topic, QStringLiteral("CPC Converter Tool"));
}

TEST_F(CPCFormTest, TextsComeFromTheirStringIds)
{
    TempDataDir lang;
    // Each line holds a string id, a tab and the text. Id 39910 is expected twice, in the window
    // title and in the heading label.
    lang.writeFile(QStringLiteral("Zed.qvl"), "1\tZed\n2\tZD\n19\tz-close\n39910\tz-title\n39911\tz-input\n"
                                              "39912\tz-output\n39913\tz-convert\n");
    ResetLocalization();
    SetLanguageFolder(lang.path());
    SetLanguage(QStringLiteral("Zed"));
    Form->Localize();
    // The texts are copied first and compared after the reset, so the global language state is
    // back to normal before the checks and before the temporary folder disappears.
    const QString title = Form->windowTitle(), ttl = Form->ttlCPC->text(), input = Form->lblCPCFolder->text(),
                  output = Form->lblOutputFolder->text(), convert = Form->ConvertBtn->text(),
                  close = Form->CloseBtn->text();
    ResetLocalization();
    SetLanguageFolder(QString());
    EXPECT_EQ(title, QStringLiteral("z-title"));
    EXPECT_EQ(ttl, QStringLiteral("z-title"));
    EXPECT_EQ(input, QStringLiteral("z-input"));
    EXPECT_EQ(output, QStringLiteral("z-output"));
    EXPECT_EQ(convert, QStringLiteral("z-convert"));
    EXPECT_EQ(close, QStringLiteral("z-close"));
}

TEST_F(CPCFormTest, ChoosingTheInputFolderFillsTheOutputFolder)
{
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    ChooseInFolderDialog(InputDir);
    QTest::mouseClick(Form->InputButton, Qt::LeftButton);
    // Canonical paths are compared because the dialog may return the same folder spelled
    // differently, for example through a symbolic link.
    EXPECT_EQ(QFileInfo(Form->Input->text()).canonicalFilePath(), QFileInfo(InputDir).canonicalFilePath());
    EXPECT_EQ(Form->Output->text(), Form->Input->text());

    // The output's own choice leaves the input alone.
    ChooseInFolderDialog(OutputDir);
    QTest::mouseClick(Form->OutputButton, Qt::LeftButton);
    EXPECT_EQ(QFileInfo(Form->Output->text()).canonicalFilePath(), QFileInfo(OutputDir).canonicalFilePath());
    EXPECT_EQ(QFileInfo(Form->Input->text()).canonicalFilePath(), QFileInfo(InputDir).canonicalFilePath());

    // A cancelled dialog changes nothing.
    const QString before = Form->Output->text();
    // The queued answer rejects the dialog, so the click on the input button returns without a
    // choice and the output must not follow.
    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    QTest::mouseClick(Form->InputButton, Qt::LeftButton);
    EXPECT_EQ(Form->Output->text(), before);
}

TEST_F(CPCFormTest, ConvertStartsTheBatchAndReturnsAtOnce)
{
    // The script must be in the tool folder before the click, since the click starts it.
    InstallBatchConverter();
    for (const char* name : {"a.cpc", "b.cpc"})
        QFile(QDir(InputDir).filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    // Setting the edits directly leaves the folder dialogs out of this test.
    Form->Input->setText(InputDir);
    Form->Output->setText(OutputDir);
    Form->show();
    QTest::mouseClick(Form->ConvertBtn, Qt::LeftButton);
    // The converter waits for the release below: had Convert waited for it,
    // it would have given up and said "done" by now.
    EXPECT_FALSE(QFileInfo::exists(Record("done")));
    // Creating the empty file is the signal; the script looks for it every 0.1 seconds and then
    // writes 'done'.
    QFile(Record("release")).open(QIODevice::WriteOnly);
    // The 20 seconds exceed the script's own limit of ten, so a slow machine does not fail here.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Record("done")), 20000);
    // The pattern must arrive as '*.cpc'. The input folder holds a.cpc and b.cpc, so a shell
    // expanding it there would have passed those two names instead.
    EXPECT_EQ(RecordedArgs(), (QStringList{"-B", "-C", "overwrite", "-D", "ignore", "-O", OutputDir, "*.cpc"}));
    QFile cwd(Record("cwd"));
    ASSERT_TRUE(cwd.open(QIODevice::ReadOnly));
    // The output of pwd ends with a line break, which trimmed() removes before the path is
    // compared.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(cwd.readAll()).trimmed()).canonicalFilePath(),
              QFileInfo(InputDir).canonicalFilePath());
}

TEST_F(CPCFormTest, CloseEndsTheDialogWithCancel)
{
    // Queued before ShowModal, which returns only when the click has closed the form.
    whenModal([this](QWidget*) { QTest::mouseClick(Form->CloseBtn, Qt::LeftButton); });
    EXPECT_EQ(Form->ShowModal(), int(mrCancel));
    EXPECT_FALSE(Form->isVisible());

    // Execute is static and shows a form of its own, so the callback finds the Close button
    // through the modal window rather than through the fixture's Form.
    whenModal([](QWidget* w) {
        if (auto* form = qobject_cast<TCPCForm*>(w))
            QTest::mouseClick(form->CloseBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(TCPCForm::Execute());
}

TEST_F(CPCFormTest, TheTitleIsDrawnInsideItsLabel)
{
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    // Converting to RGB32 makes every pixel opaque, so it can be compared directly with the opaque
    // background colour.
    const QImage grab = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = Form->palette().color(QPalette::Window).rgb();
    // Counts the pixels that differ from the background. QRect's bottom() and right() are the last
    // row and column inside, hence the <= in both loops.
    auto inked = [&](const QRect& ARect) {
        int n = 0;
        for (int y = ARect.top(); y <= ARect.bottom(); ++y)
            for (int x = ARect.left(); x <= ARect.right(); ++x)
                if (grab.pixel(x, y) != background)
                    ++n;
        return n;
    };
    const QRect title = Form->ttlCPC->geometry();
    // With no margin the rectangle checked at the end would be empty, and counting 0 pixels in it
    // would prove nothing.
    ASSERT_GT(title.left(), 0);
    EXPECT_GT(inked(title), 20);
    // The margin to the left of the title is empty.
    EXPECT_EQ(inked(QRect(0, title.top(), title.left(), title.height())), 0);
}

} // namespace CPCUnitTestFile
