/*
 * Gives the image, file and stream kinds their identifiers, manages the buffer of the stream kind
 * and registers the standard property classes. Each kind answers with two identifier lists, one
 * for the class and a wider one for the property class that also holds short and spaced names. The
 * stream kind replaces its buffer as a whole and tracks by a flag whether it must delete it.
 */
#include "model/qvPropertyKinds.h"

#include <pugixml.hpp>

namespace {
// Clears first, so a derived kind's list replaces what the caller had in it and never adds to it.
void SetIds(QStringList& AList, std::initializer_list<const char*> AIds)
{
    AList.clear();
    for (const char* s : AIds)
        AList << QString::fromLatin1(s);
}
}

// The Page Image names belong to this class too, so both spellings lead to one kind.
QV_IMPLEMENT_CLASS(TqvImageProperty, TqvProperty)
void TqvImageProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"ImageProperty", "TqvImageProperty", "PageImageProperty", "TqvPageImageProperty"}); }
void TqvImageProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Image", "ImageProperty", "TqvImageProperty", "Page Image", "PageImage", "PageImageProperty", "TqvPageImageProperty"}); }
bool TqvImageProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvLargeImageProperty, TqvImageProperty)
void TqvLargeImageProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"LargeImageProperty", "TqvLargeImageProperty"}); }
void TqvLargeImageProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Large Image", "LargeImage", "LargeImageProperty", "TqvLargeImageProperty"}); }
bool TqvLargeImageProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvFileProperty, TqvProperty)
void TqvFileProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"FileProperty", "TqvFileProperty"}); }
void TqvFileProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"File", "FileProperty", "TqvFileProperty"}); }
bool TqvFileProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvLargeFileProperty, TqvProperty)
void TqvLargeFileProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"LargeFileProperty", "TqvLargeFileProperty"}); }
void TqvLargeFileProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Large File", "LargeFile", "LargeFileProperty", "TqvLargeFileProperty"}); }
bool TqvLargeFileProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvStreamProperty, TqvProperty)
void TqvStreamProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"StreamProperty", "TqvStreamProperty"}); }
void TqvStreamProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Stream", "StreamProperty", "TqvStreamProperty"}); }
// The one kind in this unit that is not offered to the user.
bool TqvStreamProperty::UserSelectable() { return false; }

TqvStreamProperty::~TqvStreamProperty()
{
    // FData is deleted only when the flag marks it as owned; a derived class can point it at a
    // buffer that belongs elsewhere.
    if (IHandleData)
        delete FData;
}

// Pointers obtained from Data() earlier are invalid afterwards. A null or closed stream leaves an
// empty, open buffer, not a null one.
void TqvStreamProperty::AssignData(QIODevice* AStream)
{
    BeforeChanged({});
    if (IHandleData)
        delete FData;
    FData = new QBuffer();
    IHandleData = true;
    if (AStream && AStream->isOpen()) {
        // A sequential device cannot seek, so just its remaining bytes are copied.
        if (!AStream->isSequential())
            AStream->seek(0);
        FData->setData(AStream->readAll());
    }
    // QBuffer ignores setData while open, so opening follows the filling. Reading then starts at
    // the first byte.
    FData->open(QIODevice::ReadWrite);
    Changed({});
}

// A new kind needs its line here.
void RegisterStandardPropertyClasses()
{
    RegisterQvPropertyClass<TqvProperty>();
    RegisterQvPropertyClass<TqvNumberProperty>();
    RegisterQvPropertyClass<TqvColorProperty>();
    RegisterQvPropertyClass<TqvTextProperty>();
    RegisterQvPropertyClass<TqvMemoProperty>();
    RegisterQvPropertyClass<TqvCheckBoxProperty>();
    RegisterQvPropertyClass<TqvPathProperty>();
    RegisterQvPropertyClass<TqvImageProperty>();
    RegisterQvPropertyClass<TqvLargeImageProperty>();
    RegisterQvPropertyClass<TqvTypeProperty>();
    RegisterQvPropertyClass<TqvScriptProperty>();
    RegisterQvPropertyClass<TqvFileProperty>();
    RegisterQvPropertyClass<TqvLargeFileProperty>();
    RegisterQvPropertyClass<TqvFileNameProperty>();
    RegisterQvPropertyClass<TqvFolderProperty>();
    RegisterQvPropertyClass<TqvFontNameProperty>();
    RegisterQvPropertyClass<TqvStreamProperty>();
    RegisterQvPropertyClass<TqvConnectionStringProperty>();
    RegisterQvPropertyClass<TqvSliderProperty>();
    RegisterQvPropertyClass<TqvDimensionProperty>();
}
