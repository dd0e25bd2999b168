/*
 * Loads, copies, saves and rasterises pictures through one base class, and keeps the process-wide
 * list that decides which kind of picture a file extension stands for.
 * RegisterQvStandardFileFormats fills that list and must run before files are loaded or dialog
 * filters are built. Loading takes the extension from the file name, finds its kind, makes an
 * empty graphic with the kind's Create and lets that graphic read the file. Searches for a kind or
 * its extension go through the list backwards, so the order of registration decides which entry
 * wins. Read progress is kept apart from the list, one callback per thread.
 */
#include "pages/qvGraphic.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "base/qvActionLog.h"
#include "base/qvFiles.h"
#include "base/qvWholeFile.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvCPCGraphic.h"
#include "pages/qvCALGraphic.h"
#include "pages/qvDJVUGraphic.h"
#include "pages/qvOseGraphic.h"
#include "pages/qvRasterGraphic.h"

// ---- Classes and the base ----------------------------------------------------------

bool TqvGraphicClass::InheritsFrom(const TqvGraphicClass* AClass) const
{
    // Kinds are compared by address, so each must exist as a single object. A null AClass matches
    // nothing, because the walk ends before comparing with null.
    for (const TqvGraphicClass* c = this; c; c = c->Parent)
        if (c == AClass)
            return true;
    return false;
}

const TqvGraphicClass* TqvGraphicBaseClass()
{
    // The empty Create marks the root as a kind that cannot be made; Clone and the loader test for
    // this before calling it.
    static const TqvGraphicClass c{QStringLiteral("TGraphic"), nullptr, {}};
    return &c;
}

bool TqvGraphic::Empty() { return Width() == 0 || Height() == 0; }

void TqvGraphic::LoadFromFile(const QString& AFileName)
{
    // QBuffer only points at this array, so it has to outlive the buffer.
    QByteArray bytes;
    try {
        bytes = ReadRegularFile(AFileName);
    } catch (const EqvException& e) {
        // A failure to read the bytes becomes an EInvalidGraphic with its message unchanged; only
        // decoding errors get the file name put in front below.
        throw EInvalidGraphic(e.Message());
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        LoadFromStream(buffer);
    } catch (const EUnsupportedGraphic& e) {
        // This handler must come before the general one: EUnsupportedGraphic also derives from
        // EqvException and would otherwise lose its type. The two-argument arg() fills both places
        // in one pass, so a file name containing "%2" stays intact.
        throw EUnsupportedGraphic(QStringLiteral("%1: %2").arg(QFileInfo(AFileName).fileName(), e.Message()));
    } catch (const EqvException& e) {
        throw EInvalidGraphic(QStringLiteral("%1: %2").arg(QFileInfo(AFileName).fileName(), e.Message()));
    }
}

void TqvGraphic::SaveToFile(const QString& AFileName)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so an exception here leaves before the writer for
    // the target file is even made.
    SaveToStream(buffer);
    TqvWholeFileWriter writer(AFileName);
    writer.Write(buffer.data());
    writer.Commit();
}

// Reached only when a kind has no Assign of its own or hands an unknown source back to the base,
// so it always refuses.
void TqvGraphic::Assign(const TqvGraphic& ASource)
{
    throw EInvalidGraphic(QStringLiteral("Cannot assign a %1 to a %2").arg(ASource.ClassName(), ClassName()));
}

std::unique_ptr<TqvGraphic> TqvGraphic::Clone() const
{
    const TqvGraphicClass* c = GraphicClass();
    if (!c->Create)
        throw EInvalidGraphic(QStringLiteral("Cannot copy a %1").arg(c->Name));
    std::unique_ptr<TqvGraphic> copy = c->Create();
    // The copy is made by the kind's factory and filled by that kind's own Assign, so a kind that
    // can be cloned must accept its own kind there. If Assign throws, the unique_ptr frees the
    // half-made copy.
    copy->Assign(*this);
    return copy;
}

QImage TqvGraphic::ToImage()
{
    // The size is read once, as a kind may open its source to answer, and the image and the target
    // rectangle must agree.
    const int w = Width();
    const int h = Height();
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so whatever Draw leaves untouched would otherwise
    // be garbage.
    image.fill(Qt::white);
    QPainter painter(&image);
    Draw(painter, QRectF(0, 0, w, h));
    return image;
}

// ---- Kinds without a reader ----------------------------------------------------------

namespace {

// Stands in for a kind that is known but cannot be read. Both load routines throw, and the zero
// size makes Empty() true and ToImage() return a null image.
class TqvUnreadableGraphic : public TqvGraphic
{
public:
    TqvUnreadableGraphic(const TqvGraphicClass* AClass, QString AExtension)
        : FClass(AClass), FExtension(std::move(AExtension))
    {
    }
    const TqvGraphicClass* GraphicClass() const override { return FClass; }
    int Width() override { return 0; }
    int Height() override { return 0; }
    void Draw(QPainter&, const QRectF&) override {}
    // The message names the file and its own extension (one kind may stand
    // for several).
    void LoadFromFile(const QString& AFileName) override
    {
        const QFileInfo file(AFileName);
        throw EUnsupportedGraphic(QStringLiteral("%1: No reader for .%2 files in this program")
                                  .arg(file.fileName(), file.suffix().toLower()));
    }
    void LoadFromStream(QIODevice&) override
    {
        throw EUnsupportedGraphic(QStringLiteral("No reader for .%1 files in this program").arg(FExtension));
    }
    void SaveToStream(QIODevice&) override {}

private:
    const TqvGraphicClass* FClass;
    QString FExtension;
};

} // namespace

const TqvGraphicClass* UnreadableGraphicClass(const QString& AName, const QString& AExtension)
{
    // The kinds are held by pointer so that their addresses survive growth of the vector; registry
    // entries and graphics keep those addresses.
    static std::vector<std::unique_ptr<TqvGraphicClass>> classes;
    // The name alone is the key: a second call with the same name returns the first kind and
    // ignores its AExtension.
    for (const auto& c : classes)
        if (c->Name == AName)
            return c.get();
    auto c = std::make_unique<TqvGraphicClass>();
    c->Name = AName;
    c->Parent = TqvGraphicBaseClass();
    c->NoReader = true;
    TqvGraphicClass* raw = c.get();
    // Create is set even without a reader, so loading gets as far as the graphic's own error
    // instead of reporting an unknown extension. Capturing raw is sound because the kind owns this
    // function.
    c->Create = [raw, AExtension]() -> std::unique_ptr<TqvGraphic> {
        return std::make_unique<TqvUnreadableGraphic>(raw, AExtension);
    };
    classes.push_back(std::move(c));
    return raw;
}

// ---- Registry --------------------------------------------------------------------------

namespace {

// Brings a searched extension to the stored form, so ".PDF" and "pdf" both find "pdf". Only one
// leading dot is removed.
QString NormalExtension(const QString& AExtension)
{
    QString e = AExtension.toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    return e;
}

} // namespace

// AExtension must come without a dot, since only its case is changed here. AClass must not be
// null, because the searches dereference it.
void TqvFileFormatsList::Add(const QString& AExtension, const QString& ADescription,
                             const TqvGraphicClass* AClass, int ADescResID)
{
    FFormats.push_back(TqvFileFormat{AClass, AExtension.toLower(), ADescription, ADescResID});
}

void TqvFileFormatsList::Remove(const TqvGraphicClass* AClass)
{
    // Drops the kind under all its extensions. An older entry of another kind for the same
    // extension then takes effect again.
    std::erase_if(FFormats, [AClass](const TqvFileFormat& f) { return f.GraphicClass == AClass; });
}

const TqvGraphicClass* TqvFileFormatsList::FindExt(const QString& AExtension) const
{
    const QString e = NormalExtension(AExtension);
    for (auto it = FFormats.rbegin(); it != FFormats.rend(); ++it)
        if (it->Extension == e)
            return it->GraphicClass;
    return nullptr;
}

QString TqvFileFormatsList::GetClassNameByExt(const QString& AExtension) const
{
    const TqvGraphicClass* c = FindExt(AExtension);
    return c ? c->Name : QString();
}

const TqvGraphicClass* TqvFileFormatsList::FindClassName(const QString& AName) const
{
    for (auto it = FFormats.rbegin(); it != FFormats.rend(); ++it)
        if (it->GraphicClass->Name == AName)
            return it->GraphicClass;
    return nullptr;
}

void TqvFileFormatsList::GetExtentions(QStringList& AList) const
{
    // Appends to what AList already holds, oldest registration first, and repeats an extension
    // registered twice.
    for (const TqvFileFormat& f : FFormats)
        AList.append(f.Extension);
}

// Builds "description|pattern" pairs, newest first. With "a" (A) registered before "b" (B),
// AFilters becomes "*.b;*.a" and ADescriptions "All (*.b;*.a)|*.b;*.a|B (*.b)|*.b|A (*.a)|*.a".
// Kinds without a reader and repeated extensions stay in. A description must not contain "|",
// which would shift the pairs.
void TqvFileFormatsList::BuildFilterStrings(const TqvGraphicClass* AClass, QString& ADescriptions,
                                            QString& AFilters)
{
    ADescriptions.clear();
    AFilters.clear();
    int used = 0;
    for (auto it = FFormats.rbegin(); it != FFormats.rend(); ++it) {
        if (!it->GraphicClass->InheritsFrom(AClass) || it->Extension.isEmpty())
            continue;
        if (used > 0) {
            ADescriptions += QLatin1Char('|');
            AFilters += QLatin1Char(';');
        }
        ADescriptions += QStringLiteral("%1 (*.%2)|*.%2").arg(it->Description, it->Extension);
        AFilters += QStringLiteral("*.%1").arg(it->Extension);
        ++used;
    }
    // A single entry needs no "All" line, as it would only repeat that entry.
    if (used > 1)
        ADescriptions = QStringLiteral("All (%1)|%1|%2").arg(AFilters, ADescriptions);
}

TqvFileFormatsList* GetQvFileFormats()
{
    // Built on the first call, so registering works even during static initialisation of other
    // units.
    static TqvFileFormatsList list;
    return &list;
}

void RegisterQvFileFormat(const QString& AExtension, const QString& ADescription, const TqvGraphicClass* AClass)
{
    GetQvFileFormats()->Add(AExtension, ADescription, AClass, 0);
}

void RegisterQvStandardFileFormats()
{
    // Qt refuses images above 256 MiB by default; large scans exceed it.
    QImageReader::setAllocationLimit(qvImageReaderAllocationLimitMB);
    TqvFileFormatsList* list = GetQvFileFormats();
    // Starting from an empty list lets this run again without doubling the entries.
    list->Clear();
    RegisterQvFileFormat(QStringLiteral("wmf"), QStringLiteral("Metafiles"), TMetafileClass());
    RegisterQvFileFormat(QStringLiteral("emf"), QStringLiteral("Enhanced Metafiles"), TMetafileClass());
    RegisterQvFileFormat(QStringLiteral("ico"), QStringLiteral("Icons"), TIconClass());
    RegisterQvFileFormat(QStringLiteral("bmp"), QStringLiteral("Bitmaps"), TBitmapClass());
    // ".jpeg" first: a kind's own extension is its newest registration.
    RegisterQvFileFormat(QStringLiteral("jpeg"), QStringLiteral("JPEGs"), TJPEGImageClass());
    RegisterQvFileFormat(QStringLiteral("jpg"), QStringLiteral("JPEGs"), TJpegGraphicClass());
    // Registered after the other "jpg" entry, so this kind loads .jpg files; the earlier one can
    // still be found by its class name.
    RegisterQvFileFormat(QStringLiteral("jpg"), QStringLiteral("JPEGs"), TJPEGImageClass());
    RegisterQvFileFormat(QStringLiteral("tiff"), QStringLiteral("TIFF file"), TTiffGraphicClass());
    RegisterQvFileFormat(QStringLiteral("tif"), QStringLiteral("TIFF file"), TTifGraphicClass());
    RegisterQvFileFormat(QStringLiteral("pln"), QStringLiteral("PLN file"), TqvPLNGraphicClass());
    RegisterQvFileFormat(QStringLiteral("gif"), QStringLiteral("GIF Image"), TGIFImageClass());
    RegisterQvFileFormat(QStringLiteral("png"), QStringLiteral("Portable Network Graphic"), TdxPNGImageClass());
    RegisterQvFileFormat(QStringLiteral("pdf"), QStringLiteral("PDF File"), TqvPDFGraphicClass());
    RegisterQvFileFormat(QStringLiteral("dwt"), QStringLiteral("AutoCAD DWT"), TsgDWGImageClass());
    RegisterQvFileFormat(QStringLiteral("dwg"), QStringLiteral("AutoCAD DWG"), TsgDWGImageClass());
    // Listed although it cannot be read, so that opening such a file gives an error naming it; the
    // plan-file lists leave it out.
    RegisterQvFileFormat(QStringLiteral("dwf"), QStringLiteral("DWF image"),
                         UnreadableGraphicClass(QStringLiteral("TsgDWFImage"), QStringLiteral("dwf")));
    RegisterQvFileFormat(QStringLiteral("dxf"), QStringLiteral("AutoCAD DXF"), TsgCADdxfImageClass());
    RegisterQvFileFormat(QStringLiteral("djvu"), QStringLiteral("DJVU File"), TqvDJVUGraphicClass());
    RegisterQvFileFormat(QStringLiteral("cal"), QStringLiteral("CAL File"), TqvCALGraphicClass());
    RegisterQvFileFormat(QStringLiteral("cpc"), QStringLiteral("CPC File"), TqvCPCGraphicClass());
    RegisterQvFileFormat(QStringLiteral("ose"), QStringLiteral("OSE File"), TOseGraphicClass());
    // Dropped files and the Add Pages dialog take the same kinds.
    SetValidExtentions(QvPlanFileExtensions());
}

QString QvGraphicFilter(const TqvGraphicClass* AClass)
{
    QString descriptions, filters;
    GetQvFileFormats()->BuildFilterStrings(AClass, descriptions, filters);
    return descriptions;
}

QStringList QvGraphicNameFilters(const TqvGraphicClass* AClass)
{
    // "Desc (*.a)|*.a|..." pairs become Qt's "Desc (*.a)" entries.
    const QStringList parts = QvGraphicFilter(AClass).split(QLatin1Char('|'));
    QStringList result;
    // Steps over pairs and keeps the description half. An empty filter splits into one empty part,
    // which fails the bound and gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result.append(parts[i]);
    return result;
}

namespace {
// The formats the open dialog offers: the kind each extension loads as
// (the newest registration), with a reader, each extension once, newest first.
std::vector<const TqvFileFormat*> PlanFileFormats()
{
    std::vector<const TqvFileFormat*> result;
    QStringList seen;
    const auto& formats = GetQvFileFormats()->Formats();
    for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
        const TqvGraphicClass* c = it->GraphicClass;
        // The FindExt test drops a kind whose extension a newer registration has taken over, such
        // as the older "jpg" entry. The seen list catches the same kind registered twice for one
        // extension.
        if (it->Extension.isEmpty() || c->NoReader || !c->Create || GetQvFileFormats()->FindExt(it->Extension) != c ||
            seen.contains(it->Extension))
            continue;
        seen << it->Extension;
        // Points into the registry's own vector, so the result must be used before anything is
        // added, removed or cleared.
        result.push_back(&*it);
    }
    return result;
}
} // namespace

QStringList QvPlanFileExtensions()
{
    QStringList result;
    for (const TqvFileFormat* f : PlanFileFormats())
        result << f->Extension;
    return result;
}

QStringList QvPlanFileNameFilters()
{
    QStringList patterns, entries;
    for (const TqvFileFormat* f : PlanFileFormats()) {
        const QString pattern = QStringLiteral("*.") + f->Extension;
        patterns << pattern;
        entries << QStringLiteral("%1 (%2)").arg(f->Description, pattern);
    }
    QStringList result;
    // Patterns are joined by spaces, as Qt name filters expect, not by the semicolons of
    // BuildFilterStrings. Without readable kinds only "All files (*)" remains.
    if (!patterns.isEmpty())
        result << QStringLiteral("All (%1)").arg(patterns.join(QLatin1Char(' ')));
    result << entries << QStringLiteral("All files (*)");
    return result;
}

bool IsReadablePlanFile(const QString& AFileName)
{
    // Judges by the name alone without opening the file. Lower case is needed because the stored
    // extensions are lower case and contains() is case-sensitive.
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    return !ext.isEmpty() && QvPlanFileExtensions().contains(ext);
}

QString QvGraphicExtension(const QString& AClassName)
{
    const auto& formats = GetQvFileFormats()->Formats();
    // Matches by name, newest first, and gives an empty string for a kind that is not registered.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it)
        if (it->GraphicClass->Name == AClassName)
            return it->Extension;
    return QString();
}

QString QvGraphicExtension(const TqvGraphicClass* AClass)
{
    return AClass ? QvGraphicExtension(AClass->Name) : QString();
}

namespace {
// One callback per thread: a reader on a worker thread reports only to a callback set on that same
// thread.
thread_local TqvReadProgress tReadProgress;
}

// The callback stays until replaced, so whatever it refers to must live until an empty one is set.
void SetReadProgress(TqvReadProgress AProgress) { tReadProgress = std::move(AProgress); }

void ReportReadProgress(int ADone, int ATotal)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (tReadProgress)
        tReadProgress(ADone, ATotal);
}

std::unique_ptr<TqvGraphic> LoadQvGraphicFromFile(const QString& AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix();
    const TqvGraphicClass* c = GetQvFileFormats()->FindExt(ext);
    if (!c || !c->Create)
        throw EUnsupportedGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    std::unique_ptr<TqvGraphic> graphic = c->Create();
    try {
        graphic->LoadFromFile(AFileName);
    } catch (const EqvException& e) {
        AddToActionLog(QStringLiteral("qvGraphic.LoadQvGraphicFromFile(\"%1\": %2").arg(AFileName, e.Message()));
        // A bare throw passes on the original object, so callers can still tell
        // EUnsupportedGraphic from other failures.
        throw;
    }
    return graphic;
}

// Follows the kind, not the file's own extension: dwt and dwg share a kind and dwg is registered
// later, so a drawing read from a .dwt file gives "DWG".
QString DefaultImageItemType(const TqvGraphic* AGraphic)
{
    return AGraphic ? QvGraphicExtension(AGraphic->GraphicClass()).toUpper() : QString();
}

QString DefaultPageType(const TqvGraphic* AGraphic)
{
    return AGraphic ? QStringLiteral(".%1 Page").arg(DefaultImageItemType(AGraphic)) : QString();
}
