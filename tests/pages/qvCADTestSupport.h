/*
 * Writes small DXF drawings to disk and loads them back through the general graphic loader, so
 * that a CAD test works on a real file. WriteDxf puts down the sections in their fixed order and
 * calls the test's own writer functions while the blocks or the entities section is open. Those
 * functions use On to place an entity on a layer, and a TLayerSpec declares that layer in the
 * table. The path that comes back goes to LoadCAD.
 */
#pragma once
// DXF fixtures for the CAD tests, written by dxflib's own writer, and
// loading them as plan pictures.
#include <gtest/gtest.h>

#include <dl_dxf.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDataDir.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvGraphic.h"

using TWrite = std::function<void(DL_Dxf&, DL_WriterA&)>;

// In DXF, colour 256 means "by layer", so an entity takes its layer's colour unless the test
// passes another.
inline DL_Attributes On(const std::string& ALayer, int AColor = 256)
{
    return DL_Attributes(ALayer, AColor, -1, -1, "BYLAYER");
}

struct TLayerSpec {
    std::string Name;
    int Color = 7;
    bool Off = false;
};

// A DXF drawing written by dxflib's own writer: the given layers (besides
// "0"), blocks and entities.
inline QString WriteDxf(const TempDataDir& ADir, const QString& AName, const TWrite& AEntities,
                 std::vector<TLayerSpec> ALayers = {}, std::vector<std::string> ABlockNames = {},
                 const TWrite& ABlocks = {})
{
    const QString path = ADir.filePath(AName);
    DL_Dxf dxf;
    std::unique_ptr<DL_WriterA> dw(dxf.out(path.toLocal8Bit().constData(), DL_Codes::AC1015));
    EXPECT_TRUE(dw);
    dxf.writeHeader(*dw);
    dw->sectionEnd();
    dw->sectionTables();
    dxf.writeVPort(*dw);
    dw->tableLinetypes(1);
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dw->tableEnd();
    // One more than the given layers, for layer "0", which is written first.
    dw->tableLayers(int(ALayers.size()) + 1);
    dxf.writeLayer(*dw, DL_LayerData("0", 0), DL_Attributes("", 7, -1, 100, "CONTINUOUS"));
    for (const TLayerSpec& l : ALayers)
        dxf.writeLayer(*dw, DL_LayerData(l.Name, 0, l.Off), DL_Attributes("", l.Color, -1, 100, "CONTINUOUS"));
    dw->tableEnd();
    dw->tableStyle(1);
    dxf.writeStyle(*dw, DL_StyleData("standard", 0, 2.5, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw->tableEnd();
    dxf.writeView(*dw);
    dxf.writeUcs(*dw);
    dw->tableAppid(1);
    dxf.writeAppid(*dw, "ACAD");
    dw->tableEnd();
    dxf.writeDimStyle(*dw, 1, 1, 1, 1, 1);
    // Opens the block record table as well, so the named records must follow here, before
    // tableEnd.
    dxf.writeBlockRecord(*dw);
    for (const std::string& b : ABlockNames)
        dxf.writeBlockRecord(*dw, b);
    dw->tableEnd();
    dw->sectionEnd();
    dw->sectionBlocks();
    dxf.writeBlock(*dw, DL_BlockData("*Model_Space", 0, 0, 0, 0));
    dxf.writeEndBlock(*dw, "*Model_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space", 0, 0, 0, 0));
    dxf.writeEndBlock(*dw, "*Paper_Space");
    if (ABlocks)
        ABlocks(dxf, *dw);
    dw->sectionEnd();
    dw->sectionEntities();
    AEntities(dxf, *dw);
    dw->sectionEnd();
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
    return path;
}

inline std::unique_ptr<TqvCADGraphic> LoadCAD(const QString& APath)
{
    std::unique_ptr<TqvGraphic> g = LoadQvGraphicFromFile(APath);
    auto* cad = dynamic_cast<TqvCADGraphic*>(g.get());
    EXPECT_TRUE(cad) << g->ClassName().toStdString();
    // After a successful cast cad is the same object as g; without the release both pointers would
    // delete it.
    g.release();
    return std::unique_ptr<TqvCADGraphic>(cad);
}
