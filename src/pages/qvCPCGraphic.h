#pragma once
// CPC plan files: a compressed raster format this program does not decode.
// An outside converter, "CPCTool" (or "CPCTool.exe"), placed beside the
// program turns CPC files into TIFF; a CPC graphic runs it on its file and is
// an ordinary TIFF picture once loaded.
#include "pages/qvRasterGraphic.h"

class TqvCPCGraphic : public TqvRasterGraphic
{
public:
    TqvCPCGraphic();

    // Runs the converter on the file, hidden, and waits for it; then loads
    // the TIFF it wrote to a temporary file and deletes that file. Without a
    // converter the picture stays empty and nothing is said; a converter
    // that writes nothing raises "Error Converting CPC file: <file name>".
    void LoadFromFile(const QString& AFileName) override;
    // Writes TIFF; a name ending in ".cpc" (any case) ends in ".tif" instead.
    // Nothing for an empty name.
    void SaveToFile(const QString& AFileName) override;
};

const TqvGraphicClass* TqvCPCGraphicClass();

// The folder the converter is looked for in: the program's folder, unless
// SetCPCToolFolder named another (tests; empty restores the program's).
QString CPCToolFolder();
void SetCPCToolFolder(const QString& AFolder);
// The converter's path, "CPCTool" before "CPCTool.exe"; empty when neither
// is there.
QString CPCToolPath();
bool CPCToolFound();

// The converter's arguments for one file and for every CPC file of a folder.
QStringList CPCFileArguments(const QString& AOutputFile, const QString& AInputName);
QStringList CPCFolderArguments(const QString& AOutputFolder);
// Starts the converter on every CPC file in AInputFolder, writing into
// AOutputFolder, and returns at once; false when there is no converter or it
// did not start.
bool StartCPCFolderConversion(const QString& AInputFolder, const QString& AOutputFolder);
