/*
 * Builds the object tree for a test, writes and reads packages as zip files, and drives the export
 * and import dialogs. SetUp installs the plugin tools and then makes the folders, so a test starts
 * from a posted tree. A package comes either from the export wizard or from WritePackage, which
 * takes the pairs filled in by Entries and the text formatted by PackageComment. Import registers
 * its handler before it opens the modal dialog, and leaves what was shown and said in fields of
 * the fixture for the test to check.
 */
#pragma once
// Shared by the plugin package tests: a tree with the standard folders, the
// storage "Local" with its templates on a folder of its own, the plugin tools
// installed, and helpers to read packages back and to write packages of the
// test's own with libzip.
#include "QStringPrinting.h"
#include "../../shell/ShellTestScope.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "ZipEntries.h"

#include "base/qvPluginPackages.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "scripting/plugins/gui/ExportPluginPackageForm.h"
#include "scripting/plugins/gui/ImportPluginPackageForm.h"
#include "scripting/plugins/gui/qvPluginPackageFile.h"
#include "scripting/plugins/gui/qvPluginTools.h"
#include "scripting/plugins/qvPlugins.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUuid>
#include <sstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>


// The comment of an archive.
inline QString ArchiveComment(const QString& AFileName)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY, &error);
    // The marker text lets a test tell a file that can't be opened from an archive whose comment
    // is empty.
    if (!z)
        return QStringLiteral("<no archive>");
    int length = 0;
    // The raw flag returns the stored bytes without libzip guessing their encoding. An archive
    // without a comment gives null, which becomes an empty string.
    const char* c = zip_get_archive_comment(z, &length, ZIP_FL_ENC_RAW);
    const QString r = c ? QString::fromUtf8(c, length) : QString();
    // The archive owns the bytes behind c, so it may go only after they are copied into r.
    // Discarding closes it without writing.
    zip_discard(z);
    return r;
}

// A package written with libzip: the entries in order and the comment.
inline void WritePackage(const QString& AFileName, const QList<QPair<QString, QByteArray>>& AEntries,
                         const QString& AComment)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // An ASSERT needs a function returning void and leaves only this helper, so the calling test
    // runs on after a failure here.
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : AEntries) {
        // libzip reads the data as late as zip_close, so each entry gets a copy that outlives the
        // loop. The final 1 passed to zip_source_buffer makes libzip free it, hence malloc. One
        // byte is the least asked for, as malloc(0) may return null; the source's length still
        // stays 0 for an empty entry.
        auto* copy = static_cast<char*>(malloc(size_t(std::max<qsizetype>(1, data.size()))));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* s = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        // The result is the index of the new entry, so 0 is a success for the first one and only
        // negative values fail.
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8), 0) << name.toStdString();
    }
    const QByteArray comment = AComment.toUtf8();
    // The length is cast to 16 bits, so a comment must stay within 65535 bytes.
    zip_set_archive_comment(z, comment.constData(), zip_uint16_t(comment.size()));
    // The package is written to disk by the close, so its result is the one that counts.
    ASSERT_EQ(zip_close(z), 0);
}

// The six entries with empty roots but the ones given.
inline QList<QPair<QString, QByteArray>> Entries(const QMap<QString, QByteArray>& AGiven)
{
    QList<QPair<QString, QByteArray>> r;
    // The order is that of the section table. Keys of AGiven must equal a section's entry name,
    // and other keys are ignored.
    for (const TqvPluginPackageSection& s : PluginPackageSections())
        r.append({s.Entry, AGiven.value(s.Entry, "<" + s.RootName.toUtf8() + "/>")});
    return r;
}

inline QString PackageComment(const QString& AName, const QString& AExtra = QString())
{
    // AExtra stands directly before Description and must end with its own line break:
    // "Terms=t\r\n" becomes a line of its own, while text without the break would run into
    // "Description=d".
    return QStringLiteral("Name=%1\r\nTimestamp=1\r\nMajVer=2\r\nMinVer=3\r\nBuild=4\r\n%2Description=d\r\nFileVer=1")
        .arg(AName, AExtra);
}

class PackageFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        InstallPluginTools();
        MakeStandardFolders();
    }
    void TearDown() override
    {
        SetPluginPackages(nullptr);
        // Carries out pending deleteLater calls while the sandbox, the dialog service and the
        // shell scope still exist, since members are destroyed only after TearDown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lists, Estimating and Reports, and the storage "Local" with its
    // templates on a folder of the sandbox.
    void MakeStandardFolders(bool ATemplates = true)
    {
        NewChangeGroup(QStringLiteral("Fixture"));
        for (const char* name : {"Lists", "Estimating", "Reports"})
            Root()->Items()->FindOrNew(QString::fromLatin1(name), TqvFolder::StaticClass());
        TqvTreeObject* storages = Root()->FindObject(QStringLiteral("\\Storages"));
        Local = TqvTreeObject::New<TqvFolderStorage>(storages, false, QString(), QStringLiteral("Local"));
        Local->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(Sandbox.filePath(QStringLiteral("local")));
        // Without templates the member Templates isn't assigned and stays null in a new fixture.
        if (ATemplates)
            Templates = Local->Items()->FindOrNew(QStringLiteral("Templates"), TqvFolder::StaticClass());
        PostChanges();
    }
    TqvTreeObject* Folder(const QString& AName) { return Root()->FindObject(QStringLiteral("\\") + AName); }

    template <class T = TqvItem>
    T* New(TqvTreeObject* AParent, const QString& AName, const QString& AType = QString())
    {
        NewChangeGroup(QStringLiteral("New"));
        T* o = TqvTreeObject::New<T>(AParent, false, AType, AName);
        PostChanges();
        return o;
    }
    void Set(TqvTreeObject* AObject, const QString& AName, const QString& AFormula)
    {
        NewChangeGroup(QStringLiteral("Edit"));
        AObject->Properties()->SetValue(AName, Value(AFormula), TqvTextProperty::StaticClass());
        PostChanges();
    }
    static QString Formula(TqvTreeObject* AObject, const QString& AName)
    {
        // A null object and a missing property both give the marker text, so a comparison fails
        // readably instead of crashing.
        TqvProperty* p = AObject ? AObject->Properties()->ByName(AName) : nullptr;
        return p ? p->GetFormula() : QStringLiteral("<none>");
    }

    // A wizard with the name and the objects checked.
    std::unique_ptr<TExportPluginPackageForm> Wizard(const QString& AName)
    {
        // All six section trees are filled at once, so Check can find its node without walking
        // through the pages first.
        auto w = std::make_unique<TExportPluginPackageForm>();
        w->edtPluginName->setText(AName);
        for (int s = 0; s < 6; ++s)
            w->FillSectionTree(s);
        return w;
    }
    static void Check(TExportPluginPackageForm* AWizard, int ASection, TqvTreeObject* AObject)
    {
        QTreeWidgetItem* n = AWizard->NodeOf(ASection, AObject);
        ASSERT_NE(n, nullptr) << AObject->GetName().toStdString();
        n->setCheckState(0, Qt::Checked);
    }
    QString PackagePath(const QString& AName) const { return Sandbox.filePath(AName + QStringLiteral(".VornePluginPackage")); }

    static QByteArray EntryOf(const QString& AFile, const QString& AEntry)
    {
        // A missing entry and an empty one both come back empty; EntryNames tells them apart.
        for (const auto& [name, data] : ZipEntries(AFile))
            if (name == AEntry)
                return data;
        return QByteArray();
    }
    static QStringList EntryNames(const QString& AFile)
    {
        QStringList r;
        for (const auto& e : ZipEntries(AFile))
            r << e.first;
        return r;
    }

    // Runs the import dialog through Next and Finish.
    void Import(const QString& AFile, const std::function<void(TImportPluginPackageForm*)>& ABeforeNext = {})
    {
        Shown = nullptr;
        whenModal([this, ABeforeNext](QWidget* w) {
            auto* f = dynamic_cast<TImportPluginPackageForm*>(w);
            ASSERT_NE(f, nullptr);
            Shown = f;
            Heading = f->lblHeading->text();
            // isVisibleTo asks about the panel's own state within the form, so text left in a
            // hidden panel doesn't count as a warning.
            Warning = f->pnlWarning->isVisibleTo(f) ? f->pnlWarning->text() : QString();
            if (ABeforeNext)
                ABeforeNext(f);
            f->btnNext->click();
            // Finished: Next closes; still asking: the dialog is closed.
            if (f->isVisible() && f->btnNext->text() == QLatin1String("Finish"))
                f->btnNext->click();
            // A dialog left open would keep ExecuteImport from returning, and the test would hang.
            if (f->isVisible())
                f->close();
        });
        PluginPackages()->ExecuteImport(AFile);
        for (const auto& c : Dialogs.Calls)
            Said << c.Msg;
    }
    // Import appends here without clearing, so messages of several imports add up.
    QStringList Said;

    ScriptedDialogService Dialogs;
    TempDataDir Sandbox;
    TqvTreeObject* Local = nullptr;
    TqvTreeObject* Templates = nullptr;
    TImportPluginPackageForm* Shown = nullptr;
    QString Heading;
    QString Warning;
    // Declared last, so it is built after the dialog service and the sandbox and destroyed before
    // them.
    ShellTestScope Shell{ShellTestScope::WithoutShellServices};
};
