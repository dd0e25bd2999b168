#pragma once
// The job archive: one ZIP file that carries a job to another machine. It
// holds, in the order the tree is walked, one entry per stored large image
// and large file of the objects below the job, then "XMLData.XML" with the
// job's object tree (each object element holding "Properties" then "Items").
//
// Entry names are the object's path relative to the job, "\" between the
// segments, then "\" and the payload's file name. A segment that an
// extracting tool could read as a way out of its folder is percent-encoded
// (see JobArchiveSegment); the importer decodes every segment with
// percent-decoding before it compares names.
#include <QByteArray>
#include <QString>

#include <functional>

class TqvLargeImageProperty;
class TqvStorage;
class TqvTreeObject;

// The name of the entry holding the object tree.
inline constexpr char cJobArchiveXMLEntry[] = "XMLData.XML";
// The archive file's extension, with its dot.
inline constexpr char cJobArchiveExtension[] = ".VorneJob";

// One name as an entry-name segment: "%", "/", "\", ":" and control
// characters become "%XX"; the names "." and ".." become "%2E" and "%2E%2E".
// Every other name stays as it is.
QString JobArchiveSegment(const QString& AName);
// The object's path relative to the job (the job's child first), each name
// encoded by JobArchiveSegment and joined by "\".
QString JobArchivePath(const TqvTreeObject* AJob, const TqvTreeObject* AObject);

// The payload an archive holds for a large image property, in its owner's
// folder: the stored file, copied as it is, or else the picture held only in
// memory, encoded, under the property's GUID. A property that only shows
// another object's picture (a page's "Image" whose formula is "..\Image")
// holds none of its own: its reference travels in the tree and the picture
// once, with its owner, so it has no payload. Every archive writer asks here.
struct TqvArchivedPicture
{
    // The payload's file name, encoded as an entry-name segment; empty: no
    // payload.
    QString FileName;
    // The stored file to copy; empty when Bytes hold the picture.
    QString StoredFile;
    QByteArray Bytes;
};
TqvArchivedPicture ArchivedPicture(TqvStorage* AStorage, TqvLargeImageProperty* AProperty);

// Which objects below the job an archive keeps: false leaves the object and
// its whole branch out. None keeps everything.
using TqvJobArchiveFilter = std::function<bool(const TqvTreeObject* AObject)>;
// Progress while the archive is compressed: the file being compressed (its
// path, or the entry name of a payload held in memory) and the overall
// percentage, 0 to 100.
using TqvJobArchiveProgress = std::function<void(const QString& AFileName, int APercent)>;

// Writes the job and its payloads to AFileName (an existing file is replaced
// only once the whole archive is written; a failure leaves it as it was and
// no temporary file behind). Raises EqvException with a message naming what
// failed (a payload that cannot be read names its file). AKeep chooses the
// objects kept (the job itself is always written); AProgress follows the
// compression.
void WriteJobArchive(TqvTreeObject* AJob, const QString& AFileName, const TqvJobArchiveFilter& AKeep = {},
                     const TqvJobArchiveProgress& AProgress = {});
