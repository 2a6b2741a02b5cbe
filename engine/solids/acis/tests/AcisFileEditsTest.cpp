// Colours and materials of one face or edge, and the audit that removes what may not stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AcisColors.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvAcisFixtures.h"

namespace acisfileeditstest {

using ACIS::ENTITY;
using ACIS::File;
using ACIS::RecordClass;

std::unique_ptr<File> cube() {
  auto file = std::make_unique<File>();
  EXPECT_TRUE(acistestfiles::read(*file, kvacisfixtures::boxesSat(1)));
  return file;
}

// Every face, edge and vertex by id: the ids an edit must leave alone.
std::vector<const ENTITY*> idsOf(const File& file) {
  std::vector<const ENTITY*> out;
  for (int32_t type = 1; type <= 3; ++type)
    for (int32_t id = 1; file.entityOfSubentId(type, id); ++id)
      out.push_back(file.entityOfSubentId(type, id));
  return out;
}

// The edges of a face's loop found from the geometry: those whose both ends are corners of the
// face's loop.
bool edgeOnFace(ENTITY* edge, ENTITY* face) {
  std::vector<ENTITY*> vertices;
  ENTITY* loop = ACIS::linkOf(face, ACIS::field::kFaceLoop);
  ENTITY* first = ACIS::linkOf(loop, ACIS::field::kLoopCoedge);
  ENTITY* c = first;
  for (int k = 0; k < 8 && c; ++k, c = ACIS::linkOf(c, ACIS::field::kCoedgeNext)) {
    ENTITY* e = ACIS::linkOf(c, ACIS::field::kCoedgeEdge);
    vertices.push_back(ACIS::linkOf(e, ACIS::field::kEdgeStart));
    vertices.push_back(ACIS::linkOf(e, ACIS::field::kEdgeEnd));
    if (ACIS::linkOf(c, ACIS::field::kCoedgeNext) == first) break;
  }
  const auto has = [&](ENTITY* v) {
    return std::find(vertices.begin(), vertices.end(), v) != vertices.end();
  };
  return has(ACIS::linkOf(edge, ACIS::field::kEdgeStart)) &&
         has(ACIS::linkOf(edge, ACIS::field::kEdgeEnd));
}

TEST(AcisFileEdits, AFaceColourReachesTheEdgesOfItsLoop) {
  struct Case {
    const char* name;
    int32_t type;  // of the record coloured
    int kinds;
    uint16_t index;
    uint32_t packed;
  } cases[] = {
      {"face by index", 1, ACIS::kColorIndex, 5, 0},
      {"face by true colour", 1, ACIS::kColorIndex | ACIS::kColorTrue, 3, 0xC2112233u},
      {"edge by index", 2, ACIS::kColorIndex, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> file = cube();
    const std::vector<const ENTITY*> ids = idsOf(*file);
    ENTITY* target = file->entityOfSubentId(c.type, 2);
    file->applyColourToEntity(target, c.packed, c.index, c.kinds, false);
    EXPECT_EQ(idsOf(*file), ids);
    for (int32_t i = 0; i < file->recordCount(); ++i)
      ASSERT_EQ(file->recordAt(i)->index(), i);
    int coloured = 0;
    for (int32_t id = 1; id <= 12; ++id) {
      ENTITY* edge = file->entityOfSubentId(2, id);
      uint16_t index = 0;
      const bool has = ACIS::colorIndexOf(*edge, index);
      const bool want = c.type == 1 ? edgeOnFace(edge, target) : edge == target;
      EXPECT_EQ(has, want) << id;
      if (has) EXPECT_EQ(index, c.index);
      uint32_t packed = 0;
      EXPECT_EQ(ACIS::trueColorOf(*edge, packed), want && (c.kinds & ACIS::kColorTrue));
      coloured += has;
    }
    EXPECT_EQ(coloured, c.type == 1 ? 4 : 1);
    for (int32_t id = 1; id <= 6; ++id) {
      uint16_t index = 0;
      EXPECT_EQ(ACIS::colorIndexOf(*file->entityOfSubentId(1, id), index), c.type == 1 && id == 2);
    }
    // With keep, a record holding a colour keeps it.
    file->applyColourToEntity(target, 0, 9, ACIS::kColorIndex, true);
    uint16_t index = 0;
    ASSERT_TRUE(ACIS::colorIndexOf(*target, index));
    EXPECT_EQ(index, c.index);
  }
}

// The bottom face given the top face's loop as a second loop: only its first loop's edges take
// the colour.
TEST(AcisFileEdits, AFaceColourLeavesTheEdgesOfItsOtherLoops) {
  std::unique_ptr<File> box = cube();
  File& file = *box;
  ENTITY* bottom = file.entityOfSubentId(1, 1);
  ENTITY* top = file.entityOfSubentId(1, 2);
  auto* first = dynamic_cast<ACIS::TableRecord*>(ACIS::linkOf(bottom, ACIS::field::kFaceLoop));
  ASSERT_TRUE(first);
  first->field(ACIS::field::kLoopNext).ref.set(ACIS::linkOf(top, ACIS::field::kFaceLoop));
  file.applyColourToEntity(bottom, 0, 6, ACIS::kColorIndex, false);
  int coloured = 0;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    ENTITY* edge = file.recordAt(i);
    if (!edge->isA(RecordClass::Edge)) continue;
    uint16_t index = 0;
    const bool has = ACIS::colorIndexOf(*edge, index);
    EXPECT_EQ(has, edgeOnFace(edge, bottom));
    EXPECT_FALSE(has && edgeOnFace(edge, top));
    coloured += has;
  }
  EXPECT_EQ(coloured, 4);
}

// The bottom face's loop entered through a top coedge that leads into the bottom's cycle
// without being part of it: the colour goes round the cycle only.
TEST(AcisFileEdits, AFaceColourGoesRoundItsLoopFromTheRingStart) {
  std::unique_ptr<File> box = cube();
  File& file = *box;
  ENTITY* bottom = file.entityOfSubentId(1, 1);
  ENTITY* top = file.entityOfSubentId(1, 2);
  auto* loop = dynamic_cast<ACIS::TableRecord*>(ACIS::linkOf(bottom, ACIS::field::kFaceLoop));
  ASSERT_TRUE(loop);
  ENTITY* cycle = ACIS::linkOf(loop, ACIS::field::kLoopCoedge);
  auto* tail = dynamic_cast<ACIS::TableRecord*>(
      ACIS::linkOf(ACIS::linkOf(top, ACIS::field::kFaceLoop), ACIS::field::kLoopCoedge));
  ASSERT_TRUE(tail && cycle);
  ENTITY* tailEdge = ACIS::linkOf(tail, ACIS::field::kCoedgeEdge);
  tail->field(ACIS::field::kCoedgeNext).ref.set(cycle);
  loop->field(ACIS::field::kLoopCoedge).ref.set(tail);
  file.applyColourToEntity(bottom, 0, 6, ACIS::kColorIndex, false);
  uint16_t index = 0;
  EXPECT_FALSE(ACIS::colorIndexOf(*tailEdge, index));
  int coloured = 0;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    ENTITY* edge = file.recordAt(i);
    if (edge->isA(RecordClass::Edge) && ACIS::colorIndexOf(*edge, index)) ++coloured;
  }
  EXPECT_EQ(coloured, 4);
}

TEST(AcisFileEdits, AColourForTheWholeSolidReplacesEveryOtherColour) {
  struct Case {
    const char* name;
    int kinds;
    uint16_t index;
    uint32_t packed;
    bool keep;
  } cases[] = {
      {"index and true colour", ACIS::kColorIndex | ACIS::kColorTrue, 3, 0xC2112233u, false},
      {"by layer", ACIS::kColorIndex, 256, 0, false},
      {"kept where coloured", ACIS::kColorIndex, 256, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> file = cube();
    // The first face: RGB and TSL colours; the first edge: a true colour.
    ACIS::setColor(*file->entityOfSubentId(1, 1), 0x102030u, 0, false, true,
                   ACIS::kColorRgb | ACIS::kColorTsl, ACIS::kColorRgb);
    ACIS::setColor(*file->entityOfSubentId(2, 1), 0xC2445566u, 0, false, true, ACIS::kColorTrue,
                   ACIS::kColorTrue);
    file->renumber();
    file->rebuildSubentityLists();
    const int32_t before = file->recordCount();
    const std::vector<const ENTITY*> ids = idsOf(*file);
    file->applyColour(c.packed, c.index, c.kinds, c.keep);
    EXPECT_EQ(idsOf(*file), ids);
    for (int32_t i = 0; i < file->recordCount(); ++i)
      ASSERT_EQ(file->recordAt(i)->index(), i);
    const std::vector<ENTITY*> coloured = file->coloredRecords();
    for (ENTITY* record : coloured) {
      uint16_t index = 0, tsl = 0;
      uint32_t packed = 0;
      double rgb[3];
      const bool keptEdge = c.keep && record == file->entityOfSubentId(2, 1);
      EXPECT_FALSE(ACIS::rgbColorOf(*record, rgb));
      EXPECT_FALSE(ACIS::tslColourOf(*record, tsl));
      EXPECT_EQ(ACIS::colorIndexOf(*record, index), !keptEdge);
      if (!keptEdge) EXPECT_EQ(index, c.index);
      EXPECT_EQ(ACIS::trueColorOf(*record, packed), keptEdge || (c.kinds & ACIS::kColorTrue) != 0);
      if (keptEdge) EXPECT_EQ(packed, 0xC2445566u);
    }
    // One index record per coloured record (less the kept edge), one true colour each with kinds
    // 3, the three colours of the face and edge gone (the kept edge's true colour stays).
    const int32_t records = int32_t(coloured.size());
    const int32_t added = (c.keep ? records - 1 : records) * ((c.kinds & ACIS::kColorTrue) ? 2 : 1);
    const int32_t reused = (c.kinds & ACIS::kColorTrue) ? 1 : 0;
    const int32_t deleted = c.keep ? 2 : (reused ? 2 : 3);
    EXPECT_EQ(file->recordCount(), before + added - reused - deleted);
  }
}

TEST(AcisFileEdits, MaterialsAndMappingsGoToTheFaceOfTheId) {
  struct Case {
    int32_t type, id;
    bool answer;
    int32_t faceWithMaterial;  // 0: none
  } cases[] = {{1, 2, true, 2},  {1, 6, true, 6}, {2, 2, false, 0},
               {3, 1, false, 0}, {1, 7, true, 0}, {1, 0, true, 0}};
  const double matrix[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SCOPED_TRACE(c.type);
    std::unique_ptr<File> file = cube();
    const std::string before = acistestfiles::write(*file, 700);
    const std::vector<const ENTITY*> ids = idsOf(*file);
    EXPECT_EQ(file->applyMaterialToFace(c.type, c.id, 0x1234567890ull), c.answer);
    EXPECT_EQ(file->applyMappingToFace(c.type, c.id, matrix, 2, 1, 0), c.answer);
    EXPECT_EQ(idsOf(*file), ids);
    for (int32_t id = 1; id <= 6; ++id) {
      ENTITY* face = file->entityOfSubentId(1, id);
      uint64_t handle = 0;
      const bool want = id == c.faceWithMaterial;
      EXPECT_EQ(File::faceMaterial(*face, handle), want) << id;
      if (want) EXPECT_EQ(handle, 0x1234567890ull);
      double m[16];
      uint8_t projection = 0, tiling = 0, automatic = 9;
      EXPECT_EQ(File::faceMaterialMapper(*face, m, projection, tiling, automatic), want);
      if (want) {
        EXPECT_EQ(projection, 2);
        EXPECT_EQ(tiling, 1);
        EXPECT_EQ(automatic, 0);
        EXPECT_EQ(m[3], 2.0);
      }
    }
    if (!c.faceWithMaterial) EXPECT_EQ(acistestfiles::write(*file, 700), before);
  }
}

// Whole-solid removal takes the attributes of its class off every record that holds one, not
// only off the records that usually carry them.
TEST(AcisFileEdits, WholeSolidRemovalReachesEveryOwner) {
  struct Case {
    const char* typeName;
    void (*remove)(File&);
  } cases[] = {
      {"material-adesk-attrib", [](File& f) { f.removeMaterials(); }},
      {"materialmapper-adesk-attrib", [](File& f) { f.removeMaterialMappers(); }},
      {"color-adesk-attrib",
       [](File& f) { f.removeColours(ACIS::kColorIndex | ACIS::kColorTrue | ACIS::kColorRgb); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeName);
    std::unique_ptr<File> file = cube();
    ENTITY* edge = file->entityOfSubentId(2, 1);
    ENTITY* face = file->entityOfSubentId(1, 1);
    ENTITY* owners[] = {edge, face, ACIS::linkOf(edge, ACIS::field::kEdgeCoedge),
                        ACIS::linkOf(face, ACIS::field::kFaceLoop), file->firstBody()};
    for (ENTITY* owner : owners) {
      ASSERT_TRUE(owner);
      owner->appendAttrib(ACIS::makeRecord(*file, c.typeName));
    }
    file->renumber();
    file->rebuildSubentityLists();
    const std::vector<const ENTITY*> ids = idsOf(*file);
    const int32_t before = file->recordCount();
    c.remove(*file);
    EXPECT_EQ(file->recordCount(), before - 5);
    for (int32_t i = 0; i < file->recordCount(); ++i) {
      auto* record = dynamic_cast<ACIS::TableRecord*>(file->recordAt(i));
      EXPECT_EQ(file->recordAt(i)->index(), i);
      EXPECT_FALSE(record && std::string(record->schema().typeName) == c.typeName) << i;
    }
    EXPECT_EQ(idsOf(*file), ids);
    EXPECT_FALSE(file->hasMaterials());
  }
}

TEST(AcisFileEdits, RemovingColoursTakesOnlyOwnedOnesAndChangesNothingWithoutAny) {
  const int all = ACIS::kColorIndex | ACIS::kColorTrue | ACIS::kColorRgb;
  std::unique_ptr<File> file = cube();
  const std::string before = acistestfiles::write(*file, 700);
  EXPECT_FALSE(file->removeColours(all));
  EXPECT_EQ(acistestfiles::write(*file, 700), before);

  // An owned index colour goes, an ownerless one stays where it is.
  file->entityOfSubentId(1, 1)->appendAttrib(ACIS::makeRecord(*file, "color-adesk-attrib"));
  ACIS::makeRecord(*file, "color-adesk-attrib");
  file->renumber();
  const int32_t count = file->recordCount();
  EXPECT_TRUE(file->removeColours(all));
  EXPECT_EQ(file->recordCount(), count - 1);
  ENTITY* last = file->recordAt(file->recordCount() - 1);
  ASSERT_TRUE(last->isA(RecordClass::Attrib));
  EXPECT_EQ(ACIS::linkOf(last, ACIS::field::kAttribOwner), nullptr);
}

TEST(AcisFileEdits, AMaterialRemovalThroughAChainHoldingAnotherRecordIsRefused) {
  std::unique_ptr<File> file = cube();
  ENTITY* face = file->entityOfSubentId(1, 2);
  face->attributes.set(ACIS::linkOf(face, ACIS::field::kFaceLoop));
  try {
    file->removeMaterials(std::vector<int32_t>{1, 2});
    ADD_FAILURE() << "removed";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
}

TEST(AcisFileEdits, MaterialsComeOffTheFacesThePairsName) {
  // Named faces lose their materials, and so does every face without names; the records go
  // with them, none is left behind without owner.
  struct Case {
    const char* what;
    bool named;
    std::vector<int32_t> pairs;
    std::vector<int32_t> bare;  // face ids left without material
    int32_t owned, ownerless;
  } cases[] = {
      // Face 2, an edge pair and a face id that is none: only face 2 loses its material.
      {"face 2 named", true, {1, 2, 2, 3, 1, 40, 1}, {2}, 5, 0},
      {"faces 1 and 6 named", true, {1, 1, 1, 6}, {1, 6}, 4, 0},
      {"nothing named", true, {}, {}, 6, 0},
      {"every face", false, {}, {1, 2, 3, 4, 5, 6}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<File> file = cube();
    file->applyMaterial(77, false);
    const std::vector<const ENTITY*> ids = idsOf(*file);
    if (c.named)
      file->removeMaterials(c.pairs);
    else
      file->removeMaterials();
    EXPECT_EQ(idsOf(*file), ids);
    for (int32_t id = 1; id <= 6; ++id) {
      uint64_t handle = 0;
      const bool bare = std::find(c.bare.begin(), c.bare.end(), id) != c.bare.end();
      EXPECT_EQ(File::faceMaterial(*file->entityOfSubentId(1, id), handle), !bare) << id;
    }
    int32_t owned = 0, ownerless = 0;
    for (int32_t i = 0; i < file->recordCount(); ++i) {
      ENTITY* record = file->recordAt(i);
      EXPECT_EQ(record->index(), i);
      if (!record->isA(RecordClass::Attrib)) continue;
      (ACIS::linkOf(record, ACIS::field::kAttribOwner) ? owned : ownerless) += 1;
    }
    EXPECT_EQ(owned, c.owned);
    EXPECT_EQ(ownerless, c.ownerless);
    EXPECT_EQ(file->hasMaterials(), c.owned + c.ownerless > 0);
    // What is left still passes the consistency check.
    ACIS::ABAuditInfo check;
    check.strict = true;
    EXPECT_NO_THROW(file->checkConsistency(check));
    EXPECT_EQ(check.errors, 0);
  }
}

// With only-bare set, a face that has a material (or a mapping) keeps it; every other face
// takes the new one.
TEST(AcisFileEdits, MaterialsAndMappingsForTheWholeSolidSpareFacesThatHaveOneWhenAsked) {
  const double kept[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double given[16] = {2, 0, 0, 5, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  for (bool onlyBare : {false, true}) {
    SCOPED_TRACE(onlyBare);
    std::unique_ptr<File> file = cube();
    ASSERT_TRUE(file->applyMaterialToFace(1, 3, 5));
    ASSERT_TRUE(file->applyMappingToFace(1, 3, kept, 1, 1, 1));
    const std::vector<const ENTITY*> ids = idsOf(*file);
    file->applyMaterial(77, onlyBare);
    file->applyMaterialMapping(given, 3, 2, 0, onlyBare);
    EXPECT_EQ(idsOf(*file), ids);
    for (int32_t id = 1; id <= 6; ++id) {
      SCOPED_TRACE(id);
      const bool spared = onlyBare && id == 3;
      uint64_t handle = 0;
      ASSERT_TRUE(File::faceMaterial(*file->entityOfSubentId(1, id), handle));
      EXPECT_EQ(handle, spared ? 5u : 77u);
      double m[16];
      uint8_t projection = 0, tiling = 0, automatic = 0;
      ASSERT_TRUE(File::faceMaterialMapper(*file->entityOfSubentId(1, id), m, projection, tiling,
                                           automatic));
      EXPECT_EQ(projection, spared ? 1 : 3);
      EXPECT_EQ(m[3], spared ? 0.0 : 5.0);
    }
    // One material and one mapping record a face: none left over from the replaced ones.
    int32_t attributes = 0;
    for (int32_t i = 0; i < file->recordCount(); ++i)
      attributes += file->recordAt(i)->isA(RecordClass::Attrib);
    EXPECT_EQ(attributes, 12);
  }
}

// The TSL colours of the first face and first edge: what drawing applications refuse.
std::unique_ptr<File> cubeWithTslColours() {
  std::unique_ptr<File> file = cube();
  for (auto [type, id] : {std::pair{1, 1}, std::pair{2, 1}})
    ACIS::setColor(*file->entityOfSubentId(type, id), 0x00FF00u, 0, false, true, ACIS::kColorTsl,
                   ACIS::kColorTsl);
  // And an index colour that stays.
  ACIS::setColor(*file->entityOfSubentId(1, 1), 0, 4, false, true, ACIS::kColorIndex,
                 ACIS::kColorIndex);
  file->renumber();
  file->rebuildSubentityLists();
  return file;
}

TEST(AcisFileEdits, TheAuditRemovesReportedColoursOnlyWhenAskedToFix) {
  for (bool fix : {false, true}) {
    SCOPED_TRACE(fix);
    std::unique_ptr<File> file = cubeWithTslColours();
    const int32_t records = file->recordCount();
    const std::vector<const ENTITY*> ids = idsOf(*file);
    ACIS::ABAuditInfo sink;
    sink.fixErrors = fix;
    file->auditAndFix(sink);
    EXPECT_EQ(sink.reportedRecords.size(), 2u);
    EXPECT_TRUE(sink.errorFlag);
    EXPECT_EQ(sink.repaired, fix ? 2 : 0);
    EXPECT_EQ(file->recordCount(), records - (fix ? 2 : 0));
    EXPECT_EQ(idsOf(*file), ids);
    uint16_t colour = 0, index = 0;
    EXPECT_EQ(ACIS::tslColourOf(*file->entityOfSubentId(1, 1), colour), !fix);
    EXPECT_EQ(ACIS::tslColourOf(*file->entityOfSubentId(2, 1), colour), !fix);
    EXPECT_TRUE(ACIS::colorIndexOf(*file->entityOfSubentId(1, 1), index));
    EXPECT_EQ(index, 4);
    ACIS::ABAuditInfo check;
    check.strict = true;
    EXPECT_NO_THROW(file->checkConsistency(check));
    // Written and read back, the repaired document audits clean.
    if (fix) {
      File again;
      ASSERT_TRUE(acistestfiles::read(again, acistestfiles::write(*file, 700)));
      ACIS::ABAuditInfo second;
      second.fixErrors = true;
      again.auditAndFix(second);
      EXPECT_TRUE(second.reportedRecords.empty());
      EXPECT_EQ(second.repaired, 0);
    }
  }
}

TEST(AcisFileEdits, TheAuditGoesOnPastAFailedCheck) {
  // The first coedge its own partner: the strict check fails.
  std::string text = kvacisfixtures::boxesSat(1);
  const std::string from = "coedge $-1 -1 $-1 $16 $18 $35";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "coedge $-1 -1 $-1 $16 $18 $15");
  File file;
  ASSERT_TRUE(acistestfiles::read(file, text));
  ACIS::ABAuditInfo strict;
  strict.strict = true;
  EXPECT_THROW(file.checkConsistency(strict), ACIS::ABException);
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  EXPECT_NO_THROW(file.auditAndFix(sink));
  EXPECT_GT(sink.errors, 0);
}

TEST(AcisFileEdits, ReportsOfRecordsNotHeldHereChangeNothing) {
  std::unique_ptr<File> file = cube();
  std::unique_ptr<File> other = cubeWithTslColours();
  ACIS::ABAuditInfo sink;
  sink.fixErrors = true;
  other->auditAndFix(sink);
  ASSERT_EQ(sink.repaired, 2);
  // The reports name records of another document, and now deleted ones.
  const std::string before = acistestfiles::write(*file, 700);
  file->removeReportedColours(&sink);
  file->removeReportedColours(nullptr);
  EXPECT_EQ(acistestfiles::write(*file, 700), before);
  EXPECT_EQ(sink.repaired, 2);
}

}  // namespace acisfileeditstest
