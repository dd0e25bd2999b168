#pragma once
// The plugin store's upload page for a file: the maker's web site's
// "/qvplugins/upload/" with the file's path, and for a plugin package the
// name and version its archive comment gives. Every value is percent-encoded
// as a whole, so nothing in a path or in a package's comment can change the
// address or add to its query.
#include <QString>

// The package's archive comment as Name=Value lines (missing values empty).
struct TqvPluginPackageInfo
{
    QString Name;
    QString MajVer;
    QString MinVer;
};

// Reads the comment of a plugin package; false when the file is no archive
// that opens.
bool ReadPluginPackageInfo(const QString& AFileName, TqvPluginPackageInfo& AInfo);

// Whether the file name has the extension ".vornepluginpackage" (any case).
bool IsPluginPackageFileName(const QString& AFileName);

// The upload address under the web site's address ABaseAddress. A plugin
// package adds PluginName, MajorVer and MinorVer; any other file sends its
// FileName only. False (and no address) when a package does not open as an
// archive.
bool PluginStoreUploadAddress(const QString& ABaseAddress, const QString& AFileName, QString& AAddress);

extern const QString gsErrorOpeningPluginPackage;
