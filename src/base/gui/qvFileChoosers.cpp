/*
 * Answers the file-chooser service with Qt's own dialogs rather than the platform's native ones,
 * each parented to the caller's top-level window. InstallFileChoosers registers one shared
 * chooser.
 */
#include "base/gui/qvFileChoosers.h"

#include <QFileDialog>
#include <QImageReader>
#include <QWidget>

namespace {
// An owner that is null or no widget gives a null parent, so the dialog opens without one.
QWidget* dialogParent(QObject* AOwner)
{
    auto* w = qobject_cast<QWidget*>(AOwner);
    return w ? w->window() : nullptr;
}
} // namespace

QString TqvQtFileChooser::OpenFile(QObject* AOwner, const QString& AFileName)
{
    return QFileDialog::getOpenFileName(dialogParent(AOwner), QObject::tr("Open"), AFileName,
                                        QObject::tr("All files (*)"), nullptr, QFileDialog::DontUseNativeDialog);
}

QString TqvQtFileChooser::OpenPicture(QObject* AOwner, const QString& AFileName)
{
    QStringList masks;
    // Formats png and jpg become "*.png *.jpg", separated by spaces as Qt's filter syntax needs.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        masks << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString filter = QObject::tr("Pictures (%1);;All files (*)").arg(masks.join(QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(dialogParent(AOwner), QObject::tr("Open Picture"), AFileName, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString TqvQtFileChooser::ChooseFolder(QObject* AOwner, const QString& AFolder)
{
    return QFileDialog::getExistingDirectory(dialogParent(AOwner), QObject::tr("Browse for Folder"), AFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

void InstallFileChoosers()
{
    // Static, so the address handed to the service stays valid after this function returns.
    static TqvQtFileChooser chooser;
    SetFileChooser(&chooser);
}
