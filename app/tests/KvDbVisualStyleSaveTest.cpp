// Visual styles and material textures through real saves and loads of the whole engine: private
// styles that layouts use survive the save, unused ones do not, and every texture kind comes
// back from each file form; the DXF written passes the independent reader's audit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbLayout.h"
#include "KvDbMaterial.h"
#include "KvDbViewport.h"
#include "KvDbVisualStyle.h"
#include "KvIndependentReader.h"
#include "KvMaterialTestTextures.h"

namespace kvdbvisualstylesavetest {

namespace {

using KvDb::DwgVersion;

struct SaveForm {
  int32_t fileType;  // 0 DWG, 1 ASCII DXF
  DwgVersion version;
};

constexpr SaveForm kForms[] = {
    {0, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1018}, {0, KvDb::kDwgAC1021},
    {0, KvDb::kDwgAC1032}, {1, KvDb::kDwgAC1018}, {1, KvDb::kDwgAC1032},
};

class VisualStyleSave : public KvDbDrawingEngineTest<> {
 protected:
  KvDbObjectId addPrivateStyle(const KvChar* key) {
    const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
    EXPECT_EQ(style->type(), 10);
    style->setDescription(KvString(key));
    return openAs<KvDbDictionary>(database->visualStyleDictionaryId(true))
        ->store(KvString(key), style.get());
  }
  KvSmartPtr<KvDbDatabase> saveAndLoad(const SaveForm& form) {
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), form.fileType, form.version);
    if (!stream) return nullptr;
    return loadDrawing(stream.get());
  }
  // Keys beginning with "*" are made anew by the dictionary ("*A1"...): the private styles are
  // known by their descriptions.
  static bool hasStyle(KvDbDatabase* drawing, const KvChar* description) {
    const auto styles = KvSmartPtr<KvDbDictionary>::queryFrom(
        drawing->visualStyleDictionaryId(false).openOrThrow().get());
    if (!styles) return false;
    for (auto it = styles->createIterator(); !it->atEnd(); it->advance()) {
      if (it->id().isNull() || it->id().objectErased()) continue;
      const auto style = KvSmartPtr<KvDbVisualStyle>::queryFrom(it->id().openOrThrow().get());
      if (style && style->description() == KvString(description) && it->key().charAt(0) == u'*')
        return true;
    }
    return false;
  }
};

TEST_F(VisualStyleSave, PrivateStylesThatLayoutsUseSurviveTheSave) {
  const KvDbObjectId byViewport = addPrivateStyle(u"*ViewportStyle");
  const KvDbObjectId byShadePlot = addPrivateStyle(u"*PlotStyle");
  addPrivateStyle(u"*Unused");
  {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putVisualStyleId(byViewport);
    openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
  }
  {
    const auto layouts = openAs<KvDbDictionary>(database->layoutDictionaryId(false));
    ASSERT_TRUE(layouts);
    const auto layout = openAs<KvDbLayout>(layouts->idFor(KvString(u"Layout1")));
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->putShadePlot(KvDbPlotSettings::kVisualStyle, byShadePlot), eOk);
  }

  ASSERT_TRUE(hasStyle(database.get(), u"*Unused"));
  for (const SaveForm& form : kForms) {
    SCOPED_TRACE(::testing::Message() << form.fileType << " " << form.version);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(form);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(hasStyle(loaded.get(), u"*ViewportStyle"));
    EXPECT_TRUE(hasStyle(loaded.get(), u"*PlotStyle"));
    EXPECT_FALSE(hasStyle(loaded.get(), u"*Unused"));
    // The save leaves the drawing as it was.
    EXPECT_TRUE(hasStyle(database.get(), u"*Unused"));
  }
}

TEST_F(VisualStyleSave, MaterialTexturesOfEveryKindComeBackFromEachFileForm) {
  KvGiMaterialChannelMap file;
  file.setSourceFileName(KvString(u"brick.png"));
  const KvGiMaterialChannelMap maps[KvDbMaterial::kChannelCount] = {
      kvtestTextureMap(kvtestGenericTexture()),
      kvtestTextureMap(kvtestMarbleTexture()),
      file,
      kvtestTextureMap(kvtestWoodTexture()),
      kvtestTextureMap(kvtestGenericTexture()),
      kvtestTextureMap(kvtestMarbleTexture())};
  {
    const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
    material->putDiffuse({}, maps[0]);
    material->putSpecular({}, maps[1], 0.5);
    material->putReflection(maps[2]);
    material->putOpacity(1.0, maps[3]);
    material->putBump(maps[4]);
    material->putRefraction(1.0, maps[5]);
    openAs<KvDbDictionary>(database->materialDictionaryId(true))
        ->store(KvString(u"Tiles"), material.get());
  }
  for (const SaveForm& form : kForms) {
    SCOPED_TRACE(::testing::Message() << form.fileType << " " << form.version);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(form);
    ASSERT_TRUE(loaded);
    const auto materials = openAs<KvDbDictionary>(loaded->materialDictionaryId(false));
    const auto material =
        openAs<KvDbMaterial>(materials->idFor(KvString(u"Tiles")), KvDb::openForReading);
    ASSERT_TRUE(material);
    KvGiMaterialColor color;
    double value = 0.0;
    KvGiMaterialChannelMap read[KvDbMaterial::kChannelCount];
    material->fetchDiffuse(color, read[0]);
    material->fetchSpecular(color, read[1], value);
    read[2] = material->fetchReflection();
    material->fetchOpacity(value, read[3]);
    read[4] = material->fetchBump();
    material->fetchRefraction(value, read[5]);
    for (int c = 0; c < KvDbMaterial::kChannelCount; ++c)
      EXPECT_TRUE(read[c] == maps[c]) << "channel " << c;
    // The records that carried the textures are gone again.
    EXPECT_TRUE(material->extensionDictionaryId().isNull());
  }
}

TEST_F(VisualStyleSave, WrittenDxfPassesTheIndependentReadersAudit) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  addPrivateStyle(u"*PlotStyle");
  {
    const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
    material->putBump(kvtestTextureMap(kvtestGenericTexture()));
    material->putSpecular({}, kvtestTextureMap(kvtestMarbleTexture()), 0.5);
    openAs<KvDbDictionary>(database->materialDictionaryId(true))
        ->store(KvString(u"Tiles"), material.get());
  }
  KvDxfAuditBatch folder("vsdraw");
  for (const DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 1, version);
    ASSERT_TRUE(stream);
    folder.add("v" + std::to_string(int(version)) + ".dxf", contentsOf(stream.get()));
  }
  folder.check();
}

}  // namespace

}  // namespace kvdbvisualstylesavetest
