#pragma once
// The kinds that carry bytes instead of a calculated value: the file kind
// keeps a whole file (an attachment) in the object XML as Base64 text; the
// large file kind keeps only the file's type and hands the file to the
// owner's storage, its result being the stored file's path; the stream kind
// keeps an opaque block the program writes itself (grid layouts).
#include "model/qvProperties.h"

#include <QRect>
#include <memory>

class QBuffer;
class QPainter;

// The name a property's payload file takes from its GUID: the GUID itself
// when it has the form {8-4-4-4-12 hexadecimal digits}, else empty after a
// debug message naming the property (a GUID read from a file never leads to
// another file name).
QString PayloadFileBaseName(const TqvProperty* AProperty);

class TqvFileProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvFileProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFileEdit; }
public:
    ~TqvFileProperty() override;

    // The result is left as it is: the formula plays no part.
    void Calculate(const QString& AValue, Value& AResult) override {}
    void SaveToXML(pugi::xml_node ANode) override;
    void SaveToNXML(pugi::xml_node ANode) override;
    void LoadFromXML(pugi::xml_node ANode) override;
    void LoadFromNXML(pugi::xml_node ANode) override;
    // Writes the file type when there is data; false without.
    bool DrawFormula(QPainter& ACanvas, const QRect& ARect) override;
    void GetAttributes(QStringList& AStrings) const override;
    void SetAttributes(const QStringList& AStrings) override;
    void CopyAttributesFrom(const TqvProperty* AProperty) override;

    // The bytes as they are (nothing without data); SetData replaces them
    // with the whole stream (an empty one leaves no data). The file name and
    // type travel in the attribute text.
    void GetData(QIODevice* AStream) override;
    void SetData(QIODevice* AStream) override;

    // Reads the whole file; a missing or unreadable file leaves the property
    // empty. The caller posts the change.
    void SetFileFromFile(const QString& AFileName);

    // The bytes, nil without data.
    QBuffer* Data() const { return IHandleData ? FData.get() : nullptr; }
    QString FileName() const { return FFileName; }
    // The extension with its "." (".pdf").
    QString FileType() const { return FFileType; }

private:
    void WriteFileAttributes(pugi::xml_node ANode);
    void ReadFileAttributes(pugi::xml_node ANode);

    std::shared_ptr<QBuffer> FData;
    bool IHandleData = false;
    QString FFileName;
    QString FFileType;
};

class TqvLargeFileProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvLargeFileProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFileEdit; }
public:
    void DoChanged(TChangedFlags AFlags) override;
    // The stored file's full path as the storage reports it; empty without
    // a storage or a file.
    void Calculate(const QString& AValue, Value& AResult) override;
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
    void SaveToXML(pugi::xml_node ANode) override;
    void SaveToNXML(pugi::xml_node ANode) override;
    void LoadFromXML(pugi::xml_node ANode) override;
    void LoadFromNXML(pugi::xml_node ANode) override;
    bool DrawFormula(QPainter& ACanvas, const QRect& ARect) override;
    void GetAttributes(QStringList& AStrings) const override;
    void SetAttributes(const QStringList& AStrings) override;
    void CopyAttributesFrom(const TqvProperty* AProperty) override;

    // Hands the file to the owner's storage; the type becomes
    // AOverrideExtension when given, else the file's extension (no ".").
    // A storage that cannot keep the file refuses it: the user is told,
    // naming the property and the storage, the property stays as it was and
    // the answer is false. The caller posts the change.
    bool SetFileFromFile(const QString& AFileName, const QString& AOverrideExtension = QString());
    QString GetStorageFileLocation();

    // The extension without "." ("pdf").
    QString FileType() const { return FFileType; }
    void SetFileType(const QString& AValue) { FFileType = AValue; }
    // The storage names the file after the property instead of its GUID.
    bool UseNameForFileName() const { return FUseNameForFileName; }
    void SetUseNameForFileName(bool AValue);

private:
    void WriteLargeFileAttributes(pugi::xml_node ANode, bool ANumeric);
    void ReadLargeFileAttributes(pugi::xml_node ANode, bool ANative);

    QString FFileType;
    bool FUseNameForFileName = false;
};

class TqvStreamProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvStreamProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekPlain; }
public:
    ~TqvStreamProperty() override;

    void Calculate(const QString& AValue, Value& AResult) override {}
    bool AllowValidateOnInvalidate() const override { return false; }
    bool AllowPassiveValidate() const override { return false; }
    void SaveToXML(pugi::xml_node ANode) override;
    void SaveToNXML(pugi::xml_node ANode) override;
    void LoadFromXML(pugi::xml_node ANode) override;
    void LoadFromNXML(pugi::xml_node ANode) override;
    // "(Size: n)" or "(empty)"; always drawn.
    bool DrawFormula(QPainter& ACanvas, const QRect& ARect) override;
    bool CanEditFormula() const override { return false; }

    // The base settings; from another stream property also a copy of its
    // bytes.
    void CopyAttributesFrom(const TqvProperty* AProperty) override;
    // Keeps a copy of the whole stream.
    void AssignData(QIODevice* AStream);
    // The bytes as they are; SetData replaces them with the whole stream
    // (an empty one leaves no data).
    void GetData(QIODevice* AStream) override;
    void SetData(QIODevice* AStream) override;
    QBuffer* Data() const { return IHandleData ? FData.get() : nullptr; }
    // The text DrawFormula writes.
    QString SizeText() const;

private:
    void WriteStreamData(pugi::xml_node ANode);
    void ReadStreamData(pugi::xml_node ANode);

    std::shared_ptr<QBuffer> FData;
    bool IHandleData = false;
};
