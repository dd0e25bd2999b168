#pragma once
// The import of a plugin package: shows its name, version and description,
// warns when it asks for a newer program, asks before it installs code
// (scripts, formulas in expression mode, event properties; none of it runs
// before the answer, and No takes the whole import back),
// makes the user agree to its terms, and merges its six entries into the
// standard folders, matching objects already there by GUID. Objects of the
// root, the standard folders and the settings are never matched; entries
// never leave their folder; everything imported is posted, also after a
// cancel. When item types came in, it offers to restart the program.
#include <QDialog>
#include <QStringList>

#include "model/qvObjectGuard.h"

#include <functional>
#include <pugixml.hpp>

class QLabel;
class QPushButton;
class TqvArchiveTreeReader;
class TqvTreeObject;

class TImportPluginPackageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportPluginPackageForm(QWidget* AOwner = nullptr);
    ~TImportPluginPackageForm() override;

    // The whole import of the package file, dialog included.
    static void Execute(const QString& AName);
    // Starts the program again and quits this one in order (replaced by
    // tests).
    static std::function<void()> RestartProgram;

    // Imports one XML entry into the folder at ALocation (a path from Root).
    void Process(const QString& AFile, const QString& ALocation);
    // Imports one "Item" element below AParent; APath holds the names of the
    // elements above it within the entry (the payload path).
    void LoadItem(pugi::xml_node ANode, TqvTreeObject* AParent, const QString& AFile, TqvTreeObject* ARootParent,
                  const QStringList& APath = QStringList());
    // The imported objects that carry a script, as lines for the question:
    // the path, the scripts, and "runs at start-up" for a plugin the
    // start-up pass would run. Types are followed by name, so a type merged
    // later in the same import counts.
    QStringList ScriptLines();

    TqvArchiveTreeReader* Zip = nullptr;
    bool FCancel = false;
    pugi::xml_document XML;
    QString FRequireVersion;
    QString FName;
    QString FTerms;
    bool FNeedsRestart = false;
    // What was refused and why (also in the action log).
    QStringList Skipped;

    QLabel* lblTitle = nullptr;
    QLabel* lblSubTitle = nullptr;
    QLabel* lblHeading = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* pnlWarning = nullptr;
    QLabel* lblBegin = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;

    // Reads the comment and fills the dialog (Execute's steps 2 and 3).
    void ReadComment();
    // The Next button.
    void btnNextClick();

protected:
    void reject() override;
    void closeEvent(class QCloseEvent* AEvent) override;

private:
    // Records what was refused (and logs it); AShown: the user was told
    // already, else the end of the import tells it.
    void Skip(const QString& AWhy, bool AShown = false);
    TqvTreeObject* TargetFolder(const QString& AFile, const QString& ALocation);
    bool Protected(TqvTreeObject* AObject, TqvTreeObject* ARootParent) const;
    void ImportPayloads(TqvTreeObject* AObject, const QString& AFile, const QStringList& APath);
    // Asks about ScriptLines (nothing to ask: true); true on Yes.
    bool ConsentToScripts();
    // The payload files and a plugin's first computation of an applied
    // object, once the user agreed.
    void FinishObject(TqvTreeObject* AObject, const QString& AFile, const QStringList& APath);

    struct TImportedObject
    {
        TqvGuardedRef<TqvTreeObject> Object;
        QString File;
        QStringList Path;
    };
    // The objects this import applied, in import order.
    QList<TImportedObject> FApplied;

    // Refusals not shown to the user yet.
    QStringList FUnshown;
    bool FImporting = false;
    bool FDone = false;
};
