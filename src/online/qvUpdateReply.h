#pragma once
// The update service's reply: text lines, each a name, "=" and a value (the
// name ends at the first "="). Lookups by name take the first line of that
// name whatever its case; the "exactly" lookups compare names with case and
// return every such line in order. Versions are four dotted numbers.
#include <QList>
#include <QString>
#include <QStringList>

class TqvUpdateReply
{
public:
    struct TEntry
    {
        QString Name;
        QString Value;
    };

    TqvUpdateReply() = default;
    explicit TqvUpdateReply(const QString& AText);

    bool IsEmpty() const { return FLines.isEmpty(); }
    const QStringList& Lines() const { return FLines; }
    // Every line as name and value, in order (a line without "=" is a name
    // with an empty value).
    const QList<TEntry>& Entries() const { return FEntries; }

    // The first line without "Version=" (what the start-up check keeps as the
    // newest version seen).
    QString FirstLineVersion() const;
    // The value of the first line named AName, case ignored; empty when none.
    QString Value(const QString& AName) const;
    // The values of every line named exactly AName, in order.
    QStringList ValuesExactly(const QString& AName) const;

    // "Version" (by name).
    QString Version() const { return Value(QStringLiteral("Version")); }
    // True when "Version" is newer than ARunningVersion; a missing or
    // malformed version is not newer.
    bool VersionIsNewer(const QString& ARunningVersion) const;
    // The values of the "CHANGE<version>" lines (first six characters, any
    // case) whose version is newer than ARunningVersion, in order; a version
    // that cannot be compared is skipped.
    QStringList NewerChanges(const QString& ARunningVersion) const;

    // CompareVersions on four parts gives 1.
    static bool IsNewer(const QString& AVersion, const QString& ARunningVersion);

private:
    QStringList FLines;
    QList<TEntry> FEntries;
};
