// Compiles arbitrary text as a script of the dialect QV_FUZZ_DIALECT
// (qdPascal or qdBasic, one target each) and frees the result:
// every input must give a program or a compile error, never a crash, a
// leak or a hang. Scripts are never run here.
#include "platform/scripter/qsEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    // One engine: its standard library is costly to set up and compiling
    // leaves it unchanged.
    static TqsEngine* engine = new TqsEngine(QV_FUZZ_DIALECT);
    engine->SetSource(QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    try {
        engine->Compile();
    } catch (const EqsScriptError&) {
    }
    // Compiled programs are cached process-wide; start each input afresh.
    TqsEngine::ClearCache();
    return 0;
}
