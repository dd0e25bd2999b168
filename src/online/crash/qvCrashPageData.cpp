/*
 * Collects the files that belong to a page and its job and turns them into one enciphered archive.
 * GatherPageFiles climbs from the page to the job, noting each folder, and lists the files;
 * GetPageStructure zips them in memory under names relative to the job's folder and passes the
 * archive to EncryptStream. Both answer a failure with an empty result and a reason in AError.
 */
#include "online/crash/qvCrashPageData.h"

#include "base/qvExceptions.h"
#include "model/qvTreeObjects.h"
#include "online/crash/qvCrashPackage.h"
#include "online/crash/qvRC4.h"
#include "storage/qvFolderStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

QStringList GatherPageFiles(TqvTreeObject* APage, QString& AJobFolder, QString& AError)
{
    if (!APage) {
        AError = QStringLiteral("no page is open");
        return {};
    }
    auto* storage = dynamic_cast<TqvFolderStorage*>(TqvStorage::NearestStorage(APage, true));
    QString pageFolder;
    if (!storage || !storage->GetFolderPathToObject(APage, pageFolder, false)) {
        AError = QStringLiteral("the page has no folder of its own");
        return {};
    }
    // The folders from the page up to its job (the open job, else the
    // topmost object below the storage).
    QStringList folders{pageFolder};
    TqvTreeObject* job = APage;
    TqvTreeObject* openJob = OpenJob();
    // For a page in a section of the open job this notes the folders of page, section and job, so
    // the last one is the job's. When the open job is not among the parents, the climb ends at the
    // object directly below the storage.
    while (job != openJob && job->Parent() && job->Parent() != storage) {
        job = job->Parent();
        QString folder;
        if (!storage->GetFolderPathToObject(job, folder, false))
            break;
        folders << folder;
    }
    AJobFolder = folders.last();

    QStringList files;
    auto add = [&files](const QString& AFile) {
        if (!files.contains(AFile))
            files << AFile;
    };
    for (const QString& name : {QStringLiteral("AutoLists"), QStringLiteral("RememberValues"), QStringLiteral("Takeoff")}) {
        // A page that is its own job is not searched for these folders.
        TqvTreeObject* child = job != APage ? job->FindChild(name) : nullptr;
        QString folder;
        if (!child || !storage->GetFolderPathToObject(child, folder, false))
            continue;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext())
            found << it.next();
        // QDirIterator promises no order; sorting makes the order of the entries repeatable.
        found.sort();
        for (const QString& f : found)
            add(f);
    }
    // Unlike the loop above, this takes only the files lying directly in each folder, without
    // going into subfolders.
    for (const QString& folder : folders)
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            add(f.absoluteFilePath());
    if (files.isEmpty())
        AError = QStringLiteral("no file of the page was found");
    return files;
}

QByteArray GetPageStructure(TqvTreeObject* APage, QStringList& AFiles, QString& AError)
{
    QString jobFolder;
    AFiles = GatherPageFiles(APage, jobFolder, AError);
    if (AFiles.isEmpty())
        return {};
    const QDir base(jobFolder);
    std::vector<std::pair<QString, QByteArray>> entries;
    // One unreadable file gives up the whole archive; AFiles still holds the gathered names then.
    for (const QString& name : AFiles) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            AError = QStringLiteral("%1 could not be read").arg(name);
            return {};
        }
        entries.emplace_back(base.relativeFilePath(name), f.readAll());
    }
    QByteArray archive;
    try {
        // Built in memory: no work file is left anywhere.
        archive = ZipInMemory(entries, CrashPackagePassword(), 9);
    } catch (const EqvException& e) {
        AError = e.Message();
        return {};
    }
    const QByteArray result = EncryptStream(archive, CrashPagePassPhrase());
    QCoreApplication::processEvents();
    return result;
}
