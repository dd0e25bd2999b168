#pragma once
// The property kinds with their identifiers. The number, text and check-box
// kinds and those derived from them live in their own units (included here);
// each kind declared here keeps its formula text as its result until its own
// unit gives it its computation, editors and stored settings. Registering
// them all means a stored property of any kind loads without loss.
#include "model/qvProperties.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvScriptProperty.h"
#include "model/qvTextProperty.h"

#include <QBuffer>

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

class TqvStreamProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvStreamProperty)
public:
    ~TqvStreamProperty() override;
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
    // The bytes the program stored, nil without data.
    QBuffer* Data() const { return FData; }
    // Owned data becomes a copy of the whole stream, between the before-change
    // and the change notification.
    void AssignData(QIODevice* AStream);

protected:
    QBuffer* FData = nullptr;
    bool IHandleData = false;
};

