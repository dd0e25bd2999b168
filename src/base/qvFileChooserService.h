#pragma once
// The file, folder and picture choosers of the property editors, as a
// service: the program installs Qt's dialogs at start-up, tests answer with
// paths, and with nothing installed every chooser cancels (empty text).
#include <QString>

class QObject;

class IqvFileChooser
{
public:
    virtual ~IqvFileChooser() = default;
    // The file to open, starting from AFileName; empty when cancelled.
    // AOwner is the asking widget (its window owns the dialog).
    virtual QString OpenFile(QObject* AOwner, const QString& AFileName) { return QString(); }
    // A picture file to open.
    virtual QString OpenPicture(QObject* AOwner, const QString& AFileName) { return QString(); }
    // A folder, starting from AFolder.
    virtual QString ChooseFolder(QObject* AOwner, const QString& AFolder) { return QString(); }
};
// Never nil.
IqvFileChooser* FileChooser();
// Nil installs the default, which cancels.
void SetFileChooser(IqvFileChooser* AChooser);
