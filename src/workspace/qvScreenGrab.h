#pragma once
// Images of what a plan view shows: the visible part of the page with its
// objects, rendered from the page (never from widgets on screen), and saved
// through a temporary file so that a failed write never leaves a broken file
// in place of a good one.
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

// Asks for a file to save an image into. In: the title, the filters (one
// "Caption (*.ext)" each), a preset name and the 1-based filter index; out:
// the chosen name and filter index. False when cancelled. Tests put a
// chooser of their own here.
using TqvSaveImageDialog =
    std::function<bool(const QString& ATitle, const QStringList& AFilters, QString& AFileName, int& AFilterIndex)>;
extern TqvSaveImageDialog SaveImageFileDialog;

// The image format of a lower-case extension with its dot (".jpg", ".jpeg",
// ".tif", ".bmp", ".png"); empty for any other.
QByteArray ImageFormatOfExtension(const QString& AExtension);
// Writes the image in that format through a temporary file renamed over
// AFileName; false with AError set when anything fails.
bool SaveImageFile(const QImage& AImage, const QString& AFileName, const QByteArray& AFormat, QString& AError);
