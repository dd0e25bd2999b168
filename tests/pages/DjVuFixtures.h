#pragma once
// DjVu plan files made by djvulibre's own encoders (cjb2 for a page, djvm
// for a bundle), for the tests that read them.
#include "TempDataDir.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

// Runs a djvulibre tool; fails the test (never skips) when it is missing.
inline void RunDjVuTool(const QString& AProgram, const QStringList& AArgs)
{
    const QString path = QStandardPaths::findExecutable(AProgram);
    ASSERT_FALSE(path.isEmpty()) << AProgram.toStdString()
                                 << " is missing: install the package djvulibre-bin (scripts/setup-deps)";
    QProcess process;
    process.start(path, AArgs);
    ASSERT_TRUE(process.waitForFinished(60000)) << AProgram.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << AProgram.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}

struct TDjVuSheet
{
    QSize Size;
    QRect Black;
};

// A one-page black-and-white DjVu at ADpi made by cjb2 from a PBM.
inline void MakeDjVuPage(const TempDataDir& ADir, const QString& AName, const TDjVuSheet& ASheet, int ADpi)
{
    QImage image(ASheet.Size, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = ASheet.Black.top(); y <= ASheet.Black.bottom(); ++y)
        for (int x = ASheet.Black.left(); x <= ASheet.Black.right(); ++x)
            image.setPixel(x, y, 1);
    const QString pbm = ADir.filePath(AName + QStringLiteral(".pbm"));
    ASSERT_TRUE(image.save(pbm, "PBM"));
    RunDjVuTool(QStringLiteral("cjb2"), {QStringLiteral("-dpi"), QString::number(ADpi), pbm, ADir.filePath(AName)});
}

// A bundle AName of one page per sheet, each at ADpi; returns its path.
inline QString MakeDjVuSet(const TempDataDir& ADir, const QString& AName, const std::vector<TDjVuSheet>& ASheets,
                           int ADpi)
{
    QStringList pages;
    for (size_t i = 0; i < ASheets.size(); ++i) {
        const QString name = QStringLiteral("%1-p%2.djvu").arg(AName).arg(i + 1);
        MakeDjVuPage(ADir, name, ASheets[i], ADpi);
        pages << ADir.filePath(name);
    }
    const QString bundle = ADir.filePath(AName);
    RunDjVuTool(QStringLiteral("djvm"), QStringList{QStringLiteral("-c"), bundle} + pages);
    return bundle;
}
