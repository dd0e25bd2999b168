/*
 * Hands archive names to the two import dialogs and registers the object that does so.
 */
#include "jobs/qvArchiveImports.h"

#include "estimating/templates/ImportTemplateItemsForm.h"
#include "jobs/ImportVorneJobUnit.h"

bool TqvArchiveImports::Execute(const QString& AFileName) { return TImportVorneJobForm::Execute(AFileName); }

bool TqvArchiveImports::ImportTemplateArchive(const QString& AFileName)
{
    return TImportTemplateItemsForm::Execute(AFileName);
}

void InstallArchiveImports()
{
    // Static, so the address handed over stays valid after this function returns.
    static TqvArchiveImports imports;
    SetJobArchiveImport(&imports);
}
