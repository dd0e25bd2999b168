#pragma once
// Reads the archives that carry an object tree: job archives and template
// archives. Both are a ZIP file holding payload entries (the stored bytes of
// large image and large file properties, named by the owner's path relative
// to the archive's top object, "\" and the payload's file name) and
// "XMLData.XML" with the tree.
//
// An archive comes from outside: the entry count and the sizes the entries
// declare are checked against the extraction caps of the settings before
// anything is read, every read counts the bytes it really gets, nothing is
// ever extracted to a path made from an entry name (payloads are looked up
// by the names this program forms from its own objects and handed to the
// storage), only GUIDs of the usual form name a payload, and classes that
// would make a storage, an alias, a root or settings object are refused.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <pugixml.hpp>

class TqvLargeFileProperty;
class TqvLargeImageProperty;
class TqvStorage;
class TqvTreeObject;
struct zip;

class TqvArchiveTreeReader
{
public:
    TqvArchiveTreeReader();
    ~TqvArchiveTreeReader();
    TqvArchiveTreeReader(const TqvArchiveTreeReader&) = delete;
    TqvArchiveTreeReader& operator=(const TqvArchiveTreeReader&) = delete;

    // Opens the archive and indexes its entries. Raises EqvException with
    // the reason (not a ZIP file, too many entries, too large).
    void Open(const QString& AFileName);
    // Extracts and parses "XMLData.XML", holding its text once (the
    // document parses it in place). AProgress is told the bytes read so far
    // out of all of them; false from it stops the reading (the result is
    // then false). Raises EqvException when the entry is missing, is no
    // well-formed XML document, passes MaxXMLBytes, expands more than the
    // outside-XML limit allows or holds markup for a tree far larger than
    // its text.
    bool LoadXML(const std::function<bool(qint64 APosition, qint64 ASize)>& AProgress = {});
    // Checks an XML entry before it is read, by the sizes it declares:
    // raises EqvException, naming it ASource, when it declares none, expands
    // more than the outside-XML limit allows, passes AMaxBytes or is larger
    // than the caps leave. Its size otherwise.
    qint64 CheckXMLEntry(int AIndex, const QString& ASource, qint64 AMaxBytes) const;
    // The root element ("Item") of the parsed document.
    pugi::xml_node RootElement() const;
    QString FileName() const { return FFileName; }
    // The opened archive (for a storage's UnZipExtraFiles and the comment).
    zip* Zip() const { return FZip; }

    // The entry named by the path segments (object names, not encoded) and
    // the file name, compared exactly after percent-decoding each segment of
    // the stored names; -1 when none.
    int FindEntry(const QStringList& APath, const QString& AFileName) const;
    // The first entry named by the path and "<AStem>.<any extension>"; its
    // extension (without the dot) goes to AExtension. -1 when none.
    int FindEntryByStem(const QStringList& APath, const QString& AStem, QString* AExtension = nullptr) const;
    // The bytes of an entry, checked against what the caps leave. Raises
    // EqvException on a read failure or when the caps are passed.
    // AMaxBytes (when not negative) bounds what is read: an entry larger
    // raises AFailure before its text is read whole.
    QByteArray ReadEntry(int AIndex, qint64 AMaxBytes = -1, const QString& AFailure = QString());

    // Reads an image payload "<path>\<property GUID>.*" into the property,
    // hands it to the storage and drops it from memory. False when there is
    // no entry (or the property's GUID is not of the usual form); raises
    // EqvException when the entry cannot be read or the image not loaded.
    bool ImportLargeImage(TqvLargeImageProperty* AProperty, const QStringList& APath, TqvStorage* AStorage);
    // Hands the first of the entries "<path>\<name>" for the names given to
    // the storage for the property. False when none is present.
    bool ImportLargeFile(TqvLargeFileProperty* AProperty, const QStringList& APath, const QStringList& ANames,
                         TqvStorage* AStorage);

    // An empty object for an element, of the class its "Class" names: nil
    // without a "Class"; a plain tree object for an unknown class; a
    // TqvItem (and an action-log line) for a class derived from the
    // storage, alias, root or settings classes. With AKeepGUID the element's
    // "GUID" is forced on it.
    static TqvTreeObject* CreateObject(pugi::xml_node AElement, bool AKeepGUID);
    // Adds an object read from an archive to AParent's children. A list
    // renumbers an item that lands last to the highest index + 1, so the
    // next element (read with that index) would go in front of it and every
    // pair of siblings would swap: the order index the element was read
    // with is put back, keeping the archive's order.
    static void AddChildInOrder(TqvTreeObject* AParent, TqvTreeObject* AObject);
    // Whether objects of the class may come from an archive.
    static bool ClassAllowed(const TqvTreeObject* AObject);
    // A GUID in braces of the {8-4-4-4-12} form.
    static bool IsPayloadGUID(const QString& AGUID);
    // The names of the objects from ATop's child down to AObject.
    static QStringList PathSegments(const TqvTreeObject* ATop, const TqvTreeObject* AObject);
    // "%XX" sequences decoded; a broken sequence stays as it is.
    static QString DecodeSegment(const QString& ASegment);
    // The number of elements below AElement: the elements of its "Items"
    // and, for each of them, their own count.
    static int TotalNodeCount(pugi::xml_node AElement);

    // The largest tree read (cArchiveTreeXMLMaxBytes; tests lower it).
    static qint64 MaxXMLBytes;

private:
    static QString Key(const QStringList& APath, const QString& AFileName);

    QString FFileName;
    zip* FZip = nullptr;
    pugi::xml_document FDocument;
    // Decoded names (see Key) to entry indexes; and "<path>\<stem>" to the
    // entries with that stem, in archive order.
    QHash<QString, int> FEntries;
    QHash<QString, QList<int>> FStems;
    QHash<int, QString> FExtensions;
    // What the caps still allow to be read.
    qint64 FBudget = 0;
};
