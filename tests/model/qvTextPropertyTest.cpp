// Text kinds and the type kind.
#include "model/qvTextProperty.h"
#include "qvTreeTestSupport.h"

namespace {

// Root, made by the base fixture, owns Walls and Walls owns Item, so the one delete of Root in
// TearDown frees both. Item's path is \Walls\North, which the type table relies on.
class TextFixture : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        Walls = NewItem(Root, QStringLiteral("Walls"));
        Item = NewItem(Walls, QStringLiteral("North"));
    }
    TqvProperty* Add(TqvClass AClass, const QString& AName, const QString& AFormula)
    {
        return Item->Properties()->New(AClass, AName, AFormula);
    }
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Item = nullptr;
};

TEST_F(TextFixture, EveryTextKindKeepsItsTextAndAppendsAdjust)
{
    const TqvClass kinds[] = {TqvTextProperty::StaticClass(),     TqvMemoProperty::StaticClass(),
                              TqvPathProperty::StaticClass(),     TqvFileNameProperty::StaticClass(),
                              TqvFolderProperty::StaticClass(),   TqvFontNameProperty::StaticClass(),
                              TqvConnectionStringProperty::StaticClass()};
    for (TqvClass k : kinds) {
        // Each pass asks for the same name, so the checks use the pointer that New returns and not
        // a lookup by name.
        TqvProperty* p = Add(k, QStringLiteral("Note"), QStringLiteral("Hello"));
        SCOPED_TRACE(p->DefaultPropertyClassIdentifier().toStdString());
        EXPECT_EQ(p->ResultAsString(), QStringLiteral("Hello"));
        p->SetAdjust(QStringLiteral(" World"));
        EXPECT_EQ(p->ResultAsString(), QStringLiteral("Hello World"));
        // The adjust text stays in force when the formula changes, and the formula is taken as
        // plain text: the result is neither "6 World" nor the bare "2*3".
        p->SetFormula(QStringLiteral("2*3"));
        EXPECT_EQ(p->ResultAsString(), QStringLiteral("2*3 World")) << "no arithmetic in text kinds";
    }
}

TEST_F(TextFixture, ExpressionModeFailureGivesTheMessage)
{
    // The service interface is used without overrides, so running the formula fails. The failure's
    // message then becomes the result's text.
    IqvScriptService noEngine;
    SetScriptService(&noEngine);
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("Result := 'x';"));
    p->SetExpression(true);
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("error - Script engine not available"));
}

TEST_F(TextFixture, TypeTable)
{
    TqvTreeObject* types = NewItem(Root, QStringLiteral("Types"));
    TqvTreeObject* wallType = NewItem(types, QStringLiteral("WallType"));
    TqvTreeObject* plainType = NewItem(types, QStringLiteral("PlainType"));
    // WallType inherits, through BaseType, from the item itself.
    TqvTreeObject* baseType = NewItem(types, QStringLiteral("BaseType"));
    // Two links are used so that a look at the direct ancestor alone would miss the loop: WallType
    // leads to BaseType and only then to North.
    baseType->SetInheritsFrom(Item);
    wallType->SetInheritsFrom(baseType);
    (void)plainType;

    // A formula that leads back to the item gives the loopback text. One that finds nothing, or
    // finds a type with no way back to the item, comes out unchanged.
    struct Case
    {
        const char* Formula;
        const char* Result;
    } cases[] = {
        {"..", "Walls"},
        {"Nothing", "Nothing"},
        {"\\Types\\PlainType", "\\Types\\PlainType"},
        {"\\Types\\WallType", "error (loopback)"},
        {"\\Walls\\North", "error (loopback)"},
        // A plain name is a type found below the root's "Types", as the path
        // "\Types\!Find(name)" would find it: the name ends at its first ")".
        {"WallType", "error (loopback)"},
        {"PlainType", "PlainType"},
        {"WallType)North", "error (loopback)"},
        {"Missing", "Missing"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        TqvProperty* p = Add(TqvTypeProperty::StaticClass(), QStringLiteral("Kind"), QString::fromLatin1(c.Formula));
        EXPECT_EQ(p->ResultAsString(), QString::fromLatin1(c.Result));
    }
    // ".." on the topmost object has no parent to name.
    TqvProperty* top = Root->Properties()->New(TqvTypeProperty::StaticClass(), QStringLiteral("Kind"), QStringLiteral(".."));
    // The value itself is checked, as the result's text could not tell an empty value from an
    // empty string.
    EXPECT_TRUE(top->GetResultValue().IsEmpty());
    // The links are cut before TearDown frees the tree, so no type still inherits from an object
    // that is being deleted.
    wallType->SetInheritsFrom(nullptr);
    baseType->SetInheritsFrom(nullptr);
}

} // namespace
