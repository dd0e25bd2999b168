// Sending page images to a mobile device without the dialog: the device
// check, names that stay inside the job's folder, banded JPEG rendering with
// and without objects, earlier pictures replaced, and WebDAV uploads to a stub.
#include "qvImageSyncTestSupport.h"
#include "model/qvChangeGroupSteps.h"

#include "base/qvExceptions.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "pages/qvHighlighter.h"
#include "platform/qvJpegWriter.h"

#include <QBuffer>
#include <QFile>
#include <sys/stat.h>

namespace {

// The folder "Device" does not exist until a test calls MakeDevice(); the WebDAV tests do without
// it.
class ImageSyncTest : public ImageSyncFixture
{
protected:
    QString DeviceFolder() const { return Device.filePath(QStringLiteral("Device")); }
    void MakeDevice() const { QDir().mkpath(DeviceFolder()); }
};

// A file that cannot be opened gives a null image, so the caller's size check fails. The first two
// bytes are compared with the JPEG start marker before decoding.
QImage ReadJpeg(const QString& AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << AFile.toStdString() << " is a JPEG";
    return QImage::fromData(bytes, "JPEG");
}

} // namespace

TEST(ImageSyncNames, DeviceFileNamesAreSingleNamesInsideTheFolder)
{
    // Separators, control characters and signs such as < > ? are dropped, so "../x" becomes "..x".
    // A name that is empty, blank, "." or ".." gets a leading "_", since it would otherwise name
    // no file or a folder.
    const struct
    {
        const char* Name;
        const char* Expected;
    } cases[] = {
        {"Level 1", "Level 1"}, {"../x", "..x"},       {"..", "_.."},    {".", "_."},
        {"", "_"},              {"  ", "_  "},        {"a/b\\c:d", "abcd"}, {"tab\there", "tabhere"},
        {"North Wing", "North Wing"}, {"A1 <draft>?", "A1 draft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceFileName(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Expected)) << c.Name;
}

TEST_F(ImageSyncTest, TheDestinationIsCheckedBeforeAnythingIsWritten)
{
    MakeDevice();
    const QString noPath = QStringLiteral("Mobile device path not set up in the settings.");
    const QString noDevice = QStringLiteral("Unable to connect to mobile device. Please check your settings.");
    const struct
    {
        QString Path;
        QString Error;
        bool WebDAV;
    } cases[] = {
        {QString(), noPath, false},
        {QStringLiteral("   "), noPath, false},
        {Device.filePath(QStringLiteral("Missing")), noDevice, false},
        {Device.writeFile(QStringLiteral("AFile"), "x"), noDevice, false},
        {QStringLiteral("http://"), noDevice, true},
        {QStringLiteral("https:///nohost"), noDevice, true},
        {DeviceFolder(), QString(), false},
        {QStringLiteral("HTTP://127.0.0.1/dav"), QString(), true},
        {QStringLiteral("https://device.local:8443"), QString(), true},
    };
    for (const auto& c : cases) {
        TqvImageSync sync(c.Path, QStringLiteral("North Wing"));
        EXPECT_EQ(sync.CheckDestination(), c.Error) << c.Path.toStdString();
        EXPECT_EQ(sync.IsWebDAV(), c.WebDAV) << c.Path.toStdString();
    }
    // AFile was written by the table above. The empty folder "Device" does not show because
    // FilesUnder() lists files only.
    EXPECT_EQ(FilesUnder(Device.path()), QStringList{QStringLiteral("AFile")}) << "checking writes nothing";
}

TEST_F(ImageSyncTest, PagesLandAsJpegsOfTheirSizeInsideTheJobFolder)
{
    MakeDevice();
    // The band size set below is in bytes: 1000 pixels of 4 bytes make a row of 4000, so 28000
    // bytes hold 7 rows. As 500 = 71 * 7 + 3, the last band has 3 rows.
    TqvImageSync sync(DeviceFolder(), QStringLiteral("North Wing"));
    // Bands of 7 rows: the last band of the 500 rows is partial.
    sync.BandBytes = 1000 * 4 * 7;
    ASSERT_TRUE(sync.PrepareDestination());
    // The path ends in a slash, so a file name can be put straight behind it.
    EXPECT_EQ(sync.DestPath(), DeviceFolder() + QStringLiteral("/North Wing/"));
    const QString first = sync.SyncPage(false, Level1);
    // This page is called "../x". Its picture must land beside the first one and not a folder
    // higher.
    const QString second = sync.SyncPage(false, Escaping);
    EXPECT_EQ(first, DeviceFolder() + QStringLiteral("/North Wing/Level 1.jpg"));
    EXPECT_EQ(FilesUnder(Device.path()),
              (QStringList{QStringLiteral("Device/North Wing/..x.jpg"), QStringLiteral("Device/North Wing/Level 1.jpg")}));
    EXPECT_TRUE(QFileInfo::exists(second));

    const QImage level1 = ReadJpeg(first);
    // ASSERT rather than EXPECT, as the pixel reads below need a picture of this size.
    ASSERT_EQ(level1.size(), QSize(1000, 500));
    // The black rectangle (600, 300)-(800, 400) at its place, across bands.
    EXPECT_TRUE(Dark(level1.pixel(700, 350)));
    // With 7-row bands, row 300 closes the band 294 to 300 and row 302 lies in the next one, so
    // the rectangle starts in one band and goes on in another.
    EXPECT_TRUE(Dark(level1.pixel(605, 302)));
    // The light samples lie 10 pixels left of the rectangle, 10 above it and near the bottom of
    // the page; a band put in the wrong place would darken or shift them.
    EXPECT_TRUE(Light(level1.pixel(590, 350)));
    EXPECT_TRUE(Light(level1.pixel(700, 290)));
    EXPECT_TRUE(Light(level1.pixel(10, 495)));
    EXPECT_EQ(ReadJpeg(second).size(), QSize(300, 200));
}

TEST_F(ImageSyncTest, VisibleObjectsAreDrawnOnlyWhenAsked)
{
    MakeDevice();
    TqvHighlighter* h = nullptr;
    // The highlighter is a horizontal line from (100, 100) to (500, 100). It is left selected so
    // that the last check can tell whether drawing the page touches the selection.
    WithoutUndo([&] {
        Level1->SetScaleX(48);
        h = TqvDrawObject::NewOnPage<TqvHighlighter>(Level1, Level1);
        h->GetPoints()->New()->SetPoint(TFloatPoint{100, 100});
        h->GetPoints()->New()->SetPoint(TFloatPoint{500, 100});
        h->Properties()->FindOrNew(QStringLiteral("Line Width"), TqvNumberProperty::StaticClass(), QString())
            ->SetFormula(QStringLiteral("0.5"));
        h->SetTransparency(0);
        h->SetSelected(true);
    });

    // Bands of 5 rows put an edge at row 100, right on the line's centre, so the stroke has to be
    // drawn in more than one band.
    TqvImageSync sync(DeviceFolder(), QStringLiteral("North Wing"));
    sync.BandBytes = 1000 * 4 * 5;
    ASSERT_TRUE(sync.PrepareDestination());
    // Both calls write the same file name, so the first picture must be read into memory before
    // the second sync replaces it.
    const QImage plain = ReadJpeg(sync.SyncPage(false, Level1));
    const QImage marked = ReadJpeg(sync.SyncPage(true, Level1));
    ASSERT_EQ(marked.size(), QSize(1000, 500));
    EXPECT_TRUE(Light(plain.pixel(300, 100))) << "images only";
    // Halfway along the line. Yellow means high red and green with little blue, whereas the white
    // page would have high blue too.
    const QRgb stroke = marked.pixel(300, 100);
    EXPECT_GT(qRed(stroke), 200);
    EXPECT_GT(qGreen(stroke), 200);
    EXPECT_LT(qBlue(stroke), 80) << "the yellow highlighter, drawn across band edges";
    EXPECT_TRUE(Dark(marked.pixel(700, 350))) << "over the page image";
    EXPECT_TRUE(h->GetSelected()) << "the selection stays as it was";
}

TEST_F(ImageSyncTest, AnEarlierPictureOfThePageIsReplacedAndOneThatCannotGoStays)
{
    MakeDevice();
    // The old content is no JPEG, so reading a 1000 x 500 picture from this path later proves that
    // it was replaced.
    const QString old = Device.writeFile(QStringLiteral("Device/North Wing/Level 1.jpg"), "old picture");
    const QString jobFolder = QFileInfo(old).absolutePath();
    // Hidden entries and folders are listed too, so a leftover working file beside the picture
    // would be noticed.
    auto names = [&jobFolder] { return QDir(jobFolder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot); };

    TqvImageSync sync(DeviceFolder(), QStringLiteral("North Wing"));
    ASSERT_TRUE(sync.PrepareDestination());
    // Three syncs of the same page leave one picture, the newest.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sync.SyncPage(false, Level1), old);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Level 1.jpg")});
    EXPECT_EQ(ReadJpeg(old).size(), QSize(1000, 500));

    // A name taken by what cannot be removed (here a folder with a file in
    // it): the picture takes the first free numbered name beside it.
    const QString blocked = jobFolder + QStringLiteral("/..x.jpg");
    ASSERT_TRUE(QDir().mkpath(blocked));
    Device.writeFile(QStringLiteral("Device/North Wing/..x.jpg/keep"), "kept");
    // The number goes before the extension: "..x.jpg" is taken, so the picture becomes "..x1.jpg",
    // and the returned path is the name really used.
    EXPECT_EQ(sync.SyncPage(false, Escaping), jobFolder + QStringLiteral("/..x1.jpg"));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("..x.jpg"), QStringLiteral("..x1.jpg"), QStringLiteral("Level 1.jpg")}));

    // A folder that takes no file: an error naming the file.
    ASSERT_EQ(::chmod(QFile::encodeName(jobFolder).constData(), 0555), 0);
    // Mode 0555 does not stop a user such as root, for whom the folder stays writable; the check
    // is skipped then. The mode goes back to 0755 afterwards so that the temporary folder can be
    // cleared.
    if (!QFileInfo(jobFolder).isWritable()) {
        try {
            sync.SyncPage(false, Level1);
            ADD_FAILURE() << "a read-only folder takes no picture";
        } catch (const EqvException& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Level 1.jpg"))) << e.Message().toStdString();
        }
    }
    ::chmod(QFile::encodeName(jobFolder).constData(), 0755);
}

TEST_F(ImageSyncTest, WebDAVMakesBothCollectionsAndPutsEncodedNames)
{
    WebDAVStub stub;
    // An existing base collection answers 405, which is fine.
    stub.Status = [](const WebDAVRequest& R) { return R.Path == "/dav/" ? 405 : 201; };
    // The base address has no closing slash here, yet the requests must go to "/dav/".
    TqvImageSync sync(stub.Address(QStringLiteral("/dav")), QStringLiteral("North Wing"));
    // The check sends nothing: the recorded requests below begin with the first MKCOL.
    EXPECT_TRUE(sync.CheckDestination().isEmpty());
    QString reason;
    ASSERT_TRUE(sync.PrepareDestination(&reason)) << reason.toStdString();
    sync.SyncPage(false, Level1);
    sync.SyncPage(false, Escaping);
    // The order matters, since WebDAV cannot make a collection whose parent does not exist: base
    // first, then the job, then the files. Spaces travel as %20.
    EXPECT_EQ(stub.Lines(), (QStringList{QStringLiteral("MKCOL /dav/"), QStringLiteral("MKCOL /dav/North%20Wing/"),
                                         QStringLiteral("PUT /dav/North%20Wing/Level%201.jpg"),
                                         QStringLiteral("PUT /dav/North%20Wing/..x.jpg")}));
    // Guards the index below; Requests[2] is the first PUT, the one for Level 1.
    ASSERT_EQ(stub.Requests.size(), 4);
    const QImage put = QImage::fromData(stub.Requests[2].Body, "JPEG");
    EXPECT_EQ(put.size(), QSize(1000, 500));
    EXPECT_TRUE(Dark(put.pixel(700, 350)));
}

TEST_F(ImageSyncTest, WebDAVFailuresAreErrorsAndDeliveredPagesStay)
{
    WebDAVStub stub;
    // The answer depends on the path, so both collections and the first page succeed and only the
    // second page is refused.
    stub.Status = [](const WebDAVRequest& R) { return R.Path.endsWith("..x.jpg") ? 507 : 201; };
    TqvImageSync sync(stub.Address(QStringLiteral("/dav/")), QStringLiteral("North Wing"));
    ASSERT_TRUE(sync.PrepareDestination());
    sync.SyncPage(false, Level1);
    try {
        sync.SyncPage(false, Escaping);
        // Reached only when SyncPage() returns normally, which makes the absent exception a test
        // failure.
        ADD_FAILURE() << "a refused upload raises";
    } catch (const EqvException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("..x.jpg"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("507"))) << e.Message().toStdString();
    }
    // Two MKCOL and two PUT. The refused PUT is recorded as well, so a count of 4 also shows that
    // there was no retry and no request to take the first page back.
    EXPECT_EQ(stub.Requests.size(), 4) << "the first page was delivered before";

    // A collection the server refuses: the destination cannot be prepared.
    stub.Status = [](const WebDAVRequest&) { return 403; };
    // The same stub goes on serving, now with the new Status, because it asks Status anew for each
    // request.
    TqvImageSync refused(stub.Address(QStringLiteral("/other")), QStringLiteral("North Wing"));
    QString reason;
    EXPECT_FALSE(refused.PrepareDestination(&reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("403"))) << reason.toStdString();

    // Nothing listening: a connection error, not a hang.
    TqvImageSync nobody(QStringLiteral("http://127.0.0.1:1/dav"), QStringLiteral("North Wing"));
    EXPECT_FALSE(nobody.PrepareDestination(&reason));
}

TEST(JpegWriter, BandsMakeOnePictureAndMistakesAreErrors)
{
    // The sizes are awkward on purpose: 23 rows do not divide into bands of 5, and the change from
    // black to white at row 11 falls inside the band of rows 10 to 14.
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, y < 11 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer's life before the buffer is decoded.
        TqvJpegWriter writer(out, 37, 23, 95);
        // Bands of 5 rows; the last band has 3 rows but is 5 rows tall.
        for (int top = 0; top < 23; top += 5) {
            // At top = 20 the copy reaches past the picture, which has only rows 20 to 22 left.
            // The count min(5, 23 - 20) = 3 keeps the two filler rows out of the file.
            QImage band = picture.copy(0, top, 37, 5);
            writer.WriteRows(band, std::min(5, 23 - top));
        }
        EXPECT_EQ(writer.RowsWritten(), 23);
        writer.Finish();
    }
    const QImage read = QImage::fromData(out.data(), "JPEG");
    ASSERT_EQ(read.size(), QSize(37, 23));
    // JPEG is lossy, so the checks allow a margin around 0 and 255 and sample well away from the
    // edge at row 11.
    EXPECT_LT(qGray(read.pixel(18, 3)), 40);
    EXPECT_GT(qGray(read.pixel(18, 20)), 215);

    QBuffer other;
    other.open(QIODevice::WriteOnly);
    // Declared for 10 rows but given 4, so Finish() must throw. The same writer is then offered a
    // row 11 pixels wide, and 7 more rows, which would make 11 of 10.
    TqvJpegWriter short_(other, 10, 10);
    short_.WriteRows(QImage(10, 4, QImage::Format_RGB32));
    EXPECT_THROW(short_.Finish(), EqvException) << "rows missing";
    EXPECT_THROW(short_.WriteRows(QImage(11, 1, QImage::Format_RGB32)), EqvException) << "too wide";
    EXPECT_THROW(short_.WriteRows(QImage(10, 7, QImage::Format_RGB32)), EqvException) << "too many rows";
    // An empty width is already refused by the constructor, before a row is offered.
    EXPECT_THROW(TqvJpegWriter(other, 0, 10), EqvException);

    // A device that refuses to be written: an error, no crash.
    QBuffer closed;
    closed.open(QIODevice::ReadOnly);
    // The whole run from constructor to Finish() is inside the check, so it does not matter at
    // which call the failed write comes to light.
    EXPECT_THROW(
        {
            TqvJpegWriter writer(closed, 200, 200);
            QImage band(200, 200, QImage::Format_RGB32);
            band.fill(Qt::gray);
            writer.WriteRows(band);
            writer.Finish();
        },
        EqvException);
}
