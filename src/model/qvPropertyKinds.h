#pragma once
// The property kinds with their identifiers. Each kind keeps its formula text
// as its result here; the kinds' own units give them their computations,
// editors and stored settings. Registering them all means a stored property
// of any kind loads without loss.
#include "model/qvProperties.h"

class TqvNumberProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvNumberProperty)
};

class TqvColorProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvColorProperty)
};

class TqvTextProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvTextProperty)
};

class TqvMemoProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvMemoProperty)
};

class TqvCheckBoxProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvCheckBoxProperty)
};

class TqvPathProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvPathProperty)
};

class TqvImageProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvImageProperty)
public:
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
};

class TqvLargeImageProperty : public TqvImageProperty
{
    QV_PROPERTY_CLASS(TqvLargeImageProperty)
public:
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
};

class TqvTypeProperty : public TqvPathProperty
{
    QV_PROPERTY_CLASS(TqvTypeProperty)
};

class TqvScriptProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvScriptProperty)
};

class TqvFileProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvFileProperty)
};

class TqvLargeFileProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvLargeFileProperty)
public:
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
};

class TqvFileNameProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvFileNameProperty)
};

class TqvFolderProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvFolderProperty)
};

class TqvFontNameProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvFontNameProperty)
};

class TqvStreamProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvStreamProperty)
public:
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
};

class TqvConnectionStringProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvConnectionStringProperty)
};

class TqvSliderProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvSliderProperty)
};

class TqvDimensionProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvDimensionProperty)
};
