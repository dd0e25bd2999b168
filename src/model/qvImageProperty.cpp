/*
 * Gives properties a picture as their value and saves, loads, draws and copies that picture. A
 * picture is either owned (FOwnedImage, with IHandleImage set) or borrowed through a weak pointer,
 * and Image() picks between the two. Calculate turns a formula into a picture by way of markers or
 * a property path, and the drawing code works from the calculated result. Loading needs the class
 * name in FImageClassName before the bytes, since that name selects the reader. The large kind
 * passes its picture to the owner's storage after setting it and fetches it again in Calculate.
 */
#include "model/qvImageProperty.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGeometry.h"
#include "pages/qvGraphic.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvStorage.h"

namespace {
// HandleValueToCalculate writes these two characters around an index and Calculate looks for them,
// so both sides must use the same pair.
const QChar cMarkOpen(178);
const QChar cMarkClose(179);
const QString cImageCalculateError = QStringLiteral("error (Image Calculate)");
const QString cCountError = QStringLiteral("error (Count <> 1)");

// Gives nil when the owner's storage is not a TqvStorage; the large image kind then neither saves
// nor loads.
TqvStorage* ImageOwnerStorage(const TqvProperty* AProperty)
{
    return dynamic_cast<TqvStorage*>(Storage(AProperty->Owner()));
}

// Gives nil for an empty name without asking the registry. Callers check for nil before they
// create a graphic.
const TqvGraphicClass* RegisteredClass(const QString& AName)
{
    return AName.isEmpty() ? nullptr : GetQvFileFormats()->FindClassName(AName);
}

// A graphic of the class read from the bytes; nil when the class is unknown
// or cannot be made, or the bytes are no such picture.
std::shared_ptr<TqvGraphic> ReadGraphic(const TqvGraphicClass* AClass, QIODevice& AStream)
{
    if (!AClass || !AClass->Create)
        return nullptr;
    std::shared_ptr<TqvGraphic> g = AClass->Create();
    try {
        g->LoadFromStream(AStream);
    } catch (const std::exception&) {
        return nullptr;
    }
    return g;
}

// Turns a failed clone into nil, so the setters that use it end up without a picture instead of
// passing the exception on.
std::shared_ptr<TqvGraphic> CopyOf(const TqvGraphic& AGraphic)
{
    try {
        return AGraphic.Clone();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Multi-frame pictures are those of the raster kinds (multi-page scans).
bool IsMultiFrame(TqvGraphic* AGraphic, int AMinimum)
{
    return AGraphic && AGraphic->GraphicClass()->InheritsFrom(TqvRasterGraphicClass()) &&
           AGraphic->FrameCount() >= AMinimum;
}

// Two separate graphic classes stand for JPEG pictures, and a class derived from either one
// counts.
bool IsJpeg(const TqvGraphic* AGraphic)
{
    const TqvGraphicClass* c = AGraphic->GraphicClass();
    return c->InheritsFrom(TJpegGraphicClass()) || c->InheritsFrom(TJPEGImageClass());
}

// A new property (with its own GUID) named AName in AList.
TqvProperty* NewNamed(TqvClass AClass, TqvPropertyList* AList, const QString& AName)
{
    // With a list, the list creates and names the property. Without one it is created alone, and
    // the name has to be forced on afterwards.
    if (AList)
        return AList->New(AClass, AName, QString());
    TqvProperty* p = TqvProperty::NewOf(AClass);
    if (p)
        p->ForceName(AName);
    return p;
}

// QRect::right() is left + width - 1, while TRect keeps the edge just past the last pixel, so the
// edges are computed from width and height. QRect(10, 20, 100, 50) becomes 10, 20, 110, 70, and
// ImageQRect turns that back into width 100 and height 50.
TRect ToTRect(const QRect& R) { return Rect(R.left(), R.top(), R.left() + R.width(), R.top() + R.height()); }
QRect ImageQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }
} // namespace

// ---- TqvImageProperty ---------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvImageProperty, TqvProperty)

void TqvImageProperty::GetClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("ImageProperty"), QStringLiteral("TqvImageProperty"), QStringLiteral("PageImageProperty"),
             QStringLiteral("TqvPageImageProperty")};
}

void TqvImageProperty::GetPropertyClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("Image"),         QStringLiteral("ImageProperty"),     QStringLiteral("TqvImageProperty"),
             QStringLiteral("Page Image"),    QStringLiteral("PageImage"),         QStringLiteral("PageImageProperty"),
             QStringLiteral("TqvPageImageProperty")};
}

bool TqvImageProperty::UserSelectable() { return true; }

TqvImageProperty::~TqvImageProperty() = default;

TqvImageProperty* TqvImageProperty::New(TqvClass AClass, TqvPropertyList* AList, const QString& AName,
                                        TqvGraphic* AGraphic)
{
    // The class is checked first because the cast below is static. SetImage is virtual, so a large
    // image class also saves the picture to its storage here.
    if (!AClass || !AClass->InheritsFrom(TqvImageProperty::StaticClass()))
        return nullptr;
    auto* p = static_cast<TqvImageProperty*>(NewNamed(AClass, AList, AName));
    if (p)
        p->SetImage(AGraphic);
    return p;
}

// IHandleImage alone decides which pointer counts. The shared pointer returned keeps a borrowed
// picture alive while the caller uses it, even if its owner lets go in the meantime.
std::shared_ptr<TqvGraphic> TqvImageProperty::Image() const
{
    return IHandleImage ? FOwnedImage : FBorrowedImage.lock();
}

// Drops all three references but leaves IHandleImage as it is. Callers must follow with
// IHandleImage = false or with OwnImage, which sets the flag anew.
void TqvImageProperty::FreeImage()
{
    FOwnedImage.reset();
    FBorrowedImage.reset();
    FFrameImage.reset();
}

// AGraphic is taken by value, so the picture survives FreeImage even if it is the one already
// owned. Passing nil leaves the property without a picture and with IHandleImage false.
void TqvImageProperty::OwnImage(std::shared_ptr<TqvGraphic> AGraphic)
{
    FreeImage();
    FOwnedImage = std::move(AGraphic);
    IHandleImage = bool(FOwnedImage);
}

void TqvImageProperty::BorrowImage(const std::shared_ptr<TqvGraphic>& AGraphic)
{
    if (IHandleImage)
        FOwnedImage.reset();
    IHandleImage = false;
    // FBorrowedImage is weak, so a frame picture lives only through FFrameImage. It is kept when
    // it is the very picture being borrowed and dropped for any other, nil included.
    if (AGraphic != FFrameImage)
        FFrameImage.reset();
    FBorrowedImage = AGraphic;
}

void TqvImageProperty::DoChanged(TChangedFlags AFlags)
{
    // The base call can run code that deletes this property, so the guard watches it and self is
    // tested before any field is touched again. Only a borrowed picture of a property that does
    // not inherit is dropped; an inheriting one keeps what OnSetInheritedFrom lent it.
    TqvImageProperty* self = this;
    TqvMonitorGuard<TqvImageProperty> guard(self);
    TqvProperty::DoChanged(AFlags);
    if (self && !FIsInherited && !IHandleImage) {
        FBorrowedImage.reset();
        FFrameImage.reset();
    }
}

void TqvImageProperty::Calculate(const QString& AValue, Value& AResult)
{
    AResult = Value();
    // Empties the collected pictures on every way out, exceptions included. The indexes in the
    // markers are positions in this list, so leftovers would shift those of the next calculation.
    struct Clear
    {
        QList<Value>& List;
        ~Clear() { List.clear(); }
    } clear{FValueToCalculate};

    // With no formula text, the picture at hand, owned or borrowed, is the result.
    if (AValue.isEmpty()) {
        if (std::shared_ptr<TqvGraphic> g = Image()) {
            AResult = GraphicAsVariant(g);
            return;
        }
    }
    // The formula's pictures arrive here as markers. An empty value without a picture also enters
    // this branch, finds no marker and ends as cCountError.
    if (AValue.isEmpty() || (!FValueToCalculate.isEmpty() && AValue.contains(cMarkOpen))) {
        QString rest = AValue;
        QList<Value> found;
        bool stopped = false;
        // Each marker is cut out of rest and its picture noted, so the search can start from the
        // front again. With one picture the text is chr(178) "0" chr(179): open is 0, close is 2,
        // index is 0, three characters go, rest is empty and found holds one entry. Two markers
        // give cCountError; one marker followed by " x" leaves text over and gives
        // cImageCalculateError.
        for (qsizetype open = rest.indexOf(cMarkOpen); open >= 0; open = rest.indexOf(cMarkOpen)) {
            const qsizetype close = rest.indexOf(cMarkClose, open + 1);
            bool ok = false;
            // A missing closing mark leaves ok false, as does text that is no number, so both stop
            // the loop with the error.
            const int index = close < 0 ? -1 : rest.mid(open + 1, close - open - 1).toInt(&ok);
            if (!ok || index < 0 || index >= FValueToCalculate.size()) {
                stopped = true;
                break;
            }
            rest.remove(open, close - open + 1);
            found.append(FValueToCalculate[index]);
        }
        if (stopped || !rest.isEmpty())
            AResult = Value(cImageCalculateError);
        else if (found.size() == 1)
            AResult = VarIsGraphic(found.first()) ? found.first() : Value();
        else
            AResult = Value(cCountError);
        return;
    }

    // A property path from the owner.
    TqvTreeObject* owner = Owner();
    // A path that leads nowhere, or back to this property, leaves the result empty. The test
    // against this also keeps the property from depending on itself.
    TqvProperty* source = owner ? owner->FindProperty(AValue) : nullptr;
    if (!source || source == this)
        return;
    // A source that frees or changes its picture invalidates this one.
    DependsOn(source);
    std::shared_ptr<TqvGraphic> g = GraphicSharedFromVar(source->GetResultValue());
    if (!g)
        return;
    std::shared_ptr<TqvGraphic> chosen = g;
    if (IsMultiFrame(g.get(), 2)) {
        // Without a "Page #" property the first frame is taken. Pages count from 1 and frames from
        // 0, so page 3 of 5 selects frame 2. A page outside 1 to count extracts nothing, and the
        // whole picture is borrowed.
        int page = 1;
        if (TqvProperty* pageProperty = owner->Properties()->ByName(QStringLiteral("Page #"))) {
            // Registered as a dependency of its own, since a new page number changes the result
            // even when the source picture stays the same.
            DependsOn(pageProperty);
            page = pageProperty->ResultAsInteger(0);
        }
        const int count = g->FrameCount();
        if (page > 0 && page <= count) {
            // The frame becomes a picture of its own; the source keeps its
            // active frame.
            const int active = g->ActiveFrame();
            g->SetActiveFrame(page - 1);
            QImage frame = g->ToImage();
            g->SetActiveFrame(active);
            chosen = NewBitmapGraphic(std::move(frame));
        }
    }
    // This must come before BorrowImage, which discards FFrameImage unless it equals the picture
    // passed in. For an undivided picture the field is left alone here, and BorrowImage drops the
    // old frame.
    if (chosen != g)
        FFrameImage = chosen;
    // Also gives up an owned picture, so a picture found through a path replaces one set earlier.
    BorrowImage(chosen);
    AResult = GraphicAsVariant(chosen);
}

void TqvImageProperty::SetResultValue(const Value& AValue)
{
    // An owned picture survives only when the new result refers to that same picture; any other
    // value, text or another graphic, releases it.
    if (IHandleImage && FOwnedImage && GraphicFromVar(AValue) != FOwnedImage.get()) {
        FOwnedImage.reset();
        IHandleImage = false;
    }
    // A text result, such as an error message, must not leave an earlier borrowed picture for
    // Image() to return.
    if (AValue.IsString()) {
        FBorrowedImage.reset();
        FFrameImage.reset();
    }
    TqvProperty::SetResultValue(AValue);
}

bool TqvImageProperty::HandleValueToCalculate(const Value& AValue, QString& ATag)
{
    // Appending comes first, so size() - 1 is the new entry's own index: the first picture gets 0,
    // the second 1.
    FValueToCalculate.append(AValue);
    ATag = cMarkOpen + QString::number(FValueToCalculate.size() - 1) + cMarkClose;
    return true;
}

void TqvImageProperty::OnSetInheritedFrom(TqvProperty* AOldInheritedFrom)
{
    TqvProperty::OnSetInheritedFrom(AOldInheritedFrom);
    auto* source = dynamic_cast<TqvImageProperty*>(FInheritedFrom);
    if (!source)
        return;
    // Drops the owned picture as well as the borrowed one. With an action other than the two
    // below, the property stays without a picture from here.
    BorrowImage(nullptr);
    const TInheritAction action = source->InheritAction();
    if (action != iaInheritFormula && action != iaInheritResult)
        return;
    if (std::shared_ptr<TqvGraphic> g = GraphicSharedFromVar(source->GetResultValue()))
        BorrowImage(g);
    // An inherited result must not be overridden by a formula of the property's own, so the
    // formula goes. With iaInheritFormula it stays.
    if (action == iaInheritResult)
        FFormula.clear();
    Invalidate(false);
}

// ---- XML -----------------------------------------------------------------------------------

void TqvImageProperty::WriteTransparent(pugi::xml_node ANode, bool ANumeric)
{
    SetAttributeText(ANode, "Transparent", BoolText(FTransparent, ANumeric));
}

// Writes owned pictures only; a borrowed one belongs to another property. The picture is saved to
// a buffer first, so a failed save leaves the node without either attribute instead of a type with
// no data.
void TqvImageProperty::WriteImageData(pugi::xml_node ANode)
{
    if (!IHandleImage || !FOwnedImage)
        return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        FOwnedImage->SaveToStream(buffer);
    } catch (const std::exception&) {
        return;
    }
    SetAttributeText(ANode, "ImageType", FOwnedImage->ClassName());
    SetAttributeText(ANode, "ImageData", QString::fromLatin1(buffer.data().toBase64()));
}

void TqvImageProperty::SaveImageToXML(pugi::xml_node ANode) { WriteImageData(ANode); }
void TqvImageProperty::SaveImageToNXML(pugi::xml_node ANode) { WriteImageData(ANode); }

void TqvImageProperty::SaveToXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToXML(ANode);
    WriteTransparent(ANode, true);
    SaveImageToXML(ANode);
}

void TqvImageProperty::SaveToNXML(pugi::xml_node ANode)
{
    TqvProperty::SaveToNXML(ANode);
    WriteTransparent(ANode, false);
    SaveImageToNXML(ANode);
}

// An attribute that is absent leaves the current value alone. For unreadable boolean text the two
// formats differ: the native form throws, the other one reads it as false.
void TqvImageProperty::ReadImageAttributes(pugi::xml_node ANode, bool ANative)
{
    if (pugi::xml_attribute a = FindAttributeNoCase(ANode, "Transparent")) {
        bool b = false;
        if (TryStrToBoolText(XMLText(a.value()), b))
            FTransparent = b;
        else if (ANative)
            throw EConvertError(QStringLiteral("'") + XMLText(a.value()) + QStringLiteral("' is not a valid boolean value"));
        else
            FTransparent = false;
    }
    if (HasAttribute(ANode, "ImageType"))
        FImageClassName = AttributeText(ANode, "ImageType");
}

// Relies on ReadImageAttributes having run first, because FImageClassName chooses the reader and
// FTransparent is applied to the new picture.
void TqvImageProperty::ReadImageData(pugi::xml_node ANode)
{
    pugi::xml_attribute data = FindAttributeNoCase(ANode, "ImageData");
    if (!data) {
        // An own picture missing from the record was not there when it was
        // written (an undo of "Image Load"); a large image's stays in the
        // storage.
        if (IHandleImage && FOwnedImage && !dynamic_cast<TqvLargeImageProperty*>(this)) {
            FreeImage();
            IHandleImage = false;
        }
        return;
    }
    // An unknown class returns before anything is freed, so the current picture stays. Past this
    // point the old picture is gone, and unreadable bytes leave the property without one.
    const TqvGraphicClass* c = RegisteredClass(FImageClassName);
    if (!c)
        return;
    QByteArray bytes = QByteArray::fromBase64(QByteArray(data.value()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    FreeImage();
    IHandleImage = false;
    std::shared_ptr<TqvGraphic> g = ReadGraphic(c, buffer);
    if (!g)
        return;
    g->SetTransparent(FTransparent);
    OwnImage(g);
    FImageClassName = g->ClassName();
    Invalidate(false);
}

void TqvImageProperty::LoadImageFromXML(pugi::xml_node ANode) { ReadImageData(ANode); }
void TqvImageProperty::LoadImageFromNXML(pugi::xml_node ANode) { ReadImageData(ANode); }

void TqvImageProperty::LoadFromXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromXML(ANode);
    ReadImageAttributes(ANode, false);
    LoadImageFromXML(ANode);
}

void TqvImageProperty::LoadFromNXML(pugi::xml_node ANode)
{
    TqvProperty::LoadFromNXML(ANode);
    ReadImageAttributes(ANode, true);
    LoadImageFromNXML(ANode);
}

// Error texts come back as they are. Any value that is not a string, an empty one included, reads
// as "(Image)".
QString TqvImageProperty::GetResultText()
{
    const Value v = GetResultValue();
    return v.IsString() ? v.AsRawString() : QStringLiteral("(Image)");
}

// ---- Drawing ------------------------------------------------------------------------------

bool TqvImageProperty::DrawResult(QPainter& ACanvas, const QRect& ARect, bool AAllowStretchUp)
{
    std::shared_ptr<TqvGraphic> g = GraphicSharedFromVar(GetResultValue());
    if (!g)
        return false;
    // The background is painted first with the canvas brush, so it shows around the picture and
    // through its transparent parts.
    ACanvas.fillRect(ARect, ACanvas.brush());
    // The owner's page number picks the frame drawn; the picture's own
    // active frame is put back afterwards.
    int restore = -1;
    if (IsMultiFrame(g.get(), 2)) {
        TqvTreeObject* owner = Owner();
        const int page = owner ? owner->Properties()->GetValueIntFlat(QStringLiteral("PAGE#"), -1) : -1;
        if (page > 0 && page <= g->FrameCount()) {
            restore = g->ActiveFrame();
            g->SetActiveFrame(page - 1);
        }
    }
    const TRect src = Rect(0, 0, g->Width(), g->Height());
    const TRect dst = ToTRect(ARect);
    // The picture keeps its size only if stretching is off and it fits both ways. In a 200 x 100
    // rectangle a 50 x 40 picture is centred at 50 x 40, while one of 300 x 50 is too wide and is
    // scaled to fit.
    const bool keepSize = !AAllowStretchUp && ARect.width() >= g->Width() && ARect.height() >= g->Height();
    const QRect target = ImageQRect(keepSize ? GetCenteredRect(src, dst) : GetCenteredRectToFit(src, dst));
    // JPEG pictures carry no alpha channel, so they are drawn as an opaque 32-bit image instead of
    // through Draw.
    if (IsJpeg(g.get()))
        ACanvas.drawImage(target, g->ToImage().convertToFormat(QImage::Format_RGB32));
    else
        g->Draw(ACanvas, target);
    if (restore >= 0)
        g->SetActiveFrame(restore);
    return true;
}

bool TqvImageProperty::DrawFormula(QPainter& ACanvas, const QRect& ARect)
{
    // Uses Image(), so a borrowed picture is drawn too, and it is always fitted to the rectangle,
    // with no option to keep its size. Any exception counts as nothing drawn.
    try {
        std::shared_ptr<TqvGraphic> g = Image();
        if (!FFormula.isEmpty() || !g)
            return false;
        ACanvas.fillRect(ARect, ACanvas.brush());
        const TRect src = Rect(0, 0, g->Width(), g->Height());
        g->Draw(ACanvas, ImageQRect(GetCenteredRectToFit(src, ToTRect(ARect))));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Data stream and attributes ---------------------------------------------------------

void TqvImageProperty::GetData(QIODevice* AStream)
{
    // The stream holds the bare picture bytes without a class name. The name travels as
    // "ImageType" in GetAttributes, and SetData can read the bytes only once that name is in
    // place.
    if (AStream && IHandleImage && FOwnedImage)
        FOwnedImage->SaveToStream(*AStream);
}

void TqvImageProperty::SetData(QIODevice* AStream)
{
    // An empty stream leaves the current picture untouched. Once there are bytes, the old picture
    // goes even if the class is unknown or the bytes cannot be read.
    if (!AStream || AStream->size() == 0)
        return;
    FreeImage();
    IHandleImage = false;
    const TqvGraphicClass* c = RegisteredClass(FImageClassName);
    if (!c)
        return;
    if (std::shared_ptr<TqvGraphic> g = ReadGraphic(c, *AStream)) {
        g->SetTransparent(FTransparent);
        OwnImage(g);
    }
}

void TqvImageProperty::GetAttributes(QStringList& AStrings) const
{
    TqvProperty::GetAttributes(AStrings);
    // The class of an owned picture takes precedence over the remembered name, which serves when
    // no picture is owned.
    const QString type = IHandleImage && FOwnedImage ? FOwnedImage->ClassName() : FImageClassName;
    if (!type.isEmpty())
        AStrings << QStringLiteral("ImageType=") + type;
    AStrings << QStringLiteral("Transparent=") + BoolText(FTransparent);
}

void TqvImageProperty::SetAttributes(const QStringList& AStrings)
{
    TqvProperty::SetAttributes(AStrings);
    QString key, value;
    for (const QString& line : AStrings) {
        if (!SplitAttributeLine(line, key, value))
            continue;
        if (KeyIs(key, "ImageType")) {
            FImageClassName = value;
        } else if (KeyIs(key, "Transparent")) {
            bool b = false;
            // Lines are applied in order, so those before an invalid boolean have already taken
            // effect when this throws.
            if (!TryStrToBoolText(value, b))
                throw EConvertError(QStringLiteral("'") + value + QStringLiteral("' is not a valid boolean value"));
            // Goes through the setter, not the field, so that an owned picture gets the new value
            // as well.
            SetTransparent(b);
        }
    }
}

void TqvImageProperty::CopyAttributesFrom(const TqvProperty* AProperty)
{
    TqvProperty::CopyAttributesFrom(AProperty);
    const auto* other = dynamic_cast<const TqvImageProperty*>(AProperty);
    if (!other || other == this)
        return;
    FImageClassName = other->FImageClassName;
    FTransparent = other->FTransparent;
    // Only an owned picture is copied, and as a clone, so the two properties never share one
    // graphic. If the other owns none, the picture here is kept; if cloning fails, this property
    // ends up with none.
    if (other->IHandleImage && other->FOwnedImage) {
        FreeImage();
        IHandleImage = false;
        if (std::shared_ptr<TqvGraphic> copy = CopyOf(*other->FOwnedImage)) {
            copy->SetTransparent(FTransparent);
            OwnImage(copy);
        }
    }
}

// ---- Setting the picture ------------------------------------------------------------------

void TqvImageProperty::SetImage(TqvGraphic* AGraphic)
{
    BeforeChanged({});
    // Passing the picture already owned skips the block, because FreeImage would destroy it before
    // it could be copied. Changed is sent in that case too.
    if (!(IHandleImage && FOwnedImage && FOwnedImage.get() == AGraphic)) {
        FreeImage();
        IHandleImage = false;
        if (AGraphic) {
            if (std::shared_ptr<TqvGraphic> copy = CopyOf(*AGraphic)) {
                FImageClassName = copy->ClassName();
                copy->SetTransparent(FTransparent);
                OwnImage(copy);
            }
        }
    }
    Changed({cfNeedsInvalidate});
}

void TqvImageProperty::SetImageFromFile(const QString& AFileName)
{
    BeforeChanged({});
    FreeImage();
    IHandleImage = false;
    if (QFileInfo(AFileName).isFile()) {
        try {
            std::shared_ptr<TqvGraphic> g = LoadQvGraphicFromFile(AFileName);
            FImageClassName = g->ClassName();
            g->SetTransparent(FTransparent);
            OwnImage(g);
            // A formula would take the place of the loaded picture as the result, so it is
            // cleared, but only after a successful load. If the file is missing or unreadable, the
            // formula stays while the old picture is already gone.
            FFormula.clear();
            Invalidate(false);
        } catch (const std::exception&) {
            // The property stays without picture.
        }
    }
    Changed({cfNeedsInvalidate});
}

void TqvImageProperty::SetTransparent(bool AValue)
{
    SetField(FTransparent, AValue, {});
    // The graphic keeps a transparency setting of its own, which has to follow the field.
    if (IHandleImage && FOwnedImage)
        FOwnedImage->SetTransparent(FTransparent);
}

// ---- Folder form ------------------------------------------------------------------------

QString TqvImageProperty::ImageFileExtension() const
{
    const QString name = IHandleImage && FOwnedImage ? FOwnedImage->ClassName() : FImageClassName;
    QString ext = QvGraphicExtension(name).toLower();
    if (ext == QLatin1String("cal"))
        ext = QStringLiteral("tif");
    return ext;
}

bool TqvImageProperty::SaveImageToFolder(const QString& AFolder)
{
    // Having no owned picture, no folder or no base name is a quiet false; only a failure while
    // saving the file opens a dialog.
    if (!IHandleImage || !FOwnedImage || AFolder.isEmpty())
        return false;
    const QString base = PayloadFileBaseName(this);
    if (base.isEmpty())
        return false;
    if (!QDir().mkpath(AFolder))
        return false;
    const QString fileName = QDir(AFolder).filePath(base + QLatin1Char('.') + ImageFileExtension());
    try {
        // Through a temporary file and a rename: a failed save leaves the
        // old file in place. Every frame of a multi-page scan goes with it.
        FOwnedImage->SaveToFile(fileName);
    } catch (const std::exception& e) {
        // An EqvException carries its text in Message(); other exceptions offer only what(), which
        // is read as UTF-8.
        const auto* q = dynamic_cast<const EqvException*>(&e);
        DialogService()->MessageDlg(QStringLiteral("Error saving image file: ") + fileName +
                                        QStringLiteral("\r\n\r\n") + (q ? q->Message() : QString::fromUtf8(e.what())),
                                    mtError, mbOK);
        return false;
    }
    return true;
}

bool TqvImageProperty::LoadImageFromFolder(const QString& AFolder)
{
    // The picture goes before the folder is searched, so every false result leaves the property
    // without one.
    FreeImage();
    IHandleImage = false;
    const QString base = PayloadFileBaseName(this);
    if (base.isEmpty() || AFolder.isEmpty())
        return false;
    // "<GUID>.<any extension>"; names a whole-file write left behind carry a
    // second extension and are passed over.
    const QFileInfoList entries = QDir(AFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : entries) {
        // completeBaseName cuts at the last dot: "X.tif" gives "X" and matches, while "X.tif.tmp"
        // gives "X.tif" and does not. Files come sorted by name and the first match decides, so
        // with "X.bmp" and "X.png" only the first is tried, even if it cannot be read.
        if (info.completeBaseName().compare(base, Qt::CaseInsensitive) != 0 || info.suffix().isEmpty())
            continue;
        try {
            std::shared_ptr<TqvGraphic> g = LoadQvGraphicFromFile(info.filePath());
            FImageClassName = g->ClassName();
            g->SetTransparent(FTransparent);
            OwnImage(g);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

// ---- TqvLargeImageProperty ---------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvLargeImageProperty, TqvImageProperty)

void TqvLargeImageProperty::GetClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("LargeImageProperty"), QStringLiteral("TqvLargeImageProperty")};
}

void TqvLargeImageProperty::GetPropertyClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("Large Image"), QStringLiteral("LargeImage"), QStringLiteral("LargeImageProperty"),
             QStringLiteral("TqvLargeImageProperty")};
}

bool TqvLargeImageProperty::UserSelectable() { return true; }

TqvLargeImageProperty* TqvLargeImageProperty::NewCleared(TqvPropertyList* AList, const QString& AName,
                                                          const std::shared_ptr<TqvGraphic>& AGraphic)
{
    auto* p = static_cast<TqvLargeImageProperty*>(NewNamed(TqvLargeImageProperty::StaticClass(), AList, AName));
    if (!p || !AGraphic)
        return p;
    // The name stays after the picture is let go, so that the later reload knows which class to
    // create.
    p->FImageClassName = AGraphic->ClassName();
    // Lent for the save only: the caller keeps the picture.
    p->FOwnedImage = AGraphic;
    // The writing methods act only on a picture that is marked as owned, hence the flag for the
    // duration of the save. Setting the fields directly avoids the copy SetImage would make.
    p->IHandleImage = true;
    p->SaveToStorage();
    p->FOwnedImage.reset();
    p->IHandleImage = false;
    return p;
}

void TqvLargeImageProperty::SaveToStorage()
{
    if (TqvStorage* s = ImageOwnerStorage(this))
        s->SaveLargeImage(this);
}

void TqvLargeImageProperty::Calculate(const QString& AValue, Value& AResult)
{
    // Loads from the storage when no picture is in memory or the result is no longer valid, but
    // not during passive validation. The base method then finds the picture through Image(), as
    // for an ordinary image property.
    if ((!Image() || !FValid) && !FPassiveValidating)
        if (TqvStorage* s = ImageOwnerStorage(this))
            s->LoadLargeImage(this);
    TqvImageProperty::Calculate(AValue, AResult);
}

void TqvLargeImageProperty::SaveImageToXML(pugi::xml_node ANode)
{
    // Writes the class name only; the picture data stays with the storage. When no picture is in
    // memory the remembered name is written, so saving does not require loading it.
    const QString type = IHandleImage && FOwnedImage ? FOwnedImage->ClassName() : FImageClassName;
    if (!type.isEmpty())
        SetAttributeText(ANode, "ImageType", type);
}

void TqvLargeImageProperty::SaveImageToNXML(pugi::xml_node ANode) { SaveImageToXML(ANode); }

void TqvLargeImageProperty::ForceSaveImageToXML(pugi::xml_node ANode) { WriteImageData(ANode); }

void TqvLargeImageProperty::SetImage(TqvGraphic* AGraphic)
{
    // Setting and saving count as one update. The catch block is there to pair BeginUpdate with
    // EndUpdate when either step throws, before the exception goes on to the caller.
    BeginUpdate();
    try {
        TqvImageProperty::SetImage(AGraphic);
        SaveToStorage();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvLargeImageProperty::SetImageFromFile(const QString& AFileName)
{
    BeginUpdate();
    try {
        // A file that cannot be loaded does not throw here, so the storage is still called, with a
        // property that then has no picture.
        TqvImageProperty::SetImageFromFile(AFileName);
        SaveToStorage();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvLargeImageProperty::LoadImageFromStream(QIODevice* AStream, const QString& AClassName)
{
    if (!AStream || AStream->size() == 0)
        return;
    if (!AClassName.isEmpty())
        FImageClassName = AClassName;
    const TqvGraphicClass* c = RegisteredClass(FImageClassName);
    // An owned picture of another class, or any owned picture when the class is unknown, cannot
    // take the new bytes and is freed.
    if (IHandleImage && FOwnedImage && (!c || FOwnedImage->GraphicClass() != c)) {
        FreeImage();
        IHandleImage = false;
    }
    if (!c || !c->Create)
        return;
    // An owned picture of the right class is refilled in place, so weak references to it held
    // elsewhere remain valid. Unlike in ReadGraphic, a load exception is not caught.
    std::shared_ptr<TqvGraphic> g = IHandleImage && FOwnedImage ? FOwnedImage : std::shared_ptr<TqvGraphic>(c->Create());
    g->LoadFromStream(*AStream);
    g->SetTransparent(FTransparent);
    if (g != FOwnedImage)
        OwnImage(g);
}

// FImageClassName is left alone, and the property is invalidated so that the next Calculate goes
// back to the storage.
void TqvLargeImageProperty::ClearBuffer()
{
    FreeImage();
    IHandleImage = false;
    Invalidate(false);
}

// ---- Hooks ----------------------------------------------------------------------------------

void InstallLargePropertyHooks()
{
    // The storages and the copy code reach these classes through function hooks, so this has to
    // run before either of them uses a hook.
    TqvLargePropertyHooks& hooks = LargePropertyHooks();
    hooks.LoadImageFromFolder = [](TqvLargeImageProperty* p, const QString& f) { return p->LoadImageFromFolder(f); };
    hooks.SaveImageToFolder = [](TqvLargeImageProperty* p, const QString& f) { return p->SaveImageToFolder(f); };
    hooks.GraphicExtension = [](TqvLargeImageProperty* p) { return p->ImageFileExtension(); };
    hooks.FileType = [](TqvLargeFileProperty* p) { return p->FileType(); };
    hooks.UseNameForFileName = [](TqvLargeFileProperty* p) { return p->UseNameForFileName(); };

    TqvCopyPayloadHooks& copy = CopyPayloadHooks();
    copy.TakeImage = [](TqvLargeImageProperty* ACopy, TqvLargeImageProperty* ASource) {
        // The local shared pointer holds the picture while SetImage clones it and saves the clone
        // to the copy's storage. Both properties then drop their buffers, so neither keeps the
        // picture in memory after the copy.
        if (std::shared_ptr<TqvGraphic> g = ASource->Image())
            ACopy->SetImage(g.get());
        ACopy->ClearBuffer();
        ASource->ClearBuffer();
    };
    copy.SetFileFromFile = [](TqvLargeFileProperty* ACopy, const QString& AFileName) {
        ACopy->SetFileFromFile(AFileName);
    };
}
