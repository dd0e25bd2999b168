/*
 * Builds a table of property kinds with a setup for each row, and turns a property into a snapshot
 * that can be compared and printed. A test makes one property per row of Cases() on an object,
 * runs the row's Set and keeps Of() of it under the row's name. After the trip ExpectSameKinds()
 * walks the same table over the object that came back, finds each property by name and compares a
 * new snapshot with the kept one. The properties must stand together on one object before results
 * are read, because the "Colour formula" row refers to the "Slider" row.
 */
#pragma once
// Every property kind with its settings away from the defaults, and what
// must survive when a property travels (saved and read back, copied,
// restored): class, formula, every setting, the kind's own fields (the
// bytes of a file or stream), the editing mode and the result.
#include "base/qvNumberFormat.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace qvkinds {

// What must survive a trip: class, formula, every setting (the attribute
// lines hold the base and the kind's own), the kind's fields read directly,
// the editing mode and the result.
struct Settings
{
    QString Class;
    QString Formula;
    QStringList Attributes;
    QString KindFields;
    bool FormulaEdit = false;
    QString Result;
    // Compares member by member, so a field added to the struct joins the check by itself.
    // Attributes count in their order: the same lines in another order are unequal.
    bool operator==(const Settings&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Settings. Without it a failed EXPECT_EQ would print the struct as raw bytes.
inline void PrintTo(const Settings& S, std::ostream* AOut)
{
    *AOut << S.Class.toStdString() << " [" << S.Formula.toStdString() << "] = " << S.Result.toStdString()
          << " edit=" << S.FormulaEdit << " kind{" << S.KindFields.toStdString() << "} "
          << S.Attributes.join(QLatin1Char('|')).toStdString();
}

// Tries the kinds in turn and answers with the first cast that fits. A kind without a branch gives
// a null string, and its check then rests on the other fields of Settings.
inline QString KindFields(TqvProperty* P)
{
    // The Slider row reads "-10..50 ticks 1 every 5".
    if (auto* s = dynamic_cast<TqvSliderProperty*>(P))
        return QStringLiteral("%1..%2 ticks %3 every %4").arg(s->Min()).arg(s->Max()).arg(s->ShowTicks()).arg(s->TickFrequency());
    if (auto* d = dynamic_cast<TqvDimensionProperty*>(P))
        return d->GetKindAsString();
    // Bytes by their digest, so that a lost or bent byte shows.
    const auto digest = [](QBuffer* AData) {
        // The size stands before the SHA-1 digest, so the Layout row begins with "1234:". A null
        // buffer reads "(no data)", which differs from an empty buffer, whose text begins with
        // "0:".
        return AData ? QString::number(AData->data().size()) + QLatin1Char(':') +
                           QString::fromLatin1(
                               QCryptographicHash::hash(AData->data(), QCryptographicHash::Sha1).toHex())
                     : QStringLiteral("(no data)");
    };
    // Stands before the stream branch because it adds the file name and type. Were a file property
    // also a stream property, the reverse order would drop both from the comparison.
    if (auto* f = dynamic_cast<TqvFileProperty*>(P))
        return f->FileName() + QLatin1Char(' ') + f->FileType() + QLatin1Char(' ') + digest(f->Data());
    if (auto* s = dynamic_cast<TqvStreamProperty*>(P))
        return digest(s->Data());
    if (auto* i = dynamic_cast<TqvImageProperty*>(P)) {
        TqvGraphic* g = GraphicFromVar(i->GetResultValue());
        const QImage image = g ? g->ToImage() : QImage();
        // The size and one pixel stand for the picture. The Photo row paints just that pixel
        // differently, qRgb(1, 2, 3), and so reads "6x4 4278256131". The image must be at least 4
        // pixels wide and 3 high for this position to exist.
        return image.isNull() ? QStringLiteral("(no image)")
                              : QStringLiteral("%1x%2 %3").arg(image.width()).arg(image.height()).arg(image.pixel(3, 2));
    }
    if (auto* s = dynamic_cast<TqvScriptProperty*>(P))
        return QStringLiteral("%1 %2 (%3)").arg(int(s->ScriptType())).arg(int(s->ScriptLanguage())).arg(s->Parameters());
    return QString();
}

// The snapshot holds texts and a flag but no pointer to P, so it stays valid after the property or
// its object is deleted.
inline Settings Of(TqvProperty* P)
{
    Settings s;
    s.Class = P->DefaultPropertyClassIdentifier();
    s.Formula = P->GetFormula();
    P->GetAttributes(s.Attributes);
    s.KindFields = KindFields(P);
    s.FormulaEdit = P->FormulaEdit();
    s.Result = P->ResultAsString();
    return s;
}

struct Case
{
    // Both the property's name and the key of its recorded snapshot, so it must be unique in the
    // table.
    const char* Name;
    TqvClass Class;
    const char* Formula;
    // May be empty, as in the "Colour formula" row. Test it before the call, since calling an
    // empty std::function throws.
    std::function<void(TqvProperty*)> Set;
    // Null skips the check against a literal, as for the Photo row. The result is still part of
    // the recorded snapshot.
    const char* Result;
};

// Wraps a setter for one kind as a setter for the base class. The cast is unchecked, so T must fit
// the Class of the same row.
template <class T>
std::function<void(TqvProperty*)> As(std::function<void(T*)> ASet)
{
    return [ASet](TqvProperty* P) { ASet(static_cast<T*>(P)); };
}

// Each kind with settings away from their defaults.
inline std::vector<Case> Cases()
{
    // The dimension rows show why the kind matters to the result: "1-06-00" gives 1.5 as dpkFIS (1
    // + 6/12) but -5 as dpkMetric (1 - 6 - 0).
    return {
        {"Slider", TqvSliderProperty::StaticClass(), "5", As<TqvSliderProperty>([](TqvSliderProperty* p) {
             p->SetMax(50);
             p->SetMin(-10);
             p->SetShowTicks(true);
             p->SetTickFrequency(5);
         }),
         "5"},
        {"FIS", TqvDimensionProperty::StaticClass(), "1-06-00",
         As<TqvDimensionProperty>([](TqvDimensionProperty* p) { p->SetDimensionKind(dpkFIS); }), "1.5"},
        {"English", TqvDimensionProperty::StaticClass(), "1'6\"",
         As<TqvDimensionProperty>([](TqvDimensionProperty* p) { p->SetDimensionKind(dpkEnglish); }), "1.5"},
        {"Metric", TqvDimensionProperty::StaticClass(), "1-06-00",
         As<TqvDimensionProperty>([](TqvDimensionProperty* p) { p->SetDimensionKind(dpkMetric); }), "-5"},
        {"Colour", TqvColorProperty::StaticClass(), "255", [](TqvProperty* p) { p->SetToolHint("swatch"); }, "255"},
        {"Colour formula", TqvColorProperty::StaticClass(), "[Slider]*2", nullptr, "10"},
        {"Number", TqvNumberProperty::StaticClass(), "2*3",
         [](TqvProperty* p) {
             // 2*3 gives 6 and the adjustment of 10% makes it 6.6. The three decimal places do not
             // pad the result text.
             p->SetUnits("FT");
             p->SetInputUnits("ft");
             p->SetAdjust("10%");
             p->SetDecimalPlaces("3");
             p->SetGroup("Sizes");
             p->SetInheritAction(iaFlatten);
         },
         "6.6"},
        {"Check box", TqvCheckBoxProperty::StaticClass(), "1 < 2",
         [](TqvProperty* p) {
             p->SetIsInput(true);
             p->SetInputCondition("1 = 1");
             p->SetRequired(true);
             p->SetCalculateBefore(true);
         },
         "True"},
        {"Text", TqvTextProperty::StaticClass(), "Hello",
         [](TqvProperty* p) {
             // On a text the adjustment is appended, where the Number row treats it as a
             // percentage.
             p->SetAdjust(" World");
             p->SetSimpleList("a\r\nb");
             p->SetFixedSimpleList(true);
         },
         "Hello World"},
        {"Memo", TqvMemoProperty::StaticClass(), "line 1\r\nline 2",
         [](TqvProperty* p) {
             // A property has one list type at a time, so the tree list, the list and the plugin
             // settings are spread over the Memo, Folder and Font name rows.
             p->SetListType(ltTreeList);
             p->SetTreeList("\\Types");
             p->SetListShowOnlyTypes("Wall\r\nDoor");
             p->SetListReturnFullPath(true);
             p->SetListShow1Level(true);
             p->SetListFromProperty(true);
         },
         "line 1\r\nline 2"},
        {"Path", TqvPathProperty::StaticClass(), "\\Jobs",
         [](TqvProperty* p) {
             // The user flags are set here and the system flags in the File name row, so a trip
             // that swapped the pairs would show.
             p->SetUserLocked(true);
             p->SetUserHidden(true);
         },
         "\\Jobs"},
        {"File name", TqvFileNameProperty::StaticClass(), "plan.pdf",
         [](TqvProperty* p) {
             p->SetSystemLocked(true);
             p->SetSystemHidden(true);
         },
         "plan.pdf"},
        {"Folder", TqvFolderProperty::StaticClass(), "plans",
         [](TqvProperty* p) {
             p->SetListType(ltList);
             p->SetList("Fonts");
             p->SetListResultColumn("Name");
             p->SetListShowSearch(true);
             p->SetListColumnAutoWidth(true);
             p->SetListVisibleColumnsInDropdown("Name\r\nSize");
             p->SetListPropertiesToSet("Size\r\nColour");
         },
         "plans"},
        {"Font name", TqvFontNameProperty::StaticClass(), "Sans",
         [](TqvProperty* p) {
             p->SetListType(ltExecutePlugin);
             p->SetPluginToExecute("Picker");
             p->SetPluginToExecuteParams("a=1");
             p->SetPluginToExecuteButtonCaption("Pick");
         },
         "Sans"},
        {"Connection string", TqvConnectionStringProperty::StaticClass(), "DSN=[Name]",
         [](TqvProperty* p) {
             // With parsing off "[Name]" stays as text in the result, unlike "[Slider]" in the
             // "Colour formula" row.
             p->SetParseFormula(false);
             p->SetParseFormulaInList(true);
             p->SetRememberValue(true);
             p->SetExpressionType(etBasic);
         },
         "DSN=[Name]"},
        {"Attachment", TqvFileProperty::StaticClass(), "", As<TqvFileProperty>([](TqvFileProperty* p) {
             // 13 bytes with a zero and a high byte among them.
             const QString file = QDir::temp().filePath(QStringLiteral("qv-kinds-note.txt"));
             QFile f(file);
             if (f.open(QIODevice::WriteOnly))
                 f.write(QByteArray("Site\0note \xff\x01\r\n", 13));
             // Closing flushes the bytes to disk before the property reads the file.
             f.close();
             p->SetFileFromFile(file);
             // The file is gone before the snapshot is taken, so the digest has to come from bytes
             // the property holds.
             QFile::remove(file);
         }),
         ""},
        {"Layout", TqvStreamProperty::StaticClass(), "", As<TqvStreamProperty>([](TqvStreamProperty* p) {
             QByteArray bytes(1234, '\0');
             // 7 is odd, so the pattern runs through all 256 byte values before it repeats: 3, 10,
             // 17 and so on up to 255 at i = 36, then 6.
             for (int i = 0; i < bytes.size(); ++i)
                 bytes[i] = char((i * 7 + 3) & 0xff);
             // The buffer works on the local array, and both end with this lambda, so AssignData()
             // must take the contents during the call.
             QBuffer b(&bytes);
             b.open(QIODevice::ReadOnly);
             p->AssignData(&b);
         }),
         ""},
        {"Photo", TqvImageProperty::StaticClass(), "", As<TqvImageProperty>([](TqvImageProperty* p) {
             QImage pixels(6, 4, QImage::Format_RGB32);
             pixels.fill(qRgb(200, 40, 10));
             pixels.setPixel(3, 2, qRgb(1, 2, 3));
             // PNG is lossless, so the single odd pixel can be compared exactly.
             TqvRasterGraphic g(TdxPNGImageClass(), pixels);
             p->SetImage(&g);
         }),
         nullptr},
        {"Wall type", TqvTypeProperty::StaticClass(), "Walls", [](TqvProperty* p) { p->SetToolHint("the type"); },
         "Walls"},
        {"Script", TqvScriptProperty::StaticClass(), "Result := 1;", As<TqvScriptProperty>([](TqvScriptProperty* p) {
             // The row's result is the script's own text, not the value the script would return.
             p->SetScriptType(sptMethod);
             p->SetScriptLanguage(qvlBasic);
             p->SetParameters("A,B");
         }),
         "Result := 1;"},
    };
}

// Every kind of the table on AObject reads as AExpected recorded it on the
// original (but for the order index where the target list places the property).
inline void ExpectSameKinds(TqvTreeObject* AObject, const QMap<QString, Settings>& AExpected, bool AOwnPlace = true)
{
    // A failed ASSERT leaves this function but not the calling test. In the loop it also ends the
    // walk, so kinds after a missing one are not compared.
    ASSERT_NE(AObject, nullptr);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TqvProperty* p = AObject->Properties()->ByName(QString::fromUtf8(c.Name));
        ASSERT_NE(p, nullptr);
        // A name that was not recorded gives an empty Settings, which fails on the class instead
        // of passing unnoticed.
        Settings expected = AExpected.value(c.Name);
        Settings actual = Of(p);
        if (!AOwnPlace) {
            const auto placed = [](const QString& ALine) { return ALine.startsWith(QLatin1String("OrderIndex=")); };
            // Taken from both local copies, so AExpected stays whole for a later call with
            // AOwnPlace true.
            expected.Attributes.removeIf(placed);
            actual.Attributes.removeIf(placed);
        }
        EXPECT_EQ(actual, expected);
    }
}

} // namespace qvkinds
