#pragma once
// The template archive (".VorneTemplates"): one template tab's whole item
// tree as object XML in "XMLData.XML" (the last entry, readable, lines
// ending with CR LF) and, before it, the payloads of its large image and
// large file properties under "<path from the tab>\<file name>". The path's
// segments are encoded as the job archive encodes them.
#include <QString>

class TqvTreeObject;

// The archive's extension and the save and open dialogs' filter.
inline constexpr char cTemplateArchiveExtension[] = ".VorneTemplates";
inline constexpr char cTemplateArchiveFilter[] = "Vorne Template Files (*.VorneTemplates)";

// Writes ATab and everything below it to AFileName; an existing file is
// replaced only once the archive is complete. Raises EqvException naming
// what failed.
void ExportTemplateTab(TqvTreeObject* ATab, const QString& AFileName);
