// Writes the automation type library's D-Bus introspection XML and its
// enumeration header from the table: qvtypelibgen <xml file> <header file>.
#include "scripting/com/qvTypeLibrary.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {
bool Write(const char* AFileName, const QString& AText)
{
    QSaveFile f(QString::fromLocal8Bit(AFileName));
    if (!f.open(QIODevice::WriteOnly) || f.write(AText.toUtf8()) < 0 || !f.commit()) {
        std::fprintf(stderr, "qvtypelibgen: cannot write %s\n", AFileName);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvtypelibgen <xml file> <header file>\n");
        return 2;
    }
    const TAutoTypeLibrary& library = Quarvelle9TypeLibrary();
    return Write(argv[1], AutoDBusLibraryXML(library)) && Write(argv[2], AutoEnumerationHeader(library)) ? 0 : 1;
}
