// Every property kind keeps its settings and its result wherever a property
// travels as XML: saved by the folder storage and read into a fresh tree,
// brought back by undoing a delete, copied as a property and copied with its
// object.
#include "qvFolderStorageFixture.h"
#include "app/qvStartup.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvFolderStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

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
    bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& S, std::ostream* AOut)
{
    *AOut << S.Class.toStdString() << " [" << S.Formula.toStdString() << "] = " << S.Result.toStdString()
          << " edit=" << S.FormulaEdit << " kind{" << S.KindFields.toStdString() << "} "
          << S.Attributes.join(QLatin1Char('|')).toStdString();
}

QString KindFields(TqvProperty* P)
{
    if (auto* s = dynamic_cast<TqvSliderProperty*>(P))
        return QStringLiteral("%1..%2 ticks %3 every %4").arg(s->Min()).arg(s->Max()).arg(s->ShowTicks()).arg(s->TickFrequency());
    if (auto* d = dynamic_cast<TqvDimensionProperty*>(P))
        return d->GetKindAsString();
    if (auto* s = dynamic_cast<TqvScriptProperty*>(P))
        return QStringLiteral("%1 %2 (%3)").arg(int(s->ScriptType())).arg(int(s->ScriptLanguage())).arg(s->Parameters());
    return QString();
}

Settings Of(TqvProperty* P)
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
    const char* Name;
    TqvClass Class;
    const char* Formula;
    std::function<void(TqvProperty*)> Set;
    const char* Result;
};

template <class T>
std::function<void(TqvProperty*)> As(std::function<void(T*)> ASet)
{
    return [ASet](TqvProperty* P) { ASet(static_cast<T*>(P)); };
}

// Each kind with settings away from their defaults.
std::vector<Case> Cases()
{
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
             p->SetAdjust(" World");
             p->SetSimpleList("a\r\nb");
             p->SetFixedSimpleList(true);
         },
         "Hello World"},
        {"Memo", TqvMemoProperty::StaticClass(), "line 1\r\nline 2",
         [](TqvProperty* p) {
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
             p->SetParseFormula(false);
             p->SetParseFormulaInList(true);
             p->SetRememberValue(true);
             p->SetExpressionType(etBasic);
         },
         "DSN=[Name]"},
        {"Wall type", TqvTypeProperty::StaticClass(), "Walls", [](TqvProperty* p) { p->SetToolHint("the type"); },
         "Walls"},
        {"Script", TqvScriptProperty::StaticClass(), "Result := 1;", As<TqvScriptProperty>([](TqvScriptProperty* p) {
             p->SetScriptType(sptMethod);
             p->SetScriptLanguage(qvlBasic);
             p->SetParameters("A,B");
         }),
         "Result := 1;"},
    };
}

class PropertyKindsStorageTest : public FolderStorageFixture
{
protected:
    void SetUp() override
    {
        FolderStorageFixture::SetUp();
        SetRootObject(Store);
        Item = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Item"));
        for (const Case& c : Cases()) {
            TqvProperty* p = Item->Properties()->New(c.Class, QString::fromUtf8(c.Name), QString::fromUtf8(c.Formula));
            if (c.Set)
                c.Set(p);
        }
        for (const Case& c : Cases()) {
            TqvProperty* p = Item->Properties()->ByName(QString::fromUtf8(c.Name));
            ASSERT_EQ(p->ResultAsString(), QString::fromUtf8(c.Result)) << c.Name;
            Expected.insert(c.Name, Of(p));
        }
    }
    void TearDown() override
    {
        SetRootObject(nullptr);
        FolderStorageFixture::TearDown();
    }
    // Every kind of the table on AObject reads as it did on the original
    // (but for the order index where the target list places the property).
    void ExpectSame(TqvTreeObject* AObject, bool AOwnPlace = true)
    {
        ASSERT_NE(AObject, nullptr);
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.Name);
            TqvProperty* p = AObject->Properties()->ByName(QString::fromUtf8(c.Name));
            ASSERT_NE(p, nullptr);
            Settings expected = Expected.value(c.Name);
            Settings actual = Of(p);
            if (!AOwnPlace) {
                const auto placed = [](const QString& ALine) { return ALine.startsWith(QLatin1String("OrderIndex=")); };
                expected.Attributes.removeIf(placed);
                actual.Attributes.removeIf(placed);
            }
            EXPECT_EQ(actual, expected);
        }
    }

    TqvTreeObject* Item = nullptr;
    QMap<QString, Settings> Expected;
};

TEST_F(PropertyKindsStorageTest, SavedAndLoadedIntoAFreshTree)
{
    Item->Save();
    TqvFolderStorage* fresh = NewStorage(Root);
    fresh->SetLoaded(false);
    fresh->SetChildListLoaded(false);
    fresh->LoadChildrenList();
    ExpectSame(fresh->Items()->ByName(QStringLiteral("Item")));
    delete fresh;
}

TEST_F(PropertyKindsStorageTest, UndoOfADeletedObjectAndOfDeletedProperties)
{
    Item->Save();
    NewChangeGroup(QStringLiteral("Delete"));
    Item->Delete();
    CancelChanges();
    Item = Store->Items()->ByName(QStringLiteral("Item"));
    ExpectSame(Item);

    NewChangeGroup(QStringLiteral("Delete Properties"));
    for (const Case& c : Cases())
        ASSERT_TRUE(Item->Properties()->Delete(QString::fromUtf8(c.Name)));
    CancelChanges();
    ExpectSame(Item);
}

TEST_F(PropertyKindsStorageTest, PropertyCopyAndObjectCopy)
{
    TqvTreeObject* other = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Other"));
    for (const Case& c : Cases())
        Item->Properties()->ByName(QString::fromUtf8(c.Name))->CreateCopy(other->Properties(), QStringLiteral("<ignore>"));
    // The other item's own properties hold some of the order indexes.
    ExpectSame(other, false);
    ExpectSame(Item->CreateCopy(Store, 0, QStringLiteral("Copy")));
}

} // namespace
