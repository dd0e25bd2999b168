/*
 * Reads a whole archive into memory through libzip, pairing each entry's name with a buffer of its
 * uncompressed size.
 */
#include "ZipEntries.h"

#include <QFile>
#include <zip.h>

QList<QPair<QString, QByteArray>> ZipEntries(const QString& AFileName)
{
    QList<QPair<QString, QByteArray>> r;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY, &error);
    if (!z)
        return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray bytes(qsizetype(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        r.append({QString::fromUtf8(st.name), bytes});
    }
    // Discarding frees the archive without writing to it; the names were copied by fromUtf8,
    // because libzip's pointers end here.
    zip_discard(z);
    return r;
}
