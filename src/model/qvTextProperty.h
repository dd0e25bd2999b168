#pragma once
// The text kinds: the result is the formula's own text (after tag
// replacement) with the Adjust text appended, or the result of running the
// formula as a script. Memo, path, file name, folder, font name and
// connection string calculate the same way and differ only in their editor.
// The type kind also resolves its text to a type object and refuses a type
// that inherits from the property's own object.
#include "model/qvProperties.h"

// The result of a type property whose type inherits from its own object.
extern const QString cTypeLoopbackError;

class TqvTextProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvTextProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFormulaEdit; }
public:
    void Calculate(const QString& AValue, Value& AResult) override;
};

class TqvMemoProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvMemoProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekMemoFormulaEdit; }
};

class TqvPathProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvPathProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekPathPopup; }
};

class TqvTypeProperty : public TqvPathProperty
{
    QV_PROPERTY_CLASS(TqvTypeProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekTypePopup; }
public:
    // ".." names the owner's parent; a text holding "\" is a path from the
    // owner, any other text a type name found under "\Types".
    void Calculate(const QString& AValue, Value& AResult) override;
};

class TqvFileNameProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvFileNameProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFilenameEdit; }
};

class TqvFolderProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvFolderProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFolderEdit; }
};

class TqvFontNameProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvFontNameProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFontNameCombo; }
};

class TqvConnectionStringProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvConnectionStringProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekConnectionStringEdit; }
};
