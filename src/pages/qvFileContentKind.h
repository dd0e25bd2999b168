#pragma once
// What a plan file holds, told from its first bytes, for telling the user
// when a file's content is not what its name says.
#include <QByteArray>
#include <QString>

struct TqvFileContentKind
{
    QString Name;      // "a DXF drawing"; empty when not recognised
    QString Extension; // the usual extension for it ("dxf"); empty for kinds no plan file is
};

TqvFileContentKind FileContentKind(const QByteArray& AHead);

// The message for a file whose content is another kind than its extension
// names ("plan.dwg" holding a DXF drawing); empty when the content is of its
// extension's kind or not recognised.
QString FileContentKindMismatch(const QString& AFileName);
