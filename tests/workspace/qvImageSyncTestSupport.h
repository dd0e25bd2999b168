/*
 * Builds a small job with two pages and gives the sync tests a place to send them, either a
 * temporary folder or a tiny HTTP server. The server collects bytes per connection, cuts whole
 * requests out of them, records each one and then asks the test's callback for the status to
 * answer. It lives on the test's own thread, so it answers only while that thread's event loop
 * runs, as during a waiting upload. The fixture installs global settings and a job hook, and both
 * must be taken back before the objects behind them go.
 */
#pragma once
// What the mobile-sync tests share: a job "North Wing" in a folder storage
// with pages drawn by the test, a settings object, a device folder, and a
// WebDAV stub on 127.0.0.1 that records each request and answers with the
// status the test chooses.
#include "StorageTestFixture.h"
#include "model/qvChangeGroupSteps.h"
#include "TempDataDir.h"
#include "model/qvItems.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvFolderStorage.h"
#include "workspace/qvImageSync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

struct WebDAVRequest
{
    QByteArray Method;
    // Kept as sent, still percent-encoded, so tests compare with "North%20Wing".
    QByteArray Path;
    QByteArray Body;
};

class WebDAVStub
{
public:
    WebDAVStub()
    {
        // No port is given, so the system picks a free one and several stubs can run side by side;
        // Address() reads it back.
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                // One buffer per connection, shared with the handler so that it outlives this
                // loop. A request may arrive in several pieces, and each piece is added before
                // Serve() looks at the whole.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    Serve(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // "http://127.0.0.1:<port>" + APath.
    QString Address(const QString& APath) const
    {
        // APath must begin with "/", since it follows the port directly.
        return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()) + APath;
    }
    // The answer to each request; 201 unless the test says otherwise.
    std::function<int(const WebDAVRequest&)> Status = [](const WebDAVRequest&) { return 201; };
    // In order of arrival, with refused requests included.
    QList<WebDAVRequest> Requests;
    QStringList Lines() const
    {
        QStringList r;
        for (const WebDAVRequest& q : Requests)
            r << QString::fromLatin1(q.Method + ' ' + q.Path);
        return r;
    }

private:
    // Takes as many complete requests as the buffer holds and leaves an unfinished one there for
    // the next readyRead. ABuffer is the connection's own buffer, so what is removed here stays
    // removed.
    void Serve(QTcpSocket* ASocket, QByteArray& ABuffer)
    {
        for (;;) {
            const qsizetype end = ABuffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = ABuffer.left(end).split('\n');
            // Stays 0 when no such header is sent, so a request without a body is complete at the
            // blank line.
            qsizetype length = 0;
            for (const QByteArray& l : lines)
                if (l.toLower().startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
            // The 4 is the blank-line marker. With the marker at 80 and a body of 10 bytes, the
            // request is complete from 94 bytes on.
            if (ABuffer.size() < end + 4 + length)
                return;
            // value() gives an empty string where a part is absent, so a malformed request line
            // does not index out of range.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            WebDAVRequest request{first.value(0), first.value(1), ABuffer.mid(end + 4, length)};
            ABuffer.remove(0, end + 4 + length);
            // Recorded before Status is asked, so the callback already finds the request in the
            // list.
            Requests << request;
            const int status = Status(request);
            // The zero length tells the client that the answer is over, so the connection can stay
            // open for the next request.
            ASocket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) +
                           (status < 300 ? " OK" : " Failed") + "\r\nContent-Length: 0\r\n\r\n");
        }
    }
    // Declared last and therefore destroyed first: its sockets and their handlers go while
    // Requests and Status still exist.
    QTcpServer FServer;
};

class ImageSyncFixture : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        // Created without a parent, so the fixture owns it and deletes it in TearDown().
        SettingsObject = TqvTreeObject::New<TqvSettings>(nullptr, false, QString(), QStringLiteral("Settings"));
        SetSettings(SettingsObject);
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            NorthWing = TqvTreeObject::New<TqvItem>(Store, false, QStringLiteral("Job"), QStringLiteral("North Wing"));
            Pages = NorthWing->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
            Level1 = NewPage(Pages, QStringLiteral("Level 1"), 1000, 500, QRect(600, 300, 200, 100));
            // The name tries to climb out of the job's folder, and the empty rectangle leaves the
            // page all white.
            Escaping = NewPage(Pages, QStringLiteral("../x"), 300, 200, QRect());
        });
        Store->SaveTree();
        TreeHooks().Job = [this] { return NorthWing; };
    }
    void TearDown() override
    {
        // The hook returns NorthWing, so it is cleared before the base class takes the storage
        // down.
        TreeHooks().Job = nullptr;
        FolderStoreTestFixture::TearDown();
        // Unset first, so that the global settings never point to a deleted object.
        SetSettings(nullptr);
        delete SettingsObject;
    }
    // A white raster page with a black rectangle.
    static TqvPage* NewPage(TqvTreeObject* AParent, const QString& AName, int AWidth, int AHeight, const QRect& ABlack)
    {
        QImage image(AWidth, AHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The painter is a temporary that ends with its statement, so it has let go of the image
        // before the graphic is made from it.
        if (!ABlack.isEmpty())
            QPainter(&image).fillRect(ABlack, Qt::black);
        TqvRasterGraphic graphic(TdxPNGImageClass(), image);
        return AddPage(AParent, maIntoBottom, AName, &graphic);
    }
    void SetMobilePath(const QString& APath)
    {
        SettingsObject->SetSetting(cMobilePathSetting, Value(APath), false);
    }
    // Every file under the folder, relative to it, sorted.
    static QStringList FilesUnder(const QString& AFolder)
    {
        QStringList files;
        // Hidden files are included because a name such as "..x.jpg" starts with a dot and would
        // be left out on Unix.
        QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(AFolder).relativeFilePath(it.next());
        // The iterator promises no order, and the tests compare whole lists.
        files.sort();
        return files;
    }
    // JPEG shifts values a little, hence the wide margins. A grey between 64 and 192 is neither
    // dark nor light and fails both checks.
    static bool Dark(QRgb APixel) { return qGray(APixel) < 64; }
    static bool Light(QRgb APixel) { return qGray(APixel) > 192; }

    TqvSettings* SettingsObject = nullptr;
    TqvTreeObject* NorthWing = nullptr;
    TqvTreeObject* Pages = nullptr;
    TqvPage* Level1 = nullptr;
    TqvPage* Escaping = nullptr;
    // The device: files go into its folder "Device".
    TempDataDir Device;
};
