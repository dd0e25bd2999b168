/*
 * Breaks a reply text into lines and name/value entries once, in the constructor; the lookups
 * afterwards only scan those two lists. Every version test ends in IsNewer, so a blank version
 * never counts as newer. A default-made object has empty lists, and its lookups find nothing.
 */
#include "online/qvUpdateReply.h"

#include "base/qvStrings.h"

#include <QRegularExpression>

TqvUpdateReply::TqvUpdateReply(const QString& AText)
{
    if (AText.isEmpty())
        return;
    // The two-character break stands first so that it counts once: "A=1\r\nB=2" gives two lines,
    // not three.
    FLines = AText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A reply ending in a line break has no extra empty line.
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast();
    for (const QString& line : std::as_const(FLines)) {
        // A line without "=" is a name with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            FEntries.append({line, QString()});
        else
            FEntries.append({line.left(eq), line.mid(eq + 1)});
    }
}

QString TqvUpdateReply::FirstLineVersion() const
{
    // value(0) gives an empty string for a reply without lines.
    return QString(FLines.value(0)).remove(QStringLiteral("Version="), Qt::CaseInsensitive);
}

QString TqvUpdateReply::Value(const QString& AName) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return entry.Value;
    return QString();
}

QStringList TqvUpdateReply::ValuesExactly(const QString& AName) const
{
    QStringList values;
    for (const TEntry& entry : FEntries)
        if (entry.Name == AName)
            values << entry.Value;
    return values;
}

bool TqvUpdateReply::IsNewer(const QString& AVersion, const QString& ARunningVersion)
{
    return !AVersion.trimmed().isEmpty() && CompareVersions(AVersion.trimmed(), ARunningVersion, 4) == 1;
}

bool TqvUpdateReply::VersionIsNewer(const QString& ARunningVersion) const { return IsNewer(Version(), ARunningVersion); }

QStringList TqvUpdateReply::NewerChanges(const QString& ARunningVersion) const
{
    QStringList changes;
    for (const TEntry& entry : FEntries)
        if (entry.Name.left(6).compare(QStringLiteral("CHANGE"), Qt::CaseInsensitive) == 0 &&
            IsNewer(entry.Name.mid(6), ARunningVersion))
            changes << entry.Value;
    return changes;
}
