#pragma once
// What Undo and Cancel must give back: the record of every object in tree
// order and the bytes of every stored file, compared line by line and file
// by file so that a failure names what differs.
#include "model/qvTreeObjects.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

// The subtree: GUID and record of every object, children in order.
inline QString TreeText(TqvTreeObject* AObject)
{
    QString text = AObject->GetGUID() + QLatin1Char(' ') + AObject->GetAsXML() + QLatin1Char('\n');
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        text += TreeText(AObject->Items()->GetItem(i));
    return text;
}

// Every file under the folder with a digest of its bytes.
inline QMap<QString, QByteArray> StoredFileDigests(const QString& AFolder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(AFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(f.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

inline void ExpectSameTree(const QString& AWant, const QString& AGot)
{
    const QStringList want = AWant.split(QLatin1Char('\n'));
    const QStringList got = AGot.split(QLatin1Char('\n'));
    EXPECT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        EXPECT_EQ(got[i].toStdString(), want[i].toStdString());
}

inline void ExpectSameFiles(const QMap<QString, QByteArray>& AWant, const QMap<QString, QByteArray>& AGot)
{
    EXPECT_EQ(AGot.keys(), AWant.keys());
    for (auto it = AWant.begin(); it != AWant.end(); ++it)
        EXPECT_EQ(AGot.value(it.key()), it.value()) << it.key().toStdString();
}
