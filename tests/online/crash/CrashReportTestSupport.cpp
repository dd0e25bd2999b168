/*
 * The ZIP helpers unpack an archive held in memory, the file variant merely loading it first.
 * RunCrashDialog acts on the dialog from a timer that fires inside the modal loop.
 * RealExceptionText records the stack frames of one throw and has ExceptionText format them.
 */
#include "CrashReportTestSupport.h"

#include "base/qvExceptions.h"
#include "shell/qvThrowTrace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <typeinfo>
#include <vector>
#include <zip.h>

bool ReadZip(const QByteArray& AData, const QString& APassword, QList<std::pair<QString, QByteArray>>& AEntries)
{
    AEntries.clear();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(AData.constData(), zip_uint64_t(AData.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // Once opening succeeds the archive owns the source and zip_close frees it; only after a
        // failed open is it still ours to free.
        if (source)
            zip_source_free(source);
        return false;
    }
    bool ok = true;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && ok; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        zip_file_t* f = zip_fopen_index_encrypted(archive, zip_uint64_t(i), 0, APassword.toUtf8().constData());
        if (!f) {
            ok = false;
            break;
        }
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        // A short read counts as failure and ends the loop, though the entry is still appended;
        // after false, AEntries may hold part of the archive.
        ok = zip_fread(f, data.data(), st.size) == zip_int64_t(st.size);
        zip_fclose(f);
        AEntries.append({QString::fromUtf8(st.name), data});
    }
    zip_close(archive);
    return ok;
}

bool ReadZipFile(const QString& AFileName, const QString& APassword, QList<std::pair<QString, QByteArray>>& AEntries)
{
    QFile f(AFileName);
    // If the file cannot be opened, ReadZip is not reached and AEntries keeps its old contents.
    return f.open(QIODevice::ReadOnly) && ReadZip(f.readAll(), APassword, AEntries);
}

int RunCrashDialog(TForm_EurekaException* ADialog, const std::function<void()>& AActions)
{
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!done && ADialog->InformationRead()) {
            // Set before the actions run, so a tick during them cannot start them again.
            done = true;
            AActions();
        } else if (clock.elapsed() > 20000) {
            ADialog->Close();
        }
    });
    poll.start();
    return ADialog->ShowModal();
}

// noinline keeps a stack frame of its own for this function, which the hook test expects to find
// by name in sMethod.
[[gnu::noinline]] void ThrowForCrashTest() { throw EqvException(QStringLiteral("crash test error")); }

QStringList RealExceptionText()
{
    qvThrowTrace::SetRecording(true);
    std::vector<void*> frames;
    QString type;
    try {
        ThrowForCrashTest();
    } catch (const std::exception& e) {
        int count = 0;
        void* const* raw = qvThrowTrace::LastFrames(count);
        // Copied inside the handler, so the text below is built from our own frames after
        // recording is off.
        frames.assign(raw, raw + count);
        type = QStringLiteral("EqvException");
    }
    qvThrowTrace::SetRecording(false);
    return ExceptionText(type, QStringLiteral("crash test error"), frames.data(), int(frames.size()));
}
