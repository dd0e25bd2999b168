/*
 * Wraps libzip for making archives: one routine opens an archive file on disk, the other builds a
 * whole ZIP in a memory buffer and returns its bytes. Both turn a failure into an EqvException
 * that carries libzip's own wording where there is one. In memory the order is fixed: open over a
 * buffer source, add the entries, close the archive, which writes it, and only then read the
 * buffer back.
 */
#include "base/qvZipFiles.h"

#include "base/qvExceptions.h"

#include <QFile>
#include <zip.h>

QString ZipErrorText(int ACode)
{
    zip_error_t error;
    zip_error_init_with_code(&error, ACode);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

zip_t* CreateZipArchive(const QString& AFileName)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(AFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw EqvException(QStringLiteral("Unable to create \"%1\": %2").arg(AFileName, ZipErrorText(code)));
    return archive;
}

QByteArray ZipInMemory(const std::vector<std::pair<QString, QByteArray>>& AEntries, const QString& APassword,
                       int ALevel, bool AArchiveAttribute)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory)
        throw EqvException(QStringLiteral("The archive could not be made in memory"));
    // The archive takes over one reference to the source and releases it on closing; this extra
    // one keeps the buffer alive so it can be read afterwards.
    zip_source_keep(memory);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    // Copies the reason text before discarding the archive that holds it, and always throws, so
    // nothing after a call to it runs.
    auto fail = [&](const QString& AWhat) {
        const QString reason = QString::fromUtf8(archive ? zip_strerror(archive) : zip_error_strerror(&error));
        if (archive)
            zip_discard(archive);
        zip_source_free(memory);
        zip_error_fini(&error);
        throw EqvException(AWhat + QStringLiteral(": ") + reason);
    };
    if (!archive)
        fail(QStringLiteral("The archive could not be opened in memory"));
    const QByteArray password = APassword.toUtf8();
    for (const auto& [name, data] : AEntries) {
        // The 0 leaves the bytes with the caller. libzip reads them only in zip_close, so AEntries
        // must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // libzip takes the source over only when the add succeeds, so a failed one is freed
            // here.
            zip_source_free(source);
            fail(QStringLiteral("%1 could not be added").arg(name));
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(ALevel));
        if (AArchiveAttribute)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0x20);
        if (!password.isEmpty() &&
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.constData()) < 0)
            fail(QStringLiteral("%1 could not be encrypted").arg(name));
    }
    zip_set_archive_comment(archive, nullptr, 0);
    if (zip_close(archive) < 0)
        fail(QStringLiteral("The archive could not be written"));
    archive = nullptr;
    QByteArray result;
    zip_stat_t st;
    if (zip_source_stat(memory, &st) == 0 && zip_source_open(memory) == 0) {
        result.resize(qsizetype(st.size));
        const zip_int64_t read = zip_source_read(memory, result.data(), st.size);
        zip_source_close(memory);
        if (read != zip_int64_t(st.size))
            result.clear();
    }
    zip_source_free(memory);
    zip_error_fini(&error);
    // A failed reopen and a short read both leave the result empty, so this one test catches
    // either.
    if (result.isEmpty())
        throw EqvException(QStringLiteral("The archive could not be read back from memory"));
    return result;
}
