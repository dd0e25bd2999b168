/*
 * Rebuilds the digitizers and notes of an online archive as objects of a job. AddTakeoffData goes
 * through the digitizers, then the notes: it finds the archive's page row, copies the fields into
 * a plain record, looks up the matched job page, checks that the points stay finite and hands the
 * record to a TBuilder method. Areas, counts, linears and segments become items in a job folder,
 * with sections tied to the page; dimensions, scale lines and notes are made on the page itself. A
 * std::exception while one object is built is logged and the run goes on.
 */
#include "online/qvOLTTakeoff.h"

#include "model/qvChangeGroups.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"
#include "online/qvOLTArchive.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvDimension.h"
#include "pages/qvLinear.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"
#include "pages/qvPageTools.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"

#include <algorithm>
#include <cmath>

namespace {
const QString cColor = QStringLiteral("Color");
const QString cDescription = QStringLiteral("Description");
const QString cTransparency = QStringLiteral("Transparency");
const QString cVisible = QStringLiteral("Visible");

void setColor(TqvTreeObject* AObject, const QString& AName, TColor AColor)
{
    AObject->Properties()->SetValue(AName, Value(int32_t(AColor)), TqvColorProperty::StaticClass());
}
void setText(TqvTreeObject* AObject, const QString& AName, const QString& AText)
{
    AObject->Properties()->SetValue(AName, Value(AText), TqvTextProperty::StaticClass());
}
void setNumber(TqvTreeObject* AObject, const QString& AName, double AValue)
{
    AObject->Properties()->SetValue(AName, Value(AValue), TqvNumberProperty::StaticClass());
}
// True is stored as the text -1 and false as 0, through setText; Scaled and Auto Size, by
// contrast, are stored as check box values.
QString visibleText(bool AVisible) { return AVisible ? QStringLiteral("-1") : QStringLiteral("0"); }

// Whether a point computed from a page row lands on a page coordinate: the
// points are kept in single precision, where a row's size of next to nothing
// scales them to infinity.
bool onPage(const TFloatPoint& APoint) { return std::isfinite(float(APoint.X)) && std::isfinite(float(APoint.Y)); }

const QString cOffThePage =
    QStringLiteral("Its points lie beyond any page: the page's size in the archive is too small.");

// Colour, "Description", "Transparency" and (unless ANoVisible) "Visible".
void setItemProperties(TqvTreeObject* AObject, const TTakeOffObj& A, bool AVisibleToo)
{
    setColor(AObject, cColor, ConvertIntToHexStringToColor(A.nColor));
    setText(AObject, cDescription, A.sDescription);
    // The record's 0.5 is written as 50; sections and notes are scaled the same way.
    setNumber(AObject, cTransparency, A.nTransparency * 100);
    if (AVisibleToo)
        setText(AObject, cVisible, visibleText(A.bVisible));
}

// Appends one point. A point that is no arc keeps the type New gives it.
void addPoint(TqvPointList* APoints, const TFloatPoint& APoint, bool AArc)
{
    TqvPoint* p = APoints->New();
    p->SetPoint(APoint);
    if (AArc)
        p->SetPointType(ptArc);
}

// Points added in one update of the list.
struct TPointsUpdate
{
    // Not owned: the list must outlive this object, because the destructor calls EndUpdate on it.
    TqvPointList* Points;
    explicit TPointsUpdate(TqvPointList* APoints) : Points(APoints) { Points->BeginUpdate(); }
    // Runs on a thrown exception too, so BeginUpdate is not left open when adding a point fails.
    ~TPointsUpdate() { Points->EndUpdate(); }
};

// The run's state: the archive, the job's "Takeoff" folder and the count
// scale.
struct TBuilder
{
    TqvOLTArchive& Archive;
    TqvTreeObject* Job;
    TOLTCountScale Counts;

    // Looked up again for each new item and made on first need, so an archive with nothing but
    // dimensions and notes adds no such folder.
    TqvTreeObject* TakeoffFolder() { return Job->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass()); }

    TqvTakeoffItem* NewItem(TqvClass AClass, const QString& AType, const TTakeOffObj& A)
    {
        TqvTreeObject* folder = TakeoffFolder();
        // Null when NewAt gives nothing or an object of another class, so each caller tests the
        // result before it sets properties.
        return dynamic_cast<TqvTakeoffItem*>(TqvTreeObject::NewAt(AClass, folder, AType, A.sName, maIntoBottom));
    }

    // Splits one flat point list into the area's outline and its cut-outs. A point marked
    // cOLTCutOutStart opens a cut-out, and the points after it belong to that cut-out as long as
    // their state is -1; the rest go to the outline. With points 0 to 3 unmarked, a start at 4, -1
    // at 5 and 6 and another start at 7, the outline gets 0 to 3, the first cut-out 4 to 6, and
    // the second begins at 7.
    void AddNewAreaSection(TqvPage* APage, const TOLTPageRow& ARow, const TTakeOffObj& A,
                           const QList<TOLTPointRow>& APoints)
    {
        TqvTakeoffItem* item = NewItem(TqvArea::StaticClass(), QStringLiteral("Area"), A);
        if (!item)
            return;
        setItemProperties(item, A, true);
        TqvSection* section = item->NewSection(APage, QStringLiteral("Section"), false);
        if (!section)
            return;
        // Stays open until the method returns, so the outline's update spans the cut-outs filled
        // in between.
        TPointsUpdate outline(section->GetPoints());
        for (qsizetype i = 0; i < APoints.size();) {
            if (APoints[i].POINT_STATE == cOLTCutOutStart) {
                TqvSubtractSection* cut = section->NewSubtractSection();
                qsizetype j = i;
                if (cut) {
                    // The cut-out gets its own copy of the area's colour, description,
                    // transparency and visibility.
                    setItemProperties(cut, A, true);
                    TPointsUpdate points(cut->GetPoints());
                    // The first pass takes the start point itself, before any state is tested
                    // against -1. It also makes j greater than i, which keeps the outer loop
                    // moving.
                    do {
                        addPoint(cut->GetPoints(), OLTPagePoint(ARow, APoints[j].POINT_X, APoints[j].POINT_Y),
                                 APoints[j].TYPE == 1);
                        ++j;
                    } while (j < APoints.size() && APoints[j].POINT_STATE == -1);
                } else {
                    // No cut-out was made, but its points are still stepped over; otherwise they
                    // would end up in the outline.
                    do
                        ++j;
                    while (j < APoints.size() && APoints[j].POINT_STATE == -1);
                }
                // Goes on at the first point after the run, which may itself start another
                // cut-out.
                i = j;
                continue;
            }
            addPoint(section->GetPoints(), OLTPagePoint(ARow, APoints[i].POINT_X, APoints[i].POINT_Y),
                     APoints[i].TYPE == 1);
            ++i;
        }
    }

    // Linears, counts and segments: a section per point group.
    void AddNewSections(TqvTakeoffItem* AItem, TqvPage* APage, const TOLTPageRow& ARow, const TTakeOffObj& A,
                        const QList<TOLTPointRow>& APoints)
    {
        // The lambda below replaces this pointer: it is the section of the group being filled, or
        // null once NewSection gives none.
        TqvSection* section = nullptr;
        auto newSection = [&] {
            section = AItem->NewSection(APage, QStringLiteral("Section"), false);
            if (section) {
                // Colour and transparency are set on the section as well as on the item; the
                // description is set on the item alone.
                setColor(section, cColor, ConvertIntToHexStringToColor(A.nColor));
                setNumber(section, cTransparency, A.nTransparency * 100);
            }
        };
        // Made before the loop, so an item without points still gets one empty section.
        newSection();
        for (qsizetype i = 0; i < APoints.size() && section; ++i) {
            // A start mark on point 0 is ignored, since its section exists already and a second
            // one would leave the first empty. With marks on points 0 and 3 of five, the sections
            // hold points 0 to 2 and 3 to 4.
            if (i > 0 && APoints[i].POINT_STATE == cOLTGroupStart)
                newSection();
            if (!section)
                break;
            // Opened for one point at a time, because section can be another object on the next
            // pass.
            TPointsUpdate points(section->GetPoints());
            addPoint(section->GetPoints(), OLTPagePoint(ARow, APoints[i].POINT_X, APoints[i].POINT_Y),
                     APoints[i].TYPE == 1);
        }
    }

    void AddNewLinear(TqvPage* APage, const TOLTPageRow& ARow, const TTakeOffObj& A, const QList<TOLTPointRow>& AP)
    {
        if (TqvTakeoffItem* item = NewItem(TqvLinear::StaticClass(), QStringLiteral("Linear"), A)) {
            setItemProperties(item, A, true);
            AddNewSections(item, APage, ARow, A, AP);
        }
    }
    void AddNewSegment(TqvPage* APage, const TOLTPageRow& ARow, const TTakeOffObj& A, const QList<TOLTPointRow>& AP)
    {
        if (TqvTakeoffItem* item = NewItem(TqvSegment::StaticClass(), QStringLiteral("Segment"), A)) {
            setItemProperties(item, A, true);
            AddNewSections(item, APage, ARow, A, AP);
        }
    }
    void AddNewCount(TqvPage* APage, const TOLTPageRow& ARow, const TTakeOffObj& A, const QList<TOLTPointRow>& AP)
    {
        TqvTakeoffItem* item = NewItem(TqvCount::StaticClass(), QStringLiteral("Count"), A);
        if (!item)
            return;
        // Visible is not written for a count, whatever the archive says.
        setItemProperties(item, A, false);
        // Length and Width take the same value, 2.0 unless the caller sets another; without scaled
        // counts none of the three properties is written.
        if (Counts.ScaledCounts) {
            item->Properties()->SetValue(QStringLiteral("Scaled"), Value(true), TqvCheckBoxProperty::StaticClass());
            setNumber(item, QStringLiteral("Length"), Counts.Scale);
            setNumber(item, QStringLiteral("Width"), Counts.Scale);
        }
        AddNewSections(item, APage, ARow, A, AP);
    }

    void AddNewDimension(TqvPage* APage, const TOLTPageRow& ARow, const TTakeOffObj& A,
                         const QList<TOLTPointRow>& AP)
    {
        auto* dimen = TqvDrawObject::NewOnPage<TqvDimension>(APage, APage, A.sName, QStringLiteral("Dimension"));
        if (!dimen)
            return;
        dimen->BeginUpdate();
        try {
            setItemProperties(dimen, A, true);
            setText(dimen, QStringLiteral("Name"), A.sName);
            // Written as it stands, without the conversion that nColor gets. AddTakeoffData leaves
            // nTextColor at its default 0, which is black as a TColor.
            setColor(dimen, QStringLiteral("TextColor"), A.nTextColor);
            // Lives inside the try block, so the list's update ends before the dimension's
            // EndUpdate, on the normal path and on a throw alike.
            TPointsUpdate points(dimen->GetPoints());
            for (const TOLTPointRow& p : AP)
                addPoint(dimen->GetPoints(), OLTPagePoint(ARow, p.POINT_X, p.POINT_Y), false);
        } catch (...) {
            dimen->EndUpdate();
            throw;
        }
        dimen->EndUpdate();
    }

    // The page's scale from its scale line: pixels of its image per foot,
    // the same on both axes. False for a line of fewer than two points, of
    // no length or of a known length that is no number above 0: the page
    // keeps its scale.
    bool SetPageScale(TqvPage* APage, const TOLTPageRow& ARow, double AUserInput, const QList<TOLTPointRow>& AP)
    {
        if (AP.size() < 2)
            return false;
        // The comparison is strict, so a line with equal extents counts as vertical.
        const bool horizontal = std::fabs(AP[0].POINT_X - AP[1].POINT_X) > std::fabs(AP[0].POINT_Y - AP[1].POINT_Y);
        // The factor of the axis along which the line is longer serves x and y alike. Two
        // different factors would change the slope and the measured length of a slanted line.
        const double f = horizontal ? ARow.TAKEOFF_SCALE_X : ARow.TAKEOFF_SCALE_Y;
        const TFloatPoint p1{AP[0].POINT_X * f, AP[0].POINT_Y * f};
        const TFloatPoint p2{AP[1].POINT_X * f, AP[1].POINT_Y * f};
        const double d = std::hypot(p1.X - p2.X, p1.Y - p2.Y);
        // Each refusal comes before the first change to the page, so a refused line leaves it as
        // it was. The finite check is needed here because AddTakeoffData skips its own for scale
        // lines.
        if (!onPage(p1) || !onPage(p2) || !ScaleLineRefusal(d, AUserInput).isEmpty())
            return false;
        APage->Properties()->DeleteFlat(QStringLiteral("AUTOSCALED"));
        APage->SetScaleUnits(QStringLiteral("FT"));
        APage->SetMeasurementType(QStringLiteral("English"));
        // With points 0,0 and 100,0, a TAKEOFF_SCALE_X of 2 and a known length of 10, d is 200 and
        // the scale is 20 pixels per foot.
        const double scale = d / AUserInput;
        if (horizontal) {
            APage->SetScaleX(scale);
            APage->SetScaleY(scale);
        } else {
            APage->SetScaleY(scale);
            APage->SetScaleX(scale);
        }
        auto* dimen = TqvDrawObject::NewOnPage<TqvDimension>(APage, APage, QStringLiteral("Scale Dimension"),
                                                             QStringLiteral("Dimension"));
        // The scale is already set at this point, so the result is true even without the drawn
        // line.
        if (!dimen)
            return true;
        dimen->BeginUpdate();
        try {
            // In the layout red + green * 256 + blue * 65536, 32768 is green 128, and the 255 of
            // the text colour is full red.
            setColor(dimen, cColor, 32768);
            setColor(dimen, QStringLiteral("TextColor"), 255);
            TPointsUpdate points(dimen->GetPoints());
            addPoint(dimen->GetPoints(), p1, false);
            addPoint(dimen->GetPoints(), p2, false);
        } catch (...) {
            dimen->EndUpdate();
            throw;
        }
        dimen->EndUpdate();
        return true;
    }

    void AddNewNote(TqvPage* APage, const TOLTPageRow& ARow, const TNoteObj& N)
    {
        auto* note = TqvDrawObject::NewOnPage<TqvNote>(APage, APage, QStringLiteral("Note"), QStringLiteral("Note"));
        if (!note)
            return;
        TqvPointList* points = note->GetPoints();
        note->BeginUpdate();
        // The point list's update is nested in the note's, so both ways out close the list first
        // and the note second.
        points->BeginUpdate();
        try {
            note->Properties()->SetValue(QStringLiteral("Text"), Value(N.sText), TqvMemoProperty::StaticClass());
            setText(note, QStringLiteral("Font Name"), N.sFontName);
            // The default font size of 8 gives a height of 1.04.
            setNumber(note, QStringLiteral("Text Height"), N.nFontSize * 0.13);
            setColor(note, QStringLiteral("Text Color"), ConvertIntToHexStringToColor(N.nFontColor));
            // The record has this colour as decimal text, and the property takes text too. "255"
            // is read as 0000FF, blue, and written as "16711680"; text that is no number converts
            // to 0.
            setText(note, QStringLiteral("Border Color"),
                    QString::number(ConvertIntToHexStringToColor(N.sBorderColor.toInt())));
            static const char* const cAlign[] = {"Left", "Center", "Right"};
            // Guards the array index; with a value outside 0 to 2 the alignment is left unset.
            if (N.nAlign >= 0 && N.nAlign <= 2)
                setText(note, QStringLiteral("Text Alignment"), QString::fromLatin1(cAlign[N.nAlign]));
            note->Properties()->SetValue(QStringLiteral("Auto Size"), Value(N.bAutoSized),
                                         TqvCheckBoxProperty::StaticClass());
            setNumber(note, cTransparency, N.nTransparency * 100);
            setText(note, cVisible, visibleText(N.bVisible));
            const double l = N.nLeft * ARow.TAKEOFF_SCALE_X, t = N.nTop * ARow.TAKEOFF_SCALE_Y;
            const double r = N.nRight * ARow.TAKEOFF_SCALE_X, b = N.nBottom * ARow.TAKEOFF_SCALE_Y;
            // Corners and edge midpoints in turn, from left top along the top edge and around to
            // the left edge. A box from 0,0 to 100,40 starts with 0,0 then 50,0 then 100,0 then
            // 100,20 and ends with 0,20.
            const TFloatPoint box[8] = {{l, t}, {(l + r) / 2, t}, {r, t}, {r, (t + b) / 2},
                                        {r, b}, {(l + r) / 2, b}, {l, b}, {l, (t + b) / 2}};
            for (const TFloatPoint& p : box)
                addPoint(points, p, false);
        } catch (...) {
            points->EndUpdate();
            note->EndUpdate();
            throw;
        }
        points->EndUpdate();
        note->EndUpdate();
    }
};

QString logLine(const QString& APage, const QString& AKind, bool APassed)
{
    return QStringLiteral("    Page : ") + APage + QStringLiteral(" = ") + AKind +
           (APassed ? QStringLiteral(" added (PASSED)...") : QStringLiteral(" added (FAILED)..."));
}

// Searches depth first and hands the result back through AFound, which must be null at the start:
// once it is set, the loops of the outer calls stop too. Objects that do not match are searched
// below as well, pages included.
void findPageByGUID(TqvTreeObject* AFolder, const QString& AGUID, TqvPage*& AFound)
{
    // The child list is loaded before Items is read, so that folders not loaded so far are
    // searched too.
    if (!AFolder->GetChildListLoaded())
        AFolder->LoadChildrenList();
    TqvTreeObjectList* items = AFolder->Items();
    for (int i = 0; items && i < items->Count() && !AFound; ++i) {
        auto* o = static_cast<TqvTreeObject*>(items->GetItem(i));
        if (auto* page = dynamic_cast<TqvPage*>(o))
            if (page->GetGUID().compare(AGUID, Qt::CaseInsensitive) == 0) {
                AFound = page;
                return;
            }
        findPageByGUID(o, AGUID, AFound);
    }
}
} // namespace

// Surrounding spaces and one leading # are dropped. "#FF8000" gives 255 + 128 * 256 + 0 = 33023.
// The 0 returned for malformed text is also the value of black, so a caller cannot tell the two
// apart.
TColor HTML2Color(const QString& AText)
{
    QString s = AText.trimmed();
    if (s.startsWith(QLatin1Char('#')))
        s.remove(0, 1);
    if (s.size() != 6)
        return 0;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int r = s.mid(0, 2).toInt(&ok1, 16);
    const int g = s.mid(2, 2).toInt(&ok2, 16);
    const int b = s.mid(4, 2).toInt(&ok3, 16);
    if (!ok1 || !ok2 || !ok3)
        return 0;
    return TColor(r + g * 256 + b * 65536);
}

TColor ConvertIntToHexStringToColor(int32_t AValue)
{
    // Eight digits, the first two blanked: the low 24 bits as "RRGGBB".
    const QString hex = QStringLiteral("%1").arg(quint32(AValue), 8, 16, QLatin1Char('0')).toUpper();
    // Going through quint32 keeps a negative value at eight digits: -1 becomes FFFFFFFF and, cut
    // to FFFFFF, white. 0x12FF8000 is cut to FF8000, which gives 33023.
    return HTML2Color(hex.mid(2));
}

TFloatPoint OLTPagePoint(const TOLTPageRow& APage, double AX, double AY)
{
    // Each product is narrowed to float and widened again, so the caller sees the value a single
    // precision point would hold and can test it with onPage.
    return {double(float(AX * APage.TAKEOFF_SCALE_X)), double(float(AY * APage.TAKEOFF_SCALE_Y))};
}

TqvPage* FindPageFromPageGUID(TqvTreeObject* AJob, const QString& APageGUID)
{
    // An empty GUID would match a page whose own GUID is empty, so it is turned away here.
    if (!AJob || APageGUID.isEmpty())
        return nullptr;
    // Makes the folder when the job has none, so this lookup can change the job.
    TqvTreeObject* pages = AJob->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
    TqvPage* found = nullptr;
    if (pages)
        findPageByGUID(pages, APageGUID, found);
    return found;
}

bool AddTakeoffData(TqvOLTArchive& AArchive, TqvTreeObject* AJob, const TOLTCountScale& ACounts,
                    const std::function<void(const QString&)>& ALog)
{
    const auto log = [&](const QString& ALine) {
        // Calling an empty std::function would throw; with this test a caller may pass no log at
        // all.
        if (ALog)
            ALog(ALine);
    };
    log(QString());
    log(QStringLiteral("============================================================"));
    log(QStringLiteral("Adding TakeOff Data..."));
    // Without a job the heading is still logged and the result is true.
    if (!AJob)
        return true;
    TBuilder b{AArchive, AJob, ACounts};
    // From here on, the normal path and the catch at the end must both reach PostChanges, which
    // posts this group.
    NewChangeGroup(QStringLiteral("Import Takeoff"));
    try {
        for (const TOLTDigitizerRow& d : AArchive.mem_Digitizers) {
            TOLTPageRow* row = AArchive.PageByGUID(d.PAGE_GUID);
            if (!row)
                continue;
            QString kind;
            switch (d.DIGITIZER_TYPE) {
            case 1: kind = QStringLiteral("AreaSection"); break;
            case 2: kind = QStringLiteral("Counts"); break;
            // Type 4 covers two things: with a known length it sets the page scale, with 0 it is a
            // plain dimension. The test is repeated twice below, and the three must stay in step.
            case 4: kind = d.DIGITIZER_USERINPUT != 0 ? QStringLiteral("Scale Dimension") : QStringLiteral("Dimension"); break;
            case 5: kind = QStringLiteral("Linear"); break;
            case 6: kind = QStringLiteral("Segment"); break;
            // Continues the for loop, so a type not listed here is skipped without a log line.
            default: continue;
            }
            TTakeOffObj obj;
            // The GUID of the matched job page, unlike d.PAGE_GUID, which names the archive's own
            // row.
            obj.sPageGUID = row->QV_GUID;
            obj.sName = d.DIGITIZER_NAME;
            obj.sDescription = d.DIGITIZER_DESCR;
            obj.bVisible = d.DIGITIZER_VISIBLE;
            obj.nColor = d.DIGITIZER_COLOR;
            obj.nTransparency = d.DIGITIZER_TRANSPARENCY;
            obj.nUserInput = d.DIGITIZER_USERINPUT;
            const QList<TOLTPointRow> points = AArchive.PointsOf(d.GUID);
            TqvPage* page = FindPageFromPageGUID(AJob, obj.sPageGUID);
            // Without a job page the object is logged as failed, with no reason line after it.
            bool passed = page != nullptr;
            QString error;
            // Checked before anything is made, so that a row fails whole (a
            // scale line checks the points it computes itself).
            const bool scaleLine = d.DIGITIZER_TYPE == 4 && obj.nUserInput != 0;
            // A digitizer without points passes, since all_of is true for an empty list.
            if (page && !scaleLine && !std::all_of(points.cbegin(), points.cend(), [row](const TOLTPointRow& p) {
                    return onPage(OLTPagePoint(*row, p.POINT_X, p.POINT_Y));
                })) {
                passed = false;
                error = cOffThePage;
            } else if (page) {
                try {
                    switch (d.DIGITIZER_TYPE) {
                    case 1: b.AddNewAreaSection(page, *row, obj, points); break;
                    case 2: b.AddNewCount(page, *row, obj, points); break;
                    case 4:
                        if (obj.nUserInput != 0)
                            passed = b.SetPageScale(page, *row, obj.nUserInput, points);
                        else
                            b.AddNewDimension(page, *row, obj, points);
                        break;
                    case 5: b.AddNewLinear(page, *row, obj, points); break;
                    case 6: b.AddNewSegment(page, *row, obj, points); break;
                    }
                } catch (const std::exception& e) {
                    // One broken row does not stop the rest: its message goes to the log and the
                    // loop takes the next digitizer.
                    passed = false;
                    error = QString::fromUtf8(e.what());
                }
            }
            log(logLine(row->PAGE_NAME, kind, passed));
            if (!error.isEmpty())
                log(QStringLiteral("        ") + error);
        }
        for (const TOLTNoteRow& n : AArchive.mem_Notes) {
            TOLTPageRow* row = AArchive.PageByGUID(n.PAGE_GUID);
            if (!row)
                continue;
            TNoteObj obj;
            obj.sPageGUID = row->QV_GUID;
            obj.sText = n.NOTE_TEXT;
            obj.sFontName = n.NOTE_FONT;
            obj.nFontSize = n.NOTE_SIZE;
            obj.nFontColor = n.NOTE_COLOR;
            obj.sBorderColor = n.NOTE_BORDER;
            obj.nBackColor = n.NOTE_BGROUND;
            obj.nAlign = n.NOTE_ALIGN;
            obj.bAutoSized = n.NOTE_AUTOSIZE;
            obj.bAutoCenter = n.NOTE_AUTOCEN;
            obj.nBorderAlpha = n.NOTE_BORALPHA;
            obj.nLeft = n.LEFT;
            obj.nTop = n.TOP;
            obj.nRight = n.RIGHT;
            obj.nBottom = n.BOTTOM;
            obj.nTransparency = n.NOTE_TRANSPARENCY;
            obj.bVisible = n.NOTE_VISIBLE;
            TqvPage* page = FindPageFromPageGUID(AJob, obj.sPageGUID);
            bool passed = page != nullptr;
            QString error;
            // Two opposite corners are enough, as the other points of the box reuse the same four
            // coordinates or lie halfway between them.
            if (page && !(onPage(OLTPagePoint(*row, obj.nLeft, obj.nTop)) && onPage(OLTPagePoint(*row, obj.nRight, obj.nBottom)))) {
                passed = false;
                error = cOffThePage;
            } else if (page) {
                try {
                    b.AddNewNote(page, *row, obj);
                } catch (const std::exception& e) {
                    passed = false;
                    error = QString::fromUtf8(e.what());
                }
            }
            log(logLine(row->PAGE_NAME, QStringLiteral("Note"), passed));
            if (!error.isEmpty())
                log(QStringLiteral("        ") + error);
        }
    } catch (...) {
        // What was made so far is posted as one group before the exception goes on to the caller.
        PostChanges();
        throw;
    }
    PostChanges();
    return true;
}
