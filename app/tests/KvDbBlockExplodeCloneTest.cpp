// Exploding block references into block records (deep clone, "*E" for what resists the matrix),
// cloning records into other tables under the bind, attach and copy naming rules, and the draw
// order of blocks with its round trip through DWG and DXF files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbEllipse.h"
#include "KvDbEngineTest.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbSortentsTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbText.h"
#include "KvDbUCSTableRecord.h"
#include "KvHandleTree.h"
#include "KvIndependentReader.h"
#include "KvRxEvent.h"

namespace kvdbblockexplodeclonetest {

namespace {

constexpr double kPi = 3.14159265358979323846;

KvString text(const char* narrow) { return KvString(narrow, kvCodePageUtf8); }

// Records the deep-clone events it hears, in order.
class RecordingReactor : public KvRxEventReactor {
 public:
  void cloneStarting(KvDbDatabase*, KvDbIdMapping&) override { events.push_back("begin"); }
  void cloneTranslationStarting(KvDbIdMapping&) override { events.push_back("xlation"); }
  void cloneFinished(KvDbIdMapping&) override { events.push_back("end"); }
  void cloneAborted(KvDbIdMapping&) override { events.push_back("abort"); }
  std::vector<std::string> events;
};

class KvDbBlockExplode : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    reactor = KvSmartPtr<RecordingReactor>(new KvRxObjectImpl<RecordingReactor>(), kvAdopt);
    KvRxEventImpl::query(kvrxEventService().get())->addReactor(reactor.get());
  }
  void TearDown() override {
    KvRxEventImpl::query(kvrxEventService().get())->removeReactor(reactor.get());
    reactor = nullptr;
    KvDbDrawingEngineTest<>::TearDown();
  }

  KvDbBlockTableRecordPtr block(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
    return openAs<KvDbBlockTableRecord>(id, mode);
  }
  KvDbObjectId addBlock(KvDbDatabase* drawing, const KvChar* name) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return openAs<KvDbSymbolTable>(drawing->blockTableId())->addRecord(record.get());
  }
  KvDbObjectId addLine(KvDbObjectId to, KvGePoint3d from, KvGePoint3d end) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(from);
    line->putEndPoint(end);
    return block(to)->addEntity(line.get());
  }
  KvDbObjectId addCircle(KvDbObjectId to, KvGePoint3d center) {
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putCenter(center);
    circle->putRadius(1.0);
    return block(to)->addEntity(circle.get());
  }
  // A text scales only uniformly and does not explode: what resists a non-uniform matrix.
  KvDbObjectId addText(KvDbObjectId to, KvGePoint3d at) {
    const KvSmartPtr<KvDbText> label = KvDbText::createInstance();
    label->putPosition(at);
    label->putHeight(1.0);
    label->putTextString(KvString(u"A"));
    return block(to)->addEntity(label.get());
  }
  KvDbObjectId addInsert(KvDbObjectId to, KvDbObjectId of, KvGePoint3d at,
                         std::array<double, 3> scale = {1, 1, 1}, double rotation = 0) {
    const KvDbBlockReferencePtr reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(of);
    reference->putPosition(at);
    reference->putScaleFactors(scale[0], scale[1], scale[2]);
    reference->putRotation(rotation);
    return block(to)->addEntity(reference.get());
  }
  std::vector<KvDbObjectId> liveEntities(KvDbObjectId of) {
    std::vector<KvDbObjectId> ids;
    const KvDbBlockTableRecordPtr record = block(of, KvDb::openForReading);
    for (KvDbObjectIteratorPtr it = record->newEntityIterator(); !it->done(); it->step())
      ids.push_back(it->objectId());
    return ids;
  }
  template <class T>
  std::vector<KvSmartPtr<T>> entitiesOf(KvDbObjectId of) {
    std::vector<KvSmartPtr<T>> found;
    for (KvDbObjectId id : liveEntities(of))
      if (auto typed = openAs<T>(id, KvDb::openForReading)) found.push_back(typed);
    return found;
  }
  // The names of the table's live blocks that begin with "*E".
  std::vector<std::string> leftoverBlocks() {
    std::vector<std::string> names;
    const auto table = openAs<KvDbSymbolTable>(database->blockTableId(), KvDb::openForReading);
    for (auto it = table->newIterator(true, true); !it->done(); it->step()) {
      const std::string name = openAs<KvDbSymbolTableRecord>(it->recordId(), KvDb::openForReading)
                                   ->fetchName()
                                   .toAnsi();
      if (name.rfind("*E", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // Live entities that belong to nothing: what a save would write as orphans.
  int orphanEntities() {
    int count = 0;
    const KvHandleTree* tree = kvdbHandleTree(database.get());
    for (KvHandleTreeIterator it(*tree); !it.done(); it.next()) {
      KvDbStub* stub = it.current();
      if (!stub || stub->hasFlag(KvDbStubFlags::kErased | KvDbStubFlags::kGone)) continue;
      const KvDbObject* object = stub->object();
      if (object && KvSmartPtr<KvDbEntity>::queryFrom(object) && stub->owner().isNull()) ++count;
    }
    return count;
  }

  KvSmartPtr<RecordingReactor> reactor;
};

struct ExplodeCase {
  const char* name;
  std::array<double, 3> scale;
  double rotation;
  // Where the nested insert at (1, 0, 0) of the block lands, and its scale.
  KvGePoint3d nestedAt;
  std::array<double, 3> nestedScale;
  bool withText;
  // The text resists the matrix and goes into "*E".
  bool leftover;
};

// A block holding a nested insert (and a text) exploded into model space by a reference at the
// origin: the identity gives plain clones; a rotation and a mirror transform the nested insert in
// place; a non-uniform scale copies it through the nested route, and the text, which can
// neither scale non-uniformly nor explode, ends untransformed in a "*E" block inserted with the
// reference's matrix.
TEST_F(KvDbBlockExplode, PlacesTheBlocksEntitiesUnderTheInsertionMatrix) {
  const ExplodeCase cases[] = {
      {"identity", {1, 1, 1}, 0, {1, 0, 0}, {1, 1, 1}, true, false},
      {"rotation", {1, 1, 1}, kPi / 2, {0, 1, 0}, {1, 1, 1}, false, false},
      {"mirror", {-1, 1, 1}, 0, {-1, 0, 0}, {-1, 1, 1}, false, false},
      {"non-uniform", {2, 1, 1}, 0, {2, 0, 0}, {2, 1, 1}, true, true},
  };
  const KvDbObjectId inner = addBlock(database.get(), u"Inner");
  addLine(inner, {0, 0, 0}, {1, 0, 0});
  for (const ExplodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId space = addBlock(database.get(), text(c.name).c_str());
    const KvDbObjectId outer = addBlock(database.get(), (KvString(u"Outer ") + text(c.name)).c_str());
    addInsert(outer, inner, {1, 0, 0});
    if (c.withText) addText(outer, {5, 0, 0});
    const KvDbObjectId reference = addInsert(space, outer, {0, 0, 0}, c.scale, c.rotation);
    reactor->events.clear();

    KvArray<KvDbObjectId> ids;
    ASSERT_EQ(openAs<KvDbBlockReference>(reference, KvDb::openForReading)
                  ->explodeToBlock(block(space).get(), &ids),
              eOk);
    EXPECT_EQ(reactor->events, (std::vector<std::string>{"begin", "xlation", "end"}));

    // The reference stays; the clones come after it.
    const std::vector<KvDbObjectId> after = liveEntities(space);
    ASSERT_EQ(after.size(), size_t(1 + ids.length()));
    for (int32_t i = 0; i < ids.length(); ++i)
      EXPECT_EQ(after[size_t(i) + 1], ids[i]);

    // The nested insert, placed by the matrix.
    std::vector<KvDbBlockReferencePtr> nested;
    KvDbBlockReferencePtr leftoverReference;
    for (const auto& r : entitiesOf<KvDbBlockReference>(space)) {
      if (r->id() == reference) continue;
      if (r->blockRecordId() == inner)
        nested.push_back(r);
      else
        leftoverReference = r;
    }
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_TRUE(nested[0]->fetchPosition().isEqualTo(c.nestedAt))
        << nested[0]->fetchPosition().x << " " << nested[0]->fetchPosition().y;
    const auto scale = nested[0]->fetchScaleFactors();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(scale[i], c.nestedScale[i], 1e-9) << i;

    const std::vector<KvSmartPtr<KvDbText>> texts = entitiesOf<KvDbText>(space);
    if (!c.withText) {
      EXPECT_TRUE(texts.empty());
      EXPECT_FALSE(leftoverReference);
    } else if (!c.leftover) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_TRUE(texts[0]->fetchPosition().isEqualTo(KvGePoint3d(5, 0, 0)));
      EXPECT_FALSE(leftoverReference);
    } else {
      EXPECT_TRUE(texts.empty());
      ASSERT_TRUE(leftoverReference);
      const auto leftover = block(leftoverReference->blockRecordId(), KvDb::openForReading);
      const std::string leftoverName = leftover->fetchName().toAnsi();
      EXPECT_EQ(leftoverName.rfind("*E", 0), 0u) << leftoverName;
      EXPECT_TRUE(leftover->isAnonymous());
      const auto kept = entitiesOf<KvDbText>(leftover->id());
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_TRUE(kept[0]->fetchPosition().isEqualTo(KvGePoint3d(5, 0, 0)));
      EXPECT_TRUE(leftoverReference->insertTransform().isEqualTo(
          openAs<KvDbBlockReference>(reference, KvDb::openForReading)->insertTransform()));
    }
    EXPECT_EQ(leftoverBlocks().size(), c.leftover ? 1u : 0u);
    // A clone replaced by its transformed copy is erased, not left without owner.
    EXPECT_EQ(orphanEntities(), 0);
    // The clones are new objects: the block keeps its own.
    EXPECT_EQ(liveEntities(outer).size(), c.withText ? 2u : 1u);
  }
}

// Lines and circles take the insertion matrix themselves: a rotation moves them in place and a
// non-uniform scale turns the circle into an ellipse copy; neither leaves anything in "*E".
TEST_F(KvDbBlockExplode, LinesAndCirclesFollowTheMatrixWithoutALeftoverBlock) {
  const struct {
    const char* name;
    std::array<double, 3> scale;
    double rotation;
    KvGePoint3d lineStart, lineEnd, center;
    double major, minor;  // radius of the circle, or the axes of the ellipse it became
  } cases[] = {
      {"turned", {1, 1, 1}, kPi / 2, {10, 0, 0}, {10, 1, 0}, {10, 5, 0}, 1, 1},
      {"turned and scaled", {2, 2, 2}, kPi, {10, 0, 0}, {8, 0, 0}, {0, 0, 0}, 2, 2},
      {"stretched", {2, 1, 1}, 0, {10, 0, 0}, {12, 0, 0}, {20, 0, 0}, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId shape = addBlock(database.get(), (KvString(u"Shape ") + text(c.name)).c_str());
    addLine(shape, {0, 0, 0}, {1, 0, 0});
    addCircle(shape, {5, 0, 0});
    const KvDbObjectId space = addBlock(database.get(), text(c.name).c_str());
    const KvDbObjectId reference = addInsert(space, shape, {10, 0, 0}, c.scale, c.rotation);
    KvArray<KvDbObjectId> ids;
    ASSERT_EQ(openAs<KvDbBlockReference>(reference, KvDb::openForReading)
                  ->explodeToBlock(block(space).get(), &ids),
              eOk);
    EXPECT_EQ(ids.length(), 2);
    EXPECT_TRUE(leftoverBlocks().empty());
    EXPECT_EQ(orphanEntities(), 0);
    const auto lines = entitiesOf<KvDbLine>(space);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]->fetchStartPoint().isEqualTo(c.lineStart));
    EXPECT_TRUE(lines[0]->fetchEndPoint().isEqualTo(c.lineEnd));
    const auto circles = entitiesOf<KvDbCircle>(space);
    const auto ellipses = entitiesOf<KvDbEllipse>(space);
    if (c.major == c.minor) {
      ASSERT_EQ(circles.size(), 1u);
      EXPECT_TRUE(ellipses.empty());
      EXPECT_TRUE(circles[0]->fetchCenter().isEqualTo(c.center));
      EXPECT_NEAR(circles[0]->fetchRadius(), c.major, 1e-9);
    } else {
      EXPECT_TRUE(circles.empty());
      ASSERT_EQ(ellipses.size(), 1u);
      EXPECT_TRUE(ellipses[0]->fetchCenter().isEqualTo(c.center));
      EXPECT_NEAR(ellipses[0]->fetchMajorAxis().length(), c.major, 1e-9);
      EXPECT_NEAR(ellipses[0]->fetchMajorAxis().length() * ellipses[0]->fetchRadiusRatio(),
                  c.minor, 1e-9);
    }
  }
}

// When nothing can be placed the clone is rolled back: the space is as it was, no "*E" block is
// left, and the abort follows the translation's begin.
TEST_F(KvDbBlockExplode, NothingPlacedRollsBackAndAborts) {
  const KvDbObjectId outer = addBlock(database.get(), u"Label");
  addText(outer, {0, 0, 0});
  const KvDbObjectId space = database->modelSpaceBlockId();
  const KvDbObjectId reference = addInsert(space, outer, {3, 0, 0}, {2, 1, 1});
  const size_t before = liveEntities(space).size();
  EXPECT_EQ(openAs<KvDbBlockReference>(reference, KvDb::openForReading)
                ->explodeToBlock(block(space).get()),
            eCannotExplodeEntity);
  EXPECT_EQ(reactor->events, (std::vector<std::string>{"begin", "xlation", "abort"}));
  EXPECT_EQ(liveEntities(space).size(), before);
  EXPECT_TRUE(leftoverBlocks().empty());
}

// An empty block explodes to nothing without a single event; a non-explodable one is refused.
TEST_F(KvDbBlockExplode, EmptyBlockFiresNothing) {
  const KvDbObjectId empty = addBlock(database.get(), u"Empty");
  const KvDbObjectId reference = addInsert(database->modelSpaceBlockId(), empty, {0, 0, 0});
  EXPECT_EQ(openAs<KvDbBlockReference>(reference)->explodeToOwnerSpace(), eOk);
  EXPECT_TRUE(reactor->events.empty());
}

// Exploding into the owner needs scale factors of one magnitude; signs do not matter.
TEST_F(KvDbBlockExplode, OwnerSpaceExplodeNeedsEqualMagnitudes) {
  struct {
    std::array<double, 3> scale;
    KvResult result;
  } const cases[] = {
      {{1, 1, 1}, eOk}, {{2, -2, 2}, eOk}, {{2, 3, 2}, eNotApplicable}, {{1, 1, 1.5}, eNotApplicable}};
  const KvDbObjectId inner = addBlock(database.get(), u"Inner");
  const KvDbObjectId outer = addBlock(database.get(), u"Outer");
  addInsert(outer, inner, {1, 0, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale[1]);
    const KvDbObjectId space = database->modelSpaceBlockId();
    const KvDbObjectId reference = addInsert(space, outer, {0, 0, 0}, c.scale);
    const size_t before = liveEntities(space).size();
    EXPECT_EQ(openAs<KvDbBlockReference>(reference)->explodeToOwnerSpace(), c.result);
    EXPECT_EQ(liveEntities(space).size(), before + (c.result == eOk ? 1 : 0));
  }
  const KvDbBlockReferencePtr loose = KvDbBlockReference::createInstance();
  loose->putBlockRecordId(outer);
  EXPECT_EQ(loose->explodeToOwnerSpace(), eNotInDatabase);
}

// --- cloning records into another table ---------------------------------------------------------

class KvDbRecordCloning : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    source = newDatabase();
    source->createDefaultObjects(0);
    front = addUcs(source.get(), u"Front");
    const KvDbBlockTableRecordPtr site = KvDbBlockTableRecord::createInstance();
    site->putName(KvString(u"Site"));
    siteId = openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(site.get());
  }
  void TearDown() override {
    source = nullptr;
    KvDbDrawingEngineTest<>::TearDown();
  }
  KvDbObjectId addUcs(KvDbDatabase* drawing, const KvChar* name) {
    const auto ucs = KvDbUCSTableRecord::createInstance();
    ucs->putName(KvString(name));
    return openAs<KvDbSymbolTable>(drawing->ucsTableId())->addRecord(ucs.get());
  }
  // Clones Front into the drawing's UCS table under the context and mode, and attaches it; the
  // pair the map ends with.
  KvDbCloneIdPair cloneFront(int32_t context, int32_t mode, KvDbObjectId xrefBlock,
                        KvDbObjectId destinationTable = KvDbObjectId()) {
    KvStaticRxObject<KvDbIdMappingImpl> map(source.get(), database.get(), context);
    map.setDuplicatePolicy(mode);
    map.setContextBlockId(xrefBlock);
    if (destinationTable.isNull()) {
      source->mapStandardObjects(map);
      destinationTable = database->ucsTableId();
    } else {
      KvDbCloneIdPair table{source->ucsTableId(), destinationTable};
      table.ownerTranslated = true;
      map.record(table);
    }
    openAs<KvDbSymbolTableRecord>(front, KvDb::openForReading)
        ->copyForOtherDatabase(openAs<KvDbObject>(destinationTable, KvDb::openForReading).get(),
                               map, true);
    kvdbTranslateCloneOwners(map);
    KvDbCloneIdPair pair{front, KvDbObjectId()};
    EXPECT_TRUE(map.lookup(pair));
    return pair;
  }
  std::string nameOf(KvDbObjectId id) {
    return openAs<KvDbSymbolTableRecord>(id, KvDb::openForReading)->fetchName().toAnsi();
  }
  KvDbObjectId ucsNamed(const KvChar* name) {
    return openAs<KvDbSymbolTable>(database->ucsTableId(), KvDb::openForReading)
        ->fetchRecordId(KvString(name));
  }

  KvSmartPtr<KvDbDatabase> source;
  KvDbObjectId front;
  KvDbObjectId siteId;
};

// Binding names the clone after the xref with the first free number; attaching makes it
// depend on the xref (0x10) and resolved (0x20); a copy in rename mode prefixes the number alone.
TEST_F(KvDbRecordCloning, BindAttachAndRenameNameTheClone) {
  struct {
    const char* what;
    int32_t context;
    int32_t mode;
    bool xref;
    const char* expected;
    uint8_t flags;
  } const cases[] = {
      {"bind", KvDbCloneContext::kXrefBind, 1, true, "Site$0$Front", 0},
      {"bind again", KvDbCloneContext::kXrefBind, 1, true, "Site$1$Front", 0},
      {"attach", KvDbCloneContext::kXrefAttach, 1, true, "Site|Front", 0x30},
      {"copy over Front", KvDbCloneContext::kXrefInsert, 4, false, "$0$Front", 0},
      {"copy over $0$Front", KvDbCloneContext::kXrefInsert, 4, false, "$1$Front", 0},
  };
  addUcs(database.get(), u"Front");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbCloneIdPair pair = cloneFront(c.context, c.mode, c.xref ? siteId : KvDbObjectId());
    ASSERT_FALSE(pair.value.isNull());
    EXPECT_TRUE(pair.cloned);
    EXPECT_TRUE(pair.ownerTranslated);
    EXPECT_EQ(nameOf(pair.value), c.expected);
    EXPECT_EQ(ucsNamed(text(c.expected).c_str()), pair.value);
    const auto record = openAs<KvDbSymbolTableRecord>(pair.value, KvDb::openForReading);
    EXPECT_EQ(KvDbSymbolTableRecordImpl::of(record.get())->flagBits() & 0x30, c.flags);
    if (c.flags) {
      EXPECT_EQ(KvDbSymbolTableRecordImpl::of(record.get())->xrefBlockId_, siteId);
    }
  }
}

// In ignore mode the copy stands for the record of its name: the pair maps to it, and the copy,
// which belongs to no table, is erased instead of being written without owner. A record the
// destination table refuses (wrong class) ends the rename at once, mapped to nothing.
TEST_F(KvDbRecordCloning, CollisionsAndRefusalsSettleWithoutOrphans) {
  const KvDbObjectId existing = addUcs(database.get(), u"Front");
  KvDbCloneIdPair ignored = cloneFront(KvDbCloneContext::kXrefInsert, 1, KvDbObjectId());
  EXPECT_EQ(ignored.value, existing);
  EXPECT_FALSE(ignored.cloned);

  KvDbCloneIdPair refused =
      cloneFront(KvDbCloneContext::kXrefBind, 1, siteId, database->layerTableId());
  EXPECT_TRUE(refused.value.isNull());
  EXPECT_FALSE(refused.cloned);
  const auto layers = openAs<KvDbSymbolTable>(database->layerTableId(), KvDb::openForReading);
  EXPECT_TRUE(layers->fetchRecordId(KvString(u"Site$0$Front")).isNull());
  EXPECT_TRUE(ucsNamed(u"Site$0$Front").isNull());
}

// --- block records copied into another database ------------------------------------------------

class KvDbBlockRecordCopy : public KvDbRecordCloning {
 protected:
  KvDbObjectId addXref(KvDbDatabase* drawing, const KvChar* name, uint8_t kind, bool resolved,
                       bool unloaded) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    const KvDbObjectId id = openAs<KvDbSymbolTable>(drawing->blockTableId())->addRecord(record.get());
    KvDbBlockTableRecordImpl* r = KvDbBlockTableRecordImpl::of(record.get());
    r->flags_ = uint8_t(kind | (resolved ? 0x20 : 0));
    if (unloaded) r->statusWord_ |= KvDbBlockStatus::kUnloaded;
    return id;
  }
  KvDbObjectPtr copy(KvDbObjectId record, KvDbIdMapping& map) {
    return openAs<KvDbBlockTableRecord>(record, KvDb::openForReading)
        ->copyForOtherDatabase(nullptr, map, true);
  }
};

// While binding, references the destination knows by name stand for themselves and overlays all
// become one "*U" block; a copied loaded and resolved reference is unresolved, an unloaded one
// keeps its flag; a record is copied once per map.
TEST_F(KvDbBlockRecordCopy, ReferencesMapOntoTheDestination) {
  const KvDbObjectId known = addXref(source.get(), u"Plan", KvDbBlockFlags::kExternalReference,
                                     true, false);
  const KvDbObjectId there = addXref(database.get(), u"Plan", KvDbBlockFlags::kExternalReference,
                                     true, false);
  const KvDbObjectId overlayA = addXref(source.get(), u"OverA", KvDbBlockFlags::kOverlaidReference,
                                        true, false);
  const KvDbObjectId overlayB = addXref(source.get(), u"OverB", KvDbBlockFlags::kOverlaidReference,
                                        true, false);
  const KvDbObjectId loaded = addXref(source.get(), u"Loaded", KvDbBlockFlags::kExternalReference,
                                      true, false);
  const KvDbObjectId unloaded = addXref(source.get(), u"Unloaded",
                                        KvDbBlockFlags::kExternalReference, true, true);

  KvStaticRxObject<KvDbIdMappingImpl> map(source.get(), database.get(), KvDbCloneContext::kXrefBind);
  map.setContextBlockId(siteId);
  EXPECT_FALSE(copy(known, map));
  EXPECT_EQ(kvdbCloneIdOf(map, known), there);

  EXPECT_FALSE(copy(overlayA, map));
  EXPECT_FALSE(copy(overlayB, map));
  const KvDbObjectId substitute = kvdbCloneIdOf(map, overlayA);
  ASSERT_FALSE(substitute.isNull());
  EXPECT_EQ(kvdbCloneIdOf(map, overlayB), substitute);
  EXPECT_TRUE(openAs<KvDbBlockTableRecord>(substitute, KvDb::openForReading)->isAnonymous());

  const KvDbObjectPtr loadedCopy = copy(loaded, map);
  ASSERT_TRUE(loadedCopy);
  EXPECT_FALSE(KvDbBlockTableRecordImpl::of(loadedCopy.get())->flags_ & 0x20);
  EXPECT_FALSE(copy(loaded, map)) << "a second copy through the same map";
  const KvDbObjectPtr unloadedCopy = copy(unloaded, map);
  ASSERT_TRUE(unloadedCopy);
  EXPECT_TRUE(KvDbBlockTableRecordImpl::of(unloadedCopy.get())->flags_ & 0x20);
}

// --- draw order ---------------------------------------------------------------------------------

class KvDbDrawOrder : public KvDbBlockExplode {
 protected:
  std::vector<KvDbObjectId> sortedOf(KvDbDatabase* drawing, bool skipErased = true) {
    std::vector<KvDbObjectId> ids;
    const auto space = openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId(), KvDb::openForReading);
    for (auto it = space->newEntityIterator(true, skipErased, true); !it->done();
         it->step(true, skipErased))
      ids.push_back(it->objectId());
    return ids;
  }
  static std::vector<uint64_t> handlesOf(const std::vector<KvDbObjectId>& ids) {
    std::vector<uint64_t> handles;
    for (const KvDbObjectId& id : ids)
      handles.push_back(id.handle().value());
    return handles;
  }
  // Three lines a, b, c in model space, drawn c, b, a.
  void buildReversed() {
    const KvDbObjectId space = database->modelSpaceBlockId();
    a = addLine(space, {0, 0, 0}, {1, 0, 0});
    b = addLine(space, {0, 1, 0}, {1, 1, 0});
    c = addLine(space, {0, 2, 0}, {1, 2, 0});
    const auto table = block(space)->sortentsTable(true, KvDb::openForWriting);
    ASSERT_TRUE(table);
    KvArray<KvDbObjectId> order;
    order.pushBack(c);
    order.pushBack(b);
    order.pushBack(a);
    table->applyRelativeOrder(order);
  }
  KvDbObjectId a, b, c;
};

// The draw-order iterator follows the table, the list keeps its order, an erased entity is
// passed over only when asked, and an entity that left the block drops out of the table when
// the block is synchronised.
TEST_F(KvDbDrawOrder, IteratorFollowsTheTableAndSyncDropsStaleEntries) {
  buildReversed();
  EXPECT_EQ(sortedOf(database.get()), (std::vector<KvDbObjectId>{c, b, a}));
  EXPECT_EQ(liveEntities(database->modelSpaceBlockId()), (std::vector<KvDbObjectId>{a, b, c}));

  // A new entity comes last in both orders, with no entry of its own.
  const KvDbObjectId d = addLine(database->modelSpaceBlockId(), {0, 3, 0}, {1, 3, 0});
  EXPECT_EQ(sortedOf(database.get()), (std::vector<KvDbObjectId>{c, b, a, d}));

  openAs<KvDbEntity>(b)->setErased(true);
  EXPECT_EQ(sortedOf(database.get()), (std::vector<KvDbObjectId>{c, a, d}));
  EXPECT_EQ(sortedOf(database.get(), false), (std::vector<KvDbObjectId>{c, b, a, d}));

  const auto space = block(database->modelSpaceBlockId());
  auto table = space->sortentsTable(false);
  ASSERT_TRUE(table);
  KvDbHandle handle;
  EXPECT_TRUE(table->sortHandleOf(c, handle));
  const int32_t entries = table->entryCount();
  // c leaves the block's list; the table still holds its entry until the block syncs.
  KvDbBlockTableRecordImpl::of(space.get())->entities().removeEntityId(c);
  // The blocks an entity left are synchronised once each, however often they are named.
  KvArray<KvDbBlockTableRecord*> left;
  left.pushBack(space.get());
  left.pushBack(space.get());
  kvdbSyncSortentsOfBlocks(left, nullptr);
  EXPECT_FALSE(table->sortHandleOf(c, handle));
  EXPECT_EQ(table->entryCount(), entries - 1);
  table = nullptr;
  space->downgradeToRead();
  EXPECT_EQ(sortedOf(database.get()), (std::vector<KvDbObjectId>{a, d}));
}

// Exploded into the reference's own owner with an id array, the clones come in the block's draw
// order (DRAWORDERCTL 3), not in its list order.
TEST_F(KvDbDrawOrder, ExplodeIdsFollowTheBlocksDrawOrder) {
  const KvDbObjectId inner = addBlock(database.get(), u"Inner");
  addLine(inner, {0, 0, 0}, {1, 0, 0});
  const KvDbObjectId outer = addBlock(database.get(), u"Outer");
  KvArray<KvDbObjectId> reversed;
  for (double x : {1.0, 2.0, 3.0})
    reversed.insertAtIndex(0, addInsert(outer, inner, {x, 0, 0}));
  block(outer)->sortentsTable(true, KvDb::openForWriting)->applyRelativeOrder(reversed);
  const KvDbObjectId space = database->modelSpaceBlockId();
  const KvDbObjectId reference = addInsert(space, outer, {0, 0, 0});
  KvArray<KvDbObjectId> ids;
  ASSERT_EQ(openAs<KvDbBlockReference>(reference, KvDb::openForReading)
                ->explodeToBlock(block(space).get(), &ids),
            eOk);
  std::vector<double> xs;
  for (const KvDbObjectId& id : ids)
    xs.push_back(openAs<KvDbBlockReference>(id, KvDb::openForReading)->fetchPosition().x);
  EXPECT_EQ(xs, (std::vector<double>{3, 2, 1}));
}

// A record without extension dictionary has no table unless asked to make one; the made table
// names its block.
TEST_F(KvDbDrawOrder, TableIsMadeOnlyWhenAsked) {
  const KvDbObjectId space = database->modelSpaceBlockId();
  EXPECT_FALSE(block(space)->sortentsTable(false));
  const auto made = block(space)->sortentsTable(true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->owningBlockId(), space);
  EXPECT_FALSE(block(space)->extensionDictionaryId().isNull());
}

// The order survives DWG 2018 and DXF 2018 files, and the independent reader finds the DXF
// clean.
TEST_F(KvDbDrawOrder, RoundTripsThroughDwgAndDxf2018) {
  buildReversed();
  const std::vector<uint64_t> expected = handlesOf(sortedOf(database.get()));
  for (int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1032);
    ASSERT_TRUE(stream);
    if (fileType == 1 && kvHaveIndependentReader()) {
      const std::string path = ::testing::TempDir() + "kv_draw_order.dxf";
      std::ofstream(path, std::ios::binary) << contentsOf(stream.get());
      const KvIndependentVerdict verdict = kvIndependentAudit({path});
      EXPECT_EQ(verdict.status, 0);
      EXPECT_EQ(verdict.findings, "");
      std::remove(path.c_str());
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const auto space =
        openAs<KvDbBlockTableRecord>(loaded->modelSpaceBlockId(), KvDb::openForReading);
    const auto table = space->sortentsTable(false);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->owningBlockId(), loaded->modelSpaceBlockId());
    EXPECT_EQ(handlesOf(sortedOf(loaded.get())), expected);
  }
}

}  // namespace

}  // namespace kvdbblockexplodeclonetest
