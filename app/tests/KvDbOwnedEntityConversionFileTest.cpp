// The vertices, face records and sequence ends of polylines and meshes are in no block's entity
// list: the conversions of a save for an older version and of a load reach them only through
// their owner. What they carry beyond their position (lineweight, true colour, extended data)
// must survive older files as the same properties of a block's own entities do.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbEntity.h"
#include "KvDbEntityExtensions.h"
#include "KvDbObjectId.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolyline.h"
#include "KvDbSequenceEnd.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace kvdbownedentityconversionfiletest {

namespace {

constexpr const char16_t* kOwnedApp = u"KVOWNED";
constexpr int32_t kVertexWeight = 30;  // 0.30 mm, none of the owner's
constexpr int32_t kOwnerWeight = 50;

enum class Kind { k2d, k3d, kFaces };

struct Built {
  KvDbObjectId owner;
  std::vector<KvDbObjectId> owned;  // vertices and face records, in list order
  KvDbObjectId sequenceEnd;
};

// Pure red: its nearest colour index is 1 whichever way the index is searched.
KvCmColor red() {
  KvCmColor c;
  c.assignRgb(255, 0, 0);
  return c;
}

std::string tagOf(const KvDbEntity& entity) {
  const KvResBufPtr data = entity.xDataFor(KvString(kOwnedApp));
  if (!data || !data->nextInChain()) return "(none)";
  return data->nextInChain()->stringValue().toAnsi();
}

class OwnedConversion : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    database->ensureRegApp(KvString(kOwnedApp));
  }

  // Gives the owned entity the properties an older version lacks and extended data tagged by
  // its place in the list.
  static void dress(KvDbEntity& entity, size_t index, bool trueColor) {
    entity.putLineWeight(kVertexWeight, false);
    if (trueColor) entity.setColorValue(red(), false);
    const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(kOwnedApp));
    const std::string tag = "owned " + std::to_string(index);
    chain->linkNext(KvResBuf::createWithString(1000, KvString(tag.c_str(), kvCodePageUtf8)).get());
    entity.setXData(chain.get());
  }

  Built build(Kind kind) {
    Built b;
    KvSmartPtr<KvDbEntity> owner;
    const KvGePoint3d points[] = {{0, 0, 0}, {4, 0, 1}, {4, 3, 2}};
    if (kind == Kind::k2d) {
      const KvSmartPtr<KvDb2dPolyline> p = KvDb2dPolyline::createInstance();
      for (const KvGePoint3d& at : points) {
        const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
        v->putPosition(KvGePoint3d(at.x, at.y, 0));
        p->appendVertex(v.get());
      }
      owner = KvSmartPtr<KvDbEntity>(p.get());
    } else if (kind == Kind::k3d) {
      const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
      for (const KvGePoint3d& at : points) {
        const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
        v->putPosition(at);
        p->appendVertex(v.get());
      }
      owner = KvSmartPtr<KvDbEntity>(p.get());
    } else {
      const KvSmartPtr<KvDbPolyFaceMesh> m = KvDbPolyFaceMesh::createInstance();
      for (const KvGePoint3d& at : points) {
        const KvSmartPtr<KvDbPolyFaceMeshVertex> v = KvDbPolyFaceMeshVertex::createInstance();
        v->putPosition(at);
        m->appendVertex(v.get());
      }
      const KvSmartPtr<KvDbFaceRecord> f = KvDbFaceRecord::createInstance();
      for (int c = 0; c < 3; ++c)
        f->putVertexAt(c, int16_t(c + 1));
      m->appendFaceRecord(f.get());
      owner = KvSmartPtr<KvDbEntity>(m.get());
    }
    owner->putLineWeight(kOwnerWeight, false);
    b.owner = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(owner.get());
    owner->downgradeToRead();
    owner = nullptr;
    b.owned = ownedOf(b.owner);
    for (size_t i = 0; i < b.owned.size(); ++i) {
      const KvSmartPtr<KvDbEntity> e = openAs<KvDbEntity>(b.owned[i]);
      dress(*e, i, !KvDbFaceRecord::query(e.get()));
    }
    b.sequenceEnd = sequenceEndOf(b.owner);
    return b;
  }

  static std::vector<KvDbObjectId> ownedOf(KvDbObjectId owner) {
    const KvDbObjectPtr o = owner.openOrThrow(KvDb::openForReading);
    KvDbObjectIteratorPtr it;
    if (const auto p = KvDb2dPolyline::query(o.get())) it = p->vertexIterator();
    if (const auto p = KvDb3dPolyline::query(o.get())) it = p->vertexIterator();
    if (const auto m = KvDbPolyFaceMesh::query(o.get())) it = m->vertexIterator();
    std::vector<KvDbObjectId> ids;
    for (; it && !it->done(); it->step(true, true))
      ids.push_back(it->objectId());
    return ids;
  }

  static KvDbObjectId sequenceEndOf(KvDbObjectId owner) {
    const KvDbObjectPtr o = owner.openOrThrow(KvDb::openForReading);
    KvSmartPtr<KvDbSequenceEnd> end;
    if (const auto p = KvDb2dPolyline::query(o.get()))
      end = p->openSequenceEnd(KvDb::openForReading);
    if (const auto p = KvDb3dPolyline::query(o.get()))
      end = p->openSequenceEnd(KvDb::openForReading);
    if (const auto m = KvDbPolyFaceMesh::query(o.get()))
      end = m->openSequenceEnd(KvDb::openForReading);
    return end ? end->id() : KvDbObjectId();
  }
};

struct FileCase {
  const char* what;
  int32_t format;
  KvDb::DwgVersion version;
  bool lineweight;  // the owned entities' lineweight comes back
  bool trueColor;   // the vertices' true colour comes back (else its nearest index)
};

// DWG keeps what its version lacks in round-trip records; DXF has none, so only what the
// version holds itself comes back.
constexpr FileCase kFileCases[] = {
    {"DWG R14", 0, KvDb::kDwgAC1014, true, true},
    {"DWG R2000", 0, KvDb::kDwgAC1015, true, true},
    {"DXF R14", 1, KvDb::kDwgAC1014, false, false},
    {"DXF R2000", 1, KvDb::kDwgAC1015, true, false},
};

constexpr Kind kKinds[] = {Kind::k2d, Kind::k3d, Kind::kFaces};
constexpr const char* kKindNames[] = {"2D polyline", "3D polyline", "polyface mesh"};

}  // namespace

TEST_F(OwnedConversion, OwnedEntitiesKeepWhatTheOlderVersionCanHoldThroughTheFile) {
  for (const FileCase& c : kFileCases) {
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << kKindNames[k]);
      database = newDatabase();
      database->createDefaultObjects(0);
      database->ensureRegApp(KvString(kOwnedApp));
      const Built built = build(kKinds[k]);
      ASSERT_FALSE(built.owned.empty());
      const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.format, c.version);
      ASSERT_TRUE(stream);
      // The save leaves the drawing's own vertices without round-trip records.
      for (const KvDbObjectId id : built.owned) {
        const KvSmartPtr<KvDbEntity> e = openAs<KvDbEntity>(id, KvDb::openForReading);
        EXPECT_FALSE(e->xDataFor(KvString(u"ACAD")));
        EXPECT_EQ(e->fetchLineWeight(), kVertexWeight);
      }
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
      ASSERT_TRUE(loaded);
      const KvDbObjectId owner = loaded->getObjectIdByHandle(built.owner.handleValue());
      ASSERT_FALSE(owner.isNull());
      EXPECT_EQ(openAs<KvDbEntity>(owner, KvDb::openForReading)->fetchLineWeight(),
                c.lineweight ? kOwnerWeight : -1);
      const std::vector<KvDbObjectId> owned = ownedOf(owner);
      ASSERT_EQ(owned.size(), built.owned.size());
      for (size_t i = 0; i < owned.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "owned entity " << i);
        EXPECT_EQ(owned[i].handleValue(), built.owned[i].handleValue());
        // The load conversion reached it.
        EXPECT_TRUE(owned[i].stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad));
        const KvSmartPtr<KvDbEntity> e = openAs<KvDbEntity>(owned[i], KvDb::openForReading);
        EXPECT_EQ(tagOf(*e), "owned " + std::to_string(i));
        EXPECT_FALSE(e->xDataFor(KvString(u"ACAD"))) << "round-trip records are taken out";
        EXPECT_EQ(e->fetchLineWeight(), c.lineweight ? kVertexWeight : -1);
        if (KvDbFaceRecord::query(e.get())) continue;
        const KvCmColor color = e->colorValue();
        if (c.trueColor) {
          EXPECT_TRUE(e->fetchEntityColor().isByColor());
          EXPECT_EQ(color.packedColor() & 0xFFFFFFu, red().packedColor() & 0xFFFFFFu);
        } else {
          EXPECT_FALSE(e->fetchEntityColor().isByColor());
          EXPECT_EQ(e->fetchColorIndex(), 1);
        }
      }
      EXPECT_TRUE(sequenceEndOf(owner).stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad));
    }
  }
}

// A Release 14 file read back turns a 2D polyline whose vertices hold nothing of their own into
// a lightweight polyline. Vertices that share the owner's lineweight must still share it after
// the file, or the polyline stays a 2D polyline whose vertices lost their weight.
TEST_F(OwnedConversion, VerticesSharingTheOwnersLineweightLetARelease14PolylineBecomeLightweight) {
  const struct {
    const char* what;
    int32_t vertexWeight;
    bool lightweight;
  } cases[] = {
      {"the owner's weight", kOwnerWeight, true},
      {"a weight of their own", kVertexWeight, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database = newDatabase();
    database->createDefaultObjects(0);
    KvDbObjectId owner;
    {
      const KvSmartPtr<KvDb2dPolyline> p = KvDb2dPolyline::createInstance();
      for (int i = 0; i < 3; ++i) {
        const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
        v->putPosition(KvGePoint3d(i, i * i, 0));
        v->putLineWeight(c.vertexWeight, false);
        p->appendVertex(v.get());
      }
      p->putLineWeight(kOwnerWeight, false);
      owner = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(p.get());
    }
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, KvDb::kDwgAC1014);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const KvDbObjectId back = loaded->getObjectIdByHandle(owner.handleValue());
    ASSERT_FALSE(back.isNull());
    const KvDbObjectPtr object = back.openOrThrow(KvDb::openForReading);
    EXPECT_EQ(bool(KvDbPolyline::query(object.get())), c.lightweight);
    EXPECT_EQ(KvDbEntity::cast(object.get())->fetchLineWeight(), kOwnerWeight);
    if (c.lightweight) continue;
    const std::vector<KvDbObjectId> vertices = ownedOf(back);
    ASSERT_EQ(vertices.size(), 3u);
    for (const KvDbObjectId id : vertices)
      EXPECT_EQ(openAs<KvDbEntity>(id, KvDb::openForReading)->fetchLineWeight(), c.vertexWeight);
  }
}

// Release 13 has no lightweight polyline: the save files it as a 2D polyline whose vertices are
// made for the file, and the round trip gives the owner back a true colour that version lacks.
// Its vertices have that colour too, so reading the file back finds nothing to mend.
TEST_F(OwnedConversion, VerticesOfALightweightPolylineInARelease13FileShareItsTrueColour) {
  KvDbObjectId owner;
  {
    const KvSmartPtr<KvDbPolyline> p = KvDbPolyline::createInstance();
    for (int i = 0; i < 3; ++i)
      p->insertVertex(uint32_t(i), KvGePoint2d(i, i * i));
    p->setColorValue(red(), false);
    owner = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(p.get());
  }
  const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, KvDb::kDwgAC1012);
  ASSERT_TRUE(stream);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
  ASSERT_TRUE(loaded);
  KvDbAuditInfo audit;
  audit.setFixErrors(false);
  loaded->runAudit(&audit);
  EXPECT_EQ(audit.numErrors(), 0);
  const KvDbObjectId back = loaded->getObjectIdByHandle(owner.handleValue());
  ASSERT_FALSE(back.isNull());
  const KvSmartPtr<KvDbEntity> polyline = openAs<KvDbEntity>(back, KvDb::openForReading);
  EXPECT_EQ(polyline->colorValue().packedColor() & 0xFFFFFFu, red().packedColor() & 0xFFFFFFu);
  // Read back it is a lightweight polyline again, or a 2D polyline whose vertices share it.
  if (KvDbPolyline::query(polyline.get())) return;
  const std::vector<KvDbObjectId> vertices = ownedOf(back);
  ASSERT_EQ(vertices.size(), 3u);
  for (const KvDbObjectId id : vertices) {
    const KvSmartPtr<KvDbEntity> vertex = openAs<KvDbEntity>(id, KvDb::openForReading);
    EXPECT_TRUE(vertex->fetchEntityColor() == polyline->fetchEntityColor());
  }
}

namespace {

// A host's annotative extension on the owned classes: records, per handle, each save conversion
// of the entity part it is asked for and changes nothing.
class RecordingOwnedConversion : public KvDbAnnotativeObjectPE {
 public:
  KvResult setAnnotative(KvDbObject*, bool) override { return eNotImplementedYet; }
  bool decomposeForSave(KvDbObject* object, int32_t, int32_t) override {
    ++asked[object->id().handleValue().value()];
    return false;
  }
  std::map<uint64_t, int> asked;
};

// Puts each class's own annotative extension back however the test ends.
class RecordingSwap {
 public:
  RecordingSwap(std::vector<KvRxClass*> classes, KvDbAnnotativeObjectPE* recorder)
      : classes_(std::move(classes)) {
    for (KvRxClass* c : classes_)
      kept_.push_back(c->addExtension(KvDbAnnotativeObjectPE::staticClass(), recorder));
  }
  ~RecordingSwap() {
    for (size_t i = 0; i < classes_.size(); ++i)
      classes_[i]->addExtension(KvDbAnnotativeObjectPE::staticClass(), kept_[i].get());
  }
  RecordingSwap(const RecordingSwap&) = delete;
  RecordingSwap& operator=(const RecordingSwap&) = delete;

 private:
  std::vector<KvRxClass*> classes_;
  std::vector<KvRxObjectPtr> kept_;
};

}  // namespace

TEST_F(OwnedConversion, EachOwnedEntityIsConvertedOncePerSave) {
  std::vector<Built> all;
  for (const Kind kind : kKinds)
    all.push_back(build(kind));
  const KvSmartPtr<RecordingOwnedConversion> recorder =
      KvRxObjectImpl<RecordingOwnedConversion>::createObject();
  const RecordingSwap swap({KvDb2dVertex::staticClass(), KvDb3dPolylineVertex::staticClass(),
                            KvDbPolyFaceMeshVertex::staticClass(), KvDbFaceRecord::staticClass(),
                            KvDbSequenceEnd::staticClass()},
                           recorder.get());
  // The save of the current version runs the same pass, with nothing to add.
  const struct {
    const char* what;
    int32_t format;
    KvDb::DwgVersion version;
  } cases[] = {
      {"DWG R14", 0, KvDb::kDwgAC1014}, {"DWG R2000", 0, KvDb::kDwgAC1015},
      {"DXF R14", 1, KvDb::kDwgAC1014}, {"DXF R2000", 1, KvDb::kDwgAC1015},
      {"DXF R12", 1, KvDb::kDwgAC1009}, {"DWG 2018", 0, KvDb::kDwgAC1032},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder->asked.clear();
    ASSERT_TRUE(saveDrawing(database.get(), c.format, c.version));
    for (const Built& b : all) {
      std::vector<KvDbObjectId> ids = b.owned;
      ids.push_back(b.sequenceEnd);
      for (const KvDbObjectId id : ids) {
        ASSERT_FALSE(id.isNull());
        const auto found = recorder->asked.find(id.handleValue().value());
        EXPECT_EQ(found == recorder->asked.end() ? 0 : found->second, 1)
            << std::hex << id.handleValue().value();
      }
    }
  }
}

}  // namespace kvdbownedentityconversionfiletest
