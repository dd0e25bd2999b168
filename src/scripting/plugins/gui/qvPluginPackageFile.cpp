/*
 * Holds the format of a plugin package and builds one in memory with libzip. The section table and
 * the import order name the entries, and the comment functions write and read the Key=Value lines
 * stored as the archive's comment. TqvPluginPackageBuilder collects entries and a comment, and
 * nothing is compressed or written until Finish closes the archive and reads the bytes back. After
 * a successful Finish the builder holds no open archive, so everything must be added before it.
 */
#include "scripting/plugins/gui/qvPluginPackageFile.h"

#include "base/qvStrings.h"
#include "base/qvExceptions.h"

#include <QDate>
#include <QRegularExpression>

#include <zip.h>

const QList<TqvPluginPackageSection>& PluginPackageSections()
{
    // The values follow the order of the struct's fields: caption, entry, root name, configuration
    // name, import target. Root names have no spaces, as they serve as XML element names.
    static const QList<TqvPluginPackageSection> sections{
        {QStringLiteral("Templates"), QStringLiteral("Templates.XML"), QStringLiteral("Templates"),
         QStringLiteral("Templates"), QStringLiteral("\\Storages\\Local\\Templates")},
        {QStringLiteral("Types"), QStringLiteral("Types.XML"), QStringLiteral("Types"), QStringLiteral("Types"),
         QStringLiteral("\\Types")},
        {QStringLiteral("Lists"), QStringLiteral("Lists.XML"), QStringLiteral("Lists"), QStringLiteral("Lists"),
         QStringLiteral("\\Lists")},
        {QStringLiteral("Estimating Layouts"), QStringLiteral("Estimating Layouts.XML"),
         QStringLiteral("EstimatingLayouts"), QStringLiteral("Estimating Layouts"), QStringLiteral("\\Estimating")},
        {QStringLiteral("Report Layouts"), QStringLiteral("Report Layouts.XML"), QStringLiteral("ReportLayouts"),
         QStringLiteral("Report Layouts"), QStringLiteral("\\Reports")},
        {QStringLiteral("Scripts"), QStringLiteral("Scripts.XML"), QStringLiteral("Scripts"), QStringLiteral("Scripts"),
         QStringLiteral("\\Plugins")},
    };
    return sections;
}

QStringList PluginPackageImportOrder()
{
    // These are the Entry values of the table above in another order; an entry renamed there must
    // be renamed here too.
    return {QStringLiteral("Templates.XML"),       QStringLiteral("Lists.XML"),
            QStringLiteral("Estimating Layouts.XML"), QStringLiteral("Report Layouts.XML"),
            QStringLiteral("Scripts.XML"),         QStringLiteral("Types.XML")};
}

qint64 PluginPackageTimestamp(const QDateTime& ALocal)
{
    // Day 1 is 1 January of the year 1, hence the + 1. One second past midnight on 2 January of
    // that year gives 2 + 1000 = 1002.
    const qint64 day = ALocal.date().toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1;
    return day + qint64(ALocal.time().msecsSinceStartOfDay());
}

QString PluginPackageCommentText(const TqvPluginPackageComment& AComment)
{
    // A line break in a one-line value would start a line of its own.
    auto oneLine = [](QString AText) {
        // A name of "A", CR LF, "B" is written as "Name=AB".
        AText.remove(QLatin1Char('\r'));
        AText.remove(QLatin1Char('\n'));
        return AText;
    };
    QStringList lines;
    lines << QStringLiteral("Name=") + oneLine(AComment.Name)
          << QStringLiteral("Timestamp=") + QString::number(AComment.Timestamp)
          << QStringLiteral("MajVer=") + QString::number(AComment.MajVer)
          << QStringLiteral("MinVer=") + QString::number(AComment.MinVer)
          << QStringLiteral("Build=") + oneLine(AComment.Build);
    if (AComment.RequireVersion)
        lines << QStringLiteral("Required Version=") + oneLine(AComment.RequiredVersion);
    // Description and terms may run over several lines, so their line breaks are encoded here
    // instead of being dropped as in the one-line values.
    lines << QStringLiteral("Description=") + EncodeCharReturns(AComment.Description);
    if (AComment.RequireTerms)
        lines << QStringLiteral("Terms=") + EncodeCharReturns(AComment.Terms);
    lines << QStringLiteral("FileVer=1");
    return lines.join(QLatin1String("\r\n"));
}

QList<QPair<QString, QString>> ParsePluginPackageComment(const QString& AText)
{
    QList<QPair<QString, QString>> r;
    QStringList lines = AText.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Splitting at LF and dropping a CR at the end accepts both kinds of line break.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only the first "=" separates, so "Terms=a=b" gives the key "Terms" and the value "a=b".
        // Lines without "=" or with nothing before it are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            r.append({line.left(eq), line.mid(eq + 1)});
    }
    return r;
}

QString PluginPackageValue(const QList<QPair<QString, QString>>& APairs, const QString& AKey)
{
    // The parser keeps repeated keys; stopping at the first match is what makes the first
    // occurrence win.
    for (const auto& [key, value] : APairs)
        if (key.compare(AKey, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

// The key must not follow a letter, digit or underscore, so "MyPassword=x" stays. "Server=a;
// Password=b;Db=c" becomes "Server=a;Db=c". The quoted and braced forms are tried before the plain
// one, which would end "PWD={se;cret}" at the inner semicolon and leave "cret}" behind.
bool StripConnectionPasswords(QString& AText)
{
    // "Password=secret;" or "PWD={se;cret}" up to the next ";" (or the
    // closing quote or brace of a quoted value), with the separator after it.
    static const QRegularExpression pair(
        QStringLiteral(R"((?<![A-Za-z0-9_ ])\s*(Password|PWD)\s*=\s*("[^"]*"|'[^']*'|\{[^}]*\}|[^;"'<>\r\n]*)\s*;?)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString before = AText;
    AText.replace(pair, QString());
    return AText != before;
}

// ---- The archive in memory ---------------------------------------------------------------------

TqvPluginPackageBuilder::TqvPluginPackageBuilder()
{
    zip_error_t error;
    zip_error_init(&error);
    FMemory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (FMemory) {
        // The open archive takes over one reference to the source and releases it on closing. This
        // second one keeps the memory alive for Finish to read.
        zip_source_keep(FMemory);
        FZip = zip_open_from_source(FMemory, ZIP_TRUNCATE, &error);
    }
    // The text belongs to the error object, so it is copied before that is cleaned up.
    const QString reason = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (!FZip) {
        if (FMemory)
            zip_source_free(FMemory);
        throw EqvException(QStringLiteral("The package could not be made in memory: ") + reason);
    }
}

TqvPluginPackageBuilder::~TqvPluginPackageBuilder()
{
    // An archive is still open here when Finish was not called or failed; it is dropped without
    // being written. FBuffers, which its entries point into, is destroyed only after this body.
    if (FZip)
        zip_discard(FZip);
    if (FMemory)
        zip_source_free(FMemory);
}

void TqvPluginPackageBuilder::SetComment(const QString& AComment)
{
    const QByteArray text = AComment.toUtf8();
    if (zip_set_archive_comment(FZip, text.constData(), zip_uint16_t(text.size())) < 0)
        throw EqvException(QStringLiteral("The package comment could not be set: ") +
                           QString::fromUtf8(zip_strerror(FZip)));
}

bool TqvPluginPackageBuilder::Contains(const QString& AName) const
{
    return zip_name_locate(FZip, AName.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0;
}

// An entry of the same name is replaced.
void TqvPluginPackageBuilder::Add(const QString& AName, const QByteArray& AData)
{
    // libzip neither copies nor owns these bytes and reads them only when the archive is closed.
    // The list holds them until then, and growing it does not move its elements.
    FBuffers.push_back(AData);
    const QByteArray& data = FBuffers.back();
    zip_source_t* source = zip_source_buffer(FZip, data.constData(), zip_uint64_t(data.size()), 0);
    const zip_int64_t index =
        source ? zip_file_add(FZip, AName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
        // The archive owns the source only once the entry was added; after a failure it is still
        // ours to free.
        if (source)
            zip_source_free(source);
        throw EqvException(QStringLiteral("Unable to add \"%1\" to the package: %2")
                               .arg(AName, QString::fromUtf8(zip_strerror(FZip))));
    }
    // Level 0 stands for the method's default level, not for storing without compression.
    zip_set_file_compression(FZip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
}

QByteArray TqvPluginPackageBuilder::Finish()
{
    // A failed close leaves the archive open, so its error text can still be read and the
    // destructor can discard it.
    if (zip_close(FZip) < 0) {
        const QString reason = QString::fromUtf8(zip_strerror(FZip));
        throw EqvException(QStringLiteral("The package could not be written: ") + reason);
    }
    // A successful close has freed the handle; clearing it keeps the destructor from discarding it
    // again, and the buffers are no longer needed.
    FZip = nullptr;
    FBuffers.clear();
    QByteArray result;
    zip_stat_t st;
    if (zip_source_stat(FMemory, &st) == 0 && zip_source_open(FMemory) == 0) {
        result.resize(qsizetype(st.size));
        const zip_int64_t read = zip_source_read(FMemory, result.data(), st.size);
        zip_source_close(FMemory);
        // A short read counts as a failure: with 1000 bytes expected and 900 read, the result is
        // emptied and the check below raises, as it does when the source cannot be opened.
        if (read != zip_int64_t(st.size))
            result.clear();
    }
    if (result.isEmpty())
        throw EqvException(QStringLiteral("The package could not be read back from memory."));
    return result;
}
