// Reading one property over the session bus from a second process
// (IItem.GetPropertyFormula on an item path of the automation service),
// against the anchor: a bare QtDBus echo call between the same two
// processes. One run of each, the table gives microseconds per call and the
// ratio to the anchor (aim: at most 2). Without a session bus the program
// starts itself again under a bus of its own (dbus-run-session).
#include "app/qvStartup.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "scripting/com/qvAutomationService.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <cstdio>
#include <vector>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int cCalls = 5000;

// The anchor's object: one slot that returns its text.
class Echo : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quarvelle.BenchEcho")
public:
    using QObject::QObject;
public slots:
    QString Ping(const QString& AText) { return AText; }
};

// The client process: times cCalls blocking calls of each kind and prints
// the nanoseconds per call.
int RunClient(const QString& AService, const QString& AItemPath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto time = [&](const QString& APath, const QString& AInterface, const QString& AMember, const QVariantList& AArgs) {
        QDBusMessage m = QDBusMessage::createMethodCall(AService, APath, AInterface, AMember);
        m.setArguments(AArgs);
        for (int i = 0; i < 100; ++i)
            bus.call(m);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < cCalls; ++i) {
            const QDBusMessage r = bus.call(m);
            if (r.type() != QDBusMessage::ReplyMessage) {
                std::fprintf(stderr, "call failed: %s\n", qPrintable(r.errorMessage()));
                return -1.0;
            }
        }
        return double(t.nsecsElapsed()) / cCalls;
    };
    const double anchor = time(QStringLiteral("/Echo"), QStringLiteral("org.quarvelle.BenchEcho"), QStringLiteral("Ping"),
                               {QStringLiteral("12")});
    const double ours = time(AItemPath, QStringLiteral("org.quarvelle.Quarvelle9.IItem"), QStringLiteral("GetPropertyFormula"),
                             {QStringLiteral("Qty")});
    std::printf("%.0f %.0f\n", anchor, ours);
    return anchor > 0 && ours > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--client")
        return RunClient(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Once only: a bus started for us that cannot be reached ends here.
        if (qEnvironmentVariableIsSet("QV_BENCH_OWN_BUS")) {
            std::fprintf(stderr, "no session bus, not even one of our own\n");
            return 1;
        }
        qputenv("QV_BENCH_OWN_BUS", "1");
        std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        std::fflush(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "no session bus, and dbus-run-session could not start one\n");
        return 1;
    }
    QTemporaryDir data;
    InitializeProgramCore();
    InitializeRoot(data.path());
    EndProgramStartup();
    if (!AutomationService()) {
        std::fprintf(stderr, "the automation service is not on the bus\n");
        return 1;
    }
    TqvTreeObject* item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Wall"));
    item->Properties()->New(FindQvPropertyClass(QStringLiteral("Number")), QStringLiteral("Qty"), QStringLiteral("12"));
    Echo echo;
    bus.registerObject(QStringLiteral("/Echo"), &echo, QDBusConnection::ExportAllSlots);

    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&client, &QProcess::finished, &app, &QCoreApplication::quit);
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--client"), bus.baseService(), TqvAutomationService::ItemPath(item)});
    app.exec();
    const QStringList times = QString::fromLatin1(client.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    FinalizeRoot();
    if (client.exitCode() != 0 || times.size() != 2) {
        std::fprintf(stderr, "the client failed\n");
        return 1;
    }
    const double anchor = times[0].toDouble(), ours = times[1].toDouble();
    std::printf("%-40s %12s\n", "calls from a second process", "us per call");
    std::printf("%-40s %12.1f\n", "QtDBus echo (anchor)", anchor / 1000);
    std::printf("%-40s %12.1f\n", "IItem.GetPropertyFormula", ours / 1000);
    std::printf("%-40s %12.2f\n", "ratio to the anchor", ours / anchor);
    return 0;
}

#include "bench_automationbus.moc"
