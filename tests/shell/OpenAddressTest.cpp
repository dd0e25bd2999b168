// Addresses handed to the user's programs: web and mail addresses open from
// the event loop; local files and other schemes are refused.
#include "TempDataDir.h"
#include "shell/qvOpenAddress.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Qt calls a URL handler by its slot's name through the meta-object, so this has to be a QObject
// with a slot, and the moc file is included at the end.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& AUrl) { Opened << AUrl; }

public:
    QList<QUrl> Opened;
};

TEST(OpenAddress, OnlyWebAndMailAddressesAreOpened)
{
    TempDataDir dir;
    // A file that exists, so its refusal cannot come from its being missing.
    const QString local = dir.writeFile(QStringLiteral("run.sh"), "#!/bin/sh\n");
    UrlRecorder recorder;
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                              QStringLiteral("file"), QStringLiteral("ftp"), QStringLiteral("javascript")};
    // The refused schemes get the recorder too: an address let through by mistake is then recorded
    // instead of starting a program.
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    const struct
    {
        QString Address;
        bool Opens;
    } cases[] = {
        {QStringLiteral("https://quarvelle.example/help?topic=1"), true},
        {QStringLiteral("HTTP://quarvelle.example/"), true},
        {QStringLiteral("mailto:support@quarvelle.example"), true},
        {QStringLiteral("file://") + local, false},
        {local, false},
        {QStringLiteral("run.sh"), false},
        {QStringLiteral("ftp://files.example/x"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("https://"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        recorder.Opened.clear();
        EXPECT_EQ(OpenAddressAsync(c.Address), c.Opens);
        // The opening waits for the event loop.
        EXPECT_TRUE(recorder.Opened.isEmpty());
        QTest::qWait(20);
        ASSERT_EQ(recorder.Opened.size(), c.Opens ? 1 : 0);
        if (c.Opens) {
            EXPECT_EQ(recorder.Opened[0], QUrl(c.Address));
        }
    }
    // The recorder is local to this test, so the handlers must not outlive it.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace

#include "OpenAddressTest.moc"
