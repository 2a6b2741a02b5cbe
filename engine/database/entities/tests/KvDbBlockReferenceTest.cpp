#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbMInsertBlock.h"
#include "KvError.h"

namespace kvdbblockreferencetest {

namespace {

using Scale = std::array<double, 3>;

void expectPoint(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void expectVector(const KvGeVector3d& a, const KvGeVector3d& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class BlockReference : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    block = addBlock(database.get(), u"DOOR", KvGePoint3d::kOrigin);
  }

  // A block table for the database when it has none, and a block of the name in it.
  static KvDbObjectId addBlock(KvDbDatabase* db, const KvChar* name, const KvGePoint3d& origin,
                               uint8_t scaling = 0) {
    KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
    if (ids.blockTable.isNull())
      ids.blockTable = db->addObject(KvDbBlockTable::createInstance().get());
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    record->putOrigin(origin);
    record->putBlockScaling(scaling);
    return KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  template <class T = KvDbBlockReference>
  KvSmartPtr<T> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return T::cast(id.openOrThrow(mode).get());
  }

  // A resident reference to the block with the values given.
  template <class T = KvDbBlockReference>
  KvDbObjectId addReference(const KvGePoint3d& position, const Scale& scale, double rotation,
                            const KvGeVector3d& normal, KvDbObjectId blockId) {
    const KvDbObjectId id = add(T::createInstance().get());
    const KvSmartPtr<T> r = open<T>(id, KvDb::openForWriting);
    r->putBlockRecordId(blockId);
    r->putNormal(normal);
    r->putPosition(position);
    r->putScaleFactors(scale[0], scale[1], scale[2]);
    r->putRotation(rotation);
    return id;
  }

  // The record read back into a new object of the class, through a loader of the target
  // database: the record's name "INSERT" alone does not tell a multiple insert apart.
  KvDbObjectId loadInto(KvRxClass* c, KvDbDatabase* into, const std::string& text,
                        KvDb::DwgVersion version, KvDbAuditInfo* audit = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into, nullptr);
    loader->setVersion(version, 0);
    loader->setAuditInfo(audit);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    EXPECT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue(), KvString(u"INSERT"));
    const KvSmartPtr<KvDbObject> object = KvDbObject::cast(c->newInstance().get());
    const KvDbObjectId id = into->addObject(object.get());
    EXPECT_EQ(object->readDxf(*filer), eOk);
    return id;
  }

  void expectSameReference(const KvDbBlockReference& a, const KvDbBlockReference& b) {
    expectPoint(a.fetchPosition(), b.fetchPosition());
    const Scale sa = a.fetchScaleFactors(), sb = b.fetchScaleFactors();
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(sa[i], sb[i]) << i;
    EXPECT_NEAR(a.fetchRotation(), b.fetchRotation(), 1e-12);
    expectVector(a.fetchNormal(), b.fetchNormal());
  }

  KvDbObjectId block;
};

// Scale factors, the two prefix bits the file form starts with, and the values that follow
// (raw double, then doubles against their default).
struct ScaleBitsCase {
  Scale scale;
  bool first, second;
  int rawDoubles;
  int defaultDoubles;
  double defaultValue;
};

const ScaleBitsCase kScaleBits[] = {
    {{1, 1, 1}, true, true, 0, 0, 1.0},
    {{2, 2, 2}, true, false, 1, 0, 0.0},
    {{1, 2, 3}, false, true, 0, 2, 1.0},
    {{2, 3, 4}, false, false, 1, 2, 2.0},
};

TEST_F(BlockReference, DwgScaleFactorsUseTheCompactFormAndComeBack) {
  for (const ScaleBitsCase& c : kScaleBits) {
    SCOPED_TRACE(std::to_string(c.scale[0]) + "," + std::to_string(c.scale[1]) + "," +
                 std::to_string(c.scale[2]));
    const KvDbObjectId id =
        addReference(KvGePoint3d(1, 2, 3), c.scale, 0.5, KvGeVector3d(0, 0, 1), block);
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1018);

    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    KvStaticRxObject<KvDwgFileStream> in;
    skipCommonFields(in, id, bytes, KvDb::kDwgAC1018, controller.get());
    expectPoint(in.readPoint3d(), KvGePoint3d(1, 2, 3));
    EXPECT_EQ(in.readBool(), c.first);
    EXPECT_EQ(in.readBool(), c.second);
    std::vector<double> values;
    for (int i = 0; i < c.rawDoubles; ++i)
      values.push_back(in.readRawDouble());
    for (int i = 0; i < c.defaultDoubles; ++i)
      values.push_back(in.readDoubleWithDefault(c.defaultValue));
    std::vector<double> expected;
    if (c.rawDoubles) expected.push_back(c.scale[0]);
    if (c.defaultDoubles) expected.insert(expected.end(), {c.scale[1], c.scale[2]});
    EXPECT_EQ(values, expected);
    EXPECT_DOUBLE_EQ(in.readDouble(), 0.5);

    for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
      const KvArray<uint8_t> file = writeDwg(id, version);
      const KvDbObjectId back = readDwg(KvDbBlockReference::staticClass(), file, version);
      expectSameReference(*open(id), *open(back));
      EXPECT_EQ(open(back)->blockRecordId(), block);
    }
  }
}

TEST_F(BlockReference, DwgNormalAlongZIsFiledAsAUnitAxisAndZeroAsWorldZ) {
  const struct {
    KvGeVector3d stored;
    KvGeVector3d read;
  } cases[] = {
      {{0, 0, 0.5}, {0, 0, 1}},
      {{0, 0, 0}, {0, 0, 1}},
      {{0, 0, -3}, {0, 0, -1}},
      {{0.3, 0, 0}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
    open(id, KvDb::openForWriting)->referenceImpl()->normal_ = c.stored;
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1018);
    const KvDbObjectId back = readDwg(KvDbBlockReference::staticClass(), bytes, KvDb::kDwgAC1018);
    expectVector(open(back)->fetchNormal(), c.read);
  }
}

TEST(InsertAngle, ReadAnglesAreBroughtIntoOneTurn) {
  const double pi = std::numbers::pi;
  const struct {
    double read;
    double stored;
  } cases[] = {
      {0.5, 0.5},  {-pi / 2, 1.5 * pi}, {7.0, 7.0 - 2 * pi}, {-2 * pi, 0.0},
      {1e16, 0.0}, {-1e16, 0.0},        {std::nan(""), 0.0}, {-HUGE_VAL, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(kvdbNormalizeInsertAngle(c.read), c.stored, 1e-12) << c.read;
}

TEST_F(BlockReference, NewReferenceHasTheDefaultsAndAnIdentityMatrix) {
  const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
  const KvDbBlockReferencePtr r = open(id);
  expectPoint(r->fetchPosition(), KvGePoint3d::kOrigin);
  EXPECT_EQ(r->fetchScaleFactors(), (Scale{1, 1, 1}));
  EXPECT_EQ(r->fetchRotation(), 0.0);
  expectVector(r->fetchNormal(), KvGeVector3d(0, 0, 1));
  EXPECT_TRUE(r->blockRecordId().isNull());
  EXPECT_TRUE(r->insertTransform().isEqualTo(KvGeMatrix3d()));
  EXPECT_EQ(r->auditedBlockId(), KvDbObjectId());
}

TEST_F(BlockReference, InsertionMatrixMapsBlockPointsThroughBasePointScaleRotationAndPosition) {
  const struct {
    KvGePoint3d base;
    KvGePoint3d position;
    Scale scale;
    double rotation;
    KvGePoint3d blockPoint;
    KvGePoint3d world;
  } cases[] = {
      {{10, 0, 0}, {0, 0, 0}, {1, 1, 1}, 0.0, {10, 0, 0}, {0, 0, 0}},
      {{1, 1, 0}, {5, 6, 7}, {2, 3, 4}, std::numbers::pi / 2, {2, 1, 0}, {5, 8, 7}},
      {{0, 0, 0}, {1, 0, 0}, {-1, 1, 2}, 0.0, {3, 4, 5}, {-2, 4, 10}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::u16string name = u"B" + std::u16string(1, char16_t(u'0' + n++));
    const KvDbObjectId b = addBlock(database.get(), name.c_str(), c.base);
    const KvDbObjectId id = addReference(c.position, c.scale, c.rotation, KvGeVector3d(0, 0, 1), b);
    const KvGeMatrix3d m = open(id)->insertTransform();
    KvGePoint3d p = c.blockPoint;
    p.applyMatrix(m);
    expectPoint(p, c.world);

    // The matrix decomposes into the same values again.
    const KvDbObjectId other =
        addReference(KvGePoint3d(9, 9, 9), {5, 5, 5}, 1.0, KvGeVector3d(0.6, 0, 0.8), b);
    ASSERT_EQ(open(other, KvDb::openForWriting)->putInsertTransform(m), eOk);
    expectSameReference(*open(id), *open(other));
  }
}

TEST_F(BlockReference, PutInsertTransformRejectsShearAndMirrorGivesNegativeXScale) {
  const KvDbObjectId id = addReference(KvGePoint3d(1, 2, 3), {2, 2, 2}, 0.25, {0, 0, 1}, block);
  KvGeMatrix3d shear;
  shear.entry[0][1] = 0.5;
  EXPECT_EQ(open(id, KvDb::openForWriting)->putInsertTransform(shear), eInvalidInput);
  EXPECT_EQ(open(id)->fetchScaleFactors(), (Scale{2, 2, 2}));

  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -3.0;
  mirror.entry[1][1] = 3.0;
  mirror.entry[2][2] = 3.0;
  ASSERT_EQ(open(id, KvDb::openForWriting)->putInsertTransform(mirror), eOk);
  const Scale s = open(id)->fetchScaleFactors();
  EXPECT_DOUBLE_EQ(s[0], -3.0);
  EXPECT_DOUBLE_EQ(s[1], 3.0);
  EXPECT_DOUBLE_EQ(s[2], 3.0);
  expectVector(open(id)->fetchNormal(), KvGeVector3d(0, 0, 1));
  EXPECT_NEAR(open(id)->fetchRotation(), 0.0, 1e-12);
  EXPECT_TRUE(open(id)->insertTransform().isEqualTo(mirror, 1e-12));
}

TEST_F(BlockReference, TransformByMirrorTurnsByHalfAndNegatesX) {
  const KvDbObjectId id = addReference(KvGePoint3d(1, 2, 0), {2, 2, 2}, 0.5, {0, 0, 1}, block);
  KvGeMatrix3d mirrorX;
  mirrorX.entry[0][0] = -1.0;
  const KvGeMatrix3d before = open(id)->insertTransform();
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformBy(mirrorX), eOk);
  const KvDbBlockReferencePtr r = open(id);
  EXPECT_DOUBLE_EQ(r->fetchScaleFactors()[0], -2.0);
  // Whatever the decomposition, the new insertion matrix is the mirror of the old one.
  EXPECT_TRUE(r->insertTransform().isEqualTo(mirrorX * before, 1e-9));
  EXPECT_GE(r->fetchRotation(), 0.0);
  EXPECT_LT(r->fetchRotation(), 2 * std::numbers::pi);

  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 2.0;
  EXPECT_EQ(open(id, KvDb::openForWriting)->transformBy(stretch), eCannotScaleNonUniformly);
}

TEST_F(BlockReference, PutNormalKeepsTheObjectCoordinates) {
  const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
  const KvDbBlockReferencePtr r = open(id, KvDb::openForWriting);
  r->putPosition(KvGePoint3d(1, 2, 3));
  r->putNormal(KvGeVector3d(0, 0, -1));
  expectPoint(r->fetchPosition(), KvGePoint3d(-1, 2, -3));
}

TEST_F(BlockReference, ScaleFactorsOutsideTheOpenRangeOrNonUniformForAUniformBlockAreRefused) {
  const KvDbObjectId uniformOnly = addBlock(database.get(), u"UNI", KvGePoint3d::kOrigin, 1);
  const struct {
    KvDbObjectId blockId;
    Scale scale;
    KvResult expected;
  } cases[] = {
      {block, {0, 1, 1}, eInvalidInput},
      {block, {1e99, 1, 1}, eInvalidInput},
      {block, {1e-15, 1, 1}, eInvalidInput},
      {block, {1, 1, -1e100}, eInvalidInput},
      {block, {1.1e-15, 1, 1}, eOk},
      {block, {-2, 3, 4}, eOk},
      {uniformOnly, {1, 2, 1}, eCannotScaleNonUniformly},
      {uniformOnly, {-2, 2, 2}, eOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale[0]) + "," + std::to_string(c.scale[1]) + "," +
                 std::to_string(c.scale[2]));
    const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
    const KvDbBlockReferencePtr r = open(id, KvDb::openForWriting);
    r->putBlockRecordId(c.blockId);
    KvResult got = eOk;
    try {
      r->putScaleFactors(c.scale[0], c.scale[1], c.scale[2]);
    } catch (const KvError& e) {
      got = e.resultCode();
    }
    EXPECT_EQ(got, c.expected);
    const Scale kept = c.expected == eOk ? c.scale : Scale{1, 1, 1};
    EXPECT_EQ(r->fetchScaleFactors(), kept);
  }
}

TEST_F(BlockReference, BlockRecordIdRegistersTheReferenceWithItsBlock) {
  const KvDbObjectId other = addBlock(database.get(), u"WINDOW", KvGePoint3d::kOrigin);
  const KvDbObjectId id = addReference(KvGePoint3d::kOrigin, {1, 1, 1}, 0, {0, 0, 1}, block);
  auto referencesOf = [](KvDbObjectId b) {
    KvArray<KvDbObjectId> ids;
    KvDbBlockTableRecord::query(b.openOrThrow(KvDb::openForWriting).get())->blockReferenceIds(ids);
    return std::vector<KvDbObjectId>(ids.begin(), ids.end());
  };
  EXPECT_EQ(referencesOf(block), std::vector<KvDbObjectId>{id});
  open(id, KvDb::openForWriting)->putBlockRecordId(other);
  EXPECT_TRUE(referencesOf(block).empty());
  EXPECT_EQ(referencesOf(other), std::vector<KvDbObjectId>{id});
  EXPECT_EQ(open(id)->auditedBlockId(), other);
}

TEST_F(BlockReference, ReferenceGivenItsBlockBeforeItIsResidentRegistersWhenFirstClosed) {
  KvDbObjectId id;
  {
    const KvDbBlockReferencePtr made = KvDbBlockReference::createInstance();
    made->putBlockRecordId(block);
    id = add(made.get());
  }
  auto referencesOf = [](KvDbObjectId b) {
    KvArray<KvDbObjectId> ids;
    KvDbBlockTableRecord::query(b.openOrThrow(KvDb::openForWriting).get())->blockReferenceIds(ids);
    return std::vector<KvDbObjectId>(ids.begin(), ids.end());
  };
  EXPECT_EQ(referencesOf(block), std::vector<KvDbObjectId>{id});
  // Later changes do not list it twice.
  open(id, KvDb::openForWriting)->putPosition(KvGePoint3d(1, 1, 1));
  EXPECT_EQ(referencesOf(block), std::vector<KvDbObjectId>{id});
}

// A file without reference lists (DWG of Release 14 and older, DXF) leaves the lists to the
// references: asked for while the file is read, they are built from every reference of every
// block at once; hasBlockReferences builds them only for a file of Release 14 or older.
TEST_F(BlockReference, AListAskedForWhileItsFileIsReadIsBuiltFromTheReferences) {
  struct Case {
    const char* name;
    bool toBuild;
    KvDb::DwgVersion version;
    bool validate;  // the question: blockReferenceIds with validation, else hasBlockReferences
    bool listed;
  };
  const Case cases[] = {
      {"Release 14, has references", true, KvDb::kDwgAC1014, false, true},
      {"Release 14, validated list", true, KvDb::kDwgAC1014, true, true},
      {"DXF 2000, validated list", true, KvDb::kDwgAC1015, true, true},
      {"DXF 2000, has references", true, KvDb::kDwgAC1015, false, false},
      {"nothing to build", false, KvDb::kDwgAC1014, true, false},
  };
  const KvDbObjectId holder = addBlock(database.get(), u"HOLDER", KvGePoint3d::kOrigin);
  const KvDbBlockReferencePtr made = KvDbBlockReference::createInstance();
  const KvDbObjectId id =
      KvDbBlockTableRecord::query(holder.openOrThrow(KvDb::openForWriting).get())
          ->addEntity(made.get());
  open(id, KvDb::openForWriting)->putBlockRecordId(block);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As a file that carries no list leaves it.
    KvDbBlockTableRecordImpl::of(block.openOrThrow(KvDb::openForWriting).get())
        ->blockReferenceIds_.clear();
    const KvSmartPtr<KvEntitiesTestController> loader = KvEntitiesTestController::create();
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(c.version, 0);
    loader->setReferenceListsToBuild(c.toBuild);
    const KvDbBlockTableRecordPtr record =
        KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    std::vector<KvDbObjectId> listed;
    if (c.validate) {
      KvArray<KvDbObjectId> ids;
      record->blockReferenceIds(ids, true, true);
      listed.assign(ids.begin(), ids.end());
    } else {
      EXPECT_EQ(record->hasBlockReferences(), c.listed);
      for (const KvDbObjectId& r : KvDbBlockTableRecordImpl::of(record.get())->blockReferenceIds_)
        listed.push_back(r);
    }
    EXPECT_EQ(listed, c.listed ? std::vector<KvDbObjectId>{id} : std::vector<KvDbObjectId>{});
    // Built once: the loader has nothing left to build.
    EXPECT_EQ(loader->referenceListsToBuild(), c.toBuild && !c.listed);
    database->setFilerController(nullptr);
  }
}

struct DxfForm {
  KvDb::DwgVersion version;
  bool binary;
};

TEST_F(BlockReference, DxfAndRelease12FormsComeBackEqual) {
  const DxfForm forms[] = {{KvDb::kDwgAC1009, false},
                           {KvDb::kDwgAC1009, true},
                           {KvDb::kDwgAC1015, false},
                           {KvDb::kDwgAC1032, true}};
  const KvGeVector3d tilted(0.0, 0.6, 0.8);
  const KvDbObjectId id = addReference(KvGePoint3d(1.5, -2, 3), {2, -3, 0.5}, 1.25, tilted, block);
  for (const DxfForm& f : forms) {
    SCOPED_TRACE(std::to_string(int(f.version)) + (f.binary ? " binary" : " ascii"));
    const std::string text = writeDxf(id, f.version, f.binary);
    if (!f.binary) {
      const Groups groups = dxfGroups(text);
      EXPECT_EQ(hasGroup(groups, 100), f.version > KvDb::kDwgAC1009);
      EXPECT_EQ(groupValue(groups, 2), "DOOR");
      EXPECT_FALSE(hasGroup(groups, 70));
    }
    const KvSmartPtr<KvDbDatabase> target = newDatabase();
    KvDbTestDrawing targetDrawing(target.get());
    const KvDbObjectId targetBlock = addBlock(target.get(), u"DOOR", KvGePoint3d::kOrigin);
    const KvSmartPtr<KvDbObject> loaded = loadDxf(target.get(), text, f.version, f.binary);
    const KvDbBlockReferencePtr copy = KvDbBlockReference::cast(loaded.get());
    ASSERT_NE(copy.get(), nullptr);
    expectSameReference(*open(id), *copy);
    EXPECT_EQ(copy->blockRecordId(), targetBlock);
  }
}

TEST_F(BlockReference, GridGroupsInABlockReferenceRecordAreIgnored) {
  const std::string text =
      "0\nINSERT\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n2\nDOOR\n10\n1\n20\n2\n"
      "30\n3\n70\n4\n71\n5\n44\n2.5\n45\n3.5\n50\n90\n0\nEOF\n";
  const KvSmartPtr<KvDbObject> loaded = loadDxf(database.get(), text, KvDb::kDwgAC1015);
  const KvDbBlockReferencePtr r = KvDbBlockReference::cast(loaded.get());
  ASSERT_NE(r.get(), nullptr);
  EXPECT_EQ(r->dynamicClass(), KvDbBlockReference::staticClass());
  expectPoint(r->fetchPosition(), KvGePoint3d(1, 2, 3));
  EXPECT_NEAR(r->fetchRotation(), std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(r->blockRecordId(), block);
}

TEST_F(BlockReference, Release12ElevationStandsInForAMissingZ) {
  const struct {
    const char* groups;
    double z;
  } cases[] = {
      {"10\n1\n20\n2\n38\n5\n", 5.0},
      {"10\n1\n20\n2\n30\n7\n38\n5\n", 7.0},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("0\nINSERT\n8\n0\n2\nDOOR\n") + c.groups + "0\nEOF\n";
    const KvSmartPtr<KvDbObject> loaded = loadDxf(database.get(), text, KvDb::kDwgAC1009);
    const KvDbBlockReferencePtr r = KvDbBlockReference::cast(loaded.get());
    ASSERT_NE(r.get(), nullptr);
    expectPoint(r->fetchPosition(), KvGePoint3d(1, 2, c.z));
    EXPECT_EQ(r->blockRecordId(), block);
  }
}

TEST_F(BlockReference, ReadersRepairScaleFactorsOutOfRange) {
  const struct {
    const char* scaleGroups;
    Scale expected;
    bool repaired;
  } cases[] = {
      {"41\n0\n42\n2\n43\n1e100\n", {1, 2, 1}, true},
      {"41\n1e-15\n", {1, 1, 1}, true},
      {"41\n1.1e-15\n", {1.1e-15, 1, 1}, false},
  };
  for (const auto& c : cases) {
    for (bool withAudit : {true, false}) {
      SCOPED_TRACE(std::string(c.scaleGroups) + (withAudit ? " audit" : " no audit"));
      for (KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1015}) {
        const std::string marker = version > KvDb::kDwgAC1009
                                       ? "100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n"
                                       : "8\n0\n";
        const std::string text =
            "0\nINSERT\n" + marker + "2\nDOOR\n10\n0\n20\n0\n30\n0\n" + c.scaleGroups + "0\nEOF\n";
        KvDbAuditInfo audit;
        host.warnings.clear();
        const KvSmartPtr<KvDbObject> loaded =
            loadDxf(database.get(), text, version, false, withAudit ? &audit : nullptr);
        const KvDbBlockReferencePtr r = KvDbBlockReference::cast(loaded.get());
        ASSERT_NE(r.get(), nullptr);
        EXPECT_EQ(r->fetchScaleFactors(), c.expected);
        if (withAudit) {
          EXPECT_EQ(audit.numErrors(), c.repaired ? 1 : 0);
          EXPECT_EQ(audit.numFixes(), c.repaired ? 1 : 0);
          EXPECT_TRUE(host.warnings.empty());
        } else {
          EXPECT_EQ(host.warnings.size(), c.repaired ? 1u : 0u);
        }
      }
    }
  }
}

TEST_F(BlockReference, MultipleInsertGridComesBackFromEveryForm) {
  const KvDbObjectId id =
      addReference<KvDbMInsertBlock>(KvGePoint3d(4, 5, 6), {2, 2, 2}, 0.75, {0, 0, 1}, block);
  {
    const KvDbMInsertBlockPtr m = open<KvDbMInsertBlock>(id, KvDb::openForWriting);
    m->putRowCount(3);
    m->putColumnCount(4);
    m->putRowSpacing(12.5);
    m->putColumnSpacing(-7.25);
  }
  auto expectGrid = [&](KvDbObjectId back) {
    const KvDbMInsertBlockPtr a = open<KvDbMInsertBlock>(id);
    const KvDbMInsertBlockPtr b = open<KvDbMInsertBlock>(back);
    ASSERT_NE(b.get(), nullptr);
    expectSameReference(*a, *b);
    EXPECT_EQ(b->fetchRowCount(), 3);
    EXPECT_EQ(b->fetchColumnCount(), 4);
    EXPECT_DOUBLE_EQ(b->fetchRowSpacing(), 12.5);
    EXPECT_DOUBLE_EQ(b->fetchColumnSpacing(), -7.25);
  };
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    expectGrid(readDwg(KvDbMInsertBlock::staticClass(), writeDwg(id, version), version));
  }
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1015}) {
    SCOPED_TRACE(int(version));
    const std::string text = writeDxf(id, version);
    const Groups groups = dxfGroups(text);
    EXPECT_EQ(groupValue(groups, 70), "4");
    EXPECT_EQ(groupValue(groups, 71), "3");
    expectGrid(loadInto(KvDbMInsertBlock::staticClass(), database.get(), text, version));
  }
}

TEST_F(BlockReference, MultipleInsertDxfWritesScaleZBeforeRotationAndAlwaysTheCounts) {
  const KvDbObjectId id =
      addReference<KvDbMInsertBlock>(KvGePoint3d::kOrigin, {1, 1, 3}, 0.5, {0, 0, 1}, block);
  {
    const KvDbMInsertBlockPtr m = open<KvDbMInsertBlock>(id, KvDb::openForWriting);
    m->putRowCount(1);
    m->putColumnCount(1);
  }
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const std::string text = writeDxf(id, version);
    const Groups groups = dxfGroups(text);
    int at43 = -1, at50 = -1;
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].first == 43) at43 = int(i);
      if (groups[i].first == 50) at50 = int(i);
    }
    ASSERT_GE(at43, 0);
    ASSERT_GE(at50, 0);
    EXPECT_LT(at43, at50);
    // Counts of 1 are still written.
    EXPECT_EQ(groupValue(groups, 70), "1");
    EXPECT_EQ(groupValue(groups, 71), "1");
  }
}

TEST_F(BlockReference, MultipleInsertDxfReaderRepairsLikeTheBlockReference) {
  const std::string text =
      "0\nINSERT\n100\nAcDbEntity\n8\n0\n100\nAcDbMInsertBlock\n2\nDOOR\n10\n1\n20\n2\n30\n3\n"
      "41\n0\n50\n-90\n70\n2\n71\n3\n0\nEOF\n";
  KvDbAuditInfo audit;
  const KvDbObjectId id =
      loadInto(KvDbMInsertBlock::staticClass(), database.get(), text, KvDb::kDwgAC1015, &audit);
  const KvDbMInsertBlockPtr m = open<KvDbMInsertBlock>(id);
  EXPECT_EQ(m->fetchScaleFactors(), (Scale{1, 1, 1}));
  EXPECT_NEAR(m->fetchRotation(), 1.5 * std::numbers::pi, 1e-12);
  EXPECT_EQ(m->fetchColumnCount(), 2);
  EXPECT_EQ(m->fetchRowCount(), 3);
  EXPECT_EQ(audit.numErrors(), 1);
}

TEST_F(BlockReference, MultipleInsertTransformScalesSpacingsAndMirrorNegatesColumns) {
  const KvDbObjectId id =
      addReference<KvDbMInsertBlock>(KvGePoint3d::kOrigin, {1, 1, 1}, 0, {0, 0, 1}, block);
  {
    const KvDbMInsertBlockPtr m = open<KvDbMInsertBlock>(id, KvDb::openForWriting);
    m->putRowSpacing(3);
    m->putColumnSpacing(5);
    ASSERT_EQ(m->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
    EXPECT_DOUBLE_EQ(m->fetchRowSpacing(), 6);
    EXPECT_DOUBLE_EQ(m->fetchColumnSpacing(), 10);
    KvGeMatrix3d mirror;
    mirror.entry[1][1] = -1.0;
    ASSERT_EQ(m->transformBy(mirror), eOk);
    EXPECT_DOUBLE_EQ(m->fetchRowSpacing(), 6);
    EXPECT_DOUBLE_EQ(m->fetchColumnSpacing(), -10);
  }
}

// Release 12 files may name a block before its definition; the name is resolved once the file is
// read, and a block never defined is created.
TEST_F(BlockReference, Release12BlockNamedBeforeItsDefinitionIsResolvedAfterTheLoad) {
  const struct {
    bool definedLater;
    bool withAudit;
  } cases[] = {{true, false}, {false, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.definedLater) + std::to_string(c.withAudit));
    const std::string text = "0\nINSERT\n8\n0\n2\nLATER\n10\n1\n20\n2\n30\n0\n0\nEOF\n";
    const KvSmartPtr<KvDbDatabase> target = newDatabase();
    KvDbTestDrawing targetDrawing(target.get());
    addBlock(target.get(), u"OTHER", KvGePoint3d::kOrigin);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvDbAuditInfo audit;
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(target.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1009, 0);
    loader->setAuditInfo(c.withAudit ? &audit : nullptr);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    const KvDbObjectId id = loader->loadDxfObject(*filer)->id();
    EXPECT_TRUE(open(id)->blockRecordId().isNull());
    KvDbObjectId later;
    if (c.definedLater) later = addBlock(target.get(), u"LATER", KvGePoint3d::kOrigin);
    host.warnings.clear();
    loader->endLoad();

    const KvDbObjectId resolved = open(id)->blockRecordId();
    ASSERT_FALSE(resolved.isNull());
    EXPECT_EQ(KvDbBlockTableRecord::query(resolved.openOrThrow().get())->fetchName(),
              KvString(u"LATER"));
    if (c.definedLater) {
      EXPECT_EQ(resolved, later);
      EXPECT_TRUE(host.warnings.empty());
    } else if (c.withAudit) {
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), 1);
    } else {
      ASSERT_EQ(host.warnings.size(), 1u);
      EXPECT_NE(host.warnings[0].find("LATER"), std::string::npos);
    }
  }
}

TEST_F(BlockReference, Release12BlockNameWithOuterSpacesIsTrimmedOnlyWithAudit) {
  const std::string text = "0\nINSERT\n8\n0\n2\n DOOR \n10\n1\n20\n2\n30\n0\n0\nEOF\n";
  for (bool withAudit : {true, false}) {
    SCOPED_TRACE(withAudit);
    KvDbAuditInfo audit;
    const KvSmartPtr<KvDbObject> loaded =
        loadDxf(database.get(), text, KvDb::kDwgAC1009, false, withAudit ? &audit : nullptr);
    const KvDbBlockReferencePtr r = KvDbBlockReference::cast(loaded.get());
    ASSERT_NE(r.get(), nullptr);
    EXPECT_EQ(r->blockRecordId(), withAudit ? block : KvDbObjectId());
    EXPECT_EQ(audit.numErrors(), withAudit ? 1 : 0);
  }
}

TEST_F(BlockReference, WritingAReferenceWithoutBlockNameToADxfFileRaises) {
  const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1015}) {
    KvResult got = eOk;
    try {
      writeDxf(id, version);
    } catch (const KvError& e) {
      got = e.resultCode();
    }
    EXPECT_EQ(got, eEmptyRecordName);
  }
}

TEST_F(BlockReference, MultipleInsertAuditReportsAndFixesCountsBelowOne) {
  for (bool fixing : {false, true}) {
    const KvDbObjectId id =
        addReference<KvDbMInsertBlock>(KvGePoint3d::kOrigin, {1, 1, 1}, 0, {0, 0, 1}, block);
    KvDbAuditInfo audit;
    audit.setFixErrors(fixing);
    open(id, fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
    EXPECT_EQ(audit.numErrors(), 2);
    EXPECT_EQ(audit.numFixes(), fixing ? 2 : 0);
    const KvDbMInsertBlockPtr m = open<KvDbMInsertBlock>(id);
    EXPECT_EQ(m->fetchRowCount(), fixing ? 1 : 0);
    EXPECT_EQ(m->fetchColumnCount(), fixing ? 1 : 0);
  }
}

// A multiple insert is not taken apart, where a block reference to the same block is.
TEST_F(BlockReference, MultipleInsertRefusesEveryExplode) {
  {
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 0, 0));
    KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }
  const struct {
    const char* what;
    bool grid;
    KvResult toBlock, toOwner, loose;
  } kCases[] = {
      {"block reference", false, eOk, eOk, eOk},
      {"multiple insert", true, eCannotExplodeEntity, eCannotExplodeEntity, eNotApplicable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A block record owns the reference, so that it has an owner space to explode into.
    const KvDbObjectId space = addBlock(database.get(), c.grid ? u"SPACEB" : u"SPACEA",
                                        KvGePoint3d::kOrigin);
    KvSmartPtr<KvDbBlockReference> made = c.grid ? KvDbMInsertBlock::createInstance()
                                                 : KvDbBlockReference::createInstance();
    made->putBlockRecordId(block);
    if (c.grid) {
      KvDbMInsertBlock::cast(made.get())->putColumnCount(2);
      KvDbMInsertBlock::cast(made.get())->putColumnSpacing(5.0);
    }
    const KvDbObjectId id = KvDbBlockTableRecord::query(
                                space.openOrThrow(KvDb::openForWriting).get())
                                ->addEntity(made.get());
    made = nullptr;
    {
      const KvDbBlockTableRecordPtr target = KvDbBlockTableRecord::query(
          addBlock(database.get(), c.grid ? u"INTOB" : u"INTOA", KvGePoint3d::kOrigin)
              .openOrThrow(KvDb::openForWriting)
              .get());
      EXPECT_EQ(open(id)->explodeToBlock(target.get()), c.toBlock);
    }
    EXPECT_EQ(open(id)->explodeToOwnerSpace(), c.toOwner);
    KvArray<KvDbObjectPtr> pieces;
    EXPECT_EQ(open(id)->explodeEntity(pieces), c.loose);
    if (c.grid) EXPECT_TRUE(pieces.isEmpty());
  }
}

}  // namespace

}  // namespace kvdbblockreferencetest
