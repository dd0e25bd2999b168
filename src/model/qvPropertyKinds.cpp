#include "model/qvPropertyKinds.h"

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
