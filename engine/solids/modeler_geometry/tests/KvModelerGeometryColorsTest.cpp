#include "KvModelerGeometryColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "AcisColors.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbObjectsModule.h"
#include "KvDbSubentPath.h"
#include "KvDbSymbolTable.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvmodelergeometrycolorstest {

namespace {

using ACIS::ENTITY;

const KvRxStaticModuleRecord kColorsModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {nullptr, nullptr},
};

// Counts the drops of the drawing cache the colour operations ask for.
class ColorsWatchingModeller : public KvModelerGeometryImpl {
 public:
  KvResult invalidateDrawCache() override {
    ++drops;
    return eOk;
  }
  int drops = 0;
};

KvCmColor colorsTrue(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor color;
  color.assignRgb(r, g, b);
  return color;
}
KvCmColor colorsIndex(int16_t index) {
  KvCmColor color;
  color.setIndexColor(index);
  return color;
}

// The edges of a face's loops found by following the links, as the oracle of what a face
// colour reaches.
std::set<ENTITY*> colorsEdgesOfFace(ENTITY* face) {
  using namespace ACIS::field;
  std::set<ENTITY*> edges;
  std::set<ENTITY*> loops;
  for (ENTITY* loop = ACIS::linkOf(face, kFaceLoop); loop && loops.insert(loop).second;
       loop = ACIS::linkOf(loop, kLoopNext)) {
    ENTITY* first = ACIS::linkOf(loop, kLoopCoedge);
    ENTITY* c = first;
    for (int guard = 0; c && guard < 1000; ++guard) {
      edges.insert(ACIS::linkOf(c, kCoedgeEdge));
      c = ACIS::linkOf(c, kCoedgeNext);
      if (c == first) break;
    }
  }
  return edges;
}

class BodyColors : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kColorsModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database_->databaseImpl()->hostServices_ = &host_;
    database_->createDefaultObjects(0);
    modeller_.makeBox(1, 2, 3);
    modeller_.drops = 0;
  }
  void TearDown() override {
    database_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  ACIS::File& document() { return *const_cast<ACIS::File*>(modeller_.document()); }
  int32_t faces() { return int32_t(document().faceIds().size()); }
  int32_t edges() { return int32_t(document().edgeIds().size()); }
  KvDbObjectId layerZero() {
    return KvDbSymbolTable::cast(database_->layerTableId().openOrThrow().get())
        ->fetchRecordId(KvString(u"0"));
  }

  KvStaticRxObject<ColorsWatchingModeller> modeller_;
  KvSmartPtr<KvDbDatabase> database_;

 private:
  KvTestHostAppServices host_;
  KvFakeSystemServices services_;
};

// A face colour reaches the face and every edge of its loops and no other edge; reading gives
// it back; removing the colours takes them all. Faces drop the draw cache, edges do not.
TEST_F(BodyColors, AFaceColourIsSetReadAndRemovedWithItsEdges) {
  ASSERT_EQ(faces(), 6);
  ASSERT_EQ(edges(), 12);
  EXPECT_FALSE(modeller_.hasTrueColors());
  const KvCmColor orange = colorsTrue(250, 120, 10);
  ASSERT_EQ(modeller_.setSubentityColor({1, 2}, orange), eOk);
  EXPECT_EQ(modeller_.drops, 1);
  EXPECT_TRUE(modeller_.hasTrueColors());

  const std::set<ENTITY*> reached = colorsEdgesOfFace(document().entityOfSubentId(1, 2));
  ASSERT_EQ(reached.size(), 4u);
  KvCmColor read;
  ASSERT_EQ(modeller_.getSubentityColor({1, 2}, read), eOk);
  EXPECT_EQ(read.packedColor(), orange.packedColor());
  for (int32_t k = 1; k <= edges(); ++k) {
    SCOPED_TRACE(k);
    KvCmColor edge = colorsIndex(5);
    const KvResult r = modeller_.getSubentityColor({2, k}, edge);
    if (reached.count(document().entityOfSubentId(2, k))) {
      ASSERT_EQ(r, eOk);
      EXPECT_EQ(edge.packedColor(), orange.packedColor());
    } else {
      EXPECT_EQ(r, eNotApplicable);
      EXPECT_EQ(edge.indexValue(), 5);
    }
  }
  for (int32_t k = 1; k <= faces(); ++k)
    if (k != 2) EXPECT_EQ(modeller_.getSubentityColor({1, k}, read), eNotApplicable) << k;

  // An edge alone: its colour, no cache drop.
  ASSERT_EQ(modeller_.setSubentityColor({2, 1}, colorsIndex(3)), eOk);
  EXPECT_EQ(modeller_.drops, 1);
  ASSERT_EQ(modeller_.getSubentityColor({2, 1}, read), eOk);
  EXPECT_EQ(read.indexValue(), 3);

  modeller_.removeColors();
  EXPECT_EQ(modeller_.drops, 2);
  EXPECT_FALSE(modeller_.hasTrueColors());
  // The edges are walked too: one true-coloured edge is enough, an indexed one is not.
  ASSERT_EQ(modeller_.setSubentityColor({2, 7}, colorsIndex(3)), eOk);
  EXPECT_FALSE(modeller_.hasTrueColors());
  ASSERT_EQ(modeller_.setSubentityColor({2, 7}, orange), eOk);
  EXPECT_TRUE(modeller_.hasTrueColors());
  modeller_.removeColors();
  for (int32_t type : {1, 2})
    for (int32_t k = 1; k <= (type == 1 ? faces() : edges()); ++k)
      EXPECT_EQ(modeller_.getSubentityColor({type, k}, read), eNotApplicable) << type << k;
}

// The answers of the subentity colour operations by case.
TEST_F(BodyColors, SubentityColourAnswersByCase) {
  // An index above 256 is no colour to read.
  ACIS::setColor(*document().entityOfSubentId(1, 1), 0, 300, false, true, ACIS::kColorIndex,
                 ACIS::kColorIndex);
  KvCmColor read = colorsIndex(4);
  EXPECT_EQ(modeller_.getSubentityColor({1, 1}, read), eNotApplicable);
  EXPECT_EQ(read.indexValue(), 4);
  const struct {
    KvDbSubentId id;
    KvResult set, get;
  } cases[] = {{{1, 7}, eInvalidInput, eInvalidInput}, {{2, 13}, eInvalidInput, eInvalidInput},
               {{3, 1}, eInvalidInput, eInvalidInput}, {{1, 0}, eInvalidInput, eInvalidInput},
               {{0, 1}, eInvalidInput, eInvalidInput}, {{1, -1}, eInvalidInput, eInvalidInput}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id.type << " " << c.id.index);
    EXPECT_EQ(modeller_.setSubentityColor(c.id, colorsIndex(1)), c.set);
    EXPECT_EQ(modeller_.getSubentityColor(c.id, read), c.get);
  }
  // A face without loops keeps its colour and says so.
  auto* bare = dynamic_cast<ACIS::TableRecord*>(document().entityOfSubentId(1, 6));
  ASSERT_NE(bare, nullptr);
  bare->field(ACIS::field::kFaceLoop).ref.set(nullptr);
  EXPECT_EQ(modeller_.setSubentityColor({1, 6}, colorsIndex(6)), eInvalidInput);
  ASSERT_EQ(modeller_.getSubentityColor({1, 6}, read), eOk);
  EXPECT_EQ(read.indexValue(), 6);

  KvStaticRxObject<KvModelerGeometryImpl> empty;
  EXPECT_EQ(empty.setSubentityColor({1, 1}, colorsIndex(1)), eInvalidInput);
  EXPECT_EQ(empty.getSubentityColor({1, 1}, read), eInvalidInput);
  EXPECT_EQ(empty.setColor(colorsIndex(1)), eInvalidInput);
  EXPECT_FALSE(empty.hasTrueColors());
  empty.removeColors();
  empty.removeMaterials(nullptr);
  empty.removeMaterialMappers();
  EXPECT_EQ(empty.hasMaterials(), 2);
}

// Removing attributes and setting a face's material or mapper drop the drawing cache before
// they change the data; the whole-body material and mapper change it in place without.
TEST_F(BodyColors, AttributeChangesDropTheDrawCacheAsTheyReachFaces) {
  const KvDbObjectId material = layerZero();
  const std::vector<KvDbSubentId> listed = {{1, 1}};
  const struct {
    const char* what;
    std::function<void(ColorsWatchingModeller&)> op;
    int drops;
  } cases[] = {
      {"all materials removed", [](ColorsWatchingModeller& m) { m.removeMaterials(nullptr); }, 1},
      {"listed materials removed", [&](ColorsWatchingModeller& m) { m.removeMaterials(&listed); },
       1},
      {"mappers removed", [](ColorsWatchingModeller& m) { m.removeMaterialMappers(); }, 1},
      {"a face's mapper",
       [](ColorsWatchingModeller& m) {
         EXPECT_EQ(m.setSubentityMaterialMapper({1, 2}, KvGeMatrix3d(), 1, 1, 1), eOk);
       },
       1},
      {"the body's material",
       [&](ColorsWatchingModeller& m) { EXPECT_EQ(m.setMaterial(material), eOk); }, 0},
      {"the body's mapper",
       [](ColorsWatchingModeller& m) {
         EXPECT_EQ(m.setMaterialMapper(KvGeMatrix3d(), 1, 1, 1), eOk);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    modeller_.drops = 0;
    c.op(modeller_);
    EXPECT_EQ(modeller_.drops, c.drops);
  }
}

// The whole-body colour keeps what faces and edges hold already; a by-layer colour writes index
// 256 and a colour of no method writes nothing.
TEST_F(BodyColors, TheBodysColourKeepsTheColoursOfItsParts) {
  ASSERT_EQ(modeller_.setSubentityColor({1, 3}, colorsIndex(2)), eOk);
  const int drops = modeller_.drops;
  EXPECT_EQ(modeller_.setColor(KvCmColor(KvCmEntityColor::kNone)), eOk);
  KvCmColor read;
  EXPECT_EQ(modeller_.getSubentityColor({1, 1}, read), eNotApplicable);
  EXPECT_EQ(modeller_.setColor(KvCmColor(KvCmEntityColor::kByLayer)), eOk);
  EXPECT_EQ(modeller_.drops, drops);
  for (int32_t k = 1; k <= faces(); ++k) {
    uint16_t index = 0;
    ASSERT_TRUE(ACIS::colorIndexOf(*document().entityOfSubentId(1, k), index)) << k;
    EXPECT_EQ(index, k == 3 ? 2 : 256) << k;
  }
  const KvCmColor teal = colorsTrue(0, 128, 128);
  modeller_.removeColors();
  EXPECT_EQ(modeller_.setColor(teal), eOk);
  for (int32_t k = 1; k <= edges(); ++k) {
    ASSERT_EQ(modeller_.getSubentityColor({2, k}, read), eOk);
    EXPECT_EQ(read.packedColor(), teal.packedColor());
  }
}

// The whole body's colour by method: by block is index 0, an index colour its index, a true
// colour both its index and its packed value; a colour by pen writes nothing.
TEST_F(BodyColors, TheBodysColourIsWrittenByItsMethod) {
  const struct {
    const char* what;
    KvCmColor color;
    int index;  // -1: no index record
    bool trueColour;
  } cases[] = {
      {"by block", KvCmColor(KvCmEntityColor::kByBlock), 0, false},
      {"index", colorsIndex(7), 7, false},
      {"true colour", colorsTrue(10, 20, 30), -1, true},
      {"by pen", KvCmColor(KvCmEntityColor::kByPen), -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    modeller_.makeBox(1, 2, 3);
    EXPECT_EQ(modeller_.setColor(c.color), eOk);
    for (int32_t k = 1; k <= faces(); ++k) {
      uint16_t index = 0;
      const bool hasIndex = ACIS::colorIndexOf(*document().entityOfSubentId(1, k), index);
      if (c.index >= 0) {
        ASSERT_TRUE(hasIndex) << k;
        EXPECT_EQ(index, c.index) << k;
      }
      uint32_t packed = 0;
      EXPECT_EQ(ACIS::trueColorOf(*document().entityOfSubentId(1, k), packed), c.trueColour) << k;
      if (c.trueColour) EXPECT_EQ(packed, c.color.packedColor()) << k;
      if (!c.trueColour && c.index < 0) EXPECT_FALSE(hasIndex) << k;
    }
  }
}

// A null material gives the body nothing; a face mapper takes faces only, from index 1.
TEST_F(BodyColors, ANullMaterialIsNoMaterialAndMappersTakeFacesOnly) {
  EXPECT_EQ(modeller_.setMaterial(KvDbObjectId()), eOk);
  EXPECT_EQ(modeller_.hasMaterials(), 0);
  const struct {
    KvDbSubentId id;
    KvResult result;
  } cases[] = {{{2, 1}, eInvalidInput},
               {{3, 1}, eInvalidInput},
               {{1, 0}, eInvalidInput},
               {{1, -2}, eInvalidInput},
               {{1, 9}, eDeletedEntry}};
  for (const auto& c : cases) {
    modeller_.drops = 0;
    EXPECT_EQ(modeller_.setSubentityMaterialMapper(c.id, KvGeMatrix3d(), 1, 1, 1), c.result)
        << c.id.type << " " << c.id.index;
    EXPECT_EQ(modeller_.drops, c.result == eInvalidInput ? 0 : 1);
  }
  KvStaticRxObject<KvModelerGeometryImpl> empty;
  EXPECT_EQ(empty.setSubentityMaterialMapper({1, 1}, KvGeMatrix3d(), 1, 1, 1), eInvalidInput);
  EXPECT_EQ(empty.setSubentityMaterial({1, 1}, layerZero()), eInvalidInput);
  EXPECT_EQ(empty.setMaterial(layerZero()), eInvalidInput);
  EXPECT_EQ(empty.setMaterialMapper(KvGeMatrix3d(), 1, 1, 1), eInvalidInput);
}

// Materials and mappers of faces: set, read back, counted by the database's way (stop at the
// first answer other than eOk and eKeyNotFound), removed.
TEST_F(BodyColors, FaceMaterialsAndMappersRoundTrip) {
  const KvDbObjectId material = layerZero();
  const uint64_t handle = material.handleValue().value();
  ASSERT_NE(handle, 0u);
  uint64_t read = 0;
  EXPECT_EQ(modeller_.getSubentityMaterial({1, 1}, read), eKeyNotFound);
  EXPECT_EQ(modeller_.getSubentityMaterial({1, 7}, read), eOutOfRange);
  EXPECT_EQ(modeller_.hasMaterials(), 0);
  ASSERT_EQ(modeller_.setSubentityMaterial({1, 4}, material), eOk);
  EXPECT_EQ(modeller_.drops, 1);
  EXPECT_EQ(modeller_.hasMaterials(), 1);
  ASSERT_EQ(modeller_.getSubentityMaterial({1, 4}, read), eOk);
  EXPECT_EQ(read, handle);
  int32_t counted = 0;
  for (int32_t k = 1; k < 100; ++k) {
    const KvResult r = modeller_.getSubentityMaterial({1, k}, read);
    if (r != eOk && r != eKeyNotFound) break;
    ++counted;
  }
  EXPECT_EQ(counted, 6);
  EXPECT_EQ(modeller_.setSubentityMaterial({2, 1}, material), eInvalidInput);
  EXPECT_EQ(modeller_.setSubentityMaterial({1, 0}, material), eInvalidInput);
  EXPECT_EQ(modeller_.setSubentityMaterial({1, 9}, material), eDeletedEntry);
  // The whole body: only faces without one take it.
  EXPECT_EQ(modeller_.setMaterial(material), eOk);
  for (int32_t k = 1; k <= faces(); ++k) {
    ASSERT_EQ(modeller_.getSubentityMaterial({1, k}, read), eOk);
    EXPECT_EQ(read, handle);
  }
  // A null material removes.
  EXPECT_EQ(modeller_.setSubentityMaterial({1, 4}, KvDbObjectId()), eOk);
  EXPECT_EQ(modeller_.getSubentityMaterial({1, 4}, read), eKeyNotFound);
  std::vector<KvDbSubentId> ids = {{1, 1}, {2, 3}, {1, 50}, {1, 2}};
  modeller_.removeMaterials(&ids);
  for (int32_t k = 1; k <= faces(); ++k)
    EXPECT_EQ(modeller_.getSubentityMaterial({1, k}, read), k <= 2 || k == 4 ? eKeyNotFound : eOk)
        << k;
  modeller_.removeMaterials(nullptr);
  EXPECT_EQ(modeller_.hasMaterials(), 0);

  KvGeMatrix3d transform;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      transform.entry[r][c] = r * 4 + c + 0.25;
  ASSERT_EQ(modeller_.setSubentityMaterialMapper({1, 5}, transform, 2, 3, 1), eOk);
  KvGeMatrix3d back;
  uint8_t projection = 0, tiling = 0, automatic = 0;
  ASSERT_EQ(modeller_.getSubentityMaterialMapper({1, 5}, back, projection, tiling, automatic), eOk);
  EXPECT_EQ(projection, 2);
  EXPECT_EQ(tiling, 3);
  EXPECT_EQ(automatic, 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(back.entry[r][c], transform.entry[r][c]);
  EXPECT_EQ(modeller_.getSubentityMaterialMapper({1, 1}, back, projection, tiling, automatic),
            eDeletedEntry);
  EXPECT_EQ(modeller_.getSubentityMaterialMapper({1, 8}, back, projection, tiling, automatic),
            eDeletedEntry);
  EXPECT_EQ(modeller_.setMaterialMapper(KvGeMatrix3d(), 1, 1, 1), eOk);
  ASSERT_EQ(modeller_.getSubentityMaterialMapper({1, 5}, back, projection, tiling, automatic), eOk);
  EXPECT_EQ(projection, 2);
  ASSERT_EQ(modeller_.getSubentityMaterialMapper({1, 1}, back, projection, tiling, automatic), eOk);
  EXPECT_EQ(projection, 1);
  modeller_.removeMaterialMappers();
  for (int32_t k = 1; k <= faces(); ++k)
    EXPECT_EQ(modeller_.getSubentityMaterialMapper({1, k}, back, projection, tiling, automatic),
              eDeletedEntry);
  // The changes are the document's: written and read again they stay.
  std::vector<uint8_t> bytes;
  ASSERT_EQ(modeller_.setSubentityMaterial({1, 6}, material), eOk);
  ASSERT_EQ(modeller_.writeAcis(bytes, KvModelerGeometry::kSatText | 21800, 1), eOk);
  KvStaticRxObject<KvModelerGeometryImpl> again;
  ASSERT_EQ(again.readAcis(bytes.data(), bytes.size(), nullptr, 1), eOk);
  ASSERT_EQ(again.getSubentityMaterial({1, 6}, read), eOk);
  EXPECT_EQ(read, handle);
}

// The conversion of older colour records, with an independent packing as oracle: channels are
// the reals times 255 truncated, held to 0..255.
TEST_F(BodyColors, OlderColourRecordsBecomeTrueColours) {
  auto oracle = [](double r, double g, double b) {
    auto ch = [](double v) -> uint32_t {
      if (std::isnan(v) || v <= 0) return 0;
      return v >= 1 ? 255 : uint32_t(std::trunc(v * 255));
    };
    return 0xC2000000u | ch(r) << 16 | ch(g) << 8 | ch(b);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string what;
    int tsl;  // -1 none
    bool rgb;
    double reals[3];
    int index;  // -1 none
    bool overwrite;
    uint32_t trueColor;  // 0: none expected
    int indexAfter;
  };
  const std::vector<Case> cases = {
      {"three bits 4|1", 5, false, {0, 0, 0}, -1, false, 0xC2FF00FFu, -1},
      {"three bits 2", 2, false, {0, 0, 0}, -1, false, 0xC200FF00u, -1},
      {"reals", -1, true, {1.0, 0.5, 0.2}, -1, false, oracle(1.0, 0.5, 0.2), -1},
      {"reals out of range", -1, true, {2.0, -1.0, nan}, -1, false, 0xC2FF0000u, -1},
      {"huge reals", -1, true, {1e300, 0.999, 1e-300}, -1, false, oracle(1e300, 0.999, 1e-300), -1},
      {"index kept without overwrite", -1, true, {1, 1, 1}, 5, false, 0, 5},
      {"index and reals with overwrite", -1, true, {0, 0, 1}, 5, true, 0xC20000FFu, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modeller_.makeBox(1, 1, 1);
    ACIS::File& doc = document();
    ENTITY* face = doc.entityOfSubentId(1, 3);
    if (c.tsl >= 0)
      ACIS::setColor(*face, uint32_t(c.tsl), 0, false, true, ACIS::kColorTsl, ACIS::kColorTsl);
    if (c.rgb) {
      ACIS::setColor(*face, 0, 0, false, true, ACIS::kColorRgb, ACIS::kColorRgb);
      for (ACIS::TableRecord* a : ACIS::attributeChain(*face))
        if (std::string(a->schema().typeName) == "rgb_color-st-attrib")
          for (int i = 0; i < 3; ++i)
            a->field(3).numbers[i] = c.reals[i];
    }
    if (c.index >= 0)
      ACIS::setColor(*face, 0, uint16_t(c.index), false, true, ACIS::kColorIndex,
                     ACIS::kColorIndex);
    kvmdUpgradeColorAttributes(&doc, c.overwrite);
    face = doc.entityOfSubentId(1, 3);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->isA(ACIS::RecordClass::Face));
    uint16_t bits = 0;
    double reals[3];
    EXPECT_FALSE(ACIS::tslColourOf(*face, bits));
    EXPECT_FALSE(ACIS::rgbColorOf(*face, reals));
    uint32_t packed = 0;
    EXPECT_EQ(ACIS::trueColorOf(*face, packed), c.trueColor != 0);
    if (c.trueColor) EXPECT_EQ(packed, c.trueColor);
    uint16_t index = 0;
    EXPECT_EQ(ACIS::colorIndexOf(*face, index), c.indexAfter >= 0);
    if (c.indexAfter >= 0) EXPECT_EQ(index, c.indexAfter);
    // Records keep their places in order and the ids still name their kinds.
    for (int32_t i = 0; i < doc.recordCount(); ++i)
      EXPECT_EQ(doc.recordAt(i)->index(), i);
    for (int32_t k = 1; k <= faces(); ++k)
      EXPECT_TRUE(doc.entityOfSubentId(1, k)->isA(ACIS::RecordClass::Face)) << k;
    for (int32_t k = 1; k <= edges(); ++k)
      EXPECT_TRUE(doc.entityOfSubentId(2, k)->isA(ACIS::RecordClass::Edge)) << k;
  }
}

// The layer pass writes every coloured record's colour as RGB, a by-layer one (and none)
// resolved through the entity's layer.
TEST_F(BodyColors, LayerColoursBecomeRgbRecords) {
  const KvSmartPtr<KvDbLayerTableRecord> layer =
      KvDbLayerTableRecord::cast(layerZero().openOrThrow(KvDb::openForWriting).get());
  layer->putColor(colorsIndex(3));
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  KvDbBlockTableRecord::query(
      database_->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(line.get());
  ASSERT_EQ(line->layerObjectId(), layerZero());

  ACIS::File& doc = document();
  ACIS::setColor(*doc.entityOfSubentId(1, 1), 0, 1, false, true, ACIS::kColorIndex,
                 ACIS::kColorIndex);
  ACIS::setColor(*doc.entityOfSubentId(1, 2), 0xC2102030u, 0, false, true, ACIS::kColorTrue,
                 ACIS::kColorTrue);
  ACIS::setColor(*doc.entityOfSubentId(1, 3), 0, 256, false, true, ACIS::kColorIndex,
                 ACIS::kColorIndex);
  kvmdApplyLayerColors(&doc, KvSmartPtr<KvDbEntity>(line.get()));
  auto rgbOf = [&](int32_t type, int32_t k) {
    double reals[3] = {-1, -1, -1};
    EXPECT_TRUE(ACIS::rgbColorOf(*doc.entityOfSubentId(type, k), reals)) << type << " " << k;
    return uint32_t(std::lround(reals[0] * 255)) << 16 |
           uint32_t(std::lround(reals[1] * 255)) << 8 | uint32_t(std::lround(reals[2] * 255));
  };
  EXPECT_EQ(rgbOf(1, 1), kvcmLookupRgb(1));
  EXPECT_EQ(rgbOf(1, 2), 0x102030u);
  EXPECT_EQ(rgbOf(1, 3), kvcmLookupRgb(3));
  EXPECT_EQ(rgbOf(1, 4), kvcmLookupRgb(3));
  for (int32_t k = 1; k <= edges(); ++k)
    EXPECT_EQ(rgbOf(2, k), kvcmLookupRgb(3)) << k;
}

}  // namespace

}  // namespace kvmodelergeometrycolorstest
