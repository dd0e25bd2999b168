#pragma once
// Qt's open-file, open-picture and folder dialogs behind the file-chooser
// service.
#include "base/qvFileChooserService.h"

class TqvQtFileChooser : public IqvFileChooser
{
public:
    QString OpenFile(QObject* AOwner, const QString& AFileName) override;
    QString OpenPicture(QObject* AOwner, const QString& AFileName) override;
    QString ChooseFolder(QObject* AOwner, const QString& AFolder) override;
};

// Installs Qt's dialogs (once, at start-up).
void InstallFileChoosers();
