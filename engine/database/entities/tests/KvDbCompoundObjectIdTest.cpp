#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbCompoundObjectId.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbParentTransformOfChild.h"
#include "KvDbViewport.h"
#include "KvDbViewportExplodeGeometry.h"
#include "KvError.h"
#include "KvIdFiler.h"
#include "KvDbUndoXlateFiler.h"
#include "KvDbXrecDxfFiler.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbcompoundobjectidtest {

namespace {

class CompoundObjectId : public KvDbDimStyleTest {
 protected:
  static KvDbObjectId addBlock(KvDbDatabase* db, const KvChar* name) {
    return addRecord(db->blockTableId(), KvDbBlockTableRecord::createInstance().get(), name);
  }
  static KvDbObjectId add(KvDbObjectId block, KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  static KvDbObjectId addInsert(KvDbObjectId into, KvDbObjectId block, KvGePoint3d at,
                                double scale) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(block);
    reference->putPosition(at);
    reference->putScaleFactors(scale, scale, scale);
    return add(into, reference.get());
  }
  static KvDbObjectId addLine(KvDbObjectId into) {
    const KvSmartPtr<KvDbLine> line(new KvDbLine(), kvAdopt);
    return add(into, line.get());
  }
  static KvGeMatrix3d insertTransformOf(KvDbObjectId reference) {
    return KvSmartPtr<KvDbBlockReference>::queryFrom(reference.openOrThrow().get())
        ->insertTransform();
  }
  // Model space holds R1 of block B1 at (10, 0, 0); B1 holds R2 of block B2 scaled by 2 at
  // (0, 5, 0); B2 holds the line.
  void buildNesting() {
    const KvDbObjectId b1 = addBlock(database.get(), u"B1");
    const KvDbObjectId b2 = addBlock(database.get(), u"B2");
    r1 = addInsert(database->modelSpaceBlockId(), b1, KvGePoint3d(10, 0, 0), 1);
    r2 = addInsert(b1, b2, KvGePoint3d(0, 5, 0), 2);
    line = addLine(b2);
  }
  // The path's DXF groups as codes.
  std::vector<int32_t> dxfCodesOf(const KvDbCompoundObjectId& id, KvResBufPtr& chain) {
    const auto filer = KvDbXrecDxfFiler::createForWrite(database.get(), KvDb::kDwgAC1032);
    static_cast<KvDbImpBlockRefPathObjectId&>(id.impl()).writeDxf(*filer);
    chain = filer->takeChain();
    std::vector<int32_t> codes;
    for (KvResBufPtr item = chain; item; item = item->nextInChain())
      codes.push_back(item->groupCode());
    return codes;
  }
  KvResult readDxf(KvDbCompoundObjectId& id, KvResBuf* chain) {
    const auto filer = KvDbXrecDxfFiler::createForRead(database.get(), KvDb::kDwgAC1032, chain);
    return id.impl().readDxf(*filer);
  }

  KvDbObjectId r1, r2, line;
};

TEST_F(CompoundObjectId, ATwoLevelPathGivesTheProductOfItsTransformsOuterFirst) {
  buildNesting();
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  id->setPath(line, {r1, r2});
  EXPECT_FALSE(id->isSimple());
  EXPECT_EQ(id->leafId(), line);
  const KvGeMatrix3d expected = insertTransformOf(r1) * insertTransformOf(r2);
  EXPECT_TRUE(id->transform().isEqualTo(expected));
  // A point of the line's block lands where the two inserts put it: (10, 5, 0) + 2 (1, 1, 0).
  KvGePoint3d p(1, 1, 0);
  p.applyMatrix(id->transform());
  EXPECT_TRUE(p.isEqualTo(KvGePoint3d(12, 7, 0)));

  const KvSmartPtr<KvDbCompoundObjectId> simple = KvDbCompoundObjectId::create();
  simple->setId(line);
  EXPECT_TRUE(simple->isSimple());
  EXPECT_TRUE(simple->transform().isEqualTo(KvGeMatrix3d()));
  std::vector<KvDbObjectId> refs;
  id->impl().referencePath(refs);
  EXPECT_EQ(refs, (std::vector<KvDbObjectId>{r1, r2}));
}

TEST_F(CompoundObjectId, DxfGroupsFollowTheElementKinds) {
  buildNesting();
  KvSmartPtr<KvDbDatabase> referenced = newDrawing(0);
  const KvDbObjectId far = addLine(referenced->modelSpaceBlockId());
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  id->impl().setPathFromIds({r1, far}, database.get());
  KvResBufPtr chain;
  EXPECT_EQ(dxfCodesOf(*id, chain),
            (std::vector<int32_t>{90, 91, 281, 280, 332, 281, 280, 320, 341}));
  EXPECT_EQ(chain->intValue(), 0);
  EXPECT_EQ(chain->nextInChain()->intValue(), 2);

  const KvSmartPtr<KvDbCompoundObjectId> back = KvDbCompoundObjectId::create();
  ASSERT_EQ(readDxf(*back, chain.get()), eOk);
  EXPECT_TRUE(back->isEqualTo(*id));
  const auto& elements = static_cast<KvDbImpBlockRefPathObjectId&>(back->impl()).elements();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[1].referenceKind, 2);
  EXPECT_EQ(elements[1].handle, far.handleValue());
  // The second element is reached through R1's block, which is no loaded reference.
  EXPECT_EQ(elements[1].id, recordOf(database->blockTableId(), u"B1"));
  EXPECT_TRUE(back->leafId().isNull());
}

TEST_F(CompoundObjectId, AStrayOrMissingGroupStopsTheRead) {
  struct Case {
    std::vector<int32_t> codes;
    KvResult expected;
  };
  const Case cases[] = {
      {{90, 91, 281, 280, 70}, eMakeMeProxy}, {{91, 281, 280, 332}, eBadDxfSequence},
      {{90, 281, 280, 332}, eBadDxfSequence}, {{90, 91, 280, 332}, eBadDxfSequence},
      {{90, 91, 281, 332}, eBadDxfSequence},  {{90, 91, 281, 280, 320, 332}, eBadDxfSequence},
      {{90, 91, 281, 280, 332}, eOk},
  };
  for (const Case& c : cases) {
    KvResBufPtr head, tail;
    for (const int32_t code : c.codes) {
      KvResBufPtr item;
      if (code == 332 || code == 341)
        item = KvResBuf::createWithObjectId(code, database->modelSpaceBlockId());
      else if (code == 320)
        item = KvResBuf::create(code);
      else if (code == 90 || code == 91)
        item = KvResBuf::newWithInt32(code, code == 91 ? 1 : 0);
      else if (code == 70)
        item = KvResBuf::createWithInt16(code, 1);
      else
        item = KvResBuf::createWithInt8(code, 1);
      if (tail)
        tail->linkNext(item.get());
      else
        head = item;
      tail = item;
    }
    const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
    EXPECT_EQ(readDxf(*id, head.get()), c.expected) << c.codes.size() << " " << c.codes.back();
  }
}

// An element without an id carries nothing after its two kinds and is not kept, in DXF and DWG.
TEST_F(CompoundObjectId, ElementsWithoutAnIdAreDropped) {
  KvResBufPtr head = KvResBuf::newWithInt32(90, 0);
  head->linkNext(KvResBuf::newWithInt32(91, 2).get())
      ->linkNext(KvResBuf::createWithInt8(281, 0).get())
      ->linkNext(KvResBuf::createWithInt8(280, 0).get())
      ->linkNext(KvResBuf::createWithInt8(281, 0).get())
      ->linkNext(KvResBuf::createWithInt8(280, 1).get())
      ->linkNext(KvResBuf::createWithObjectId(332, database->modelSpaceBlockId()).get());
  const KvSmartPtr<KvDbCompoundObjectId> fromDxf = KvDbCompoundObjectId::create();
  ASSERT_EQ(readDxf(*fromDxf, head.get()), eOk);
  std::vector<KvDbObjectId> ids;
  fromDxf->impl().fullPath(ids);
  EXPECT_EQ(ids, std::vector<KvDbObjectId>{database->modelSpaceBlockId()});

  const KvSmartPtr<KvDbUndoXlateFiler> filer = KvDbUndoXlateFiler::create(database.get());
  filer->writeInt16(0);
  filer->writeInt32(2);
  filer->writeUInt8(0);
  filer->writeUInt8(0);
  filer->writeUInt8(0);
  filer->writeUInt8(1);
  filer->writeSoftPointerRef(database->modelSpaceBlockId());
  filer->seek(0, KvDb::kSeekFromStart);
  const KvSmartPtr<KvDbCompoundObjectId> fromDwg = KvDbCompoundObjectId::create();
  ASSERT_EQ(fromDwg->impl().readDwg(*filer), eOk);
  fromDwg->impl().fullPath(ids);
  EXPECT_EQ(ids, std::vector<KvDbObjectId>{database->modelSpaceBlockId()});
}

// An element inside a referenced drawing is kept by its handle there and the reference's block:
// it resolves through the drawing the block has loaded, and to nothing while none is.
TEST_F(CompoundObjectId, AnElementOfAReferencedDrawingResolvesOnlyWhileItIsLoaded) {
  const KvSmartPtr<KvDbDatabase> referenced = newDrawing(0);
  const KvDbObjectId theirLine = addLine(referenced->modelSpaceBlockId());
  const KvDbObjectId plan = addBlock(database.get(), u"PLAN");
  {
    const KvDbBlockTableRecordPtr record =
        KvDbBlockTableRecord::query(plan.openOrThrow(KvDb::openForWriting).get());
    record->putPathName(KvString(u"plan.dwg"));
    record->blockImpl()->flags_ |= KvDbBlockFlags::kExternalReference;
  }
  const KvDbObjectId insert =
      addInsert(database->modelSpaceBlockId(), plan, KvGePoint3d(1, 2, 3), 1);
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  id->impl().setPathFromIds({insert, theirLine}, database.get());
  EXPECT_EQ(id->impl().firstId(), insert);
  EXPECT_TRUE(id->leafId().isNull()) << "the reference has no drawing loaded";

  KvDbBlockTableRecordImpl::of(plan.openOrThrow(KvDb::openForWriting).get())->xrefDatabase_ =
      KvRxObjectPtr(referenced.get());
  EXPECT_EQ(id->leafId(), theirLine);
  // The element is filed by its handle and the reference's block: 320 and 341.
  KvResBufPtr chain;
  const std::vector<int32_t> codes = dxfCodesOf(*id, chain);
  EXPECT_EQ(codes, (std::vector<int32_t>{90, 91, 281, 280, 332, 281, 280, 320, 341}));
  KvDbBlockTableRecordImpl::of(plan.openOrThrow(KvDb::openForWriting).get())->xrefDatabase_ =
      KvRxObjectPtr();
}

TEST_F(CompoundObjectId, DwgFilingRoundTripsAndAppends) {
  buildNesting();
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  id->setPath(line, {r1, r2});
  const KvSmartPtr<KvDbUndoXlateFiler> filer = KvDbUndoXlateFiler::create(database.get());
  id->impl().writeDwg(*filer);
  filer->seek(0, KvDb::kSeekFromStart);
  const KvSmartPtr<KvDbCompoundObjectId> back = KvDbCompoundObjectId::create();
  ASSERT_EQ(back->impl().readDwg(*filer), eOk);
  EXPECT_TRUE(back->isEqualTo(*id));
  filer->seek(0, KvDb::kSeekFromStart);
  ASSERT_EQ(back->impl().readDwg(*filer), eOk);
  std::vector<KvDbObjectId> ids;
  back->impl().fullPath(ids);
  EXPECT_EQ(ids, (std::vector<KvDbObjectId>{r1, r2, line, r1, r2, line}));
}

TEST_F(CompoundObjectId, ACopyFollowsTheIdMapAndSharedPathsSplitOnChange) {
  buildNesting();
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  id->setPath(line, {r1, r2});
  const KvSmartPtr<KvDbCompoundObjectId> shared = KvDbCompoundObjectId::create();
  shared->impl().assignFrom(id->impl(), database.get());
  EXPECT_TRUE(shared->isEqualTo(*id));
  const KvDbObjectId other = addLine(database->modelSpaceBlockId());
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kCopyObjects);
  map.record(KvDbCloneIdPair{line, other});
  map.record(KvDbCloneIdPair{r1, r1});
  EXPECT_TRUE(shared->remap(map));
  EXPECT_FALSE(shared->remap(map));
  EXPECT_EQ(shared->leafId(), other);
  EXPECT_EQ(id->leafId(), line);
  EXPECT_FALSE(shared->isEqualTo(*id)) << "another leaf";
  const KvSmartPtr<KvDbCompoundObjectId> shorter = KvDbCompoundObjectId::create();
  shorter->setPath(line, {r2});
  EXPECT_FALSE(shorter->isEqualTo(*id)) << "a shorter path";
}

// Notes which kind of reference each id is written as.
class ReferenceKindFiler : public KvIdFiler {
 public:
  explicit ReferenceKindFiler(KvDbDatabase* database) : database_(database) {}
  KvDb::FilerKind filerKind() const override { return KvDb::kIdScanFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::kDwgAC1032;
  }
  void writeSoftPointerRef(const KvDbObjectId& id) override { written.push_back({'s', id}); }
  void writeHardPointerRef(const KvDbObjectId& id) override { written.push_back({'h', id}); }
  std::vector<std::pair<char, KvDbObjectId>> written;

 private:
  KvDbDatabase* database_;
};

// A host element is a soft pointer; one of another drawing names the reference's block by a
// hard pointer.
TEST_F(CompoundObjectId, DwgWritesHostIdsSoftAndReferenceBlocksHard) {
  buildNesting();
  KvSmartPtr<KvDbDatabase> referenced = newDrawing(0);
  const KvDbObjectId far = addLine(referenced->modelSpaceBlockId());
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  id->impl().setPathFromIds({r1, far}, database.get());
  KvStaticRxObject<ReferenceKindFiler> filer(database.get());
  id->impl().writeDwg(filer);
  const KvDbObjectId b1 = recordOf(database->blockTableId(), u"B1");
  EXPECT_EQ(filer.written, (std::vector<std::pair<char, KvDbObjectId>>{{'s', r1}, {'h', b1}}));
}

// The handle counts through its implementation, made at the first reference.
TEST_F(CompoundObjectId, TheHandleCountsThroughItsImplementation) {
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  EXPECT_EQ(id->referenceCount(), 1);
  {
    const KvSmartPtr<KvDbCompoundObjectId> second = id;
    EXPECT_EQ(id->referenceCount(), 2);
  }
  EXPECT_EQ(id->referenceCount(), 1);
  EXPECT_EQ(errorRaisedBy([&] { id->leafId(); }), eInvalidIndex) << "an empty path";
  KvDbImpBlockRefPathObjectId::unregisterClass();
  const KvSmartPtr<KvDbCompoundObjectId> orphan = KvDbCompoundObjectId::create();
  const KvResult raised = errorRaisedBy([&] { orphan->addReference(); });
  KvDbImpBlockRefPathObjectId::registerClass();
  EXPECT_EQ(raised, eNotInitializedYet);
}

// Elements without a parent transform are passed over; each extension refuses a parent of
// another class, and the viewport's gives its model-to-paper transform.
TEST_F(CompoundObjectId, ParentTransformsComeFromTheExtensionsOfTheParents) {
  buildNesting();
  const KvDbObjectId stray = addLine(database->modelSpaceBlockId());
  const KvSmartPtr<KvDbCompoundObjectId> id = KvDbCompoundObjectId::create();
  id->impl().setPathFromIds({stray, r2, line}, database.get());
  EXPECT_TRUE(id->transform().isEqualTo(insertTransformOf(r2)));

  const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
  viewport->putCenterPoint(KvGePoint3d(5, 5, 0));
  viewport->putViewCenter(KvGePoint2d(100, 50));
  viewport->putHeight(10);
  viewport->putViewHeight(40);
  const KvDbObjectId vp =
      KvDbBlockTableRecord::query(
          database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(viewport.get());
  viewport->downgradeToRead();
  const KvStaticRxObject<KvDbParentTransformOfChildPEForBlkRef> forReference;
  const KvStaticRxObject<KvDbParentTransformOfChildPEForViewport> forViewport;
  KvGeMatrix3d m;
  EXPECT_EQ(forReference.parentTransformOfChild(viewport.get(), line, m), eWrongObjectType);
  EXPECT_EQ(forViewport.parentTransformOfChild(r1.openOrThrow().get(), line, m),
            eWrongObjectType);
  ASSERT_EQ(forViewport.parentTransformOfChild(viewport.get(), line, m), eOk);
  EXPECT_TRUE(m.isEqualTo(kvdbViewportModelToPaperTransform(viewport.get())));
  EXPECT_FALSE(m.isEqualTo(KvGeMatrix3d()));
  const KvSmartPtr<KvDbCompoundObjectId> throughViewport = KvDbCompoundObjectId::create();
  throughViewport->impl().setPathFromIds({vp, r1, line}, database.get());
  EXPECT_TRUE(throughViewport->transform().isEqualTo(
      kvdbViewportModelToPaperTransform(viewport.get()) * insertTransformOf(r1)));
}

}  // namespace

}  // namespace kvdbcompoundobjectidtest
