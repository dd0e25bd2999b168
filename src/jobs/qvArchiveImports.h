#pragma once
// The program's imports of archives: a job archive (".VorneJob") through
// the job import dialog, a template archive (".VorneTemplates") through the
// template import dialog. One object answers the archive-import seam; the
// Unzip command, the command line and the hand-over all reach it.
#include "model/qvServices.h"

class TqvArchiveImports : public IqvJobArchiveImport
{
public:
    bool Available() override { return true; }
    bool Execute(const QString& AFileName) override;
    // The template archive's import, reached by the hand-over.
    bool ImportTemplateArchive(const QString& AFileName);
};

// Installs TqvArchiveImports (program start-up).
void InstallArchiveImports();
