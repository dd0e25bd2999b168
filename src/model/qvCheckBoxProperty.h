#pragma once
// The check-box property kind: a yes/no value from a Boolean word or number,
// a script, or a condition of comparisons joined by "and" and "or" with
// parentheses.
#include "model/qvProperties.h"

// True when the text is "true" or "false", ignoring case (no blanks).
bool IsBool(const QString& AText);

class TqvCheckBoxProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvCheckBoxProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekCheckBox; }
public:
    void Calculate(const QString& AValue, Value& AResult) override;
    // A new check box starts unchecked: its formula is "False".
    void OnNew() override;
    // Reduces one condition (no parentheses of its own) to " True " or
    // " False ". " or " splits before " and ", so "and" binds tighter;
    // comparisons are numeric when both sides evaluate, else textual
    // ignoring the case of a to z.
    void BoolParse(QString& AText);
};
