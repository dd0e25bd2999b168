// Object XML from outside (a Data.xml, an archive's "XMLData.XML", a pasted
// property): the item and property readers, both the native and the plain
// form, and the single-property reader must neither crash nor leak.
#include "ReadersFuzzSupport.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"

#include <memory>
#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzSetup();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    try {
        std::unique_ptr<TqvProperty> p(TqvProperty::CreateFromXML(text));
        if (p)
            p->GetAsXML();
    } catch (const std::exception&) {
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(AData, ASize))
        return 0;
    for (bool native : {true, false}) {
        std::unique_ptr<TqvTreeObject> item(native ? TqvTreeObject::CreateFromNXML(doc.document_element())
                                                   : TqvTreeObject::CreateFromXML(doc.document_element()));
        if (!item)
            item.reset(TqvTreeObject::New<TqvTreeObject>(nullptr));
        try {
            if (native)
                item->LoadFromNXML(doc.document_element());
            else
                item->LoadFromXML(doc.document_element());
            item->GetAsXML();
        } catch (const std::exception&) {
        }
    }
    return 0;
}
