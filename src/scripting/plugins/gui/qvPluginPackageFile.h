#pragma once
// The plugin package file (".VornePluginPackage"): a ZIP archive whose
// comment carries the package's name, version and texts as CR LF separated
// Key=Value lines, and whose entries are, for each of six sections in turn,
// the payload files of the section's objects and then the section's XML
// entry. Payload names are the section's root name, "\", the object's node
// path and "\" with the file name, each segment encoded as in the job
// archive. The whole archive is built in memory and written at once.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <list>

struct zip;

inline constexpr char cPluginPackageExtension[] = ".VornePluginPackage";

// One section of a package, in the order of the file.
struct TqvPluginPackageSection
{
    QString Caption;      // the wizard page and the exporting page ("Scripts" while exporting)
    QString Entry;        // the XML entry
    QString RootName;     // the XML root element and the payload folder
    QString ConfigName;   // the saved configuration's memo property
    QString ImportTarget; // where the import puts it (path from Root)
};
// The six sections in the order they are written.
const QList<TqvPluginPackageSection>& PluginPackageSections();
// The order in which the import reads the entries.
QStringList PluginPackageImportOrder();

// The comment's values.
struct TqvPluginPackageComment
{
    QString Name;
    qint64 Timestamp = 0;
    int MajVer = 1;
    int MinVer = 0;
    QString Build;
    bool RequireVersion = false;
    QString RequiredVersion;
    QString Description;
    bool RequireTerms = false;
    QString Terms;
};
// The comment text: the lines in their order, "FileVer=1" last without a
// line break.
QString PluginPackageCommentText(const TqvPluginPackageComment& AComment);
// The comment's Key=Value pairs (keys as they stand, first occurrence wins).
QList<QPair<QString, QString>> ParsePluginPackageComment(const QString& AText);
// The value of a key (ignoring case), empty when missing.
QString PluginPackageValue(const QList<QPair<QString, QString>>& APairs, const QString& AKey);
// The local time as the day number (1 January of the year 1 being 1) plus the
// milliseconds since midnight.
qint64 PluginPackageTimestamp(const QDateTime& ALocal);

// Removes "Password=..." and "PWD=..." pairs from connection-string-like
// text; true when something was removed.
bool StripConnectionPasswords(QString& AText);

// A package being built in memory.
class TqvPluginPackageBuilder
{
public:
    TqvPluginPackageBuilder();
    ~TqvPluginPackageBuilder();
    TqvPluginPackageBuilder(const TqvPluginPackageBuilder&) = delete;
    TqvPluginPackageBuilder& operator=(const TqvPluginPackageBuilder&) = delete;

    // The archive, for the storages' ZipExtraFiles.
    zip* Zip() const { return FZip; }
    void SetComment(const QString& AComment);
    // Adds an entry (the bytes are kept until the archive is closed).
    void Add(const QString& AName, const QByteArray& AData);
    bool Contains(const QString& AName) const;
    // Closes the archive and returns its bytes. Raises EqvException.
    QByteArray Finish();

private:
    struct zip_source* FMemory = nullptr;
    zip* FZip = nullptr;
    std::list<QByteArray> FBuffers;
    QStringList FNames;
};

