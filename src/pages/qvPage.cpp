#include "pages/qvPage.h"

#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"

QV_IMPLEMENT_CLASS(TqvPage, TqvTreeObject)
void TqvPage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Page") << QStringLiteral("TqvPage");
}

TqvPage::TqvPage() { FDrawList = new TqvDrawObjectList(); }

TqvPage::~TqvPage()
{
    // The objects outlive their page in the tree: they only forget it.
    while (FDrawList->Count() > 0)
        FDrawList->Extract(FDrawList->Items(FDrawList->Count() - 1));
    delete FDrawList;
    FDrawList = nullptr;
}

void TqvPage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("SCALEX") || flat == QLatin1String("SCALEY"))
        if (FDrawList)
            FDrawList->ScaleChanged();
}

double TqvPage::GetScaleX()
{
    const double x = Properties()->GetValueFloatFlat(QStringLiteral("SCALEX"), 0);
    return x != 0 ? x : Properties()->GetValueFloatFlat(QStringLiteral("SCALEY"), 0);
}

double TqvPage::GetScaleY()
{
    const double y = Properties()->GetValueFloatFlat(QStringLiteral("SCALEY"), 0);
    return y != 0 ? y : Properties()->GetValueFloatFlat(QStringLiteral("SCALEX"), 0);
}

void TqvPage::SetScaleX(double AValue)
{
    Properties()->SetValue(QStringLiteral("ScaleX"), Value(AValue), TqvNumberProperty::StaticClass());
}

void TqvPage::SetScaleY(double AValue)
{
    Properties()->SetValue(QStringLiteral("ScaleY"), Value(AValue), TqvNumberProperty::StaticClass());
}

QString TqvPage::ScaleUnits() { return Properties()->GetValueString(QStringLiteral("Scale Units"), QString()); }
