#pragma once
// Pictures of every plan-file kind behind one drawable base, and the registry
// that maps file extensions to the kinds that read them.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "base/qvExceptions.h"

class QIODevice;
class QPainter;
class TqvGraphic;

// A picture that cannot be read, or a kind that cannot do what was asked.
class EInvalidGraphic : public EqvException
{
public:
    using EqvException::EqvException;
};

// A whole file that this program does not show: a kind of picture it has no
// reader for, or one with nothing in it. Copying the file again would not
// help, so the user is not told it may be damaged.
class EUnsupportedGraphic : public EInvalidGraphic
{
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// What a class reference is to the registry: the kind's stored name (kept in
// stored jobs, so it never changes), its parent kind and how to make one.
struct TqvGraphicClass
{
    QString Name;
    const TqvGraphicClass* Parent = nullptr;
    // Null for a kind that is never made itself.
    std::function<std::unique_ptr<TqvGraphic>()> Create;
    // A kind registered for its extension whose reader this build lacks.
    bool NoReader = false;

    // This kind or one derived from it.
    bool InheritsFrom(const TqvGraphicClass* AClass) const;
};

// The sheets of a multi-sheet file read when a later one could not be.
struct TqvPartialRead
{
    int Read = 0;
    // The sheets the file announces; 0 when it does not say.
    int Total = 0;
    QString Reason;
    bool Partial() const { return Read > 0 && !Reason.isEmpty(); }
};

// The base of all kinds ("TGraphic").
const TqvGraphicClass* TqvGraphicBaseClass();

class TqvGraphic
{
public:
    virtual ~TqvGraphic() = default;
    virtual const TqvGraphicClass* GraphicClass() const = 0;
    QString ClassName() const { return GraphicClass()->Name; }

    // Size in pixels (points for PDF pages, drawing units for CAD drawings).
    // A kind may open its source on demand, so these can raise.
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual bool Empty();
    // Draws the picture scaled into ARect. Kinds that render (PDF, CAD) draw
    // only the part inside the painter's clip.
    virtual void Draw(QPainter& ACanvas, const QRectF& ARect) = 0;

    // Reads the whole file; an error names the file.
    virtual void LoadFromFile(const QString& AFileName);
    // Reads from the stream's current position to its end.
    virtual void LoadFromStream(QIODevice& AStream) = 0;
    // Writes through a temporary file and a rename.
    virtual void SaveToFile(const QString& AFileName);
    virtual void SaveToStream(QIODevice& AStream) = 0;
    // Copies another graphic of a kind this one understands; raises
    // EInvalidGraphic otherwise.
    virtual void Assign(const TqvGraphic& ASource);
    // A new graphic of the same kind holding the same picture.
    std::unique_ptr<TqvGraphic> Clone() const;

    // Frames of a multi-page raster file; one frame for every other kind.
    virtual int FrameCount() { return 1; }
    virtual int ActiveFrame() const { return 0; }
    virtual void SetActiveFrame(int AFrame) { (void)AFrame; }
    // Resolution from the file's header; 0 when the file gives none.
    virtual double DpiX() { return 0; }
    virtual double DpiY() { return 0; }

    // Decodes every sheet in full, so that a damaged file is refused before
    // it becomes a page: raises EInvalidGraphic when the first sheet cannot
    // be decoded; later sheets that cannot are dropped and PartialRead says
    // how many were read. Kinds that render on demand have nothing more to
    // check.
    virtual void DecodeAll() {}
    const TqvPartialRead& PartialRead() const { return FPartialRead; }

    bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool AValue) { FTransparent = AValue; }

    // The current frame as pixels at Width() x Height(); kinds that render
    // draw onto white.
    virtual QImage ToImage();

protected:
    bool FTransparent = false;
    TqvPartialRead FPartialRead;
};

// ---- Registry of plan-file kinds -------------------------------------------------

struct TqvFileFormat
{
    const TqvGraphicClass* GraphicClass = nullptr;
    QString Extension; // lower case, no dot
    QString Description;
    int DescResID = 0;
};

class TqvFileFormatsList
{
public:
    void Add(const QString& AExtension, const QString& ADescription, const TqvGraphicClass* AClass,
             int ADescResID = 0);
    void Remove(const TqvGraphicClass* AClass);
    void Clear() { FFormats.clear(); }
    // Lookups run newest registration first.
    const TqvGraphicClass* FindExt(const QString& AExtension) const;
    QString GetClassNameByExt(const QString& AExtension) const;
    const TqvGraphicClass* FindClassName(const QString& AName) const;
    void GetExtentions(QStringList& AList) const;
    void BuildFilterStrings(const TqvGraphicClass* AClass, QString& ADescriptions, QString& AFilters);
    const std::vector<TqvFileFormat>& Formats() const { return FFormats; }

private:
    std::vector<TqvFileFormat> FFormats;
};

TqvFileFormatsList* GetQvFileFormats();
void RegisterQvFileFormat(const QString& AExtension, const QString& ADescription,
                          const TqvGraphicClass* AClass);
// The program's registrations, in their fixed order (start-up).
void RegisterQvStandardFileFormats();

// Open-dialog filter for the class and its descendants ("Desc (*.ext)|*.ext|...").
QString QvGraphicFilter(const TqvGraphicClass* AClass);
// The same entries as Qt name filters ("Desc (*.ext)").
QStringList QvGraphicNameFilters(const TqvGraphicClass* AClass);
// The open dialog's filters for plan files: "All (...)" with every extension
// the program reads, then one entry per readable kind (newest registration
// first, each extension once), then "All files (*)". Kinds without a reader
// are left out.
QStringList QvPlanFileNameFilters();
// The extensions of the kinds with a reader (lower case, no dot), in the
// dialog's order; start-up hands them to HasValidExt as well.
QStringList QvPlanFileExtensions();
// True when the file's extension belongs to a registered kind that has a
// reader.
bool IsReadablePlanFile(const QString& AFileName);
QString QvGraphicExtension(const TqvGraphicClass* AClass);
QString QvGraphicExtension(const QString& AClassName);
// How far the reading of a plan file has come: readers of files of many
// sheets tell it as they go, on the thread that reads.
using TqvReadProgress = std::function<void(int ADone, int ATotal)>;
// What hears the progress of the readers on this thread (empty: nothing).
void SetReadProgress(TqvReadProgress AProgress);
// Tells this thread's progress, if any, that ADone of ATotal sheets are read.
void ReportReadProgress(int ADone, int ATotal);

// A new graphic read from the file, by its extension; raises EInvalidGraphic
// for an unknown extension and passes on (after logging) a load failure.
std::unique_ptr<TqvGraphic> LoadQvGraphicFromFile(const QString& AFileName);
// ".PDF Page" for a PDF graphic; empty without one.
QString DefaultPageType(const TqvGraphic* AGraphic);
// "PDF" for a PDF graphic; empty without one.
QString DefaultImageItemType(const TqvGraphic* AGraphic);

// A kind registered for its extension whose reader this build lacks: loading
// it raises an error naming the file.
const TqvGraphicClass* UnreadableGraphicClass(const QString& AName, const QString& AExtension);
