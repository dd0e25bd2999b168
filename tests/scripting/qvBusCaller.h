// An outside program on the session bus: a connection of its own, calling
// this instance through the generated client proxy.
#pragma once

#include "Quarvelle9Enums.h"
#include "Quarvelle9Proxy.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

class BusCaller
{
public:
    using AppProxy = org::quarvelle::Quarvelle9::IQuarvelle;

    explicit BusCaller(const QString& AName)
        : FName(AName), Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, AName)),
          App(std::make_unique<AppProxy>(Service(), QStringLiteral("/Quarvelle"), Bus))
    {
        // The test's own wait below ends every call.
        App->setTimeout(Quarvelle9::NoTimeout);
    }
    ~BusCaller()
    {
        App.reset();
        QDBusConnection::disconnectFromBus(FName);
    }
    BusCaller(const BusCaller&) = delete;
    BusCaller& operator=(const BusCaller&) = delete;

    static QString Service() { return QDBusConnection::sessionBus().baseService(); }
    // Waits for the reply; the reply (an error stays in it).
    template <class R>
    static R Done(R AReply)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return AReply.isFinished(); }, 20000)) << "no reply";
        return AReply;
    }
    template <class R>
    static R Ok(R AReply)
    {
        Done(AReply);
        EXPECT_FALSE(AReply.isError()) << AReply.error().message().toStdString();
        return AReply;
    }
    // A call to an item object's own interface.
    QDBusMessage CallItem(const QString& APath, const QString& AMember, const QVariantList& AArgs = {})
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall(Service(), APath, QStringLiteral("org.quarvelle.Quarvelle9.IItem"), AMember);
        m.setArguments(AArgs);
        QDBusPendingCall call = Bus.asyncCall(m);
        EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 20000)) << "no reply";
        return call.reply();
    }

    QString FName;
    QDBusConnection Bus;
    std::unique_ptr<AppProxy> App;
};
