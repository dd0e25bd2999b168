/*
 * Implements three property kinds that carry bytes or a stored file rather than a computed value.
 * The file and stream kinds hold their bytes in a buffer of their own and write them as Base64
 * into both XML forms; the buffer counts only while IHandleData is set, so the two always change
 * together. The large file kind holds just a type and a naming option, passes the file to the
 * storage of its owner and gives the stored path as its result. Save, load and copy methods run
 * the base class first and then add their own part through shared helpers.
 */
#include "model/qvFileProperty.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvFiles.h"
#include "base/qvWholeFile.h"
#include "base/qvWindows.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvTreeObjects.h"
#include "storage/qvStorage.h"

namespace {
// Null when the owner's storage is of another class than TqvStorage, so callers test the result
// before using it.
TqvStorage* FileOwnerStorage(const TqvProperty* AProperty)
{
    return dynamic_cast<TqvStorage*>(Storage(AProperty->Owner()));
}

// QBuffer refuses setData while it is open, so the bytes go in before open. Each call makes a
// separate buffer, which is how copies of a property stay independent of each other.
std::shared_ptr<QBuffer> NewBuffer(QByteArray ABytes)
{
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(std::move(ABytes));
    buffer->open(QIODevice::ReadWrite);
    buffer->seek(0);
    return buffer;
}

// Takes all the bytes whatever the buffer's current position is: the three bytes "abc" become
// "YWJj".
QString Base64Of(const QBuffer& ABuffer) { return QString::fromLatin1(ABuffer.data().toBase64()); }

// Qt skips characters outside the Base64 alphabet by default, so a damaged attribute gives
// different bytes rather than an error.
QByteArray FromBase64(pugi::xml_attribute AAttribute) { return QByteArray::fromBase64(QByteArray(AAttribute.value())); }

// One line, vertically centred, after filling the rectangle.
void DrawLine(QPainter& ACanvas, const QRect& ARect, const QString& AText)
{
    ACanvas.fillRect(ARect, ACanvas.brush());
    ACanvas.drawText(ARect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, AText);
}

} // namespace

QString PayloadFileBaseName(const TqvProperty* AProperty)
{
    // The braces belong to the name, which makes 38 characters: 32 hexadecimal digits, 4 hyphens
    // and 2 braces. A text holding a path separator or a dot does not match, so it cannot lead to
    // another folder.
    static const QRegularExpression guid(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    if (!AProperty)
        return QString();
    const QString g = AProperty->GetGUID();
    if (guid.match(g).hasMatch())
        return g;
    DebugMessage(QStringLiteral("The GUID \"%1\" of the property %2 is no GUID: no file is kept for it.")
                     .arg(g, AProperty->FullPath()));
    return QString();
}

// ---- TqvFileProperty ------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvFileProperty, TqvProperty)

void TqvFileProperty::GetClassIdentifiers(QStringList& AList)
{
    // The list is assigned, not extended: whatever the caller had in it is gone.
    AList = {QStringLiteral("FileProperty"), QStringLiteral("TqvFileProperty")};
}

void TqvFileProperty::GetPropertyClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("File"), QStringLiteral("FileProperty"), QStringLiteral("TqvFileProperty")};
}

bool TqvFileProperty::UserSelectable() { return true; }

TqvFileProperty::~TqvFileProperty() = default;

void TqvFileProperty::WriteFileAttributes(pugi::xml_node ANode)
{
    // Without data no attribute is written at all, and ReadFileAttributes takes the missing
    // "FileData" as a property without a file. Writing the name alone would not bring it back on
    // loading.
    if (!IHandleData || !FData)
        return;
    SetAttributeText(ANode, "FileData", Base64Of(*FData));
    SetAttributeText(ANode, "Filename", FFileName);
    SetAttributeText(ANode, "FileType", FFileType);
}

// "FileData" decides the outcome. The name and type are read first, but a record that has them
// without "FileData" still ends with both cleared, so the property does not show a type for bytes
// it lacks.
void TqvFileProperty::ReadFileAttributes(pugi::xml_node ANode)
{
    if (HasAttribute(ANode, "Filename"))
        FFileName = AttributeText(ANode, "Filename");
    if (HasAttribute(ANode, "FileType"))
        FFileType = AttributeText(ANode, "FileType");
    if (pugi::xml_attribute a = FindAttributeNoCase(ANode, "FileData")) {
        FData = NewBuffer(FromBase64(a));
        IHandleData = true;
    } else {
        // A record without data is a property without a file (the state an
        // undo of "File Load" brings back).
        FData.reset();
        IHandleData = false;
        FFileName.clear();
        FFileType.clear();
    }
}

void TqvFileProperty::SaveToXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToXML(ANode);
    WriteFileAttributes(ANode);
}

void TqvFileProperty::SaveToNXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToNXML(ANode);
    WriteFileAttributes(ANode);
}

void TqvFileProperty::LoadFromXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromXML(ANode);
    ReadFileAttributes(ANode);
}

void TqvFileProperty::LoadFromNXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromNXML(ANode);
    ReadFileAttributes(ANode);
}

bool TqvFileProperty::DrawFormula(QPainter& ACanvas, const QRect& ARect)
{
    if (!IHandleData || !FData)
        return false;
    DrawLine(ACanvas, ARect, FFileType);
    return true;
}

void TqvFileProperty::GetAttributes(QStringList& AStrings) const
{
    TqvProperty::GetAttributes(AStrings);
    // Only the name and type go into the text, for example "FileName=report.pdf" and
    // "FileType=.pdf"; the bytes go through GetData. The XML attribute is spelled "Filename", the
    // key here "FileName".
    AStrings << QStringLiteral("FileName=") + FFileName << QStringLiteral("FileType=") + FFileType;
}

void TqvFileProperty::SetAttributes(const QStringList& AStrings)
{
    TqvProperty::SetAttributes(AStrings);
    QString key, value;
    for (const QString& line : AStrings) {
        // The list also holds the lines of the base class, so lines that are no key=value pair and
        // keys not known here are passed over without an error.
        if (!SplitAttributeLine(line, key, value))
            continue;
        if (KeyIs(key, "FileName"))
            FFileName = value;
        else if (KeyIs(key, "FileType"))
            FFileType = value;
    }
}

void TqvFileProperty::CopyAttributesFrom(const TqvProperty* AProperty)
{
    TqvProperty::CopyAttributesFrom(AProperty);
    if (const auto* f = dynamic_cast<const TqvFileProperty*>(AProperty); f && f != this) {
        FFileName = f->FFileName;
        FFileType = f->FFileType;
        // The bytes are the file: a copy of the property carries its own.
        IHandleData = f->IHandleData && f->FData;
        // A new buffer rather than a shared pointer: otherwise writing to one property's buffer
        // would change the other. QByteArray shares the bytes until one side writes, so a large
        // file is not duplicated at once.
        FData = IHandleData ? NewBuffer(f->FData->data()) : nullptr;
    }
}

namespace {
// Writes at the stream's current position, and nothing when the property has no data.
void WriteBytes(const std::shared_ptr<QBuffer>& AData, bool AOwned, QIODevice* AStream)
{
    if (AStream && AOwned && AData)
        AStream->write(AData->data());
}

// The whole stream from its start becomes the property's own bytes; an empty
// or missing stream leaves it without any.
void ReadBytes(std::shared_ptr<QBuffer>& AData, bool& AOwned, QIODevice* AStream)
{
    QByteArray bytes;
    if (AStream) {
        // A stream that can seek is read from its start, even if its writer left it at the end. A
        // sequential one, such as a pipe, cannot seek and gives what is left in it.
        if (!AStream->isSequential())
            AStream->seek(0);
        bytes = AStream->readAll();
    }
    // Zero bytes count as no data here, unlike in TqvStreamProperty::AssignData.
    AOwned = !bytes.isEmpty();
    if (AOwned)
        AData = NewBuffer(std::move(bytes));
    else
        AData.reset();
}
}

void TqvFileProperty::GetData(QIODevice* AStream) { WriteBytes(FData, IHandleData, AStream); }

// Replaces the bytes only: the name and type stay, and no change is announced from here.
void TqvFileProperty::SetData(QIODevice* AStream) { ReadBytes(FData, IHandleData, AStream); }

void TqvFileProperty::SetFileFromFile(const QString& AFileName)
{
    // Comes before the fields are cleared, while the old file can still be read from the property.
    BeforeChanged({});
    FData.reset();
    IHandleData = false;
    FFileName.clear();
    FFileType.clear();
    const QFileInfo info(AFileName);
    if (!info.isFile())
        return;
    try {
        // The name and type are set only after the read has succeeded, so a failed read leaves
        // them cleared as above.
        FData = NewBuffer(ReadRegularFile(AFileName));
        IHandleData = true;
        FFileName = info.fileName();
        // The suffix is the part after the last dot: "a.tar.gz" gives ".gz". A name without one
        // gives an empty type instead of a lone ".".
        FFileType = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    } catch (const std::exception&) {
        // An unreadable file leaves the property empty.
        FData.reset();
        IHandleData = false;
    }
}

// ---- TqvLargeFileProperty ---------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvLargeFileProperty, TqvProperty)

void TqvLargeFileProperty::GetClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("LargeFileProperty"), QStringLiteral("TqvLargeFileProperty")};
}

void TqvLargeFileProperty::GetPropertyClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("Large File"), QStringLiteral("LargeFile"), QStringLiteral("LargeFileProperty"),
             QStringLiteral("TqvLargeFileProperty")};
}

bool TqvLargeFileProperty::UserSelectable() { return true; }

// The base call may run code that destroys this property. The guard watches the local pointer for
// that, and self is tested first afterwards so that no member is touched on a destroyed object.
void TqvLargeFileProperty::DoChanged(TChangedFlags AFlags)
{
    TqvLargeFileProperty* self = this;
    TqvMonitorGuard<TqvLargeFileProperty> guard(self);
    TqvProperty::DoChanged(AFlags);
    // A setting read from a stored record is no change to the stored file.
    if (!self || !AFlags.Contains(cfUseNameForFileName) || Loading())
        return;
    if (TqvStorage* s = FileOwnerStorage(this))
        s->LargeFileOptionChanged(this);
}

// The formula text is ignored. Without a storage the result is an empty text.
void TqvLargeFileProperty::Calculate(const QString&, Value& AResult)
{
    AResult = Value(GetStorageFileLocation());
}

QString TqvLargeFileProperty::GetStorageFileLocation()
{
    TqvStorage* s = Owner() ? FileOwnerStorage(this) : nullptr;
    return s ? s->GetFilePropertyLocation(this) : QString();
}

// Writes the settings but never the file's bytes, which stay with the storage. ANumeric picks the
// form of the boolean: SaveToXML asks for the numeric one, SaveToNXML for the other.
void TqvLargeFileProperty::WriteLargeFileAttributes(pugi::xml_node ANode, bool ANumeric)
{
    SetAttributeText(ANode, "FileType", FFileType);
    SetAttributeText(ANode, "UseNameForFileName", BoolText(FUseNameForFileName, ANumeric));
}

void TqvLargeFileProperty::ReadLargeFileAttributes(pugi::xml_node ANode, bool ANative)
{
    if (HasAttribute(ANode, "FileType"))
        FFileType = AttributeText(ANode, "FileType");
    if (pugi::xml_attribute a = FindAttributeNoCase(ANode, "UseNameForFileName")) {
        bool b = false;
        // Only the native form (LoadFromNXML) raises on a text that is no boolean; LoadFromXML
        // accepts the record.
        if (!TryStrToBoolText(XMLText(a.value()), b) && ANative)
            throw EConvertError(QStringLiteral("'") + XMLText(a.value()) + QStringLiteral("' is not a valid boolean value"));
        // Goes through the setter, which may announce a change; DoChanged keeps that from the
        // storage while the property is loading.
        SetUseNameForFileName(b);
    }
}

void TqvLargeFileProperty::SaveToXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToXML(ANode);
    WriteLargeFileAttributes(ANode, true);
}

void TqvLargeFileProperty::SaveToNXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToNXML(ANode);
    WriteLargeFileAttributes(ANode, false);
}

void TqvLargeFileProperty::LoadFromXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromXML(ANode);
    ReadLargeFileAttributes(ANode, false);
}

void TqvLargeFileProperty::LoadFromNXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromNXML(ANode);
    ReadLargeFileAttributes(ANode, true);
}

bool TqvLargeFileProperty::DrawFormula(QPainter& ACanvas, const QRect& ARect)
{
    // Drawn even when the type is empty, so the rectangle is filled in any case.
    DrawLine(ACanvas, ARect, FFileType);
    return true;
}

void TqvLargeFileProperty::GetAttributes(QStringList& AStrings) const
{
    TqvProperty::GetAttributes(AStrings);
    AStrings << QStringLiteral("FileType=") + FFileType
             << QStringLiteral("UseNameForFileName=") + BoolText(FUseNameForFileName);
}

void TqvLargeFileProperty::SetAttributes(const QStringList& AStrings)
{
    TqvProperty::SetAttributes(AStrings);
    QString key, value;
    for (const QString& line : AStrings) {
        if (!SplitAttributeLine(line, key, value))
            continue;
        if (KeyIs(key, "FileType")) {
            FFileType = value;
        } else if (KeyIs(key, "UseNameForFileName")) {
            bool b = false;
            // A text that is no boolean counts as false here instead of raising, whatever the
            // failed conversion left in b.
            if (!TryStrToBoolText(value, b))
                b = false;
            SetUseNameForFileName(b);
        }
    }
}

void TqvLargeFileProperty::CopyAttributesFrom(const TqvProperty* AProperty)
{
    TqvProperty::CopyAttributesFrom(AProperty);
    // Assigned directly: a copied setting renames no stored file.
    if (const auto* f = dynamic_cast<const TqvLargeFileProperty*>(AProperty); f && f != this) {
        FFileType = f->FFileType;
        FUseNameForFileName = f->FUseNameForFileName;
    }
}

// An equal value returns early, so the storage is not asked to act for nothing. A real change
// carries cfUseNameForFileName, the flag DoChanged looks for before it calls
// LargeFileOptionChanged.
void TqvLargeFileProperty::SetUseNameForFileName(bool AValue)
{
    if (FUseNameForFileName == AValue)
        return;
    BeforeChanged({});
    FUseNameForFileName = AValue;
    Changed({cfNeedsInvalidate, cfUseNameForFileName});
}

bool TqvLargeFileProperty::SetFileFromFile(const QString& AFileName, const QString& AOverrideExtension)
{
    TqvStorage* storage = FileOwnerStorage(this);
    // Asked before BeforeChanged and before the type is touched, so a refusal leaves the property
    // unchanged and announces nothing.
    if (storage && !storage->CanKeepLargeFile(this)) {
        const QString text = QStringLiteral("The file \"") + QFileInfo(AFileName).fileName() +
                             QStringLiteral("\" was not stored: the storage \"") + storage->GetName() +
                             QStringLiteral("\" cannot keep large files, so the property \"") + GetName() +
                             QStringLiteral("\" keeps what it had. Use a file property, or set a file location "
                                            "(STOREFILELOCATION) for the storage.");
        AddToActionLog(QStringLiteral("***") + text);
        DialogService()->MessageDlg(text, mtError, mbOK);
        return false;
    }
    BeforeChanged({});
    // The type is kept without its dot, unlike in the file kind: "plan.pdf" gives "pdf", and an
    // override of ".dwg" gives "dwg".
    QString type = AOverrideExtension.isEmpty() ? QFileInfo(AFileName).suffix() : AOverrideExtension;
    if (type.startsWith(QLatin1Char('.')))
        type.remove(0, 1);
    // Set before SaveLargeFile receives the property, so the storage already finds the new type
    // there.
    FFileType = type;
    std::unique_ptr<TqvFileStream> stream;
    try {
        // Other programs may read the file meanwhile but not write to it, so it does not change
        // while the storage takes it.
        stream = std::make_unique<TqvFileStream>(AFileName, fmOpenRead | fmShareDenyWrite);
    } catch (const EqvException& e) {
        DebugMessage(QStringLiteral("Error opening file: \r\n") + AFileName + QStringLiteral("\r\n") + e.Message());
        return false;
    }
    // The stream is only lent: it closes when this method returns, so the storage must have
    // finished reading by then.
    if (storage)
        storage->SaveLargeFile(this, stream.get());
    return true;
}

// ---- TqvStreamProperty --------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvStreamProperty, TqvProperty)

void TqvStreamProperty::GetClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("StreamProperty"), QStringLiteral("TqvStreamProperty")};
}

void TqvStreamProperty::GetPropertyClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("Stream"), QStringLiteral("StreamProperty"), QStringLiteral("TqvStreamProperty")};
}

bool TqvStreamProperty::UserSelectable() { return false; }

TqvStreamProperty::~TqvStreamProperty() = default;

void TqvStreamProperty::WriteStreamData(pugi::xml_node ANode)
{
    // A property without data gets no "StreamData" attribute, as opposed to an empty one.
    if (IHandleData && FData)
        SetAttributeText(ANode, "StreamData", Base64Of(*FData));
}

void TqvStreamProperty::ReadStreamData(pugi::xml_node ANode)
{
    if (pugi::xml_attribute a = FindAttributeNoCase(ANode, "StreamData")) {
        FData = NewBuffer(FromBase64(a));
        IHandleData = true;
    }
}

void TqvStreamProperty::SaveToXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToXML(ANode);
    WriteStreamData(ANode);
}

void TqvStreamProperty::SaveToNXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToNXML(ANode);
    WriteStreamData(ANode);
}

void TqvStreamProperty::LoadFromXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromXML(ANode);
    ReadStreamData(ANode);
}

void TqvStreamProperty::LoadFromNXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromNXML(ANode);
    ReadStreamData(ANode);
}

// Tells no data from data of no length: after SetData with an empty stream it gives "(empty)",
// after AssignData with the same stream "(Size: 0)".
QString TqvStreamProperty::SizeText() const
{
    if (!IHandleData || !FData)
        return QStringLiteral("(empty)");
    return QStringLiteral("(Size: ") + QString::number(FData->size()) + QLatin1Char(')');
}

bool TqvStreamProperty::DrawFormula(QPainter& ACanvas, const QRect& ARect)
{
    DrawLine(ACanvas, ARect, SizeText());
    return true;
}

void TqvStreamProperty::GetData(QIODevice* AStream) { WriteBytes(FData, IHandleData, AStream); }

void TqvStreamProperty::SetData(QIODevice* AStream) { ReadBytes(FData, IHandleData, AStream); }

void TqvStreamProperty::CopyAttributesFrom(const TqvProperty* AProperty)
{
    TqvProperty::CopyAttributesFrom(AProperty);
    if (const auto* s = dynamic_cast<const TqvStreamProperty*>(AProperty); s && s != this) {
        // The flag is set only when the source really has a buffer, so the next line never reads
        // through a null pointer; a source without data clears this property's bytes.
        IHandleData = s->IHandleData && s->FData;
        FData = IHandleData ? NewBuffer(s->FData->data()) : nullptr;
    }
}

// Unlike SetData, this announces the change itself, around the replacement, and an empty or null
// stream still leaves the property with data, of zero bytes.
void TqvStreamProperty::AssignData(QIODevice* AStream)
{
    BeforeChanged({});
    QByteArray bytes;
    if (AStream) {
        if (!AStream->isSequential())
            AStream->seek(0);
        bytes = AStream->readAll();
    }
    FData = NewBuffer(std::move(bytes));
    IHandleData = true;
    Changed({});
}
