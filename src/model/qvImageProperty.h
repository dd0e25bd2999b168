#pragma once
// The image kinds: a property whose value is a picture (an icon, a symbol, a
// snapshot, a page image). The picture is owned by the property, borrowed
// from the property it inherits from, or taken from another image property
// through the formula. The image kind keeps its picture in the object XML
// as Base64 text; the large image kind keeps only the picture's class name
// there and hands the picture to the owner's storage, which writes it apart
// and reads it back when the property is calculated.
//
// Owned pictures are held in shared ownership; borrowed ones and the
// references in values are weak, so a picture its owner frees reads as none
// and never dangles.
#include "model/qvProperties.h"

#include <QList>
#include <QRect>
#include <memory>

class QPainter;
class TqvGraphic;

class TqvImageProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvImageProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekImageEdit; }
public:
    ~TqvImageProperty() override;

    // Creates a property of AClass (an image kind) named AName in AList and
    // gives it the picture with SetImage.
    static TqvImageProperty* New(TqvClass AClass, TqvPropertyList* AList, const QString& AName,
                                 TqvGraphic* AGraphic);

    // Overrides, in their fixed order.
    void DoChanged(TChangedFlags AFlags) override;
    void Calculate(const QString& AValue, Value& AResult) override;
    void SetResultValue(const Value& AValue) override;
    // A picture met as a tag's value stays a picture: the tag becomes the
    // marker chr(178), its index, chr(179).
    bool HandleValueToCalculate(const Value& AValue, QString& ATag) override;
    void OnSetInheritedFrom(TqvProperty* AOldInheritedFrom) override;
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
    void SaveToXML(pugi::xml_node ANode) override;
    void SaveToNXML(pugi::xml_node ANode) override;
    void LoadFromXML(pugi::xml_node ANode) override;
    void LoadFromNXML(pugi::xml_node ANode) override;
    QString GetResultText() override;
    // Draws the result picture centred in ARect (scaled down to fit, or up
    // when AAllowStretchUp); false when the result is no picture.
    bool DrawResult(QPainter& ACanvas, const QRect& ARect, bool AAllowStretchUp) override;
    // Draws the own picture when the formula is empty; false otherwise.
    bool DrawFormula(QPainter& ACanvas, const QRect& ARect) override;
    void GetData(QIODevice* AStream) override;
    void SetData(QIODevice* AStream) override;
    void GetAttributes(QStringList& AStrings) const override;
    void SetAttributes(const QStringList& AStrings) override;
    void CopyAttributesFrom(const TqvProperty* AProperty) override;

    // Introduced here, in their fixed order.
    virtual void SaveImageToXML(pugi::xml_node ANode);
    virtual void SaveImageToNXML(pugi::xml_node ANode);
    virtual void LoadImageFromXML(pugi::xml_node ANode);
    virtual void LoadImageFromNXML(pugi::xml_node ANode);
    // Takes a copy of AGraphic (nil: no picture).
    virtual void SetImage(TqvGraphic* AGraphic);
    // Reads the picture of the kind registered for the file's extension; a
    // failure leaves the property without picture.
    virtual void SetImageFromFile(const QString& AFileName);

    // The file form used by storages: "<GUID>.<extension>" in AFolder.
    bool SaveImageToFolder(const QString& AFolder);
    bool LoadImageFromFolder(const QString& AFolder);
    // The extension the picture file gets: the one registered for the class,
    // lower case, with "cal" written "tif".
    QString ImageFileExtension() const;

    // The current picture (owned or borrowed); nil when none or when the
    // borrowed picture's owner has freed it.
    std::shared_ptr<TqvGraphic> Image() const;
    bool HandlesImage() const { return IHandleImage; }
    QString ImageClassName() const { return FImageClassName; }
    void SetImageClassName(const QString& AValue) { FImageClassName = AValue; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool AValue);
    void FreeImage();

protected:
    void WriteImageData(pugi::xml_node ANode);
    void ReadImageAttributes(pugi::xml_node ANode, bool ANative);
    void ReadImageData(pugi::xml_node ANode);
    void WriteTransparent(pugi::xml_node ANode, bool ANumeric);
    // Owns AGraphic from now on.
    void OwnImage(std::shared_ptr<TqvGraphic> AGraphic);
    // Borrows AGraphic (weakly).
    void BorrowImage(const std::shared_ptr<TqvGraphic>& AGraphic);

    // The picture in use: the owned one, or the borrowed one.
    std::shared_ptr<TqvGraphic> FOwnedImage;
    std::weak_ptr<TqvGraphic> FBorrowedImage;
    // A frame taken out of a multi-frame picture by the calculation: the
    // borrowed picture then names it, so it lives as long as the property.
    std::shared_ptr<TqvGraphic> FFrameImage;
    QString FImageClassName;
    bool IHandleImage = false;
    QList<Value> FValueToCalculate;
    bool FTransparent = false;
};

class TqvLargeImageProperty : public TqvImageProperty
{
    QV_PROPERTY_CLASS(TqvLargeImageProperty)
public:
    // A property that keeps no picture in memory: the storage saves AGraphic
    // (the caller keeps it) and the first calculation loads it back.
    static TqvLargeImageProperty* NewCleared(TqvPropertyList* AList, const QString& AName,
                                             const std::shared_ptr<TqvGraphic>& AGraphic);

    void Calculate(const QString& AValue, Value& AResult) override;
    // The picture does not travel in the property's data stream.
    void GetData(QIODevice* AStream) override {}
    void SetData(QIODevice* AStream) override {}
    void SaveImageToXML(pugi::xml_node ANode) override;
    void SaveImageToNXML(pugi::xml_node ANode) override;
    void SetImage(TqvGraphic* AGraphic) override;
    void SetImageFromFile(const QString& AFileName) override;

    // Reads the picture from AStream as ImageClassName (replaced by
    // AClassName when given); a load failure reaches the caller.
    void LoadImageFromStream(QIODevice* AStream, const QString& AClassName);
    // Frees the picture; the next calculation reloads it from the storage.
    void ClearBuffer();
    // "ImageType" and "ImageData" as the image kind writes them (a storage
    // that keeps large images inside its one file).
    void ForceSaveImageToXML(pugi::xml_node ANode);

private:
    void SaveToStorage();
};

// Installs what the storages and the copy recorder ask of the large image
// and large file kinds (start-up).
void InstallLargePropertyHooks();
