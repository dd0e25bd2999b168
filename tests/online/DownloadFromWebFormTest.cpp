// The download queue against the fake server, with real files: names and
// extensions, failed items that leave the destination alone, the queue going
// on after an error, and Cancel or the close button during a slow file.
#include "FakeHttpServer.h"
#include "StallingPeers.h"
#include "RecordingServices.h"
#include "TempDataDir.h"
#include "base/qvBaseServices.h"
#include "online/DownloadFromWebForm.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Encodes a 16 by 8 white image into a memory buffer, so the tests get bytes with a genuine TIFF
// signature and need no file on disk. The save depends on Qt having a TIFF writer at run time;
// without one the EXPECT fails here, before the extension checks go wrong for a less obvious
// reason.
QByteArray tiffBytes()
{
    QImage image(16, 8, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so the fill gives the encoder defined content.
    image.fill(Qt::white);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "TIFF"));
    return buffer.data();
}

// Gives a test its own folder, server and box recorder. While the recorder stands in as the dialog
// service, an error message is kept as text in Boxes, where the test can compare it.
class DownloadFromWebFormTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDialogService(&Boxes); }
    // The service is reset before the fixture's members are destroyed, so the global pointer does
    // not outlive the recorder it points to.
    void TearDown() override { SetDialogService(nullptr); }
    TempDataDir Dir;
    FakeHttpServer Server;
    MessageBoxRecorder Boxes;
};

TEST_F(DownloadFromWebFormTest, TheQueueWritesEachFileAndGoesOnAfterAnError)
{
    const QByteArray tiff = tiffBytes();
    Server.SetReply("GET", QStringLiteral("/plans/plan"), {200, tiff});
    Server.SetReply("GET", QStringLiteral("/docs/a.pdf"), {200, "%PDF-a"});
    Server.SetReply("GET", QStringLiteral("/docs/missing.pdf"), {404, "<html>not found</html>"});
    Server.SetReply("GET", QStringLiteral("/docs/file%20name.pdf"), {200, "%PDF-blank"});
    Server.SetReply("GET", QStringLiteral("/docs/notes"), {200, "plain notes"});
    Server.SetReply("GET", QStringLiteral("/docs/readme.txt"), {200, "by address"});
    // An earlier copy of the missing file stays as it was.
    Dir.writeFile(QStringLiteral("job/old/missing.pdf"), "earlier copy");
    // A folder that cannot be made: a file of that name is in the way.
    Dir.writeFile(QStringLiteral("blocked"), "a file");

    const QString base = Server.Address();
    TDownloadFromWebForm* form = TqvForm::Create<TDownloadFromWebForm>();
    form->Add(base + QStringLiteral("/plans/plan"), Dir.filePath(QStringLiteral("job/pages/plan")));
    form->Add(base + QStringLiteral("/docs/a.pdf"), Dir.filePath(QStringLiteral("job/a.pdf")));
    form->Add(base + QStringLiteral("/docs/missing.pdf"), Dir.filePath(QStringLiteral("job/new/missing.pdf")));
    form->Add(base + QStringLiteral("/docs/missing.pdf"), Dir.filePath(QStringLiteral("job/old/missing.pdf")));
    // The address is added with a plain blank while the reply is registered under %20, so this
    // file arrives only if the blank is encoded on the way out.
    form->Add(base + QStringLiteral("/docs/file name.pdf"), Dir.filePath(QStringLiteral("job/file name.pdf")));
    form->Add(base + QStringLiteral("/docs/notes"), Dir.filePath(QStringLiteral("blocked/notes.txt")));
    form->Add(base + QStringLiteral("/docs/readme.txt"), Dir.filePath(QStringLiteral("job/readme")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Download"));
    // The result is false for this mixed run just as for an empty or a stopped queue, so the
    // outcome has to be read from the files and the boxes.
    EXPECT_FALSE(form->Execute());
    delete form;

    EXPECT_EQ(Dir.readFile(QStringLiteral("job/pages/plan.tif")), tiff);
    // The extension is part of the final name from the start of the check: plan.tif exists and no
    // second copy is left under the bare name.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("job/pages/plan"))));
    EXPECT_EQ(Dir.readFile(QStringLiteral("job/a.pdf")), QByteArray("%PDF-a"));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("job/new/missing.pdf"))));
    EXPECT_EQ(Dir.readFile(QStringLiteral("job/old/missing.pdf")), QByteArray("earlier copy"));
    EXPECT_EQ(Dir.readFile(QStringLiteral("job/file name.pdf")), QByteArray("%PDF-blank"));
    // Plain text has no signature to go by, so the .txt comes from the address.
    EXPECT_EQ(Dir.readFile(QStringLiteral("job/readme.txt")), QByteArray("by address"));
    EXPECT_TRUE(Server.Requests.contains(QStringLiteral("/docs/file%20name.pdf")));
    // A file whose folder cannot be made is not fetched at all.
    EXPECT_EQ(Server.Requests.size(), 6);
    // Of the seven items six are requested: missing.pdf counts twice, once for each destination,
    // and notes not at all.
    EXPECT_FALSE(Server.Requests.contains(QStringLiteral("/docs/notes")));
    // Nothing is left under a working name.
    for (const QString& sub : {QStringLiteral("job"), QStringLiteral("job/pages"), QStringLiteral("job/new"),
                               QStringLiteral("job/old")})
        EXPECT_TRUE(QDir(Dir.filePath(sub)).entryList({QStringLiteral(".download-*")}, QDir::Files | QDir::Hidden).isEmpty())
            << sub.toStdString();

    // An ASSERT, since the lines below index up to entry 2. The boxes follow the queue: two for
    // the missing file, then one for the blocked folder.
    ASSERT_EQ(Boxes.Boxes.size(), 3);
    const QString missingUrl = base + QStringLiteral("/docs/missing.pdf");
    for (int i : {0, 1}) {
        EXPECT_TRUE(Boxes.Boxes[i].startsWith(QStringLiteral("Error downloading file: \n") + missingUrl + "\n"))
            << Boxes.Boxes[i].toStdString();
        EXPECT_TRUE(Boxes.Boxes[i].contains(QStringLiteral("404")));
    }
    EXPECT_EQ(Boxes.Boxes[2], QStringLiteral("Error creating file: \n") + Dir.filePath(QStringLiteral("blocked/notes.txt")) +
                                  QStringLiteral("\n\nYou may not have sufficient rights."));
}

TEST_F(DownloadFromWebFormTest, AnEmptyQueueShowsNothing)
{
    TDownloadFromWebForm form;
    bool shown = false;
    // The zero timer fires in the first event loop to run: the dialog's own if Execute opened one,
    // otherwise the wait below. That wait also makes it fire while the locals it captures still
    // exist.
    QTimer::singleShot(0, [&] { shown = form.isVisible(); });
    EXPECT_FALSE(form.Execute());
    QTest::qWait(10);
    EXPECT_FALSE(shown);
}

// Cancel and the close button both stop the file being fetched, close the
// dialog and leave no file behind, nor fetch the rest of the queue.
TEST_F(DownloadFromWebFormTest, StoppingDuringAFileClosesAndLeavesNoFile)
{
    Server.SetReply("GET", QStringLiteral("/big.pdf"), {200, QByteArray(60000, 'b'), 1000, 30});
    for (const bool byCancelButton : {true, false}) {
        SCOPED_TRACE(byCancelButton ? "Cancel" : "close button");
        // Both rounds share one server, so the list is emptied for the request count below to
        // cover this round alone.
        Server.Requests.clear();
        const QString dest = Dir.filePath(byCancelButton ? QStringLiteral("c/big.pdf") : QStringLiteral("x/big.pdf"));
        TDownloadFromWebForm* form = TqvForm::Create<TDownloadFromWebForm>();
        form->Add(Server.Address() + QStringLiteral("/big.pdf"), dest);
        form->Add(Server.Address() + QStringLiteral("/big.pdf"), dest + QStringLiteral(".2"));
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Waiting for the bar to reach 2000 puts the stop inside a running transfer, after
            // data has arrived and well before the 60000 bytes are complete.
            if (form->pbFile->value() < 2000)
                return;
            // Stopped before the click or close, so that a later tick cannot act on the form a
            // second time.
            poll.stop();
            if (byCancelButton)
                QTest::mouseClick(form->btnCancel, Qt::LeftButton);
            else
                form->close();
        });
        poll.start(5);
        EXPECT_FALSE(form->Execute());
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(form->Cancel);
        // Leaves time for late network events to arrive while the form still exists; a request for
        // the second item would show up in the count below.
        QTest::qWait(100);
        delete form;
        EXPECT_FALSE(QFile::exists(dest));
        EXPECT_FALSE(QFile::exists(dest + QStringLiteral(".2")));
        // One request for two queued items: the one ending in .2 was not asked for.
        EXPECT_EQ(Server.Requests.size(), 1);
        // Stopping is the user's choice and not a failure, so it brings up no error box.
        EXPECT_TRUE(Boxes.Boxes.isEmpty());
    }
}

// A plan-room file that drips a byte at a time, or is redirected to a peer
// that sends nothing, ends after one stall window with the error box naming
// its address; the queue goes on with the next file and leaves no partial
// file.
TEST_F(DownloadFromWebFormTest, AStalledFileEndsWithItsErrorAndTheQueueGoesOn)
{
    Server.SetReply("GET", QStringLiteral("/sheet.pdf"), {200, "%PDF-sheet"});
    const StalledDownloads stalls(QStringLiteral("/a1.pdf"));
    for (const StalledDownloads::Case& c : stalls.Cases()) {
        SCOPED_TRACE(c.Name);
        Boxes.Boxes.clear();
        // A folder for each case keeps a file from one round from satisfying the checks of the
        // next.
        const QString folder = Dir.filePath(QString::fromLatin1(c.Name));
        TDownloadFromWebForm* form = TqvForm::Create<TDownloadFromWebForm>();
        form->Add(c.URL, folder + QStringLiteral("/a1.pdf"));
        form->Add(Server.Address() + QStringLiteral("/sheet.pdf"), folder + QStringLiteral("/sheet.pdf"));
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(form->Execute());
        EXPECT_LT(clock.elapsed(), 5000);
        // The lower bound shows that the stall window was really waited out, the upper one that
        // the stalled file did not hold up the queue for long.
        EXPECT_GE(clock.elapsed(), 900);
        delete form;
        // The single box belongs to the stalled file; sheet.pdf, queued after it, adds none.
        ASSERT_EQ(Boxes.Boxes.size(), 1);
        EXPECT_TRUE(Boxes.Boxes[0].startsWith(QStringLiteral("Error downloading file: \n") + c.URL + "\n"))
            << Boxes.Boxes[0].toStdString();
        EXPECT_TRUE(Boxes.Boxes[0].contains(QString::fromLatin1(c.Reason))) << Boxes.Boxes[0].toStdString();
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a1.pdf")));
        EXPECT_EQ(Dir.readFile(QString::fromLatin1(c.Name) + QStringLiteral("/sheet.pdf")), QByteArray("%PDF-sheet"));
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".download-*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST(DownloadDestination, TheExtensionComesFromTheBytesThenTheAddress)
{
    const QByteArray tiff = tiffBytes();
    const struct
    {
        const char* Dest;
        const char* URL;
        QByteArray Data;
        const char* Expected;
    } cases[] = {
        {"/j/plan", "http://h/p/plan", tiff, "/j/plan.tif"},
        {"/j/plan", "http://h/p/plan.pdf", tiff, "/j/plan.tif"},
        {"/j/a.pdf", "http://h/p/x.png", tiff, "/j/a.pdf"},
        {"/j/doc", "http://h/p/doc.v2.pdf?x=1", "%PDF-1.4", "/j/doc.pdf"},
        {"/j/doc", "http://h/p/doc", "text", "/j/doc"},
    };
    // TIFF bytes turn plan into plan.tif even when the address ends in .pdf, but a destination
    // that already has an extension, a.pdf, keeps it whatever the bytes are. With doc.v2.pdf?x=1
    // the query and the inner dot do not disturb the result, doc.pdf. Where neither bytes nor
    // address tell, doc stays as it is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dest + std::string(" ") + c.URL);
        EXPECT_EQ(TDownloadFromWebForm::DestinationWithExtension(QString::fromLatin1(c.Dest), QString::fromLatin1(c.URL),
                                                                 c.Data),
                  QString::fromLatin1(c.Expected));
    }
}

} // namespace
