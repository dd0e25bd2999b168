/*
 * Loads a picture in a format that is not decoded here by having an outside converter write it as
 * TIFF, then reading that TIFF through the raster base class. The converter is looked up anew for
 * each load or folder run, in a folder held in one process-wide override. A single file is
 * converted while the caller waits, through temporary files that are removed on every way out. A
 * whole folder is handed over without waiting for the result.
 */
#include "pages/qvCPCGraphic.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/qvFiles.h"
#include "base/qvLocalize.h"
#include "base/qvProcesses.h"
#include "base/qvWholeFile.h"

namespace {

// Hands out a reference to the one stored folder, so SetCPCToolFolder changes it by assigning to
// the call's result.
QString& toolFolderOverride()
{
    static QString folder;
    return folder;
}

// Removes the files when it goes, on every way out.
struct TRemoveFiles
{
    QStringList Files;
    // Empty names are skipped because a failed temporary name request is listed too; removing a
    // file that was never written merely fails.
    ~TRemoveFiles()
    {
        for (const QString& f : Files)
            if (!f.isEmpty())
                QFile::remove(f);
    }
};

} // namespace

QString CPCToolFolder()
{
    if (!toolFolderOverride().isEmpty())
        return toolFolderOverride();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void SetCPCToolFolder(const QString& AFolder) { toolFolderOverride() = AFolder; }

QString CPCToolPath()
{
    const QString folder = CPCToolFolder();
    // QDir takes an empty path as the working directory, so without this test a converter lying
    // there would be run.
    if (folder.isEmpty())
        return QString();
    for (const char* name : {"CPCTool", "CPCTool.exe"}) {
        const QFileInfo tool(QDir(folder).filePath(QLatin1String(name)));
        if (tool.isFile())
            return tool.absoluteFilePath();
    }
    return QString();
}

bool CPCToolFound() { return !CPCToolPath().isEmpty(); }

QStringList CPCFileArguments(const QString& AOutputFile, const QString& AInputName)
{
    // The input is a bare file name, so the converter has to run in the input's folder, as
    // LoadFromFile arranges.
    return {QStringLiteral("-C"), QStringLiteral("overwrite"), QStringLiteral("-D"), QStringLiteral("ignore"),
            QStringLiteral("-O"), AOutputFile, AInputName};
}

QStringList CPCFolderArguments(const QString& AOutputFolder)
{
    // "*.cpc" reaches the converter as it stands: no shell expands it, the
    // converter matches the files itself.
    return {QStringLiteral("-B"), QStringLiteral("-C"), QStringLiteral("overwrite"), QStringLiteral("-D"),
            QStringLiteral("ignore"), QStringLiteral("-O"), AOutputFolder, QStringLiteral("*.cpc")};
}

bool StartCPCFolderConversion(const QString& AInputFolder, const QString& AOutputFolder)
{
    const QString tool = CPCToolPath();
    if (tool.isEmpty())
        return false;
    return ExecAndGetProcessID(tool, AInputFolder, CPCFolderArguments(AOutputFolder), SW_SHOWNORMAL) != 0;
}

// ---- TqvCPCGraphic ------------------------------------------------------------------------

TqvCPCGraphic::TqvCPCGraphic() : TqvRasterGraphic(TqvCPCGraphicClass()) {}

void TqvCPCGraphic::LoadFromFile(const QString& AFileName)
{
    // The temporary name request creates "TMP....tmp"; its name without the
    // extension is the output, which nothing else is handed while the
    // request's file exists. Both go when the load ends.
    TRemoveFiles temporary;
    const QString request = GetTempFile(QStringLiteral(".tmp"));
    temporary.Files << request;
    if (request.isEmpty())
        throw EInvalidGraphic(QStringLiteral("%1: cannot create a temporary file").arg(QFileInfo(AFileName).fileName()));
    const QFileInfo requestInfo(request);
    const QString output = requestInfo.dir().filePath(requestInfo.completeBaseName());
    // Listed before the converter runs, so that a partly written output is removed as well.
    temporary.Files << output;

    const QString tool = CPCToolPath();
    if (tool.isEmpty())
        return;
    const QFileInfo input(AFileName);
    ExecAndWait(tool, input.absolutePath(), CPCFileArguments(output, input.fileName()), SW_HIDE);
    // Success is judged by the output file alone; the result of the run is not looked at.
    if (!QFileInfo(output).isFile())
        throw EInvalidGraphic(gsCPCConvertError + QLatin1Char(' ') + AFileName);
    // Errors name the CPC file, not the temporary one.
    try {
        QByteArray bytes = ReadRegularFile(output);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        LoadFromStream(buffer);
    } catch (const EqvException& e) {
        throw EInvalidGraphic(QStringLiteral("%1: %2").arg(QFileInfo(AFileName).fileName(), e.Message()));
    }
}

void TqvCPCGraphic::SaveToFile(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return;
    QString name = AFileName;
    const QFileInfo info(AFileName);
    if (info.suffix().compare(QLatin1String("cpc"), Qt::CaseInsensitive) == 0) {
        // The suffix is known to be three characters here and the dot stays: "plan.CPC" becomes
        // "plan.tif".
        name.chop(3);
        name += QStringLiteral("tif");
    }
    TqvRasterGraphic::SaveToFile(name);
}

const TqvGraphicClass* TqvCPCGraphicClass()
{
    static const TqvGraphicClass c{QStringLiteral("TqvCPCGraphic"), TTiffGraphicClass(),
                                   []() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TqvCPCGraphic>(); }};
    return &c;
}
