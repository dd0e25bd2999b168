// A workbook attached to a copied object: the archive and its XML parts come
// from outside. The rewriter must refuse what it cannot read, quickly and
// without taking the memory a part merely declares.
//
// An input that begins with "PK" is the archive itself (the archive layer).
// Any other input lists parts, each after a line "@@ <part name>", and is
// packed into an archive here, so that mutations reach the XML of the parts
// (relationship targets, comments, cells) instead of failing the archive's
// checksums.
#include "ReadersFuzzSupport.h"
#include "model/qvCopyMove.h"
#include "model/qvExcelGUIDs.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace {
// The source GUID the seed workbooks link to.
const char* const cSource = "{11111111-2222-3333-4444-555555555555}";

bool PackParts(const QByteArray& AText, const QString& AFile)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    const QByteArray text = "\n" + AText;
    qsizetype at = text.indexOf("\n@@ ");
    while (at >= 0) {
        const qsizetype nameStart = at + 4;
        const qsizetype nameEnd = text.indexOf('\n', nameStart);
        if (nameEnd < 0)
            break;
        const QByteArray name = text.mid(nameStart, nameEnd - nameStart);
        const qsizetype next = text.indexOf("\n@@ ", nameEnd);
        const QByteArray content = text.mid(nameEnd + 1, next < 0 ? -1 : next - nameEnd - 1);
        void* data = malloc(size_t(std::max<qsizetype>(content.size(), 1)));
        memcpy(data, content.constData(), size_t(content.size()));
        zip_source_t* src = zip_source_buffer(z, data, zip_uint64_t(content.size()), 1);
        if (!src || zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE) < 0) {
            if (src)
                zip_source_free(src);
            else
                free(data);
        }
        at = next;
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QTemporaryDir& dir = FuzzSetup();
    static TqvTreeObject* copy = [] {
        TqvTreeObject* o = TqvTreeObject::New<TqvTreeObject>(nullptr);
        o->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("7.5"));
        o->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Label"), QStringLiteral("North"));
        return o;
    }();
    TqvGUIDMap map;
    map.Add(QString::fromLatin1(cSource), copy);
    const QString file = dir.filePath(QStringLiteral("input.xlsx"));
    const QByteArray input(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    QFile::remove(file);
    if (input.startsWith("PK")) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(input);
    } else if (!PackParts(input, file)) {
        return 0;
    }
    ReplaceGUIDsInExcel(file, &map);
    LegacyExcelFiles().clear();
    return 0;
}
