// Underlay definitions and references and the clip filters of block references through whole
// drawings: the files keep each field and the NOLOAD state, a second save writes the same records,
// inverted clips come back from the versions that keep them in round-trip records, Release 12
// leaves underlays out with a word, and the audit removes references without a definition. The
// class x format x version table is KvDbUnderlayRoundTripTableTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSymbolTable.h"
#include "KvDbUnderlayDefinition.h"
#include "KvDbUnderlayReference.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace kvdbunderlayfiletest {

namespace {

using DwgVersion = KvDb::DwgVersion;

struct Case {
  int32_t fileType;  // 0 DWG, 1 ASCII DXF, 2 binary DXF
  DwgVersion version;
};

std::string nameOf(const Case& c) {
  return std::string(c.fileType == 0 ? "dwg" : c.fileType == 1 ? "dxf" : "bdxf") + "-" +
         std::to_string(int(c.version));
}

KvArray<KvGePoint2d> points(std::initializer_list<KvGePoint2d> list) {
  KvArray<KvGePoint2d> out;
  for (const KvGePoint2d& p : list)
    out.pushBack(p);
  return out;
}

void expectPoints(const KvArray<KvGePoint2d>& a, const KvArray<KvGePoint2d>& b) {
  ASSERT_EQ(a.length(), b.length());
  for (int32_t i = 0; i < a.length(); ++i)
    EXPECT_TRUE(a[i].isEqualTo(b[i])) << i << ": " << a[i].x << "," << a[i].y;
}

// The definitions and references every drawing of the test holds, with values away from the
// defaults.
struct ReferenceValues {
  const char16_t* definitionName;
  KvGePoint3d position;
  KvGeVector3d normal;
  double rotation;
  KvGeScale3d scale;
  uint8_t flags, contrast, fade;
  std::vector<KvGePoint2d> boundary;
};

const ReferenceValues kReferences[] = {
    {u"Sheet A", {1, 2, 3}, {0, 0, 1}, 0.5, {2, 3, 1}, 0x03, 60, 30, {{0, 0}, {4, 3}}},
    {u"Model B", {-4, 5, 0}, {0, 0.6, 0.8}, 1.25, {1, 1, 1}, 0x0B, 75, 25, {}},
    {u"Page C", {7, 7, 0}, {0, 0, 1}, 0, {0.5, 0.5, 0.5}, 0x0F, 10, 90,
     {{1, 1}, {5, 1}, {6, 4}, {2, 5}}},
};

class UnderlayFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    const KvSmartPtr<KvDbUnderlayDefinition> defs[3] = {KvDbDwfDefinition::createInstance(),
                                                        KvDbDgnDefinition::createInstance(),
                                                        KvDbPdfDefinition::createInstance()};
    const KvSmartPtr<KvDbUnderlayReference> refs[3] = {KvDbDwfReference::createInstance(),
                                                       KvDbDgnReference::createInstance(),
                                                       KvDbPdfReference::createInstance()};
    const auto space = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    for (int k = 0; k < 3; ++k) {
      const ReferenceValues& v = kReferences[k];
      defs[k]->setSourceFileName(KvString(u"docs/plan-") + KvString(std::u16string(1, u'A' + k)));
      defs[k]->setItemName(KvString(v.definitionName));
      const KvDbObjectId defId = defs[k]->postToDatabase(database.get(), KvString(v.definitionName));
      refs[k]->setDefinitionId(defId);
      refs[k]->setPosition(v.position);
      refs[k]->setNormal(v.normal);
      refs[k]->setRotation(v.rotation);
      refs[k]->setScaleFactors(v.scale);
      refs[k]->setFlags(v.flags);
      refs[k]->setContrast(v.contrast);
      refs[k]->setFade(v.fade);
      KvArray<KvGePoint2d> boundary;
      for (const KvGePoint2d& p : v.boundary)
        boundary.pushBack(p);
      refs[k]->setClipBoundary(boundary);
      space->addEntity(refs[k].get());
    }
    // The PDF definition is unloaded by the user.
    defs[2]->unload();
    // A Navisworks model.
    const KvSmartPtr<KvDbNavisworksDefinition> navis = KvDbNavisworksDefinition::createInstance();
    navis->setSourceFileName(KvString(u"site.nwd"));
    navis->setFrameVisible(true);
    navis->setModelExtents(KvGePoint3d(-1, -2, -3), KvGePoint3d(10, 20, 30));
    const auto named = openAs<KvDbDictionary>(database->namedObjectsDictionaryId());
    const KvDbObjectId navisId = named->store(KvString(u"NAVISWORKS_MODELS"), navis.get());
    const KvSmartPtr<KvDbNavisworksReference> model = KvDbNavisworksReference::createInstance();
    model->setDefinitionId(navisId);
    model->setModelMatrix(KvGeMatrix3d::translationMatrix({5, 6, 7}) *
                          KvGeMatrix3d::rotationMatrix(0.3, {0, 0, 1}));
    model->setUnitScale(0.001);
    space->addEntity(model.get());
    // Two clipped block references, the second clipped inversely.
    const KvSmartPtr<KvDbBlockTableRecord> cell = KvDbBlockTableRecord::createInstance();
    cell->putName(KvString(u"CELL"));
    const KvDbObjectId block =
        openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(cell.get());
    for (const auto& [from, to] : {std::pair{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 10, 0)},
                                   {KvGePoint3d(10, 0, 0), KvGePoint3d(0, 10, 0)}}) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putStartPoint(from);
      line->putEndPoint(to);
      openAs<KvDbBlockTableRecord>(block)->addEntity(line.get());
    }
    for (int k = 0; k < 2; ++k) {
      const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
      space->addEntity(insert.get());
      insert->putBlockRecordId(block);
      insert->putPosition(KvGePoint3d(100.0 * (k + 1), 0, 0));
      insert->ensureExtensionDictionary();
      const auto extensions = openAs<KvDbDictionary>(insert->extensionDictionaryId());
      const KvSmartPtr<KvDbDictionary> filters =
          KvDbDictionary::cast(KvDbDictionary::staticClass()->newInstance().get());
      extensions->store(KvString(u"ACAD_FILTER"), filters.get());
      const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
      filters->store(KvString(u"SPATIAL"), filter.get());
      const double front = 4.0;
      filter->putDefinition(points({{2, 3}, {6, 7}}), KvGeVector3d(0, 0, 1), KvGePoint3d(0, 0, 0),
                            k == 0 ? &front : nullptr, nullptr, true);
      filter->putTransforms(KvGeMatrix3d::translationMatrix({-100.0 * (k + 1), 0, 0}),
                            KvGeMatrix3d::translationMatrix({0, 0, -1.5}));
      if (k == 1) filter->putInverted(true);
    }
  }

  static std::vector<KvDbObjectId> references(KvDbDatabase* drawing) {
    return modelSpaceEntitiesOf<KvDbUnderlayReference>(drawing);
  }
  static std::vector<KvDbSpatialFilterPtr> filters(KvDbDatabase* drawing) {
    std::vector<KvDbSpatialFilterPtr> found;
    for (KvDbObjectId id : modelSpaceEntitiesOf<KvDbBlockReference>(drawing)) {
      const auto insert = openAs<KvDbBlockReference>(id, KvDb::openForReading);
      if (!insert) continue;
      const auto extensions =
          openAs<KvDbDictionary>(insert->extensionDictionaryId(), KvDb::openForReading);
      if (!extensions) continue;
      const auto dictionary =
          openAs<KvDbDictionary>(extensions->idFor(KvString(u"ACAD_FILTER")), KvDb::openForReading);
      if (!dictionary) continue;
      found.push_back(
          openAs<KvDbSpatialFilter>(dictionary->idFor(KvString(u"SPATIAL")), KvDb::openForReading));
    }
    return found;
  }

  // The loaded drawing holds what SetUp made, field by field.
  void expectSame(KvDbDatabase* drawing) {
    const std::vector<KvDbObjectId> found = references(drawing);
    ASSERT_EQ(found.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const ReferenceValues& v = kReferences[k];
      const auto ref = openAs<KvDbUnderlayReference>(found[size_t(k)], KvDb::openForReading);
      EXPECT_TRUE(ref->position().isEqualTo(v.position));
      EXPECT_TRUE(ref->normal().equalsComponentwise(v.normal, 1e-12));
      EXPECT_NEAR(ref->rotation(), v.rotation, 1e-9);
      EXPECT_NEAR(ref->scaleFactors().sx, v.scale.sx, 1e-12);
      EXPECT_NEAR(ref->scaleFactors().sy, v.scale.sy, 1e-12);
      EXPECT_EQ(ref->flags(), v.flags);
      EXPECT_EQ(ref->contrast(), v.contrast);
      EXPECT_EQ(ref->fade(), v.fade);
      KvArray<KvGePoint2d> boundary;
      for (const KvGePoint2d& p : v.boundary)
        boundary.pushBack(p);
      expectPoints(ref->clipBoundary(), boundary);
      const auto def = openAs<KvDbUnderlayDefinition>(ref->definitionId(), KvDb::openForReading);
      ASSERT_NE(def.get(), nullptr);
      EXPECT_EQ(def->itemName(), KvString(v.definitionName));
      EXPECT_EQ(def->sourceFileName().toAnsi(), std::string("docs/plan-") + char('A' + k));
      EXPECT_EQ(def->isNotToLoad(), k == 2) << "NOLOAD kept through the save";
      // The definition sits in its class's dictionary under its name.
      const auto named =
          openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId(), KvDb::openForReading);
      const auto kind = openAs<KvDbDictionary>(
          named->idFor(KvDbUnderlayDefinition::dictionaryNameFor(def->dynamicClass())),
          KvDb::openForReading);
      ASSERT_NE(kind.get(), nullptr);
      EXPECT_EQ(kind->idFor(KvString(v.definitionName)), def->id());
    }
    const std::vector<KvDbObjectId> models = modelSpaceEntitiesOf<KvDbNavisworksReference>(drawing);
    ASSERT_EQ(models.size(), 1u);
    const auto model = openAs<KvDbNavisworksReference>(models[0], KvDb::openForReading);
    EXPECT_TRUE(model->modelMatrix().isEqualTo(KvGeMatrix3d::translationMatrix({5, 6, 7}) *
                                               KvGeMatrix3d::rotationMatrix(0.3, {0, 0, 1})));
    EXPECT_EQ(model->unitScale(), 0.001);
    const auto navis =
        openAs<KvDbNavisworksDefinition>(model->definitionId(), KvDb::openForReading);
    ASSERT_NE(navis.get(), nullptr);
    EXPECT_EQ(navis->sourceFileName(), KvString(u"site.nwd"));
    EXPECT_TRUE(navis->frameVisible());
    KvGePoint3d low, high;
    navis->modelExtents(low, high);
    EXPECT_TRUE(low.isEqualTo(KvGePoint3d(-1, -2, -3)) && high.isEqualTo(KvGePoint3d(10, 20, 30)));
  }

  void expectFilters(KvDbDatabase* drawing) {
    const std::vector<KvDbSpatialFilterPtr> found = filters(drawing);
    ASSERT_EQ(found.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      KvArray<KvGePoint2d> boundary;
      KvGeVector3d normal;
      double elevation = 0, front = 0, back = 0;
      bool enabled = false;
      found[size_t(k)]->definition(boundary, normal, elevation, front, back, enabled);
      expectPoints(boundary, points({{2, 3}, {6, 7}}));
      EXPECT_EQ(front, k == 0 ? 4.0 : 1e300);
      EXPECT_EQ(back, 1e300);
      EXPECT_NEAR(elevation, 1.5, 1e-12);
      EXPECT_TRUE(enabled);
      EXPECT_EQ(found[size_t(k)]->isInverted(), k == 1);
      EXPECT_TRUE(found[size_t(k)]->inverseBlockTransform().isEqualTo(
          KvGeMatrix3d::translationMatrix({-100.0 * (k + 1), 0, 0})));
      EXPECT_TRUE(found[size_t(k)]->clipSpaceTransform().isEqualTo(
          KvGeMatrix3d::translationMatrix({0, 0, -1.5})));
    }
  }

  // The records of the DXF text whose names are given, in their order: what a second save must
  // write again unchanged.
  static std::string recordsOf(const std::string& dxf) {
    static const char* kNames[] = {"DWFDEFINITION",  "DGNDEFINITION", "PDFDEFINITION",
                                   "DWFREFERENCE",   "DGNREFERENCE",  "PDFREFERENCE",
                                   "SPATIAL_FILTER", "AcDbNavisworksModelDef", "Coordination Model"};
    // The lines trimmed, then every record of those names from its "0" group to the next one.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < dxf.size()) {
      size_t end = dxf.find('\n', at);
      if (end == std::string::npos) end = dxf.size();
      std::string line = dxf.substr(at, end - at);
      at = end + 1;
      line.erase(0, line.find_first_not_of(' '));
      while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
      lines.push_back(line);
    }
    std::string out;
    bool keeping = false;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
      if (lines[i] == "0") {
        keeping = false;
        for (const char* name : kNames)
          keeping = keeping || lines[i + 1] == name;
      }
      // The round-trip record's dictionary is made anew by each save, under a new handle.
      const bool newHandle = i >= 2 && lines[i] == "360" && lines[i - 1] == "{ACAD_XDICTIONARY";
      if (keeping) out += lines[i] + "\n" + (newHandle ? "*" : lines[i + 1]) + "\n";
    }
    return out;
  }
};

// Beyond the shared round-trip table: the whole drawing of the fixture keeps every field in the
// newest and an older version of each format, the NOLOAD state included, and Release 12 leaves the
// underlays out with a word.
TEST_F(UnderlayFile, DrawingsKeepUnderlaysAndClipFiltersAndRelease12SaysWhatItLeavesOut) {
  for (const Case& c : {Case{0, KvDb::kDwgAC1032}, Case{0, KvDb::kDwgAC1015},
                        Case{1, KvDb::kDwgAC1032}, Case{2, KvDb::kDwgAC1018},
                        Case{1, KvDb::kDwgAC1009}}) {
    SCOPED_TRACE(nameOf(c));
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> first = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_NE(first.get(), nullptr);
    // The save gave the drawing back as it was: the inverted clip stays inverted.
    expectFilters(database.get());
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(first.get());
    ASSERT_NE(loaded.get(), nullptr);
    if (c.version <= KvDb::kDwgAC1009) {
      EXPECT_TRUE(references(loaded.get()).empty());
      bool worded = false;
      for (const std::string& w : host.warnings)
        worded = worded || w.find("DWFREFERENCE") != std::string::npos;
      EXPECT_TRUE(worded) << "Release 12 leaves underlays out with a word";
      continue;
    }
    expectSame(loaded.get());
    expectFilters(loaded.get());
    // A second save of what was read writes the same records.
    if (c.fileType == 1) {
      const KvSmartPtr<KvMemoryStream> again = saveDrawing(loaded.get(), 1, c.version);
      ASSERT_NE(again.get(), nullptr);
      const std::string before = recordsOf(contentsOf(first.get()));
      EXPECT_FALSE(before.empty());
      EXPECT_EQ(recordsOf(contentsOf(again.get())), before);
    }
  }
}

TEST_F(UnderlayFile, InvertedClipTravelsAsOutsidePolygonWithItsRecord) {
  for (const Case& c : {Case{0, KvDb::kDwgAC1018}, Case{1, KvDb::kDwgAC1021}}) {
    SCOPED_TRACE(nameOf(c));
    const KvSmartPtr<KvMemoryStream> first = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_NE(first.get(), nullptr);
    if (c.fileType == 1) {
      const std::string text = contentsOf(first.get());
      EXPECT_NE(text.find("ACAD_INVERTEDCLIP_ROUNDTRIP"), std::string::npos);
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(first.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbSpatialFilterPtr> found = filters(loaded.get());
    ASSERT_EQ(found.size(), 2u);
    // The record is used up by the load.
    EXPECT_TRUE(found[1]->extensionDictionaryId().isNull());
    // The outside polygon handed to drawing has the boundary's 4 corners plus 7.
    EXPECT_EQ(found[1]->invertedPolygon().length(), 11);
  }
}

TEST_F(UnderlayFile, AuditRemovesReferencesWithoutDefinition) {
  const std::vector<KvDbObjectId> found = references(database.get());
  ASSERT_EQ(found.size(), 3u);
  openAs<KvDbUnderlayReference>(found[0])->setDefinitionId(database->modelSpaceBlockId());
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    struct Recording : KvDbAuditInfo {
      void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                          const KvString& defaultValue) override {
        lines.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" +
                        validation.toAnsi() + "|" + defaultValue.toAnsi());
      }
      std::vector<std::string> lines;
    } info;
    info.setFixErrors(fixing);
    openAs<KvDbUnderlayReference>(found[0])->auditObject(info);
    ASSERT_EQ(info.lines.size(), 1u);
    EXPECT_NE(info.lines[0].find("|Invalid Definition ID|Invalid|Removed"), std::string::npos)
        << info.lines[0];
    EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(found[0].objectErased(), fixing);
  }
}

}  // namespace

}  // namespace kvdbunderlayfiletest
