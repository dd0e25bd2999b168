// A language file ("*.qvl") from the program folder: read and checked as a
// whole, every text looked up.
#include "ReadersFuzzSupport.h"
#include "base/qvLocalize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzSetup();
    TqvLanguageFile file;
    QString error;
    if (file.LoadFromData(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)),
                          QStringLiteral("fuzz.qvl"), error)) {
        for (int id : {1, 2, 3, 100, 1000})
            file.GetString(id);
    }
    return 0;
}
