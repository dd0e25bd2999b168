#include "model/qvPropertyKinds.h"

namespace {
void SetIds(QStringList& AList, std::initializer_list<const char*> AIds)
{
    AList.clear();
    for (const char* s : AIds)
        AList << QString::fromLatin1(s);
}
}

QV_IMPLEMENT_CLASS(TqvNumberProperty, TqvProperty)
void TqvNumberProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"NumberProperty", "TqvNumberProperty"}); }
void TqvNumberProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Number", "NumberProperty", "TqvNumberProperty"}); }
bool TqvNumberProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvColorProperty, TqvNumberProperty)
void TqvColorProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"ColorProperty", "TqvColorProperty"}); }
void TqvColorProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Color", "ColorProperty", "TqvColorProperty"}); }
bool TqvColorProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvTextProperty, TqvProperty)
void TqvTextProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"TextProperty", "TqvTextProperty"}); }
void TqvTextProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Text", "TextProperty", "TqvTextProperty"}); }
bool TqvTextProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvMemoProperty, TqvTextProperty)
void TqvMemoProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"MemoProperty", "TqvMemoProperty"}); }
void TqvMemoProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Memo", "MemoProperty", "TqvMemoProperty"}); }
bool TqvMemoProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvCheckBoxProperty, TqvProperty)
void TqvCheckBoxProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"CheckBoxProperty", "TqvCheckBoxProperty"}); }
void TqvCheckBoxProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"CheckBox", "CheckBoxProperty", "TqvCheckBoxProperty"}); }
bool TqvCheckBoxProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvPathProperty, TqvTextProperty)
void TqvPathProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"PathProperty", "TqvPathProperty"}); }
void TqvPathProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Path", "PathProperty", "TqvPathProperty"}); }
bool TqvPathProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvImageProperty, TqvProperty)
void TqvImageProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"ImageProperty", "TqvImageProperty", "PageImageProperty", "TqvPageImageProperty"}); }
void TqvImageProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Image", "ImageProperty", "TqvImageProperty", "Page Image", "PageImage", "PageImageProperty", "TqvPageImageProperty"}); }
bool TqvImageProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvLargeImageProperty, TqvImageProperty)
void TqvLargeImageProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"LargeImageProperty", "TqvLargeImageProperty"}); }
void TqvLargeImageProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Large Image", "LargeImage", "LargeImageProperty", "TqvLargeImageProperty"}); }
bool TqvLargeImageProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvTypeProperty, TqvPathProperty)
void TqvTypeProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"TypeProperty", "TqvTypeProperty"}); }
void TqvTypeProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Type", "TypeProperty", "TqvTypeProperty"}); }
bool TqvTypeProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvScriptProperty, TqvProperty)
void TqvScriptProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"ScriptProperty", "TqvScriptProperty"}); }
void TqvScriptProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Script", "ScriptProperty", "TqvScriptProperty"}); }
bool TqvScriptProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvFileProperty, TqvProperty)
void TqvFileProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"FileProperty", "TqvFileProperty"}); }
void TqvFileProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"File", "FileProperty", "TqvFileProperty"}); }
bool TqvFileProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvLargeFileProperty, TqvProperty)
void TqvLargeFileProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"LargeFileProperty", "TqvLargeFileProperty"}); }
void TqvLargeFileProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Large File", "LargeFile", "LargeFileProperty", "TqvLargeFileProperty"}); }
bool TqvLargeFileProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvFileNameProperty, TqvTextProperty)
void TqvFileNameProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"FileNameProperty", "TqvFileNameProperty"}); }
void TqvFileNameProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"File Name", "FileName", "FileNameProperty", "TqvFileNameProperty"}); }
bool TqvFileNameProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvFolderProperty, TqvTextProperty)
void TqvFolderProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"FolderProperty", "TqvFolderProperty"}); }
void TqvFolderProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Folder", "FolderProperty", "TqvFolderProperty"}); }
bool TqvFolderProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvFontNameProperty, TqvTextProperty)
void TqvFontNameProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"FontNameProperty", "TqvFontNameProperty"}); }
void TqvFontNameProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Font Name", "FontNameProperty", "TqvFontNameProperty"}); }
bool TqvFontNameProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvStreamProperty, TqvProperty)
void TqvStreamProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"StreamProperty", "TqvStreamProperty"}); }
void TqvStreamProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Stream", "StreamProperty", "TqvStreamProperty"}); }
bool TqvStreamProperty::UserSelectable() { return false; }

QV_IMPLEMENT_CLASS(TqvConnectionStringProperty, TqvTextProperty)
void TqvConnectionStringProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"ConnectionStringProperty", "TqvConnectionStringProperty"}); }
void TqvConnectionStringProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Connection String", "ConnectionString", "ConnectionStringProperty", "TqvConnectionStringProperty"}); }
bool TqvConnectionStringProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvSliderProperty, TqvNumberProperty)
void TqvSliderProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"SliderProperty", "TqvSliderProperty"}); }
void TqvSliderProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Slider", "SliderProperty", "TqvSliderProperty"}); }
bool TqvSliderProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvDimensionProperty, TqvNumberProperty)
void TqvDimensionProperty::GetClassIdentifiers(QStringList& AList) { SetIds(AList, {"DimensionProperty", "TqvDimensionProperty"}); }
void TqvDimensionProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetIds(AList, {"Dimension", "DimensionProperty", "TqvDimensionProperty"}); }
bool TqvDimensionProperty::UserSelectable() { return true; }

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
