/*
 * Builds small object trees under the fixture's Root and checks how properties behave on them:
 * following a source property, being created, found, merged, moved and copied, and being laid out
 * as inputs. Most tests set formulas through a property or its list, then read back the formula,
 * result or link to see what the change did. Side effects show up in two shared fixture members,
 * Modified for changed objects and Dialogs for messages, so tests clear them just before the step
 * they measure. The later tests cover the registry that maps identifiers to property classes, and
 * script properties with their two stored forms.
 */
#include "qvTreeTestSupport.h"
#include "model/qvFormLayout.h"

#include <QBuffer>
#include <memory>

namespace {
// A kind that multiplies "a*b", so that inheriting a result differs from
// inheriting a formula.
class TqvProductProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvProductProperty)
public:
    // Needs exactly two parts around "*": "2*3" becomes the integer 6, while "own" has a single
    // part and passes through as text. A part that is no number counts as 0, since toInt returns 0
    // on failure.
    void Calculate(const QString& AValue, Value& AResult) override
    {
        const QStringList f = AValue.split(QLatin1Char('*'));
        AResult = f.size() == 2 ? Value(int32_t(f[0].toInt() * f[1].toInt())) : Value(AValue);
    }
};
}
QV_IMPLEMENT_CLASS(TqvProductProperty, TqvProperty)
void TqvProductProperty::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"ProductProperty"}; }
// This identifier differs from the one in GetClassIdentifiers above, so the kind has two distinct
// names to go by.
void TqvProductProperty::GetPropertyClassIdentifiers(QStringList& AList) { AList = QStringList{"Product"}; }
bool TqvProductProperty::UserSelectable() { return false; }

using Properties = TreeFixture;

// ---- Inheritance by action, outside and under a job ------------------------------------------

struct InheritCase
{
    TInheritAction Action;
    bool UnderJob;
    // Covers both ends of the link: the property's own state and its entry in the source's
    // InheritedList.
    bool Inherited;      // after linking
    const char* Formula; // after linking
    // Equals Formula in the rows without a link, because a later edit of the source must no longer
    // reach the property.
    const char* AfterEdit; // after the type's formula becomes 4*5
};

class InheritanceTable : public TreeFixture, public ::testing::WithParamInterface<InheritCase>
{
};

TEST_P(InheritanceTable, OnSetInheritedFrom)
{
    // The type and the object are siblings or cousins, never parent and child, so either can be
    // deleted without taking the other along.
    const InheritCase c = GetParam();
    TqvTreeObject* type = NewItem(Root, QStringLiteral("Wall Type"));
    TqvProperty* F = TqvProperty::Make(TqvProductProperty::StaticClass(), type->Properties(), QStringLiteral("Qty"),
                                       QStringLiteral("2*3"));
    F->SetInheritAction(c.Action);
    TqvTreeObject* parent = Root;
    if (c.UnderJob) {
        parent = NewItem(Root, QStringLiteral("Job 1"));
        // A "Type" property with the value "Job" is what turns a plain item into a job. The
        // assertion on IsUnderAJob below confirms that this setup took effect before the link is
        // tested.
        parent->Properties()->SetValue(QStringLiteral("Type"), Value("Job"));
    }
    TqvTreeObject* obj = NewItem(parent, QStringLiteral("Wall"));
    ASSERT_EQ(obj->IsUnderAJob(), c.UnderJob);
    // Starts with a formula of its own, so that a row expecting "own" proves that the call left it
    // alone, and the other rows prove that it was overwritten.
    TqvProperty* q = TqvProperty::Make(TqvProductProperty::StaticClass(), obj->Properties(), QStringLiteral("Qty"),
                                       QStringLiteral("own"));
    q->SetInheritedFrom(F);
    EXPECT_EQ(q->IsInherited(), c.Inherited);
    EXPECT_EQ(q->GetFormula(), QString::fromLatin1(c.Formula));
    // The action is taken over from the source even where the link is refused: with iaIgnore the
    // formula stays "own", yet the action becomes iaIgnore.
    EXPECT_EQ(q->InheritAction(), c.Action);
    EXPECT_EQ(F->InheritedList()->Contains(q), c.Inherited);
    // Editing the source must update linked properties at once. For iaInheritResult the product is
    // passed on, so the formula goes from "6" to "20"; for a property that merely copied "2*3"
    // nothing changes.
    F->SetFormula(QStringLiteral("4*5"));
    EXPECT_EQ(q->GetFormula(), QString::fromLatin1(c.AfterEdit));
    // A link the source does not list must not outlive it: the type freed
    // first, then the object (AddressSanitizer sees a dangling link).
    EXPECT_EQ(q->InheritedFrom() != nullptr, c.Inherited);
    // Deleting the type destroys F while q still exists, so F has to clear q's link on its way
    // out. The next line would otherwise read a pointer to freed memory.
    delete type;
    EXPECT_EQ(q->InheritedFrom(), nullptr);
    delete obj;
}

// Each action appears once outside and once under a job. Under a job, only iaInheritFormula and
// iaInheritResult keep a live link; iaNormal leaves a copy of the formula ("2*3"), iaFlatten a
// copy of the result ("6"), and iaIgnore touches nothing in either place.
INSTANTIATE_TEST_SUITE_P(
    Actions, InheritanceTable,
    ::testing::Values(InheritCase{iaNormal, false, true, "2*3", "4*5"}, InheritCase{iaNormal, true, false, "2*3", "2*3"},
                      InheritCase{iaIgnore, false, false, "own", "own"}, InheritCase{iaIgnore, true, false, "own", "own"},
                      InheritCase{iaInheritFormula, false, true, "2*3", "4*5"},
                      InheritCase{iaInheritFormula, true, true, "2*3", "4*5"},
                      InheritCase{iaInheritResult, false, true, "6", "20"},
                      InheritCase{iaInheritResult, true, true, "6", "20"},
                      InheritCase{iaFlatten, false, true, "2*3", "4*5"}, InheritCase{iaFlatten, true, false, "6", "6"}));

TEST_F(Properties, EditingAnInheritedPropertyMakesItLocalAndIsRecorded)
{
    TqvTreeObject* type = NewItem(Root, QStringLiteral("T"));
    TqvTreeObject* obj = NewItem(Root, QStringLiteral("O"));
    TqvProperty* F = type->Properties()->SetValue(QStringLiteral("Height"), Value("8"));
    // Linking the objects is enough to give obj a "Height" property of its own that follows F;
    // nothing is added to obj by hand.
    obj->SetInheritsFrom(type);
    TqvProperty* q = obj->Properties()->ByName(QStringLiteral("Height"));
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(q->IsInherited());
    EXPECT_EQ(q->InheritedFrom(), F);

    Modified.clear();
    q->SetOrderIndex(42); // moving keeps the link
    EXPECT_TRUE(q->IsInherited());
    Modified.clear();
    // Setting a formula cuts the link at both ends: q forgets F, and F drops q from its
    // InheritedList. That is why the later edit of F to "10" leaves q at "9".
    q->SetFormula(QStringLiteral("9"));
    EXPECT_FALSE(q->IsInherited());
    EXPECT_EQ(q->InheritedFrom(), nullptr);
    EXPECT_FALSE(F->InheritedList()->Contains(q));
    // The object that holds the property is reported as modified, not just the property. Modified
    // was cleared right before the edit, so the entry cannot stem from the setup.
    EXPECT_TRUE(Modified.contains(obj));
    F->SetFormula(QStringLiteral("10"));
    EXPECT_EQ(q->GetFormula(), QStringLiteral("9"));
}

TEST_F(Properties, InheritFromSkipsIgnoredAndPlainPropertiesOfExistingJobObjects)
{
    TqvTreeObject* type = NewItem(Root, QStringLiteral("T"));
    type->Properties()->SetValue(QStringLiteral("Plain"), Value("1"));
    // SetValue returns the property it created, which allows the action to be set in the same
    // statement. "Plain" gets no such call and keeps its default action.
    type->Properties()->SetValue(QStringLiteral("Skip"), Value("2"))->SetInheritAction(iaIgnore);
    type->Properties()->SetValue(QStringLiteral("Follow"), Value("3"))->SetInheritAction(iaInheritFormula);
    TqvTreeObject* job = NewItem(Root, QStringLiteral("Job"));
    job->Properties()->SetValue(QStringLiteral("Type"), Value("Job"));
    TqvTreeObject* obj = NewItem(job, QStringLiteral("O"));
    // Because obj already sits under a job, a property with the default action is not created
    // there. "Follow" appears since its action keeps a link even under a job.
    obj->Properties()->InheritFrom(type->Properties());
    EXPECT_EQ(obj->Properties()->ByName(QStringLiteral("Plain")), nullptr);
    EXPECT_EQ(obj->Properties()->ByName(QStringLiteral("Skip")), nullptr);
    ASSERT_NE(obj->Properties()->ByName(QStringLiteral("Follow")), nullptr);
    // The inherited ones leave again when the type goes.
    obj->Properties()->InheritFrom(nullptr);
    // Passing nullptr means that there is no source any more, so the property that existed merely
    // through inheritance is taken out again rather than left behind as a local one.
    EXPECT_EQ(obj->Properties()->ByName(QStringLiteral("Follow")), nullptr);
}

// ---- Property list ----------------------------------------------------------------------------

TEST_F(Properties, SetValueCreatesTheKindByTheValue)
{
    TqvPropertyList* l = NewItem(Root, QStringLiteral("O"))->Properties();
    // Class is the kind expected from the type of V, and Formula is the text the value must turn
    // into, such as "True" for a boolean.
    struct Case { const char* Name; Value V; TqvClass Class; const char* Formula; };
    const Case cases[] = {
        {"Done", Value(true), TqvCheckBoxProperty::StaticClass(), "True"},
        {"Note", Value("abc"), TqvTextProperty::StaticClass(), "abc"},
        {"Count", Value(int32_t(5)), TqvNumberProperty::StaticClass(), "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The nullptr stands where a class could be given; without one, the value's type selects
        // the kind. The last argument is the group of the new property.
        TqvProperty* p = l->SetValue(QString::fromLatin1(c.Name), c.V, nullptr, QStringLiteral("G"));
        EXPECT_EQ(p->ClassType(), c.Class);
        EXPECT_EQ(p->GetFormula(), QString::fromLatin1(c.Formula));
        EXPECT_EQ(p->Group(), QStringLiteral("G"));
    }
    // An existing property keeps its class and stops inheriting.
    TqvProperty* p = l->SetValue(QStringLiteral("Note"), Value(int32_t(7)));
    // The integer 7 would have made a number property if "Note" were new. As it exists, the text
    // class stays and the value is stored as "7".
    EXPECT_EQ(p->ClassType(), TqvTextProperty::StaticClass());
    EXPECT_EQ(p->GetFormula(), QStringLiteral("7"));
    EXPECT_FALSE(p->IsInherited());
    EXPECT_EQ(l->GetValueInt(QStringLiteral("Count"), -1), 5);
    // Typed reads convert from the property's text, so a text property holding "7" still answers
    // as the integer 7. The default of -1 comes back when the name is not found, as the next line
    // shows.
    EXPECT_EQ(l->GetValueInt(QStringLiteral("Note"), -1), 7);
    EXPECT_EQ(l->GetValueInt(QStringLiteral("Missing"), -1), -1);
    EXPECT_EQ(l->GetValueString(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(l->GetValueBool(QStringLiteral("Done"), false));
    // The static form takes the list as an argument and accepts a null one, which lets callers
    // look up a name without checking the list first.
    TqvPropertyList* none = nullptr;
    EXPECT_EQ(TqvPropertyList::ByName(none, QStringLiteral("x")), nullptr);
}

TEST_F(Properties, ByNameIgnoresBlanksAndCaseAndTheLaterWins)
{
    TqvPropertyList* l = NewItem(Root)->Properties();
    TqvProperty* a = TqvProperty::Make(TqvTextProperty::StaticClass(), l, QStringLiteral("Point Count"), "1");
    EXPECT_EQ(l->ByName(QStringLiteral("point count")), a);
    TqvProperty* b = TqvProperty::Make(TqvTextProperty::StaticClass(), l, QStringLiteral("PointCount"), "2");
    EXPECT_NE(l->IndexOf(a), -1); // differs by a blank: not replaced
    // Both names match once blanks are ignored, and the one added last is returned. a stays in the
    // list but is hidden from this lookup.
    EXPECT_EQ(l->ByName(QStringLiteral("point count")), b);
    // ByNameFlat ignores case but expects a name already stripped of blanks. "POINT COUNT"
    // therefore finds nothing, although ByName would match it.
    EXPECT_EQ(l->ByNameFlat(QStringLiteral("POINTCOUNT")), b);
    EXPECT_EQ(l->ByNameFlat(QStringLiteral("POINT COUNT")), nullptr);
    // The same name in another case replaces the old property.
    TqvProperty::Make(TqvTextProperty::StaticClass(), l, QStringLiteral("Qty"), "1");
    // The result of the first Make is deliberately not kept: adding "qty" takes the earlier "Qty"
    // out of the list, and the count of 1 below confirms that no second entry remains.
    TqvProperty* q2 = TqvProperty::Make(TqvTextProperty::StaticClass(), l, QStringLiteral("qty"), "2");
    int n = 0;
    for (TqvObject* o : l->List())
        n += o->NameIs(QStringLiteral("Qty")) ? 1 : 0;
    EXPECT_EQ(n, 1);
    EXPECT_EQ(l->ByName(QStringLiteral("QTY")), q2);
}

TEST_F(Properties, PendingMarkerAndSettingsSurviveCreateCopy)
{
    TqvPropertyList* l = NewItem(Root)->Properties();
    TqvProperty* p = l->SetValue(QStringLiteral("Rate"), Value("1.5"), nullptr, QStringLiteral("Costs"));
    p->SetUnits(QStringLiteral("ft"));
    // Puts the marker directly into the cached result, as if a calculation were still under way.
    // The copy is checked through CachedResult so that the stored value itself is compared.
    p->SetResultValue(varPending());
    TqvPropertyList other;
    // The text "<IGNORE>" in place of a group name means that the source's group is kept, here
    // "Costs". Any ordinary name, as in the second copy, becomes the group of the copy.
    TqvProperty* c = p->CreateCopy(&other, QStringLiteral("<IGNORE>"));
    EXPECT_TRUE(VarIsPending(c->CachedResult()));
    // A copy shares the GUID of its source, so a GUID alone does not tell the two apart.
    EXPECT_EQ(c->GetGUID(), p->GetGUID());
    EXPECT_EQ(c->Group(), QStringLiteral("Costs"));
    EXPECT_EQ(c->Units(), QStringLiteral("ft"));
    EXPECT_EQ(c->GetFormula(), QStringLiteral("1.5"));
    EXPECT_EQ(c->ClassType(), p->ClassType());
    TqvProperty* d = p->CreateCopy(&other, QStringLiteral("Other"));
    EXPECT_EQ(d->Group(), QStringLiteral("Other"));
}

TEST_F(Properties, SetterRuleAndFlags)
{
    TqvTreeObject* o = NewItem(Root);
    TqvProperty* p = o->Properties()->SetValue(QStringLiteral("Qty"), Value("a"));
    ASSERT_TRUE(p->Valid());
    Modified.clear();
    // Assigning the value that is already there must not count as a change, so nothing is reported
    // as modified.
    p->SetFormula(QStringLiteral("a"));
    EXPECT_TRUE(Modified.isEmpty());
    TChangedFlags seen;
    // Flags are added up because one edit may raise the event more than once. The lambda refers to
    // the local variable seen, so the handler has to be removed before the test returns.
    o->FOnChanged = [&](TqvObject* AObj) { seen += AObj->ChangedFlags(); };
    // Differs from the old formula by case alone and still counts as a change: formulas are
    // compared exactly, unlike property names.
    p->SetFormula(QStringLiteral("A"));
    EXPECT_TRUE(seen.Contains(cfPropertyFormula));
    EXPECT_TRUE(seen.Contains(cfNeedsInvalidate));
    EXPECT_EQ(p->GetResultValue(), Value("A"));
    seen.Clear();
    // A new group raises its own flag without cfNeedsInvalidate, since the group has no influence
    // on the result.
    p->SetGroup(QStringLiteral("G"));
    EXPECT_TRUE(seen.Contains(cfPropertyGroup));
    EXPECT_FALSE(seen.Contains(cfNeedsInvalidate));
    o->FOnChanged = nullptr;
}

TEST_F(Properties, RefactorMergeAndSortByGroup)
{
    TqvPropertyList* l = NewItem(Root)->Properties();
    TqvProperty* a = l->SetValue(QStringLiteral("Total"), Value("[QTY]*2+[Qty Extra]"));
    // References are matched as whole bracketed names, ignoring case: "[QTY]" becomes "[Count]",
    // while "[Qty Extra]" merely begins with the old name and stays.
    l->Refactor(QStringLiteral("Qty"), QStringLiteral("Count"));
    EXPECT_EQ(a->GetFormula(), QStringLiteral("[Count]*2+[Qty Extra]"));

    TqvPropertyList src;
    TqvProperty::Make(TqvTextProperty::StaticClass(), &src, QStringLiteral("Name"), "n");
    TqvProperty::Make(TqvTextProperty::StaticClass(), &src, QStringLiteral("GUID"), "g");
    TqvProperty::Make(TqvNumberProperty::StaticClass(), &src, QStringLiteral("Depth"), "3")->SetUnits("in");
    TqvTreeObject* target = NewItem(Root, QStringLiteral("T"));
    const QString guid = target->GetGUID();
    // The second argument lists names to leave out, so the target keeps its own name and GUID
    // while "Depth" arrives along with its units.
    target->Properties()->Merge(&src, QStringLiteral("Name,GUID"), true);
    EXPECT_EQ(target->GetName(), QStringLiteral("T"));
    EXPECT_EQ(target->GetGUID(), guid);
    EXPECT_EQ(target->Properties()->ByName(QStringLiteral("Depth"))->Units(), QStringLiteral("in"));
    target->Properties()->Merge(&src, QStringLiteral("Name, GUID"), true); // " GUID" matches nothing
    // The list is split at commas without trimming, so "GUID" is no longer excluded and the
    // source's "g" is merged in as the object's GUID.
    EXPECT_EQ(target->GetGUID(), QStringLiteral("g"));

    TqvPropertyList g;
    // Groups are assigned between BeginLoading and EndLoading, and the order is read after loading
    // has ended. The groups then stand in the order of their first appearance, with their members
    // in the order they were added: a, b, c becomes a, c, b.
    g.BeginLoading();
    for (auto [name, group] : {std::pair{"a", "First"}, {"b", "Second"}, {"c", "First"}})
        TqvProperty::Make(TqvTextProperty::StaticClass(), &g, QString::fromLatin1(name), QString())
            ->SetGroup(QString::fromLatin1(group));
    g.EndLoading();
    QStringList order;
    for (TqvObject* o : g.List())
        order << o->GetName();
    EXPECT_EQ(order, (QStringList{"a", "c", "b"}));
}

TEST_F(Properties, InputLayoutFromFormLayout)
{
    TqvTreeObject* o = NewItem(Root);
    TqvPropertyList* l = o->Properties();
    for (const char* n : {"Width", "Height", "Depth"})
        l->SetValue(QString::fromLatin1(n), Value("1"))->SetIsInput(true);
    // Not marked as an input, so it must be missing from the names below.
    l->SetValue(QStringLiteral("Hidden"), Value("1"));
    // Lower-case "item" is accepted as an element name, and "-1" reads as true for SameLine.
    // "Depth" has no element on purpose, to show where such an input is placed.
    l->SetValue(QStringLiteral("Form Layout"), Value(R"(<Items><Item Name="Width" Order="5" ShowUnits="True" Tab="Main"/><item name="Height" Order="2" SameLine="-1"/></Items>)"),
                TqvMemoProperty::StaticClass());
    EXPECT_EQ(l->GetInputPropertyNames(false), QStringLiteral("Depth\r\nHeight\r\nWidth\r\n"));
    TqvProperty* w = l->ByName(QStringLiteral("Width"));
    EXPECT_TRUE(w->FormLayoutData.ShowUnits);
    EXPECT_EQ(w->FormLayoutData.Tab, QStringLiteral("Main"));
    // The stored order of 5 serves for sorting alone. Afterwards the inputs are numbered by
    // position: Depth 0, Height 1, Width 2.
    EXPECT_EQ(w->FormLayoutData.InputOrder, 2);
    EXPECT_TRUE(l->ByName(QStringLiteral("Height"))->FormLayoutData.SameLine);

    // The text breaks off inside the second element. Reading it must end in a logged message
    // rather than an exception or silence.
    l->SetValue(QStringLiteral("Form Layout"), Value("<Items><Item Name=\"Depth\" Order=\"9\"/><Item"));
    Dialogs.DebugMessages.clear();
    l->GetInputPropertyNames(false);
    ASSERT_FALSE(Dialogs.DebugMessages.isEmpty());
    EXPECT_TRUE(Dialogs.DebugMessages[0].startsWith(QStringLiteral("**Error loading Form Layout XML: ")));
}

// The stored record: elements match names exactly, an order that is no
// number sorts as 999, a property without an element keeps its memory
// values, and the writer gives the record back in its fixed layout.
TEST_F(Properties, FormLayoutRecordReadAndWritten)
{
    TqvTreeObject* o = NewItem(Root);
    TqvPropertyList* l = o->Properties();
    for (const char* n : {"A", "B", "C"})
        l->SetValue(QString::fromLatin1(n), Value("1"))->SetIsInput(true);
    // Set in memory and absent from the record below, so this value shows whether reading resets
    // properties that have no element.
    l->ByName(QStringLiteral("B"))->FormLayoutData.Tab = QStringLiteral("Kept");
    l->SetValue(QStringLiteral("Form Layout"),
                Value(R"(<Items><Item Name="a" Order="7" ShowUnits="True"/><Item Name="A" Order="1" Tab="Walls"/><Item Name="C" Order="x" SameLine="True"/></Items>)"),
                TqvMemoProperty::StaticClass());
    TqvSimplePropertyList list;
    l->GetInputProperties(&list, false);
    QStringList names;
    for (TqvObject* p : list.List())
        names << p->GetName();
    // B keeps its order from memory and comes first, A follows with 1, and C falls to the end
    // because "x" is no number.
    EXPECT_EQ(names, (QStringList{"B", "A", "C"}));
    TqvProperty* a = l->ByName(QStringLiteral("A"));
    EXPECT_FALSE(a->FormLayoutData.ShowUnits); // the element "a" is not A's
    EXPECT_EQ(a->FormLayoutData.Tab, QStringLiteral("Walls"));
    EXPECT_EQ(l->ByName(QStringLiteral("B"))->FormLayoutData.Tab, QStringLiteral("Kept"));

    // The orders written are the new positions, not the stored ones, so C's unreadable "x" becomes
    // 2. Attributes that were missing are written out with their values, such as an empty Tab.
    EXPECT_EQ(FormLayoutXMLText(&list),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Items>\n"
                             "  <Item Name=\"B\" Order=\"0\" ShowUnits=\"False\" SameLine=\"False\" Tab=\"Kept\" />\n"
                             "  <Item Name=\"A\" Order=\"1\" ShowUnits=\"False\" SameLine=\"False\" Tab=\"Walls\" />\n"
                             "  <Item Name=\"C\" Order=\"2\" ShowUnits=\"False\" SameLine=\"True\" Tab=\"\" />\n"
                             "</Items>\n"));

    // A broken record is logged and the values in memory stay.
    l->SetValue(QStringLiteral("Form Layout"), Value("<Items><Item Name=\"A\" Order=\"9\"/><Item"));
    Dialogs.DebugMessages.clear();
    // Emptying this list does not free the properties in it: a is still read further down. It is
    // cleared so that the next call starts from nothing.
    list.Clear();
    l->GetInputProperties(&list, false);
    ASSERT_FALSE(Dialogs.DebugMessages.isEmpty());
    EXPECT_TRUE(Dialogs.DebugMessages[0].startsWith(QStringLiteral("**Error loading Form Layout XML: ")));
    // The first element is complete and carries Order 9, yet A stays at 1. A record is applied as
    // a whole or not at all, so the readable part before the break has no effect.
    EXPECT_EQ(a->FormLayoutData.Tab, QStringLiteral("Walls"));
    EXPECT_EQ(a->FormLayoutData.InputOrder, 1);
}

TEST_F(Properties, InputConditionAndRememberValue)
{
    TqvTreeObject* o = NewItem(Root);
    TqvProperty* p = o->Properties()->SetValue(QStringLiteral("Size"), Value("1"));
    p->SetInputCondition(QStringLiteral("True"));
    // A condition that holds is not enough; the property must also be an input. Turning IsInput on
    // is what changes the answer in the next check.
    EXPECT_FALSE(p->MeetsInputCondition()); // not an input
    p->SetIsInput(true);
    EXPECT_TRUE(p->MeetsInputCondition());
    p->SetInputCondition(QStringLiteral("False"));
    EXPECT_FALSE(p->MeetsInputCondition());
    EXPECT_EQ(p->GetRememberValue(), QString());

    TqvTreeObject* job = NewItem(Root, QStringLiteral("Job"));
    job->Properties()->SetValue(QStringLiteral("Type"), Value("Job"));
    // The job keeps remembered values as properties of a child item with this name, matched to
    // other properties by their own names.
    TqvTreeObject* rv = NewItem(job, QStringLiteral("RememberValues"));
    rv->Properties()->SetValue(QStringLiteral("Size"), Value("12"));
    TqvTreeObject* item = NewItem(job, QStringLiteral("Wall"));
    // Created outside any list, so that its name and the flag are set before Add. On being added
    // it can find the job above it and take over "12"; both settings have to be in place by then.
    TqvProperty* s = TqvProperty::New<TqvTextProperty>();
    s->SetName(QStringLiteral("Size"));
    s->SetRememberValue(true);
    item->Properties()->Add(s);
    EXPECT_EQ(s->GetFormula(), QStringLiteral("12"));
}

TEST_F(Properties, PullFrom)
{
    TqvTreeObject* src = NewItem(Root, QStringLiteral("Src"));
    TqvTreeObject* dst = NewItem(Root, QStringLiteral("Dst"));
    src->Properties()->SetValue(QStringLiteral("Rate"), Value("42"))->SetUnits(QStringLiteral("hr"));
    TqvProperty* p = dst->Properties()->SetValue(QStringLiteral("Rate"), Value("0"));
    // The path names an object, and the property there with the same name, "Rate", supplies the
    // value. A trailing backslash makes no difference.
    p->SetPullFrom(QStringLiteral("\\Src\\"));
    EXPECT_EQ(p->GetFormula(), QStringLiteral("42"));
    EXPECT_EQ(p->Units(), QStringLiteral("hr"));
    // The edit at the source reaches the puller with no call on p itself, so p may not hold on to
    // its old result of "42".
    src->Properties()->ByName(QStringLiteral("Rate"))->SetFormula(QStringLiteral("43"));
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("43"));

    TqvProperty* missing = dst->Properties()->SetValue(QStringLiteral("Other"), Value("5"));
    missing->SetPullFrom(QStringLiteral("\\Nowhere"));
    missing->Invalidate();
    // A path that leads nowhere gives an empty result, not the property's former "5".
    EXPECT_TRUE(missing->GetResultValue().IsEmpty());

    // A cycle of pulled properties ends with the loop error.
    TqvProperty* a = src->Properties()->SetValue(QStringLiteral("Loop"), Value("1"));
    TqvProperty* b = dst->Properties()->SetValue(QStringLiteral("Loop"), Value("2"));
    a->SetPullFrom(QStringLiteral("\\Dst"));
    b->SetPullFrom(QStringLiteral("\\Src"));
    // Both have to be invalidated before either is read, because a result still cached from the
    // setup could answer and hide the cycle.
    a->QuietInvalidate();
    b->QuietInvalidate();
    EXPECT_EQ(a->ResultAsString(), cLoopbackError);
    EXPECT_EQ(b->ResultAsString(), cLoopbackError);
}

TEST_F(Properties, MoveToReordersWithinAndAcrossLists)
{
    TqvPropertyList* l = NewItem(Root)->Properties();
    // Removes whatever a new item brings along, since the checks below count entries and rely on
    // index 0.
    l->DeleteAll();
    TqvProperty* a = l->SetValue(QStringLiteral("A"), Value("1"));
    TqvProperty* b = l->SetValue(QStringLiteral("B"), Value("1"));
    TqvProperty* c = l->SetValue(QStringLiteral("C"), Value("1"));
    // Turns A, B, C into C, A, B. The next move puts A below B, which gives C, B, A.
    c->MoveTo(a, mpaAbove);
    EXPECT_EQ(l->GetProperty(0), c);
    a->MoveTo(b, mpaBelow);
    EXPECT_EQ(l->Last(), a);
    TqvPropertyList* other = NewItem(Root)->Properties();
    TqvProperty* x = other->SetValue(QStringLiteral("X"), Value("1"));
    // A target in another list moves the property over to that list, leaving C and A behind, hence
    // the count of 2.
    b->MoveTo(x, mpaAbove);
    EXPECT_EQ(b->List(), other);
    EXPECT_EQ(l->Count(), 2);
    TqvProperty loose;
    a->MoveTo(&loose, mpaAbove); // in no list: nothing
    EXPECT_EQ(a->List(), l);
}

// ---- Registry ---------------------------------------------------------------------------------

TEST_F(Properties, RegistryFindsKindsByAnyIdentifier)
{
    struct Case { const char* Id; TqvClass Class; };
    const Case cases[] = {
        {"number", TqvNumberProperty::StaticClass()},   {"Page Image", TqvImageProperty::StaticClass()},
        {"TqvTypeProperty", TqvTypeProperty::StaticClass()}, {"Font Name", TqvFontNameProperty::StaticClass()},
        {"Property", TqvProperty::StaticClass()},       {"connectionstring", TqvConnectionStringProperty::StaticClass()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        // One lookup accepts kind names, with or without blanks and in any case, as well as the
        // full class name.
        EXPECT_EQ(FindQvPropertyClass(QString::fromLatin1(c.Id)), c.Class);
    }
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    // An unknown identifier gives nullptr and one message to the user. The check before it makes
    // sure that the known ones caused none.
    EXPECT_EQ(FindQvPropertyClass(QStringLiteral("Gizmo")), nullptr);
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("Unregistered property class: Gizmo")});

    TqvProperty base;
    EXPECT_EQ(base.DefaultPropertyClassIdentifier(), QStringLiteral("Property"));
    // CreateOf hands back a property that is in no list, so the caller has to delete it; the
    // unique_ptr does that here.
    std::unique_ptr<TqvProperty> n(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
    EXPECT_EQ(n->DefaultPropertyClassIdentifier(), QStringLiteral("Number"));
    QStringList kinds;
    GetQvPropertyClasses(kinds, true);
    EXPECT_FALSE(kinds.contains(QStringLiteral("Property")));
    EXPECT_FALSE(kinds.contains(QStringLiteral("Stream")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("Large Image")));
    EXPECT_EQ(InheritActionFromString(QStringLiteral("inherit result")), iaInheritResult);
    // A text that matches no action falls back to iaNormal instead of failing, so reading an
    // unknown setting yields the default.
    EXPECT_EQ(InheritActionFromString(QStringLiteral("bogus")), iaNormal);
    EXPECT_EQ(ListTypeFromString(QStringLiteral("TreeList")), ltTreeList);
}

TEST_F(Properties, CreateEventPropertyKeepsItsParameters)
{
    TqvPropertyList* l = NewItem(Root)->Properties();
    // The call returns a general property pointer, and the cast doubles as the check that a script
    // property was made.
    auto* made = dynamic_cast<TqvScriptProperty*>(
        l->CreateEventProperty(QStringLiteral("OnNew"), {QStringLiteral("Sender"), QStringLiteral("Cancel")}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Group(), QStringLiteral("Events"));
    EXPECT_EQ(made->Parameters(), QStringLiteral("Sender,Cancel"));
    // Found again: the parameters follow the call.
    EXPECT_EQ(l->CreateEventProperty(QStringLiteral("OnNew"), {QStringLiteral("Item")}), made);
    EXPECT_EQ(made->Parameters(), QStringLiteral("Item"));

    // A same-named property of another kind becomes a script property that
    // takes over its stored form.
    TqvProperty* plain = l->New(TqvNumberProperty::StaticClass(), QStringLiteral("OnDone"), QStringLiteral("ShowMessage('x');"));
    plain->SetToolHint(QStringLiteral("runs when done"));
    // Read before the call below, because afterwards the list holds the script property in place
    // of plain.
    const QString guid = plain->GetGUID();
    auto* script = dynamic_cast<TqvScriptProperty*>(l->CreateEventProperty(QStringLiteral("OnDone"), {QStringLiteral("Item")}));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(l->ByName(QStringLiteral("OnDone")), script);
    // The GUID survives the change of class, so references by GUID still lead to the property.
    EXPECT_EQ(script->GetGUID(), guid);
    EXPECT_EQ(script->GetFormula(), QStringLiteral("ShowMessage('x');"));
    EXPECT_EQ(script->ToolHint(), QStringLiteral("runs when done"));
    EXPECT_EQ(script->Group(), QStringLiteral("Events"));
    EXPECT_EQ(script->Parameters(), QStringLiteral("Item"));
    // The parameters travel with the property's stored form.
    TqvPropertyList other;
    auto* copy = dynamic_cast<TqvScriptProperty*>(script->CreateCopy(&other, QStringLiteral("<ignore>")));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parameters(), QStringLiteral("Item"));
}

TEST_F(Properties, ScriptSettingsInBothSerializations)
{
    TqvPropertyList* l = NewItem(Root)->Properties();
    auto* s = static_cast<TqvScriptProperty*>(l->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"), QStringLiteral("x")));
    s->SetScriptLanguage(qvlBasic);
    s->SetScriptType(sptMethod);
    // Contains a line break on purpose: attributes are stored one to a line, so it has to be
    // encoded as %0D%0A and decoded again on reading.
    s->SetParameters(QStringLiteral("A\r\nB"));
    QStringList lines;
    s->GetAttributes(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("Parameters=A%0D%0AB")));
    auto* t = static_cast<TqvScriptProperty*>(l->New(TqvScriptProperty::StaticClass(), QStringLiteral("Other"), QString()));
    t->SetAttributes(lines);
    EXPECT_EQ(t->Parameters(), QStringLiteral("A\r\nB"));
    EXPECT_EQ(t->ScriptLanguage(), qvlBasic);
    EXPECT_EQ(t->ScriptType(), sptMethod);
    // Texts read back ignoring case; an unknown language is Pascal.
    t->SetAttributes({QStringLiteral("ScriptLanguage=basic"), QStringLiteral("ScriptType=event")});
    EXPECT_EQ(t->ScriptLanguage(), qvlBasic);
    EXPECT_EQ(t->ScriptType(), sptEvent);
    // The language was Basic just before, so Pascal here is the fallback taking effect and not a
    // value left over.
    t->SetAttributes({QStringLiteral("ScriptLanguage=Cobol")});
    EXPECT_EQ(t->ScriptLanguage(), qvlPascal);
    const QString xml = s->GetAsXML();
    EXPECT_TRUE(xml.contains(QLatin1String("ScriptLanguage=\"Basic\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QLatin1String("ScriptType=\"Method\"")));
    // t stands at Pascal and event by now, so both settings must come from the XML for the next
    // checks to hold.
    t->SetAsXML(xml);
    EXPECT_EQ(t->ScriptLanguage(), qvlBasic);
    EXPECT_EQ(t->ScriptType(), sptMethod);
    EXPECT_EQ(t->Parameters(), QStringLiteral("A\r\nB"));
}

TEST_F(Properties, BaseKindCarriesNoBinaryData)
{
    TqvProperty* p = NewItem(Root)->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("abc"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    p->GetData(&out);
    EXPECT_EQ(out.data().size(), 0);
    QBuffer in;
    in.setData(QByteArray("payload"));
    in.open(QIODevice::ReadOnly);
    p->SetData(&in);
    // The position still at 0 shows that not a byte of the payload was read, and the formula and
    // result below stay as they were.
    EXPECT_EQ(in.pos(), 0);
    EXPECT_EQ(p->GetFormula(), QStringLiteral("abc"));
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("abc"));
}
