/*
 * Answers questions about the system the program runs on: user, host, proxy, registry values,
 * command-line arguments, clipboard formats and dropped files. GetProxy asks the registry first
 * and the environment or platform second, and a stored ProxyEnable has the last word on use.
 * Clipboard codes and the setting reader live in function-local statics shared by all callers.
 * CommonUrlParams joins version, machine identifier and customer number into a query part, so
 * SetSystemSettingReader must run before it for the customer to be filled in.
 */
#include "base/qvSystem.h"

#include "base/qvStrings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QMimeData>
#include <QNetworkProxyFactory>
#include <QSysInfo>
#include <QUrl>
#include <pwd.h>
#include <unistd.h>

int GetWinVersion() { return 0; }

QString GetOSVersionText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QLatin1Char(' ')
        + QSysInfo::kernelVersion() + QLatin1Char(')');
}

QString GetCurrentUserName()
{
    QString name;
    // USER is consulted only when the account database has no entry or an empty name. getpwuid may
    // reuse its storage, so the name is copied at once.
    if (const passwd* pw = getpwuid(getuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    name = name.trimmed();
    // An empty text has no first character to change; "guest" becomes "Guest".
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString GetComputerName() { return QSysInfo::machineHostName(); }

// ---- Proxy ---------------------------------------------------------------------------
void ParseProxyServer(const QString& AText, QString& AHost, int& APort)
{
    const int colon = AText.indexOf(QLatin1Char(':'));
    // Set before parsing, so it holds without a usable port: "gate" and "gate:x" both give 80,
    // "gate:8080" gives 8080.
    APort = 80;
    if (colon < 0) {
        AHost = AText;
        return;
    }
    AHost = AText.left(colon);
    bool ok = false;
    const int port = AText.mid(colon + 1, 999).toInt(&ok);
    if (ok)
        APort = port;
}

bool ParseProxyEnableText(const QString& AText)
{
    // The added blanks make the search match whole words: "t" is found as " t ", while "tru" is
    // not found. A text in neither list counts as enabled.
    const QString word = QLatin1Char(' ') + AText.toLower() + QLatin1Char(' ');
    if (QStringLiteral(" yes true t enabled 1 ").contains(word))
        return true;
    if (QStringLiteral(" no false f none disabled 0 ").contains(word))
        return false;
    return true;
}

namespace {
// The proxy of the environment or the platform, for http.
bool systemProxy(QString& AHost, int& APort)
{
    // The first variable that yields a host wins; an unusable text lets the search go on.
    for (const char* var : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        QString text = qEnvironmentVariable(var).trimmed();
        if (text.isEmpty())
            continue;
        // Without a scheme, QUrl would take "gate" in "gate:8080" for the scheme and find no host.
        if (!text.contains(QStringLiteral("://")))
            text.prepend(QStringLiteral("http://"));
        const QUrl url(text);
        if (url.host().isEmpty())
            continue;
        AHost = url.host();
        APort = url.port(80);
        return true;
    }
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://localhost/"))));
    for (const QNetworkProxy& p : proxies) {
        // Entries meaning "no proxy" or a SOCKS proxy are passed over.
        if (p.type() == QNetworkProxy::HttpProxy && !p.hostName().isEmpty()) {
            AHost = p.hostName();
            APort = p.port() > 0 ? p.port() : 80;
            return true;
        }
    }
    return false;
}
}

bool GetProxy(QString& AHost, int& APort, bool& AProxyEnabled)
{
    // The result tells whether a server is known, AProxyEnabled whether to use it: a stored server
    // with ProxyEnable 0 gives true and false. When nothing is found, AHost and APort keep the
    // caller's values.
    AProxyEnabled = false;
    bool found = false;
    TqvRegistry reg(HKEY_CURRENT_USER);
    const bool haveKey = reg.OpenKey(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"), false);
    // An existing ProxyServer value, even an empty one, keeps systemProxy from being asked.
    if (haveKey && reg.ValueExists(QStringLiteral("ProxyServer"))) {
        const QString text = reg.ReadString(QStringLiteral("ProxyServer"));
        if (!text.isEmpty()) {
            ParseProxyServer(text, AHost, APort);
            AProxyEnabled = true;
            found = true;
        }
    } else if (systemProxy(AHost, APort)) {
        AProxyEnabled = true;
        found = true;
    }
    // Runs last so that a stored ProxyEnable overrides the flag set above, also for a proxy from
    // the environment. An unknown data type leaves the flag alone.
    if (haveKey && reg.ValueExists(QStringLiteral("ProxyEnable"))) {
        const QString name = QStringLiteral("ProxyEnable");
        switch (reg.GetDataType(name)) {
        case rdString: AProxyEnabled = ParseProxyEnableText(reg.ReadString(name)); break;
        case rdInteger: AProxyEnabled = reg.ReadInteger(name) != 0; break;
        case rdBinary: {
            const QByteArray b = reg.ReadBinaryData(name);
            // Only the first byte decides: 01 00 00 00 means enabled, an empty value disabled.
            AProxyEnabled = !b.isEmpty() && b.at(0) != 0;
            break;
        }
        case rdUnknown: break;
        }
    }
    return found;
}

// ---- Registry readers ---------------------------------------------------------------------
QString GetRegistryString(const QString& AKey, const QString& AValue, const QString& ADefault, TqvRootKey ARoot)
{
    TqvRegistry reg(ARoot);
    // The test stops at the first failure, so no value is looked up in a key that did not open.
    if (!reg.OpenKey(AKey, false) || !reg.ValueExists(AValue))
        return ADefault;
    return reg.ReadString(AValue, ADefault);
}

bool GetRegistryBool(const QString& AKey, const QString& AValue, bool ADefault, TqvRootKey ARoot)
{
    TqvRegistry reg(ARoot);
    if (!reg.OpenKey(AKey, false) || !reg.ValueExists(AValue))
        return ADefault;
    return reg.ReadBool(AValue, ADefault);
}

void DeleteRegistryValue(const QString& AKey, const QString& AValue, TqvRootKey ARoot)
{
    TqvRegistry reg(ARoot);
    // A missing key or value is no error; nothing happens.
    if (reg.OpenKey(AKey, false) && reg.ValueExists(AValue))
        reg.DeleteValue(AValue);
}

// ---- Command line --------------------------------------------------------------------------
bool GetNextParam(const QString& ACmdLine, int& APos, QString* ABuffer, int* ALength)
{
    const int n = int(ACmdLine.size());
    // APos carries the reading position between calls: each call leaves it just behind the
    // argument, and the next one skips the blanks there. A negative start counts as 0.
    int p = std::max(APos, 0);
    while (p < n && ACmdLine.at(p).unicode() >= 1 && ACmdLine.at(p).unicode() <= 32)
        ++p;
    // ABuffer and ALength stay untouched at the end of the text. An argument written as ""
    // differs: it returns true with an empty text.
    if (p >= n || ACmdLine.at(p).unicode() == 0) {
        APos = p;
        return false;
    }
    QString arg;
    bool quoted = false;
    while (p < n) {
        const QChar c = ACmdLine.at(p);
        if (c.unicode() == 0)
            break;
        // Backslashes are special only before a quote, where each pair yields one backslash and an
        // odd one makes the quote literal. Three and a quote give one backslash and a quote; two
        // and a quote give one backslash and toggle quoting.
        if (c == QLatin1Char('\\')) {
            int run = 0;
            while (p + run < n && ACmdLine.at(p + run) == QLatin1Char('\\'))
                ++run;
            if (p + run < n && ACmdLine.at(p + run) == QLatin1Char('"')) {
                arg += QString(run / 2, QLatin1Char('\\'));
                if (run % 2 == 1) {
                    arg += QLatin1Char('"');
                    p += run + 1;
                } else {
                    p += run; // the quote toggles quoting on the next turn
                }
            } else {
                arg += QString(run, QLatin1Char('\\'));
                p += run;
            }
        } else if (c == QLatin1Char('"')) {
            // Quotes only switch whether blanks end the argument, so "a b"c gives a bc. An
            // unclosed quote reaches to the end of the text.
            quoted = !quoted;
            ++p;
        } else if (!quoted && c.unicode() <= 32) {
            break;
        } else {
            arg += c;
            ++p;
        }
    }
    APos = p;
    if (ABuffer)
        *ABuffer = arg;
    if (ALength)
        *ALength = int(arg.size());
    return true;
}

QString GetParamStr(const QString& ACmdLine, int AIndex)
{
    int pos = 0;
    QString arg;
    // Index 0 is the first argument in the text, and each call reads from the start again. An
    // empty result means an empty argument or an index past the end.
    for (int i = 0; i <= std::max(AIndex, 0); ++i)
        if (!GetNextParam(ACmdLine, pos, &arg))
            return QString();
    return arg;
}

QString GetParamStr(int AIndex)
{
    if (AIndex <= 0)
        return QCoreApplication::applicationFilePath();
    // The system has split the arguments already.
    const QStringList args = QCoreApplication::arguments();
    return AIndex < args.size() ? args.at(AIndex) : QString();
}

// ---- Clipboard formats and drops --------------------------------------------------------------
namespace {
// These are the Windows numbers of the predefined formats. They lie below 0xC000, where
// RegisterClipboardFormat starts.
const TCodeDescMap kStandardFormats[] = {
    {1, "CF_TEXT"}, {2, "CF_BITMAP"}, {3, "CF_METAFILEPICT"}, {4, "CF_SYLK"}, {5, "CF_DIF"},
    {6, "CF_TIFF"}, {7, "CF_OEMTEXT"}, {8, "CF_DIB"}, {9, "CF_PALETTE"}, {10, "CF_PENDATA"},
    {11, "CF_RIFF"}, {12, "CF_WAVE"}, {13, "CF_UNICODETEXT"}, {14, "CF_ENHMETAFILE"}, {15, "CF_HDROP"},
    {16, "CF_LOCALE"}, {128, "CF_OWNERDISPLAY"}, {129, "CF_DSPTEXT"}, {130, "CF_DSPBITMAP"},
    {131, "CF_DSPMETAFILEPICT"},
};

// Codes finds a code by lower-case name, Names the first registered spelling by code. Both must be
// filled together, and removing entries would break the numbering, which uses their count.
struct TFormatRegistry
{
    QHash<QString, int> Codes;
    QHash<int, QString> Names;
};
TFormatRegistry& formats()
{
    static TFormatRegistry r;
    return r;
}
}

QString CodeToDesc(int ACode, const TCodeDescMap* ATable, int ACount)
{
    for (int i = 0; i < ACount; ++i)
        if (ATable[i].Code == ACode)
            return QString::fromLatin1(ATable[i].Desc);
    return QString();
}

QString CBFormatDesc(int AFormat)
{
    const QString standard = CodeToDesc(AFormat, kStandardFormats, int(std::size(kStandardFormats)));
    if (!standard.isEmpty())
        return standard;
    return formats().Names.value(AFormat).left(255);
}

int RegisterClipboardFormat(const QString& AName)
{
    if (AName.isEmpty())
        return 0;
    TFormatRegistry& r = formats();
    // Registered names compare without case, as on Windows.
    const QString key = AName.toLower();
    auto it = r.Codes.constFind(key);
    if (it != r.Codes.constEnd())
        return *it;
    // The count gives the next free code, so it is read before inserting: the first name gets
    // 0xC000, the second 0xC001.
    const int code = 0xC000 + int(r.Codes.size());
    r.Codes.insert(key, code);
    r.Names.insert(code, AName);
    return code;
}

void GetFilesFromDataObj(const QMimeData* AData, QStringList& AList)
{
    // Cleared first, so data without files leaves an empty list rather than old entries.
    AList.clear();
    if (!AData || !AData->hasUrls())
        return;
    for (const QUrl& url : AData->urls())
        if (url.isLocalFile())
            AList.append(url.toLocalFile());
}

// ---- Identification query ---------------------------------------------------------------------
namespace {
TqvSettingTextReader& settingReader()
{
    // Built at first use, so a reader can be set even while other static objects are being
    // initialised.
    static TqvSettingTextReader r;
    return r;
}

// Encodes "&" and "=" too, so a value cannot end its parameter early: "A&B" becomes "A%26B".
QString enc(const QString& AValue) { return QString::fromLatin1(QUrl::toPercentEncoding(AValue)); }
}

void SetSystemSettingReader(TqvSettingTextReader AReader) { settingReader() = std::move(AReader); }

QString ProgramVersion4()
{
    // The running program always answers with the version compiled in.
    return GetVersion(QStringLiteral("/proc/self/exe"), 4);
}

QString MachineIdentifier()
{
    // Where the host name has to serve, renaming the machine changes its identifier. The result
    // keeps 20 of the 40 hexadecimal digits of the hash; another prefix or length would give every
    // machine a new identifier.
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        id = QSysInfo::machineHostName().toUtf8();
    // Hashed with a program-specific prefix so pages never see the raw
    // system identifier.
    return QString::fromLatin1(
        QCryptographicHash::hash("Quarvelle-ComputerID:" + id, QCryptographicHash::Sha1).toHex().left(20).toUpper());
}

QString CommonUrlParams(bool AWithQuestionMark)
{
    // Without a reader the customer is empty, but its parameter is still written.
    const QString customer = settingReader() ? settingReader()(QStringLiteral("CUSTOMERNUM"), QString()) : QString();
    return (AWithQuestionMark ? QStringLiteral("?") : QStringLiteral("&")) + QStringLiteral("Version=")
        + enc(ProgramVersion4()) + QStringLiteral("&ComputerID=") + enc(MachineIdentifier())
        + QStringLiteral("&Customer=") + enc(customer);
}
