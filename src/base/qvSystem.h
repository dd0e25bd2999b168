#pragma once
// Thin services over the operating system: version, user and computer names,
// the proxy, small registry readers, the command-line splitter with the
// Windows run-time quoting rules, clipboard format names, dropped files and
// the query text with which the program identifies itself to web pages.
#include "platform/qvRegistry.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QMimeData;

// The Windows version code: 0 here (none of the listed Windows systems).
int GetWinVersion();
// A readable name and version of the operating system (for reports).
QString GetOSVersionText();
// The login name, trimmed, first letter upper-cased.
QString GetCurrentUserName();
QString GetComputerName();

// The configured proxy server. The registry layer's
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings
// values "ProxyServer" and "ProxyEnable" are read first, as on Windows;
// without "ProxyServer" the environment (http_proxy, HTTPS_PROXY, ...) and
// then Qt's system proxy stand in. True when a server was found.
bool GetProxy(QString& AHost, int& APort, bool& AProxyEnabled);
// "host:port" split at the first ":"; a missing or bad port gives 80.
void ParseProxyServer(const QString& AText, QString& AHost, int& APort);
// The "ProxyEnable" rules for a text ("yes", "disabled", ... anything else
// is true), an integer (non-zero) or bytes (the first byte).
bool ParseProxyEnableText(const QString& AText);

// Registry readers over the registry layer: the default when the key or
// value is missing; nothing is created.
QString GetRegistryString(const QString& AKey, const QString& AValue, const QString& ADefault,
                          TqvRootKey ARoot = HKEY_CURRENT_USER);
bool GetRegistryBool(const QString& AKey, const QString& AValue, bool ADefault, TqvRootKey ARoot = HKEY_CURRENT_USER);
void DeleteRegistryValue(const QString& AKey, const QString& AValue, TqvRootKey ARoot = HKEY_CURRENT_USER);

// Splits the next argument off a command line by the Windows C run-time
// rules, starting at APos (0-based) and leaving it after the argument. The
// argument goes to ABuffer and its length to ALength when given. False at the
// end of the line.
bool GetNextParam(const QString& ACmdLine, int& APos, QString* ABuffer = nullptr, int* ALength = nullptr);
// The Index-th argument of a command line (0: the program itself).
QString GetParamStr(const QString& ACmdLine, int AIndex);
// The Index-th argument of this process; 0 or less gives the program's full
// file name, past the last the empty text.
QString GetParamStr(int AIndex);

// A code-to-name table entry.
struct TCodeDescMap
{
    int Code;
    const char* Desc;
};
QString CodeToDesc(int ACode, const TCodeDescMap* ATable, int ACount);
// The standard name of a predefined clipboard format (1 to 16, 128 to 131),
// else the name it was registered under, else empty.
QString CBFormatDesc(int AFormat);
// Registers a named clipboard format (a MIME type here) and gives its code,
// from 0xC000 up; the same name always gets the same code.
int RegisterClipboardFormat(const QString& AName);

// Fills the list with the local files a drop carries (cleared first).
void GetFilesFromDataObj(const QMimeData* AData, QStringList& AList);

// The identification query: "?" or "&", then Version, ComputerID and
// Customer, each value percent-encoded.
QString CommonUrlParams(bool AWithQuestionMark);
// An opaque identifier of this computer (a hash, never the raw system id).
QString MachineIdentifier();
// The settings reader CommonUrlParams uses for CUSTOMERNUM (flat name,
// default); installed by the settings object. Without one the text is empty.
using TqvSettingTextReader = std::function<QString(const QString& AFlatName, const QString& ADefault)>;
void SetSystemSettingReader(TqvSettingTextReader AReader);
// The program's four-part version.
QString ProgramVersion4();
