#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbTestEntity.h"
#include "KvDwgTestDatabase.h"
#include "KvEntityContainer.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdwgentityfieldstest {

namespace {

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" + validation.toAnsi() +
                     "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

class RecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class EntityDwg : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    drawing = std::make_unique<KvDbTestDrawing>(database.get());
  }
  void TearDown() override {
    drawing.reset();
    KvDwgDatabaseTest::TearDown();
  }
  KvDbObjectId addEntity(KvDbObjectId owner, uint64_t handle = 0) {
    const auto e = KvDbTestEntity::create();
    return database->addObject(e.get(), owner, KvDbHandle(handle));
  }
  static KvDbEntityImpl* implOf(KvDbObjectId id) {
    return KvDbEntityImpl::of(
        KvDbEntity::cast(id.openOrThrow(KvDb::openForReading, true).get()).get());
  }
  void write(KvDbObjectId id, KvDb::DwgVersion version, KvArray<uint8_t>& bytes) {
    controller->setVersion(version, 0);
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  void read(KvDbObjectId id, const KvArray<uint8_t>& bytes) {
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  // A reader of what was written, standing after the entity mode and the object's common
  // fields of an entity without reactors and extension dictionary; the mode goes to *mode.
  void skipToEntityFields(KvDwgTestFileStream& in, const KvArray<uint8_t>& bytes,
                          KvDb::DwgVersion version, int* mode) {
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    *mode = (in.readBool() ? 2 : 0) | (in.readBool() ? 1 : 0);
    uint8_t code = 0;
    if (*mode == 0) in.readHandleRef(code);
    EXPECT_EQ(in.readInt32(), 0);  // reactors
    if (version > KvDb::kDwgAC1015)
      EXPECT_TRUE(in.readBool());  // no extension dictionary
    else
      EXPECT_EQ(uint64_t(in.readHandleRef(code)), 0u);
  }

  RecordingHost host;
  std::unique_ptr<KvDbTestDrawing> drawing;
};

TEST_F(EntityDwg, CommonFieldsRoundTripInEveryVersion) {
  const KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                        KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                        KvDb::kDwgAC1032};
  const KvDbObjectId style = add(0x90);
  const KvDbObjectId material = add(0x91);
  const KvDbObjectId plotStyle = add(0x92);
  for (const KvDb::DwgVersion v : kVersions) {
    SCOPED_TRACE(int(v));
    const KvDbObjectId id = addEntity(drawing->modelSpace);
    {
      KvDbEntityImpl* e = implOf(id);
      e->layerId_ = drawing->walls;
      e->linetypeId_ = drawing->dashed;
      e->color_.assignColorIndex(5);
      e->linetypeScale_ = 2.5;
      e->lineWeightIndex_ = 11;
      e->plotStyleType_ = 3;
      e->putPlotStyleId(plotStyle);
      e->putMaterialId(material, false);
      e->entityFlags_ |= KvDbEntityFlags::kInvisible | KvDbEntityFlags::kNoCastShadows;
      e->putEntityVisualStyleId(1, style);
    }
    KvArray<uint8_t> bytes;
    write(id, v, bytes);
    const KvDbObjectId copy = addEntity(KvDbObjectId());
    read(copy, bytes);
    const KvDbEntityImpl* r = implOf(copy);
    EXPECT_EQ(copy.openOrThrow()->ownerObjectId(), drawing->modelSpace);
    EXPECT_EQ(r->layerId_, drawing->walls);
    EXPECT_EQ(r->linetypeId_, drawing->dashed);
    EXPECT_EQ(r->color_.indexValue(), 5);
    EXPECT_EQ(r->linetypeScale_, 2.5);
    EXPECT_TRUE(r->entityFlags_ & KvDbEntityFlags::kInvisible);
    EXPECT_EQ(r->setFlags_, KvDbEntitySetFlags::kAllFromFile);
    const bool r2000 = v >= KvDb::kDwgAC1015;
    EXPECT_EQ(r->lineWeightIndex_, r2000 ? 11 : 29);
    EXPECT_EQ(r->plotStyleType_, r2000 ? 3 : 0);
    EXPECT_EQ(r->plotStyleId(), r2000 ? plotStyle : KvDbObjectId());
    const bool r2007 = v >= KvDb::kDwgAC1021;
    EXPECT_EQ(r->materialId(), r2007 ? material : KvDbObjectId());
    EXPECT_EQ(r->entityFlags_ & KvDbEntityFlags::kShadowBits,
              r2007 ? KvDbEntityFlags::kNoCastShadows : 0);
    EXPECT_EQ(r->entityVisualStyleId(1), v >= KvDb::kDwgAC1024 ? style : KvDbObjectId());
  }
}

TEST_F(EntityDwg, EntityModeNamesTheSpaceInsteadOfTheOwner) {
  const KvDbObjectId block = add(0x70);
  const struct {
    KvDbObjectId owner;
    int mode;
  } kCases[] = {{drawing->modelSpace, 2}, {drawing->paperSpace, 1}, {block, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    const KvDbObjectId id = addEntity(c.owner);
    KvArray<uint8_t> bytes;
    write(id, KvDb::kDwgAC1018, bytes);
    KvDwgTestFileStream raw;
    int mode = -1;
    skipToEntityFields(raw, bytes, KvDb::kDwgAC1018, &mode);
    EXPECT_EQ(mode, c.mode);
    const KvDbObjectId copy = addEntity(KvDbObjectId());
    read(copy, bytes);
    EXPECT_EQ(copy.openOrThrow()->ownerObjectId(), c.owner);
  }
}

TEST_F(EntityDwg, HandleNeighboursAsLinksTakeOneBit) {
  const KvDbObjectId before = addEntity(drawing->modelSpace, 0x3F);
  const KvDbObjectId id = addEntity(drawing->modelSpace, 0x40);
  const KvDbObjectId after = addEntity(drawing->modelSpace, 0x41);
  const KvDbObjectId far = addEntity(drawing->modelSpace, 0x50);
  const struct {
    KvDbObjectId previous, next;
    bool noLinks;
  } kCases[] = {{before, after, true}, {before, far, false}, {KvDbObjectId(), after, false}};
  for (const auto& c : kCases) {
    implOf(id)->putEntityLinks({c.previous, c.next});
    KvArray<uint8_t> bytes;
    write(id, KvDb::kDwgAC1015, bytes);
    // The links are given away by writing.
    EXPECT_TRUE(implOf(id)->hasNoLinks());
    KvDwgTestFileStream raw;
    int mode = -1;
    skipToEntityFields(raw, bytes, KvDb::kDwgAC1015, &mode);
    EXPECT_EQ(raw.readBool(), c.noLinks);
    // Read back into the same entity, whose handle the one-bit form counts from.
    read(id, bytes);
    const KvDbEntityLinks* links = implOf(id)->entityLinks();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->previous, c.previous);
    EXPECT_EQ(links->next, c.next);
  }
  // Version 2004 files carry no links at all.
  implOf(id)->putEntityLinks({before, after});
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1018, bytes);
  const KvDbObjectId copy = addEntity(KvDbObjectId());
  read(copy, bytes);
  EXPECT_TRUE(implOf(copy)->hasNoLinks());
}

TEST_F(EntityDwg, TrueColourWithTransparencyNeedsR2004) {
  const KvDbObjectId id = addEntity(drawing->modelSpace);
  KvCmEntityColor rgb;
  rgb.assignRgb(250, 10, 10);
  implOf(id)->color_ = rgb;
  implOf(id)->transparency_ = 0x0200007F;
  const int16_t nearest = rgb.indexValue();

  KvArray<uint8_t> r2004;
  write(id, KvDb::kDwgAC1018, r2004);
  KvDwgTestFileStream raw;
  int mode = -1;
  skipToEntityFields(raw, r2004, KvDb::kDwgAC1018, &mode);
  EXPECT_EQ(uint16_t(raw.readInt16()), uint16_t(0xA000 | nearest));
  EXPECT_EQ(uint32_t(raw.readInt32()), rgb.color());
  EXPECT_EQ(uint32_t(raw.readInt32()), 0x0200007Fu);
  const KvDbObjectId copy = addEntity(KvDbObjectId());
  read(copy, r2004);
  EXPECT_EQ(implOf(copy)->color_, rgb);
  EXPECT_EQ(implOf(copy)->transparency_, 0x0200007Fu);

  KvArray<uint8_t> r2000;
  write(id, KvDb::kDwgAC1015, r2000);
  KvDwgTestFileStream old;
  skipToEntityFields(old, r2000, KvDb::kDwgAC1015, &mode);
  EXPECT_FALSE(old.readBool());  // links follow, both null
  uint8_t code = 0;
  EXPECT_EQ(uint64_t(old.readHandleRef(code)), 0u);
  EXPECT_EQ(uint64_t(old.readHandleRef(code)), 0u);
  EXPECT_EQ(old.readInt16(), nearest);
  EXPECT_EQ(old.readDouble(), 1.0);
  const KvDbObjectId copy2000 = addEntity(KvDbObjectId());
  read(copy2000, r2000);
  EXPECT_EQ(implOf(copy2000)->color_.colorMethod(), KvCmEntityColor::kByACI);
  EXPECT_EQ(implOf(copy2000)->color_.indexValue(), nearest);
  EXPECT_EQ(implOf(copy2000)->transparency_, 0u);
}

TEST_F(EntityDwg, LinetypeFlagsNameTheThreeStandardLinetypes) {
  const struct {
    KvDbObjectId linetype;
    int flags;
  } kCases[] = {{KvDbObjectId(), 0},
                {drawing->byLayer, 0},
                {drawing->byBlock, 1},
                {drawing->continuous, 2},
                {drawing->dashed, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    const KvDbObjectId id = addEntity(drawing->modelSpace);
    implOf(id)->linetypeId_ = c.linetype;
    KvArray<uint8_t> bytes;
    write(id, KvDb::kDwgAC1018, bytes);
    KvDwgTestFileStream raw;
    int mode = -1;
    skipToEntityFields(raw, bytes, KvDb::kDwgAC1018, &mode);
    EXPECT_EQ(raw.readInt16(), 256);  // colour ByLayer, nothing after it
    EXPECT_EQ(raw.readDouble(), 1.0);
    uint8_t code = 0;
    EXPECT_EQ(uint64_t(raw.readHandleRef(code)), uint64_t(drawing->layer0.handle()));
    const int flags = (raw.readBool() ? 2 : 0) | (raw.readBool() ? 1 : 0);
    EXPECT_EQ(flags, c.flags);
    if (flags == 3) {
      EXPECT_EQ(uint64_t(raw.readHandleRef(code)), uint64_t(drawing->dashed.handle()));
      EXPECT_EQ(code, 5);
    }
    const KvDbObjectId copy = addEntity(KvDbObjectId());
    read(copy, bytes);
    EXPECT_EQ(implOf(copy)->linetypeId_, c.linetype.isNull() ? drawing->byLayer : c.linetype);
  }
}

TEST_F(EntityDwg, BadColourIndexAndDanglingReferencesAreRepaired) {
  const KvDbObjectId gone = add(0x80);
  const KvDbObjectId id = addEntity(drawing->modelSpace);
  // Index 300 as a damaged R14 file carries it; the layer and linetype name an object that is
  // no longer there.
  implOf(id)->color_ = KvCmEntityColor((uint32_t(KvCmEntityColor::kByACI) << 24) | 300);
  implOf(id)->layerId_ = gone;
  implOf(id)->linetypeId_ = gone;
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1014, bytes);
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);

  RecordingAudit audit;
  audit.setFixErrors(true);
  controller->setAuditInfo(&audit);
  const KvDbObjectId copy = addEntity(KvDbObjectId());
  read(copy, bytes);
  controller->setAuditInfo(nullptr);
  const KvDbEntityImpl* r = implOf(copy);
  EXPECT_TRUE(r->color_.isByLayer());
  EXPECT_TRUE(r->layerId_.isNull());
  EXPECT_EQ(r->linetypeId_, drawing->byLayer);
  EXPECT_EQ(audit.numErrors(), 2 + (gone.canLoad() ? 0 : 1));
  EXPECT_EQ(audit.numErrors(), audit.numFixes());
  bool linetypeReported = false;
  for (const std::string& e : audit.errors)
    if (e.find("LineType Id (80)|Invalid|") != std::string::npos) linetypeReported = true;
  EXPECT_TRUE(linetypeReported);
}

// --- owned entity lists ----------------------------------------------------------------------

class EntityListDwg : public EntityDwg {
 protected:
  void SetUp() override {
    EntityDwg::SetUp();
    owner = database->addObject(KvDbTestOwner::create().get(), KvDbObjectId(), KvDbHandle(0x60));
    a = append(0x61);
    b = append(0x62);
    c = append(0x63);
    b.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  KvDbObjectId append(uint64_t handle) {
    const auto e = KvDbTestEntity::create();
    database->addObject(e.get(), KvDbObjectId(), KvDbHandle(handle));
    return listOf(owner)->appendEntity(e.get());
  }
  static KvDbTestOwnerImpl* listOf(KvDbObjectId id) {
    KvDbObjectPtr o = id.openOrThrow();
    return static_cast<KvDbTestOwner*>(o.get())->list();
  }
  KvDbObjectId owner, a, b, c;
};

TEST_F(EntityListDwg, R2000ChainsTheLiveEntitiesAndR2004CountsThem) {
  KvArray<uint8_t> r2000;
  write(owner, KvDb::kDwgAC1015, r2000);
  EXPECT_EQ(implOf(a)->entityLinks()->previous, KvDbObjectId());
  EXPECT_EQ(implOf(a)->entityLinks()->next, c);
  EXPECT_EQ(implOf(c)->entityLinks()->previous, a);
  EXPECT_EQ(implOf(c)->entityLinks()->next, KvDbObjectId());
  // The entities' own records carry the links; reading the owner back walks them.
  KvArray<uint8_t> aBytes, cBytes;
  write(a, KvDb::kDwgAC1015, aBytes);
  write(c, KvDb::kDwgAC1015, cBytes);
  read(a, aBytes);
  read(c, cBytes);
  const KvDbObjectId copy = database->addObject(KvDbTestOwner::create().get());
  read(copy, r2000);
  EXPECT_EQ(listOf(copy)->ownedIds(), (std::vector<KvDbObjectId>{a, c}));
  EXPECT_TRUE(implOf(a)->hasNoLinks());

  KvArray<uint8_t> r2004;
  write(owner, KvDb::kDwgAC1018, r2004);
  const KvDbObjectId copy2004 = database->addObject(KvDbTestOwner::create().get());
  read(copy2004, r2004);
  EXPECT_EQ(listOf(copy2004)->ownedIds(), (std::vector<KvDbObjectId>{a, c}));
}

TEST_F(EntityListDwg, EmptyListsAndHostileCounts) {
  const KvDbObjectId empty = database->addObject(KvDbTestOwner::create().get());
  for (const KvDb::DwgVersion v : {KvDb::kDwgAC1015, KvDb::kDwgAC1018}) {
    KvArray<uint8_t> bytes;
    write(empty, v, bytes);
    const KvDbObjectId copy = database->addObject(KvDbTestOwner::create().get());
    read(copy, bytes);
    EXPECT_TRUE(listOf(copy)->ownedIds().empty());
  }
  // A count far beyond the data ends as a read error, not as an allocation.
  controller->setVersion(KvDb::kDwgAC1018, 0);
  KvArray<uint8_t> bytes;
  {
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.attachForWrite(bytes);
    out.writeSoftPointerRef(KvDbObjectId());
    out.writeInt32(0);
    out.writeBool(true);
    out.writeInt32(0x7FFFFFF0);
    out.finishWrite();
  }
  const KvDbObjectId hostile = database->addObject(KvDbTestOwner::create().get());
  EXPECT_EQ(errorRaisedBy([&] { read(hostile, bytes); }), eDwgObjectImproperlyRead);
}

TEST_F(EntityListDwg, ChainEndingEarlyIsWarnedOrRepaired) {
  // d follows c in the file, but c's next link is lost.
  const KvDbObjectId d = append(0x64);
  const auto chain = [&]() {
    implOf(a)->putEntityLinks({KvDbObjectId(), c});
    implOf(c)->putEntityLinks({a, KvDbObjectId()});
    implOf(d)->putEntityLinks({c, KvDbObjectId()});
  };
  KvArray<uint8_t> bytes;
  write(owner, KvDb::kDwgAC1015, bytes);

  chain();
  const KvDbObjectId plain = database->addObject(KvDbTestOwner::create().get());
  read(plain, bytes);
  EXPECT_EQ(listOf(plain)->ownedIds(), (std::vector<KvDbObjectId>{a, c}));
  EXPECT_EQ(host.warnings.size(), 1u);

  chain();
  RecordingAudit audit;
  audit.setFixErrors(true);
  controller->setAuditInfo(&audit);
  const KvDbObjectId audited = database->addObject(KvDbTestOwner::create().get());
  read(audited, bytes);
  controller->setAuditInfo(nullptr);
  EXPECT_EQ(listOf(audited)->ownedIds(), (std::vector<KvDbObjectId>{a, c, d}));
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_NE(audit.errors[0].find("Last entity (63) does not match to last reference (64) in "
                                 "container|Invalid|Repaired"),
            std::string::npos)
      << audit.errors[0];
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);

  // A cycle of previous links in a damaged file ends the walk back.
  implOf(a)->putEntityLinks({KvDbObjectId(), KvDbObjectId()});
  implOf(a)->putEntityLinks({d, KvDbObjectId()});
  implOf(c)->putEntityLinks({d, KvDbObjectId()});
  implOf(d)->putEntityLinks({c, KvDbObjectId()});
  controller->setAuditInfo(&audit);
  const KvDbObjectId looped = database->addObject(KvDbTestOwner::create().get());
  read(looped, bytes);
  controller->setAuditInfo(nullptr);
  EXPECT_EQ(listOf(looped)->ownedIds(), (std::vector<KvDbObjectId>{a, c, d}));
}

}  // namespace

}  // namespace kvdwgentityfieldstest
