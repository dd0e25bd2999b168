/*
 * Builds the plugin store's upload address for a file. A plugin package is first opened as a zip
 * archive, and its name and version are read from Name=Value lines in the archive comment; other
 * files contribute just their file name. The values are percent-encoded before they are joined
 * into the query.
 */
#include "editing/settings/qvPluginStoreUpload.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <zip.h>

const QString gsErrorOpeningPluginPackage = QStringLiteral("Error opening VornePluginPackage file.");

namespace {
// The value of a Name=Value line (name compared ignoring case), empty when
// there is none.
QString lineValue(const QStringList& ALines, const QString& AName)
{
    for (const QString& line : ALines) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        // The first match wins and the value runs from the first "=": "Name=A=B" gives "A=B". A
        // line starting with "=" is skipped.
        if (eq > 0 && line.left(eq).compare(AName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// "key=value" with the value percent-encoded whole (only unreserved
// characters stay as they are, so "+", "&", "=" and "#" are encoded too).
QString queryPair(const char* AKey, const QString& AValue)
{
    return QLatin1String(AKey) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(AValue));
}
}

bool IsPluginPackageFileName(const QString& AFileName)
{
    return AFileName.endsWith(QLatin1String(".vornepluginpackage"), Qt::CaseInsensitive);
}

bool ReadPluginPackageInfo(const QString& AFileName, TqvPluginPackageInfo& AInfo)
{
    AInfo = TqvPluginPackageInfo();
    int error = 0;
    // The consistency check makes libzip refuse a damaged archive here. AInfo was reset above, so
    // it is empty on failure.
    zip_t* archive = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    int length = 0;
    const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_GUESS);
    // The comment's memory belongs to the archive, so it is copied into a QString before
    // zip_close.
    const QString text = comment && length > 0 ? QString::fromUtf8(comment, length) : QString();
    zip_close(archive);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    AInfo.Name = lineValue(lines, QStringLiteral("Name"));
    AInfo.MajVer = lineValue(lines, QStringLiteral("MajVer"));
    AInfo.MinVer = lineValue(lines, QStringLiteral("MinVer"));
    // Missing lines are no failure; their fields stay empty.
    return true;
}

bool PluginStoreUploadAddress(const QString& ABaseAddress, const QString& AFileName, QString& AAddress)
{
    AAddress.clear();
    QStringList pairs{queryPair("FileName", AFileName)};
    if (IsPluginPackageFileName(AFileName)) {
        TqvPluginPackageInfo info;
        if (!ReadPluginPackageInfo(AFileName, info))
            return false;
        pairs << queryPair("PluginName", info.Name) << queryPair("MajorVer", info.MajVer)
              << queryPair("MinorVer", info.MinVer);
    }
    QString base = ABaseAddress.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/qvplugins/upload/"), QUrl::StrictMode);
    QUrlQuery query;
    // The pairs are already encoded: "R&D" arrives as "R%26D" and cannot split a pair.
    query.setQuery(pairs.join(QLatin1Char('&')));
    url.setQuery(query);
    AAddress = url.toString(QUrl::FullyEncoded);
    return true;
}
