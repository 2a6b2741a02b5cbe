// External references end to end: referenced drawings written by the tests into a temporary
// folder, found through the host's file search, read by the engine's own reader and merged into
// the host; missing, damaged, vetoed and circular references; separating and re-merging; and a
// host with an attached reference converted to DWG and DXF without changing the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KvApLongTransactionManagerImpl.h"
#include "KvAppTestSupport.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbGraph.h"
#include "KvDbIOModule.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbKit.h"
#include "KvDbLayerStateManager.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLongTransaction.h"
#include "KvDbMaterial.h"
#include "KvDbPathNames.h"
#include "KvDbRegAppTable.h"
#include "KvDbStandardRecordRepair.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDbXrefGraph.h"
#include "KvDbXrefResolve.h"
#include "KvDbXrefResolver.h"
#include "KvError.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvRxEvent.h"
#include "KvTestStreams.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"
#include "KvqServices.h"

namespace kvdbxreftest {

namespace {

using KvDb::DwgVersion;

KvSmartPtr<KvMemoryStream> newStream(const std::string& bytes = std::string()) {
  KvSmartPtr<KvMemoryStream> s(new KvRxObjectImpl<KvMemoryStreamImpl<KvMemoryStream>>(), kvAdopt);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

std::string save(KvDbDatabase* db, int32_t fileType, DwgVersion version) {
  const auto stream = newStream();
  db->saveToStream(stream.get(), fileType, version, false, 16);
  return kvTestContentsOf(stream.get());
}

KvDbSymbolTablePtr table(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  return KvDbSymbolTable::cast(id.openOrThrow(mode).get());
}

KvDbBlockTableRecordPtr block(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  return KvDbBlockTableRecord::query(id.openOrThrow(mode).get());
}

// The record's flag byte.
uint8_t flagsOf(KvDbObjectId id) {
  return KvDbSymbolTableRecordImpl::of(id.openOrThrow().get())->flagBits();
}

uint16_t stateOf(KvDbObjectId id) {
  return KvDbBlockTableRecordImpl::of(block(id).get())->statusWord_;
}

// Every name of a table, in table order.
std::vector<std::string> namesOf(KvDbObjectId tableId) {
  std::vector<std::string> names;
  for (auto it = table(tableId)->newIterator(); !it->done(); it->step())
    names.push_back(utf8Of(it->openRecord()->fetchName()));
  return names;
}

// What a save could change of the host and its reference: every record of the tables with its
// flags, the reference block's state, path and attachment, and the layer states.
std::string snapshot(KvDbDatabase* db, KvDbObjectId plan) {
  std::string text;
  for (const KvDbObjectId& tableId :
       {db->blockTableId(), db->layerTableId(), db->linetypeTableId(), db->textStyleTableId(),
        db->dimStyleTableId(), db->regAppTableId()}) {
    for (auto it = table(tableId)->newIterator(); !it->done(); it->step()) {
      const auto record = it->openRecord();
      text += utf8Of(record->fetchName()) + ":" +
              std::to_string(KvDbSymbolTableRecordImpl::of(record.get())->flagBits()) + " ";
    }
    text += "\n";
  }
  const KvDbBlockTableRecordPtr reference = block(plan);
  text += std::to_string(KvDbBlockTableRecordImpl::of(reference.get())->statusWord_) + " " +
          utf8Of(reference->fetchPathName()) + (reference->xrefDatabase() ? " attached" : "") +
          "\n";
  const KvDbObjectId states = kvdbLayerStatesDictionaryId(db, false);
  if (!states.isNull()) {
    const auto dictionary = KvDbDictionary::cast(states.openOrThrow().get());
    for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance())
      text += utf8Of(it->key()) + (it->id().objectErased() ? "(erased) " : " ");
  }
  // The named objects, the dictionary variables among them.
  text += "\n";
  const auto named = KvDbDictionary::cast(db->namedObjectsDictionaryId().openOrThrow().get());
  for (auto it = named->createIterator(); !it->atEnd(); it->advance()) {
    if (it->id().objectErased()) continue;
    text += utf8Of(it->key()) + " ";
    if (!(it->key() == KvString(u"AcDbVariableDictionary"))) continue;
    const auto variables = KvDbDictionary::cast(it->id().openOrThrow().get());
    for (auto v = variables->createIterator(); !v->atEnd(); v->advance())
      if (!v->id().objectErased()) text += "[" + utf8Of(v->key()) + "] ";
  }
  return text;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class RecordingReactor : public KvEditorReactor {
 public:
  void xrefOperationStarting(KvDbDatabase*, int32_t, const KvArray<KvDbObjectId>&,
                             const KvArray<KvString>&, const KvArray<KvString>&,
                             bool& veto) override {
    events.push_back("starting");
    veto = vetoing;
  }
  void xrefOperationFinished(KvDbDatabase*, int32_t, const KvArray<KvDbObjectId>&,
                             const KvArray<KvString>&, const KvArray<KvString>&) override {
    events.push_back("finished");
  }
  void xrefOperationAborted(KvDbDatabase*, int32_t, const KvArray<KvDbObjectId>&,
                            const KvArray<KvString>&, const KvArray<KvString>&) override {
    events.push_back("aborted");
  }
  void xrefStage(int32_t stage, const KvString&) override {
    events.push_back("stage " + std::to_string(stage));
  }
  void xrefMergeAborted(KvDbDatabase*) override { events.push_back("merge aborted"); }
  void xrefMergeFinished(KvDbDatabase*) override { events.push_back("merge finished"); }
  void cloneAborted(KvDbIdMapping&) override { events.push_back("clone aborted"); }

  bool vetoing = false;
  std::vector<std::string> events;
};

// Every notification of a resolution, with what the operation and the copy were told.
class FullRecordingReactor : public RecordingReactor {
 public:
  void xrefOperationStarting(KvDbDatabase* host, int32_t kind, const KvArray<KvDbObjectId>& ids,
                             const KvArray<KvString>& names, const KvArray<KvString>& paths,
                             bool& veto) override {
    RecordingReactor::xrefOperationStarting(host, kind, ids, names, paths, veto);
    operationKind = kind;
    blockIds = ids;
    blockNames = names;
    blockPaths = paths;
  }
  void xrefMergeStarting(KvDbDatabase*, const KvString& name, KvDbDatabase* referenced) override {
    events.push_back("merge starting " + utf8Of(name));
    mergedDrawing = referenced;
  }
  void xrefMerged(KvDbDatabase*, KvDbDatabase*) override { events.push_back("merged"); }
  void cloneStarting(KvDbDatabase* destination, KvDbIdMapping& map) override {
    events.push_back("clone starting");
    cloneDestination = destination;
    context = map.cloneContext();
    contextBlock = map.contextBlockId();
    cloneSource = map.sourceDatabase();
  }
  void cloneTranslationStarting(KvDbIdMapping&) override { events.push_back("translation"); }
  void cloneFinished(KvDbIdMapping&) override { events.push_back("clone finished"); }

  int32_t operationKind = -1;
  KvArray<KvDbObjectId> blockIds;
  KvArray<KvString> blockNames, blockPaths;
  KvDbDatabase* mergedDrawing = nullptr;
  KvDbDatabase* cloneDestination = nullptr;
  KvDbDatabase* cloneSource = nullptr;
  int32_t context = 0;
  KvDbObjectId contextBlock;
};

class Xref : public ::testing::Test {
 protected:
  void SetUp() override {
    services = std::make_unique<KvqServices>();
    services->initializeKit();
    ASSERT_EQ(kvdbKitStartCount(), 1);
  }
  void TearDown() override {
    if (reactor) kvrxEventService()->removeReactor(reactor.get());
    reactor = nullptr;
    services.reset();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvSmartPtr<KvDbDatabase> newDrawing() { return services->newDatabase(true, 0); }

  // A drawing with a layer WALL, a linetype DASHED, a block DOOR and a layer state S1, written as
  // a DWG file of the folder.
  void writeReferenced(const std::string& path, const std::vector<std::string>& nested = {}) {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    {
      const KvSmartPtr<KvDbLayerTableRecord> wall = KvDbLayerTableRecord::createInstance();
      wall->putName(KvString(u"WALL"));
      table(db->layerTableId(), KvDb::openForWriting)->addRecord(wall.get());
      const KvSmartPtr<KvDbLinetypeTableRecord> dashed = KvDbLinetypeTableRecord::createInstance();
      dashed->putName(KvString(u"DASHED"));
      table(db->linetypeTableId(), KvDb::openForWriting)->addRecord(dashed.get());
      const KvDbBlockTableRecordPtr door = KvDbBlockTableRecord::createInstance();
      door->putName(KvString(u"DOOR"));
      table(db->blockTableId(), KvDb::openForWriting)->addRecord(door.get());
      const KvDbObjectId states = kvdbLayerStatesDictionaryId(db.get(), true);
      const KvSmartPtr<KvDbXrecord> state = KvDbXrecord::createInstance();
      KvDbDictionary::cast(states.openOrThrow(KvDb::openForWriting).get())
          ->store(KvString(u"S1"), state.get());
    }
    for (const std::string& name : nested)
      addReference(db.get(), name, name + ".dwg");
    writeWholeFile(path, bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
  }

  // A host read from plan.dwg, which refers to the host itself (BACK) and overlays over.dwg
  // (OVER); plan is the host's reference to it.
  KvSmartPtr<KvDbDatabase> hostOfCircularPlan(KvTempFolder& folder, KvDbObjectId& plan) {
    {
      const KvSmartPtr<KvDbDatabase> db = newDrawing();
      addReference(db.get(), "BACK", "host.dwg");
      addReference(db.get(), "OVER", "over.dwg", true);
      writeWholeFile(folder.path("plan.dwg"),
                     bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
    }
    writeReferenced(folder.path("over.dwg"));
    writeWholeFile(folder.path("host.dwg"), bytesOf("placeholder"));
    return host(folder, "plan.dwg", plan);
  }

  static std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  // An external reference block with an insert of it in model space.
  static KvDbObjectId addReference(KvDbDatabase* db, const std::string& name,
                                   const std::string& path, bool overlay = false) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(wideOf(name));
    record->putPathName(wideOf(path));
    record->blockImpl()->flags_ |=
        KvDbBlockFlags::kExternalReference | (overlay ? KvDbBlockFlags::kOverlaidReference : 0);
    const KvDbObjectId id =
        table(db->blockTableId(), KvDb::openForWriting)->addRecord(record.get());
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->applyDatabaseDefaults(db);
    insert->putBlockRecordId(id);
    block(db->modelSpaceBlockId(), KvDb::openForWriting)->addEntity(insert.get());
    return id;
  }

  // The host: a new drawing named as a file of the folder, with the reference PLAN.
  KvSmartPtr<KvDbDatabase> host(const KvTempFolder& folder, const std::string& path,
                                KvDbObjectId& plan) {
    KvSmartPtr<KvDbDatabase> db = newDrawing();
    db->setFileName(folder.name("host.dwg"));
    plan = addReference(db.get(), "PLAN", path);
    return db;
  }

  KvResult resolve(KvDbObjectId id) {
    return kvdbResolveXrefBlock(block(id, KvDb::openForWriting).get());
  }

  RecordingReactor& listen() {
    reactor = KvRxObjectImpl<RecordingReactor>::createObject();
    kvrxEventService()->addReactor(reactor.get());
    return *reactor;
  }

  bool warned(const std::string& part) const {
    for (const std::string& w : services->warnings())
      if (w.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<KvqServices> services;
  KvSmartPtr<RecordingReactor> reactor;
};

}  // namespace

TEST(XrefPaths, FileTitles) {
  const struct {
    const char16_t* path;
    const char16_t* title;
  } cases[] = {
      {u"C:\\dwg\\plan.dwg", u"plan"}, {u"plan", u"plan"}, {u"/srv/a.b/plan.v2.dwg", u"plan.v2"},
      {u"C:plan.dwg", u"plan"},        {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8Of(kvdbFileTitle(KvString(c.path))), utf8Of(KvString(c.title)));
}

TEST(XrefPaths, RelativeFoldersNormalisedPathsAndShares) {
  const struct {
    const char16_t* from;
    const char16_t* to;
    bool ok;
    const char16_t* relative;
  } folders[] = {
      {u"C:\\a\\", u"C:\\a\\x\\sub\\", true, u".\\x\\sub\\"},
      {u"C:\\a\\b\\", u"C:\\a\\x\\", true, u"..\\x\\"},
      {u"C:\\a\\", u"C:\\a\\", true, u".\\"},
      {u"C:\\a\\", u"D:\\a\\", false, u""},
  };
  for (const auto& c : folders) {
    KvString relative;
    EXPECT_EQ(kvdbRelativeFolderPath(KvString(c.from), KvString(c.to), relative), c.ok);
    if (c.ok) EXPECT_EQ(utf8Of(relative), utf8Of(KvString(c.relative)));
  }
  KvString path(u"C:\\a\\.\\b\\..\\c\\");
  EXPECT_TRUE(kvdbNormalizePath(path));
  EXPECT_EQ(utf8Of(path), "C:\\a\\c\\");
  KvString climbing(u"C:\\..\\c\\");
  EXPECT_FALSE(kvdbNormalizePath(climbing));
  EXPECT_TRUE(kvdbIsUncPath(KvString(u"\\\\srv\\share\\a.dwg")));
  EXPECT_FALSE(kvdbIsUncPath(KvString(u"\\\\\\srv")));
  EXPECT_FALSE(kvdbIsUncPath(KvString(u"C:\\a.dwg")));
  EXPECT_EQ(utf8Of(kvdbLookupPath(KvString(u"C:\\dwg\\plan.dwg"))), "/dwg/plan.dwg");
  EXPECT_EQ(utf8Of(kvdbLookupPath(KvString(u"sub\\n.dwg"))), "sub/n.dwg");
}

// The drawing's own node links to the references it inserts and to those not resolved yet; a
// resolved reference that only erased inserts name, and one nothing inserts, get no such edge.
TEST_F(Xref, TheGraphLinksTheDrawingToWhatItUsesOrHasStillToResolve) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  db->setFileName(KvString(u"C:\\dwg\\site.dwg"));
  {
    const KvSmartPtr<KvDbDatabase> empty = newDrawing();
    KvDbXrefGraph graph;
    KvDbXrefGraph::build(empty.get(), graph);
    EXPECT_EQ(graph.nodeCount(), 1);
    EXPECT_FALSE(graph.hasCycles());
  }
  auto setResolved = [](KvDbObjectId id) {
    block(id, KvDb::openForWriting)->blockImpl()->flags_ |= KvDbRecordFlags::kXrefResolved;
  };
  const KvDbObjectId unresolved = addReference(db.get(), "UNRESOLVED", "u.dwg");
  const KvDbObjectId used = addReference(db.get(), "USED", "used.dwg");
  setResolved(used);
  const KvDbObjectId erasedOnly = addReference(db.get(), "ERASED_ONLY", "e.dwg");
  setResolved(erasedOnly);
  for (auto it = block(db->modelSpaceBlockId())->newEntityIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbBlockReference> insert =
        KvSmartPtr<KvDbBlockReference>::queryFrom(it->entity().get());
    if (insert && insert->blockRecordId() == erasedOnly)
      insert->id().openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  KvDbObjectId unused;
  {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"UNUSED"));
    record->putPathName(KvString(u"n.dwg"));
    record->blockImpl()->flags_ |= KvDbBlockFlags::kExternalReference;
    unused = table(db->blockTableId(), KvDb::openForWriting)->addRecord(record.get());
  }
  KvDbXrefGraph graph;
  KvDbXrefGraph::build(db.get(), graph);
  ASSERT_EQ(graph.nodeCount(), 5);
  EXPECT_EQ(utf8Of(graph.xrefNodeAt(0)->name()), "site");
  const struct {
    const char* name;
    KvDbObjectId id;
    bool linkedFromTheDrawing;
    KvDb::XrefStatus status;
    bool referenced;  // block flag 0x40 after the build
  } rows[] = {
      {"unresolved", unresolved, true, KvDb::kXrfUnresolved, true},
      {"resolved and inserted", used, true, KvDb::kXrfResolved, true},
      {"resolved, only an erased insert", erasedOnly, false, KvDb::kXrfResolved, false},
      {"inserted nowhere", unused, false, KvDb::kXrfUnreferenced, false},
  };
  const KvDbGraphNode* first = graph.firstNode();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KvDbXrefGraphNode* node = graph.findNodeByBlockId(row.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->xrefStatus(), row.status);
    const bool linked = std::find(node->incoming().begin(), node->incoming().end(), first) !=
                        node->incoming().end();
    EXPECT_EQ(linked, row.linkedFromTheDrawing);
    EXPECT_EQ((flagsOf(row.id) & KvDbRecordFlags::kReferenced) != 0, row.referenced);
  }
  EXPECT_FALSE(graph.hasCycles());

  // Two references that nest each other close a circle.
  block(unresolved, KvDb::openForWriting)->addNestedXrefId(used);
  block(used, KvDb::openForWriting)->addNestedXrefId(unresolved);
  KvDbXrefGraph::build(db.get(), graph);
  EXPECT_EQ(graph.nodeCount(), 5);
  EXPECT_TRUE(graph.hasCycles());
  EXPECT_FALSE(graph.findNodeByBlockId(unresolved)->cycleOutgoing().isEmpty());
  EXPECT_FALSE(graph.findNodeByBlockId(used)->cycleOutgoing().isEmpty());
}

// References that cannot be resolved as they stand (unloaded, file not found) are linked from
// the drawing though nothing live inserts them; a nested block that two references list gets one
// node with an edge from each, and takes the referenced mark of a referenced lister; nested ids
// that do not open are passed over, and one that is no block record is refused.
TEST_F(Xref, TheGraphLinksUnresolvableReferencesAndSharesNestedNodes) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  KvDbXrefGraph graph;
  EXPECT_EQ(errorRaisedBy([&] { KvDbXrefGraph::build(nullptr, graph); }), eNoDatabase);
  ASSERT_NE(KvDbXrefGraphNode::staticClass(), nullptr);
  EXPECT_EQ(utf8Of(KvDbXrefGraphNode::staticClass()->className()), "KvDbXrefGraphNode");
  EXPECT_EQ(KvDbXrefGraphNode::staticClass()->parentClass(), KvDbGraphNode::staticClass());

  const KvDbObjectId unloaded = addReference(db.get(), "UNLOADED", "u.dwg");
  const KvDbObjectId missing = addReference(db.get(), "MISSING", "m.dwg");
  const KvDbObjectId lister = addReference(db.get(), "LISTER", "l.dwg");
  const KvDbObjectId second = addReference(db.get(), "SECOND", "s.dwg");
  block(unloaded, KvDb::openForWriting)->blockImpl()->flags_ |= KvDbRecordFlags::kXrefResolved;
  block(unloaded, KvDb::openForWriting)->blockImpl()->statusWord_ |= KvDbBlockStatus::kUnloaded;
  block(missing, KvDb::openForWriting)->blockImpl()->statusWord_ |= KvDbBlockStatus::kFileNotFound;
  for (auto it = block(db->modelSpaceBlockId())->newEntityIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbBlockReference> insert =
        KvSmartPtr<KvDbBlockReference>::queryFrom(it->entity().get());
    if (insert && (insert->blockRecordId() == unloaded || insert->blockRecordId() == missing ||
                   insert->blockRecordId() == second))
      insert->id().openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  KvDbObjectId nested, gone;
  for (KvDbObjectId* made : {&nested, &gone}) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(made == &nested ? u"NESTED" : u"GONE"));
    *made = table(db->blockTableId(), KvDb::openForWriting)->addRecord(record.get());
  }
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  block(lister, KvDb::openForWriting)->addNestedXrefId(gone);
  block(lister, KvDb::openForWriting)->addNestedXrefId(nested);
  block(second, KvDb::openForWriting)->addNestedXrefId(nested);

  KvDbXrefGraph::build(db.get(), graph);
  ASSERT_EQ(graph.nodeCount(), 6);
  const KvDbGraphNode* first = graph.firstNode();
  const auto linkedFrom = [](const KvDbGraphNode* node, const KvDbGraphNode* from) {
    return std::find(node->incoming().begin(), node->incoming().end(), from) !=
           node->incoming().end();
  };
  const struct {
    const char* name;
    KvDbObjectId id;
    KvDb::XrefStatus status;
  } unresolvable[] = {{"unloaded", unloaded, KvDb::kXrfUnloaded},
                      {"file not found", missing, KvDb::kXrfFileNotFound}};
  for (const auto& row : unresolvable) {
    SCOPED_TRACE(row.name);
    const KvDbXrefGraphNode* node = graph.findNodeByBlockId(row.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->xrefStatus(), row.status);
    EXPECT_TRUE(linkedFrom(node, first));
  }
  EXPECT_EQ(graph.findNodeByBlockId(gone), nullptr);
  const KvDbXrefGraphNode* shared = graph.findNodeByBlockId(nested);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(utf8Of(shared->name()), "NESTED");
  EXPECT_EQ(shared->incoming().length(), 2);
  EXPECT_TRUE(linkedFrom(shared, graph.findNodeByBlockId(lister)));
  EXPECT_TRUE(linkedFrom(shared, graph.findNodeByBlockId(second)));
  EXPECT_NE(flagsOf(nested) & KvDbRecordFlags::kReferenced, 0);
  EXPECT_FALSE(graph.hasCycles());

  block(second, KvDb::openForWriting)->addNestedXrefId(db->zeroLayerId());
  EXPECT_EQ(errorRaisedBy([&] { KvDbXrefGraph::build(db.get(), graph); }), eNotThatKindOfClass);
}

TEST_F(Xref, MergeGivesDependentRecordsLentRecordsAndLayerStates) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  KvDbObjectId plan;
  // The stored path is a Windows path: the file is found by its name beside the host.
  const KvSmartPtr<KvDbDatabase> db = host(folder, "C:\\dwg\\plan.dwg", plan);
  RecordingReactor& events = listen();
  ASSERT_EQ(resolve(plan), eOk) << (services->warnings().empty() ? "" : services->warnings()[0]);

  const KvDbObjectId wall = table(db->layerTableId())->fetchRecordId(KvString(u"PLAN|WALL"));
  ASSERT_FALSE(wall.isNull()) << ::testing::PrintToString(namesOf(db->layerTableId()));
  EXPECT_EQ(flagsOf(wall) & 0x30, 0x30);
  EXPECT_EQ(KvDbSymbolTableRecordImpl::of(wall.openOrThrow().get())->xrefBlockId_, plan);
  EXPECT_TRUE(contains(namesOf(db->linetypeTableId()), "PLAN|DASHED"));
  EXPECT_TRUE(contains(namesOf(db->blockTableId()), "PLAN|DOOR"))
      << ::testing::PrintToString(namesOf(db->blockTableId())) << " lent from "
      << ::testing::PrintToString(namesOf(block(plan)->xrefDatabase()->blockTableId()));
  EXPECT_FALSE(contains(namesOf(db->layerTableId()), "PLAN|0")) << "layer 0 maps onto the host's";
  const KvDbObjectId states = kvdbLayerStatesDictionaryId(db.get(), false);
  ASSERT_FALSE(states.isNull());
  EXPECT_TRUE(KvDbDictionary::cast(states.openOrThrow().get())->hasKey(KvString(u"PLAN__S1")));

  const KvDbBlockTableRecordPtr record = block(plan);
  ASSERT_NE(record->xrefDatabase(), nullptr);
  EXPECT_EQ(record->xrefStatus(), KvDb::kXrfResolved);
  // The referenced drawing's layer "0" now answers for the host's.
  KvDbDatabase* referenced = record->xrefDatabase();
  const KvDbObjectId theirZero = table(referenced->layerTableId())->fetchRecordId(KvString(u"0"));
  EXPECT_EQ(theirZero.owningDatabase(), db.get());
  EXPECT_EQ(events.events.front(), "starting");
  EXPECT_EQ(events.events.back(), "finished");
  EXPECT_TRUE(contains(events.events, "merge finished"));
  // Resolved already: nothing more happens.
  events.events.clear();
  EXPECT_EQ(resolve(plan), eOk);
  EXPECT_TRUE(events.events.empty());
}

// A shape-file style of the referenced drawing that the host has under the same file is shared,
// not copied; other styles come as dependent records. A material the host lacks is copied into
// its material dictionary, one it has by name is taken as the host's. The referenced drawing's
// layer table stays its own.
TEST_F(Xref, TheMergeSharesShapeStylesAndMaterialsTheHostHas) {
  KvTempFolder folder;
  const auto addStyle = [](KvDbDatabase* db, const char16_t* name, const char16_t* file,
                           bool shape) {
    const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
    style->putName(KvString(name));
    style->putFileName(KvString(file));
    if (shape) {
      KvDbSymbolTableRecordImpl* r = KvDbSymbolTableRecordImpl::of(style.get());
      r->putFlagBits(uint8_t(r->flagBits() | KvDbRecordFlags::kShapeFile));
    }
    table(db->textStyleTableId(), KvDb::openForWriting)->addRecord(style.get());
  };
  const auto materialsOf = [](KvDbDatabase* db) {
    std::vector<std::string> keys;
    const auto dictionary =
        KvDbDictionary::cast(db->materialDictionaryId(false).openOrThrow().get());
    for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance())
      keys.push_back(utf8Of(it->key()));
    return keys;
  };
  {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    addStyle(db.get(), u"SH", u"ltypeshp.shx", true);
    addStyle(db.get(), u"ROMANS", u"romans.shx", false);
    const KvSmartPtr<KvDbLayerTableRecord> lit = KvDbLayerTableRecord::createInstance();
    lit->putName(KvString(u"LIT"));
    table(db->layerTableId(), KvDb::openForWriting)->addRecord(lit.get());
    KvDbLayerTableRecord::cast(table(db->layerTableId())
                                   ->fetchRecordId(KvString(u"LIT"))
                                   .openOrThrow(KvDb::openForWriting)
                                   .get())
        ->putMaterialId(db->globalMaterialId());
    const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
    material->putName(KvString(u"M1"));
    KvDbDictionary::cast(db->materialDictionaryId(true).openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"M1"), material.get());
    writeWholeFile(folder.path("plan.dwg"),
                   bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
  }
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  addStyle(db.get(), u"HOSTSH", u"ltypeshp.shx", true);
  std::vector<std::string> materials = materialsOf(db.get());
  ASSERT_FALSE(contains(materials, "M1"));
  ASSERT_EQ(resolve(plan), eOk);

  const std::vector<std::string> styles = namesOf(db->textStyleTableId());
  std::vector<std::string> sortedStyles = styles;
  std::sort(sortedStyles.begin(), sortedStyles.end());
  EXPECT_EQ(sortedStyles,
            (std::vector<std::string>{"HOSTSH", "PLAN|ROMANS", "PLAN|Standard", "Standard"}));
  // The layer's material, the referenced drawing's "Global", is the host's.
  const KvDbObjectId lit = table(db->layerTableId())->fetchRecordId(KvString(u"PLAN|LIT"));
  ASSERT_FALSE(lit.isNull());
  EXPECT_EQ(KvDbLayerTableRecord::cast(lit.openOrThrow().get())->fetchMaterialId(),
            db->globalMaterialId());
  materials.push_back("M1");
  std::vector<std::string> merged = materialsOf(db.get());
  std::sort(materials.begin(), materials.end());
  std::sort(merged.begin(), merged.end());
  EXPECT_EQ(merged, materials);
  KvDbDatabase* referenced = block(plan)->xrefDatabase();
  ASSERT_NE(referenced, nullptr);
  EXPECT_EQ(referenced->layerTableId().owningDatabase(), referenced);
}

// The referenced drawing's "Defpoints" layer stands for the host's, which is made when the host
// has none; it stays paired after the merge, so it answers for the host's layer.
TEST_F(Xref, TheReferencedDefpointsLayerIsTheHosts) {
  KvTempFolder folder;
  {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    ASSERT_FALSE(db->defpointsLayerId(true).isNull());
    writeWholeFile(folder.path("plan.dwg"),
                   bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
  }
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  ASSERT_TRUE(table(db->layerTableId())->fetchRecordId(KvString(u"Defpoints")).isNull());
  ASSERT_EQ(resolve(plan), eOk);
  const KvDbObjectId hostDefpoints =
      table(db->layerTableId())->fetchRecordId(KvString(u"Defpoints"));
  ASSERT_FALSE(hostDefpoints.isNull());
  EXPECT_FALSE(contains(namesOf(db->layerTableId()), "PLAN|Defpoints"));
  KvDbDatabase* referenced = block(plan)->xrefDatabase();
  ASSERT_NE(referenced, nullptr);
  const KvDbObjectId theirs =
      table(referenced->layerTableId())->fetchRecordId(KvString(u"Defpoints"));
  EXPECT_EQ(theirs.owningDatabase(), db.get());
  EXPECT_EQ(theirs, hostDefpoints);
}

// A layer state that comes from a reference names its layers as the host knows them: each
// layer handle of the referenced drawing becomes the name of the layer's copy in the host (or of
// the layer itself when the merge copies none, as for a layer from a reference of its own), a
// handle naming nothing goes, another reference names the host's copy, every other item stays,
// and the copy translates references again afterwards. The host's own layer states are left as
// they are. A re-merge that copies the state again names its layers the same way.
TEST_F(Xref, LayerStatesTakenFromAReferenceNameTheirLayersInTheHost) {
  KvTempFolder folder;
  {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    const KvSmartPtr<KvDbLayerTableRecord> wall = KvDbLayerTableRecord::createInstance();
    wall->putName(KvString(u"WALL"));
    const KvDbObjectId wallId =
        table(db->layerTableId(), KvDb::openForWriting)->addRecord(wall.get());
    const KvDbObjectId zero = table(db->layerTableId())->fetchRecordId(KvString(u"0"));
    // A layer the drawing has from a reference of its own: the merge copies none of those.
    const KvSmartPtr<KvDbLayerTableRecord> nested = KvDbLayerTableRecord::createInstance();
    nested->putName(KvString(u"INNER|PIPE"));
    KvDbSymbolTableRecordImpl* nestedImpl = KvDbSymbolTableRecordImpl::of(nested.get());
    nestedImpl->putFlagBits(uint8_t(nestedImpl->flagBits() | KvDbRecordFlags::kXrefDependent));
    const KvDbObjectId nestedId =
        table(db->layerTableId(), KvDb::openForWriting)->addRecord(nested.get());
    // A layer the drawing no longer has: its handle names nothing once the file is read.
    const KvSmartPtr<KvDbLayerTableRecord> gone = KvDbLayerTableRecord::createInstance();
    gone->putName(KvString(u"GONE"));
    const KvDbObjectId goneId =
        table(db->layerTableId(), KvDb::openForWriting)->addRecord(gone.get());
    const KvSmartPtr<KvDbXrecord> state = KvDbXrecord::createInstance();
    const KvResBufPtr chain = KvResBuf::createWithString(1, u"S2");
    chain->linkNext(KvResBuf::createWithObjectId(330, wallId).get())
        ->linkNext(KvResBuf::newWithInt32(90, 7).get())
        ->linkNext(KvResBuf::createWithObjectId(330, goneId).get())
        ->linkNext(KvResBuf::createWithObjectId(330, zero).get())
        ->linkNext(KvResBuf::createWithObjectId(340, wallId).get())
        ->linkNext(KvResBuf::createWithObjectId(330, nestedId).get());
    ASSERT_EQ(state->storeResBufChain(chain.get()), eOk);
    KvDbDictionary::cast(
        kvdbLayerStatesDictionaryId(db.get(), true).openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"S2"), state.get());
    goneId.openOrThrow(KvDb::openForWriting)->setErased(true);
    writeWholeFile(folder.path("plan.dwg"),
                   bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
  }
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  // The host's own state points at its layer 0 by reference.
  const KvDbObjectId hostZero = table(db->layerTableId())->fetchRecordId(KvString(u"0"));
  {
    const KvSmartPtr<KvDbXrecord> own = KvDbXrecord::createInstance();
    ASSERT_EQ(own->storeResBufChain(KvResBuf::createWithObjectId(330, hostZero).get()), eOk);
    KvDbDictionary::cast(
        kvdbLayerStatesDictionaryId(db.get(), true).openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"MINE"), own.get());
  }
  const auto stateItems = [&](const KvChar* key) {
    std::vector<std::string> items;
    const KvDbObjectId states = kvdbLayerStatesDictionaryId(db.get(), false);
    const KvDbObjectId id = KvDbDictionary::cast(states.openOrThrow().get())->idFor(KvString(key));
    if (id.isNull() || id.objectErased()) return items;
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(id.openOrThrow().get());
    items.push_back(x->translatesReferences() ? "translates" : "raw");
    for (KvResBufPtr b = x->dataChain(db.get()); b; b = b->nextInChain()) {
      const int32_t code = b->groupCode();
      std::string value;
      if (code == 330 || code == 340) {
        // A reference names a record of the host, by the name it has there.
        KvDbObjectPtr target;
        const KvDbObjectId to = b->objectIdValue(db.get());
        value = to == hostZero ? "host 0" : "?";
        if (code == 340 && to.openCore(target, KvDb::openForReading) == eOk)
          value = "host " + utf8Of(KvDbSymbolTableRecord::cast(target.get())->fetchName());
      } else {
        value = code == 90 ? std::to_string(b->intValue()) : utf8Of(b->stringValue());
      }
      items.push_back(std::to_string(code) + " " + value);
    }
    return items;
  };
  const std::vector<std::string> named = {
      "translates", "1 S2", "8 PLAN|WALL", "90 7", "8 0", "340 host PLAN|WALL", "8 INNER|PIPE"};
  const std::vector<std::string> mine = {"translates", "330 host 0"};

  ASSERT_EQ(resolve(plan), eOk) << (services->warnings().empty() ? "" : services->warnings()[0]);
  EXPECT_EQ(stateItems(u"PLAN__S2"), named);
  EXPECT_EQ(stateItems(u"MINE"), mine);

  KvSmartPtr<KvDbDatabase> referenced(block(plan)->xrefDatabase());
  ASSERT_TRUE(referenced);
  kvdbXrefSeparateDatabase(referenced.get());
  {
    const KvDbObjectId states = kvdbLayerStatesDictionaryId(db.get(), false);
    KvDbDictionary::cast(states.openOrThrow().get())
        ->idFor(KvString(u"PLAN__S2"))
        .openOrThrow(KvDb::openForWriting)
        ->setErased(true);
  }
  kvdbXrefRemergeDatabase(referenced.get());
  EXPECT_EQ(stateItems(u"PLAN__S2"), named) << "copied again by the re-merge";
  EXPECT_EQ(stateItems(u"MINE"), mine);
}

TEST_F(Xref, AResolutionAnnouncesEachStageAndASecondOneNothing) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  const KvSmartPtr<FullRecordingReactor> full =
      KvRxObjectImpl<FullRecordingReactor>::createObject();
  reactor = full;
  kvrxEventService()->addReactor(full.get());
  ASSERT_EQ(resolve(plan), eOk);
  // The copy's and the merge's scopes close after the found file's last stage.
  EXPECT_EQ(full->events,
            (std::vector<std::string>{"starting", "stage 0", "stage 2", "merge starting PLAN",
                                      "clone starting", "translation", "stage 3", "clone finished",
                                      "merged", "merge finished", "stage 4", "finished"}));
  EXPECT_EQ(full->operationKind, 0);
  ASSERT_EQ(full->blockIds.length(), 1);
  EXPECT_EQ(full->blockIds[0], plan);
  ASSERT_EQ(full->blockNames.length(), 1);
  EXPECT_EQ(utf8Of(full->blockNames[0]), "PLAN");
  ASSERT_EQ(full->blockPaths.length(), 1);
  // The found file, not the stored name.
  const std::string announced = utf8Of(full->blockPaths[0]);
  EXPECT_NE(announced, "plan.dwg");
  EXPECT_NE(announced.find("plan.dwg"), std::string::npos);
  KvDbDatabase* referenced = block(plan)->xrefDatabase();
  ASSERT_NE(referenced, nullptr);
  EXPECT_EQ(full->mergedDrawing, referenced);
  EXPECT_EQ(full->cloneSource, referenced);
  EXPECT_EQ(full->cloneDestination, db.get());
  EXPECT_EQ(full->context, KvDbCloneContext::kXrefAttach);
  EXPECT_EQ(full->contextBlock, plan);
  // The drawing keeps the map of its merge, naming the host's block.
  EXPECT_TRUE(referenced->pendingLongTransaction());
  EXPECT_EQ(referenced->pendingLongTransactionId(), plan);
  EXPECT_EQ(stateOf(plan) & 0x7, 0);

  // Resolved and loaded: nothing to do, and nothing announced.
  full->events.clear();
  EXPECT_EQ(resolve(plan), eOk);
  EXPECT_TRUE(full->events.empty());
}

TEST_F(Xref, MissingFileGives57AndAPlaceholderText) {
  KvTempFolder folder;
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "C:\\dwg\\gone.dwg", plan);
  RecordingReactor& events = listen();
  EXPECT_EQ(resolve(plan), eFileNotFound);
  EXPECT_EQ(stateOf(plan) & 0x5, 0x4) << "not found, not failed";
  EXPECT_TRUE(warned("Xref C:\\dwg\\gone.dwg"));
  const KvDbBlockTableRecordPtr record = block(plan);
  auto it = record->newEntityIterator();
  ASSERT_FALSE(it->done());
  const KvDbObjectPtr text = it->entity();
  ASSERT_TRUE(text);
  EXPECT_EQ(utf8Of(text->dynamicClass()->dxfClassName()), "TEXT");
  it->step();
  EXPECT_TRUE(it->done());
  EXPECT_EQ(events.events, (std::vector<std::string>{"starting", "stage 0", "stage 4", "aborted"}));
  // A missing reference is tried once.
  events.events.clear();
  kvdbResolveXrefBeforeDraw(block(plan).get());
  EXPECT_TRUE(events.events.empty());
}

// The converter opens no referenced drawing on its own: drawing an unresolved reference leaves
// it as stored, untried, and says nothing. A host that opens referenced files resolves it there.
TEST_F(Xref, DrawingAReferenceUnderTheConverterLeavesItUnresolved) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  RecordingReactor& events = listen();
  const size_t warnings = services->warnings().size();
  kvdbResolveXrefBeforeDraw(block(plan).get());
  EXPECT_TRUE(events.events.empty());
  EXPECT_EQ(stateOf(plan) & 0x7, 0x0) << "not tried";
  EXPECT_EQ(block(plan)->xrefDatabase(), nullptr);
  EXPECT_FALSE(contains(namesOf(db->layerTableId()), "PLAN|WALL"));
  EXPECT_EQ(services->warnings().size(), warnings);

  services->setOpensReferencedFiles(true);
  kvdbResolveXrefBeforeDraw(block(plan).get());
  EXPECT_NE(block(plan)->xrefDatabase(), nullptr);
  EXPECT_TRUE(contains(namesOf(db->layerTableId()), "PLAN|WALL"));
}

// The block of a missing reference shows one text in place of what it held: "Xref " and the
// path searched (the block's name when it stores no path), in the host's current text style and
// at that style's fixed height, or at height 1 when the style has none.
TEST_F(Xref, AMissingReferenceShowsItsPathInTheCurrentStyle) {
  const struct {
    const char* path;
    double styleHeight;
    const char* shown;
    double height;
  } cases[] = {
      {"C:\\dwg\\gone.dwg", 0.0, "Xref C:\\dwg\\gone.dwg", 1.0},
      {"", 2.5, "Xref PLAN", 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    KvTempFolder folder;
    KvDbObjectId plan;
    const KvSmartPtr<KvDbDatabase> db = host(folder, c.path, plan);
    const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
    style->putName(KvString(u"NOTES"));
    style->putTextSize(c.styleHeight);
    const KvDbObjectId notes =
        table(db->textStyleTableId(), KvDb::openForWriting)->addRecord(style.get());
    db->assignTEXTSTYLE(notes);
    // What the block held before goes.
    const KvSmartPtr<KvDbLine> line(new KvDbLine(), kvAdopt);
    const KvDbObjectId held = block(plan, KvDb::openForWriting)->addEntity(line.get());
    EXPECT_EQ(resolve(plan), eFileNotFound);
    EXPECT_TRUE(held.objectErased());
    std::vector<KvDbObjectId> shown;
    for (auto it = block(plan)->newEntityIterator(); !it->done(); it->step())
      shown.push_back(it->objectId());
    ASSERT_EQ(shown.size(), 1u);
    const KvSmartPtr<KvDbText> text = KvDbText::cast(shown[0].openOrThrow().get());
    EXPECT_EQ(utf8Of(text->fetchTextString()), c.shown);
    EXPECT_EQ(text->fetchHeight(), c.height);
    EXPECT_EQ(text->fetchTextStyle(), notes);
  }
}

// A listener that holds the first resolution at its first stage until it is let go.
class PausingReactor : public RecordingReactor {
 public:
  void xrefStage(int32_t stage, const KvString& path) override {
    RecordingReactor::xrefStage(stage, path);
    if (stage != 0 || paused.exchange(true)) return;
    started.set_value();
    letGo.wait();
  }
  std::atomic<bool> paused{false};
  std::promise<void> started;
  std::shared_future<void> letGo;
};

// While several threads read the host, a resolution of a record that another thread is
// resolving waits for it and then finds the drawing attached: the record is resolved once, and
// the second resolution tells nobody.
TEST_F(Xref, ASecondResolutionWaitsForTheFirstAndFindsTheDrawingAttached) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  db->setMultiThreadMode(2);
  ASSERT_NE(db->databaseImpl()->mutexPool_, nullptr);
  const KvSmartPtr<PausingReactor> pausing = KvRxObjectImpl<PausingReactor>::createObject();
  reactor = pausing;
  kvrxEventService()->addReactor(pausing.get());
  std::promise<void> release;
  pausing->letGo = release.get_future().share();
  const KvDbBlockTableRecordPtr record = block(plan);
  kvrxActiveThreads().activeCount.fetch_add(1);
  KvResult first = eInvalidInput, second = eInvalidInput;
  std::thread one([&] { first = kvdbResolveXrefBlock(record.get()); });
  pausing->started.get_future().wait();
  std::thread two([&] { second = kvdbResolveXrefBlock(record.get()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  release.set_value();
  one.join();
  two.join();
  kvrxActiveThreads().activeCount.fetch_sub(1);
  EXPECT_EQ(first, eOk);
  EXPECT_EQ(second, eOk);
  EXPECT_EQ(std::count(pausing->events.begin(), pausing->events.end(), "starting"), 1)
      << ::testing::PrintToString(pausing->events);
  EXPECT_TRUE(contains(namesOf(db->layerTableId()), "PLAN|WALL"));
  db->setMultiThreadMode(0);
}

TEST_F(Xref, DamagedDrawingFailsWithTheReadersReasonAndLeavesTheHost) {
  KvTempFolder folder;
  writeWholeFile(folder.path("plan.dwg"), bytesOf("AC1032 this is not a drawing"));
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  const std::vector<std::string> layers = namesOf(db->layerTableId());
  const KvResult result = resolve(plan);
  EXPECT_NE(result, eOk);
  EXPECT_NE(result, eFileNotFound);
  EXPECT_EQ(stateOf(plan) & 0x1, 0x1);
  EXPECT_EQ(namesOf(db->layerTableId()), layers);
  EXPECT_EQ(block(plan)->xrefDatabase(), nullptr);
  EXPECT_TRUE(warned("Xref plan.dwg"));
}

// The merge fails halfway (the drawing nests a reference under the name of one of the host's own
// blocks): the failure mark is set, everything merged so far is rolled back, and the copy, the
// merge and the operation are each told they were aborted.
TEST_F(Xref, AFailedMergeRollsTheHostBackAndAbortsEachStage) {
  KvTempFolder folder;
  writeReferenced(folder.path("inner.dwg"));
  writeReferenced(folder.path("plan.dwg"), {"inner"});
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  {
    const KvDbBlockTableRecordPtr own = KvDbBlockTableRecord::createInstance();
    own->putName(KvString(u"inner"));
    table(db->blockTableId(), KvDb::openForWriting)->addRecord(own.get());
  }
  const std::vector<std::string> layers = namesOf(db->layerTableId());
  const std::vector<std::string> blocks = namesOf(db->blockTableId());
  RecordingReactor& events = listen();
  EXPECT_EQ(resolve(plan), eDuplicateRecordName);
  EXPECT_EQ(stateOf(plan) & 0x5, 0x1);
  EXPECT_EQ(block(plan)->xrefDatabase(), nullptr);
  EXPECT_EQ(namesOf(db->layerTableId()), layers);
  EXPECT_EQ(namesOf(db->blockTableId()), blocks);
  EXPECT_FALSE(
      block(table(db->blockTableId())->fetchRecordId(KvString(u"inner")))->isExternalReference());
  EXPECT_TRUE(contains(events.events, "clone aborted"));
  EXPECT_TRUE(contains(events.events, "merge aborted"));
  EXPECT_FALSE(contains(events.events, "merge finished"));
  EXPECT_EQ(events.events.back(), "aborted");
  EXPECT_TRUE(warned("Xref plan.dwg"));
}

// The merge fails before what it took into the host is translated (the drawing's plot style
// names are an xrecord, not a dictionary, and its registered application has been copied): the
// copies still name the drawing's records while the rollback takes them back, so the drawing is
// kept until the rollback is over, and the host is left as it was.
TEST_F(Xref, AMergeFailingBeforeTheTranslationRollsBackWhileTheDrawingIsKept) {
  KvTempFolder folder;
  {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(KvString(u"QM_PLAN_APP"));
    table(db->regAppTableId(), KvDb::openForWriting)->addRecord(app.get());
    const KvSmartPtr<KvDbXrecord> note = KvDbXrecord::createInstance();
    const KvDbObjectId noteId =
        KvDbDictionary::cast(db->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
            ->store(KvString(u"QM_NOTE"), note.get());
    const KvString noteHandle = noteId.handle().toHexText();
    const KvString styles = db->plotStyleNameDictionaryId(true).handle().toHexText();
    // No writer stores such a drawing: the named objects' entry is turned to the xrecord in the
    // file's text, as a damaged file would have it.
    std::string dxf = save(db.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
    const std::string key = "ACAD_PLOTSTYLENAME\r\n350\r\n";
    const std::string entry = key + styles.toAnsi() + "\r\n";
    const size_t at = dxf.find(entry);
    ASSERT_NE(at, std::string::npos);
    dxf.replace(at, entry.size(), key + noteHandle.toAnsi() + "\r\n");
    writeWholeFile(folder.path("plan.dwg"), bytesOf(dxf));
  }
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  const std::vector<std::string> apps = namesOf(db->regAppTableId());
  const std::vector<std::string> layers = namesOf(db->layerTableId());
  EXPECT_EQ(resolve(plan), eNotThatKindOfClass);
  EXPECT_EQ(block(plan)->xrefDatabase(), nullptr);
  EXPECT_EQ(namesOf(db->regAppTableId()), apps);
  EXPECT_EQ(namesOf(db->layerTableId()), layers);
  EXPECT_TRUE(warned("Xref plan.dwg"));
}

TEST_F(Xref, VetoAndActiveTransactionStopBeforeAnySearch) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  RecordingReactor& events = listen();
  events.vetoing = true;
  EXPECT_EQ(resolve(plan), eVetoed);
  EXPECT_EQ(events.events, (std::vector<std::string>{"starting", "aborted"}));
  EXPECT_EQ(stateOf(plan) & 0x7, 0) << "a veto leaves no failure mark";
  events.vetoing = false;
  db->startTransaction();
  EXPECT_EQ(resolve(plan), eTransactionIsActive);
  db->abortTransaction();
  EXPECT_EQ(resolve(plan), eOk);
}

TEST_F(Xref, PathsAboveTheSearchFoldersAndSharesAreNotOpened) {
  KvTempFolder folder;
  std::filesystem::create_directories(folder.path("host"));
  writeReferenced(folder.path("outside.dwg"));
  for (const char* path : {"..\\outside.dwg", "\\\\server\\share\\outside.dwg"}) {
    SCOPED_TRACE(path);
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    db->setFileName(folder.name("host/host.dwg"));
    const KvDbObjectId plan = addReference(db.get(), "PLAN", path);
    EXPECT_EQ(resolve(plan), eFileNotFound);
  }
  // The same file is found once its folder is one the host searches.
  KvArray<KvString> folders;
  folders.pushBack(wideOf(folder.folder()));
  services->setXrefSearchFolders(folders);
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  db->setFileName(folder.name("host/host.dwg"));
  EXPECT_EQ(resolve(addReference(db.get(), "PLAN", "outside.dwg")), eOk);
}

TEST_F(Xref, NestedOverlaysMapOntoAnonymousBlockAndCirclesAreCut) {
  KvTempFolder folder;
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = hostOfCircularPlan(folder, plan);
  ASSERT_EQ(resolve(plan), eOk);
  EXPECT_TRUE(warned("Breaking circular reference from \"current drawing\" to \"BACK\""));
  const std::vector<std::string> blocks = namesOf(db->blockTableId());
  EXPECT_FALSE(contains(blocks, "OVER"));
  EXPECT_FALSE(contains(blocks, "BACK"));
  EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                          [](const std::string& n) { return n.rfind("*U", 0) == 0; }));
  EXPECT_TRUE(block(plan)->nestedXrefIds().isEmpty());
}

// Every nested reference that is not brought over maps onto the one "*U" block the host keeps;
// the inserts of such references never make it look used, so merge after merge finds it again.
TEST_F(Xref, NestedReferencesNotBroughtOverShareTheKeptPlaceholderBlock) {
  KvTempFolder folder;
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = hostOfCircularPlan(folder, plan);
  ASSERT_EQ(resolve(plan), eOk);
  KvSmartPtr<KvDbDatabase> referenced(block(plan)->xrefDatabase());
  ASSERT_TRUE(referenced);
  const KvDbObjectId kept = kvdbReferenceGraphBlockId(db.get());
  auto countAnonymous = [&] {
    int anonymous = 0;
    for (const std::string& name : namesOf(db->blockTableId()))
      if (name.rfind("*U", 0) == 0) ++anonymous;
    return anonymous;
  };
  auto checkPairs = [&](const char* when) {
    SCOPED_TRACE(when);
    const KvDbIdMappingPtr map = referenced->pendingLongTransaction();
    ASSERT_TRUE(map);
    for (const char16_t* name : {u"BACK", u"OVER"}) {
      KvDbCloneIdPair pair;
      pair.key = table(referenced->blockTableId())->fetchRecordId(KvString(name));
      ASSERT_FALSE(pair.key.isNull());
      ASSERT_TRUE(map->lookup(pair));
      EXPECT_EQ(pair.value, kept);
    }
    EXPECT_FALSE(block(kept)->hasBlockReferences());
    EXPECT_EQ(countAnonymous(), 1);
  };
  checkPairs("after the resolution");
  for (int round = 0; round < 2; ++round) {
    kvdbXrefSeparateDatabase(referenced.get());
    kvdbXrefRemergeDatabase(referenced.get());
    checkPairs(round == 0 ? "after a re-merge" : "after a second re-merge");
  }
}

// X and Y refer to each other: resolving X brings the nested block Y; resolving Y then finds the
// host's X by name, sees the circle X, Y, X and cuts Y's reference to X with one warning.
TEST_F(Xref, MutualReferencesAreCutOnceFromTheSecondToTheFirst) {
  KvTempFolder folder;
  writeReferenced(folder.path("x.dwg"), {"Y"});
  {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    addReference(db.get(), "X", "x.dwg");
    writeWholeFile(folder.path("Y.dwg"), bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
  }
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  db->setFileName(folder.name("host.dwg"));
  const KvDbObjectId x = addReference(db.get(), "X", "x.dwg");
  ASSERT_EQ(resolve(x), eOk);
  const KvDbObjectId y = table(db->blockTableId())->fetchRecordId(KvString(u"Y"));
  ASSERT_FALSE(y.isNull());
  ASSERT_EQ(block(x)->nestedXrefIds().length(), 1);
  EXPECT_EQ(block(x)->nestedXrefIds()[0], y);
  EXPECT_TRUE(services->warnings().empty());

  const int32_t xNesting = KvDbBlockTableRecordImpl::of(block(x).get())->nestingCount_;
  ASSERT_EQ(resolve(y), eOk);
  EXPECT_TRUE(block(y)->nestedXrefIds().isEmpty());
  int warnings = 0;
  for (const std::string& w : services->warnings())
    if (w.find("Breaking circular reference") != std::string::npos) {
      ++warnings;
      EXPECT_EQ(w, "Breaking circular reference from \"Y\" to \"X\"");
    }
  EXPECT_EQ(warnings, 1);
  KvSmartPtr<KvDbDatabase> referenced(block(y)->xrefDatabase());
  ASSERT_TRUE(referenced);
  KvDbCloneIdPair pair;
  pair.key = table(referenced->blockTableId())->fetchRecordId(KvString(u"X"));
  ASSERT_TRUE(referenced->pendingLongTransaction()->lookup(pair));
  EXPECT_EQ(pair.value, kvdbReferenceGraphBlockId(db.get()));
  // The merge of Y reused the host's X before the cut.
  EXPECT_EQ(KvDbBlockTableRecordImpl::of(block(x).get())->nestingCount_, xNesting + 1);
  KvDbXrefGraph graph;
  KvDbXrefGraph::build(db.get(), graph);
  EXPECT_FALSE(graph.hasCycles());
}

// A checked-out copy of a reference to an overlay keeps the overlay from being resolved further
// while the edit runs; references to attached drawings and to plain blocks are left alone.
TEST_F(Xref, CheckingOutAReferenceToAnOverlayHoldsTheOverlaysResolution) {
  KvApLongTransactionManagerImpl* manager = kvApLongTransactionManager();
  ASSERT_NE(manager, nullptr);
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  const KvDbBlockTableRecordPtr destination = KvDbBlockTableRecord::createInstance();
  destination->putName(KvString(u"DEST"));
  const KvDbObjectId destinationId =
      table(db->blockTableId(), KvDb::openForWriting)->addRecord(destination.get());
  struct Case {
    const char* name;
    uint8_t flags;
    bool held;
  };
  const Case cases[] = {
      {"OVER", KvDbBlockFlags::kExternalReference | KvDbBlockFlags::kOverlaidReference, true},
      {"ATTACHED", KvDbBlockFlags::kExternalReference, false},
      {"PLAIN", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(wideOf(c.name));
    if (c.flags) record->putPathName(wideOf(std::string(c.name) + ".dwg"));
    record->blockImpl()->flags_ |= c.flags;
    const KvDbObjectId inserted =
        table(db->blockTableId(), KvDb::openForWriting)->addRecord(record.get());
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->applyDatabaseDefaults(db.get());
    insert->putBlockRecordId(inserted);
    const KvDbObjectId insertId =
        block(db->modelSpaceBlockId(), KvDb::openForWriting)->addEntity(insert.get());
    const uint16_t before = stateOf(inserted);
    ASSERT_EQ(before & KvDbBlockStatus::kNoFurtherResolution, 0);

    KvStaticRxObject<KvDbIdMappingImpl> excluded;
    KvArray<KvDbObjectId> ids;
    ids.pushBack(insertId);
    KvDbObjectId transaction;
    ASSERT_EQ(manager->checkOut(transaction, ids, destinationId, excluded, KvDbObjectId()), eOk);
    EXPECT_EQ(stateOf(inserted),
              c.held ? uint16_t(before | KvDbBlockStatus::kNoFurtherResolution) : before);
    manager->abortLongTransaction(transaction, false);
  }
}

// Editing a referenced drawing's entity in the host: a drawing attached as a reference is no
// destination; a check-out into the host is of the reference kind, separates the drawing from the
// host while the edit runs and keeps the host's current layer; an abort or a check-in merges it
// again.
TEST_F(Xref, CheckingOutOfAnAttachedDrawingSeparatesItUntilTheEditEnds) {
  KvApLongTransactionManagerImpl* manager = kvApLongTransactionManager();
  ASSERT_NE(manager, nullptr);
  KvTempFolder folder;
  {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    {
      const KvDbBlockTableRecordPtr door = KvDbBlockTableRecord::createInstance();
      door->putName(KvString(u"DOOR"));
      const KvDbObjectId doorId =
          table(db->blockTableId(), KvDb::openForWriting)->addRecord(door.get());
      const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
      insert->applyDatabaseDefaults(db.get());
      insert->putBlockRecordId(doorId);
      block(db->modelSpaceBlockId(), KvDb::openForWriting)->addEntity(insert.get());
    }
    writeWholeFile(folder.path("plan.dwg"),
                   bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
  }
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  ASSERT_EQ(resolve(plan), eOk);
  KvSmartPtr<KvDbDatabase> referenced(block(plan)->xrefDatabase());
  ASSERT_TRUE(referenced);
  ASSERT_TRUE(referenced->pendingLongTransaction());
  KvArray<KvDbObjectId> ids;
  for (auto it = block(referenced->modelSpaceBlockId())->newEntityIterator(); !it->done();
       it->step())
    ids.pushBack(it->entity()->id());
  ASSERT_EQ(ids.length(), 1);
  KvStaticRxObject<KvDbIdMappingImpl> excluded;
  KvDbObjectId out;

  EXPECT_EQ(manager->checkOut(out, ids, referenced->modelSpaceBlockId(), excluded, KvDbObjectId()),
            eWrongDatabase);
  EXPECT_TRUE(out.isNull());

  ASSERT_EQ(manager->checkOut(out, ids, db->modelSpaceBlockId(), excluded, KvDbObjectId()), eOk);
  {
    const KvSmartPtr<KvDbLongTransaction> transaction =
        KvDbLongTransaction::cast(out.openOrThrow().get());
    EXPECT_EQ(transaction->kind(), KvDbLongTransaction::kXrefDatabase);
    EXPECT_EQ(transaction->savedCurrentLayerId(), db->fetchCLAYER());
    const KvDbObjectId clone = kvdbCloneIdOf(*transaction->idMap(), ids[0]);
    ASSERT_FALSE(clone.isNull());
    EXPECT_EQ(clone.database(), db.get());
  }
  EXPECT_FALSE(referenced->pendingLongTransaction()) << "separated while the edit runs";
  EXPECT_EQ(referenced->pendingLongTransactionId(), plan);

  manager->abortLongTransaction(out, false);
  EXPECT_TRUE(referenced->pendingLongTransaction()) << "merged again after the abort";
  EXPECT_EQ(db->longTransaction(), nullptr);
  EXPECT_TRUE(contains(namesOf(db->blockTableId()), "PLAN|DOOR"));

  // Checked out again and checked in: the drawing is merged again and its entity keeps its id.
  ASSERT_EQ(manager->checkOut(out, ids, db->modelSpaceBlockId(), excluded, KvDbObjectId()), eOk);
  EXPECT_FALSE(referenced->pendingLongTransaction());
  ASSERT_EQ(manager->checkIn(out, nullptr, false), eOk);
  EXPECT_TRUE(referenced->pendingLongTransaction());
  EXPECT_TRUE(out.objectErased());
  EXPECT_FALSE(ids[0].objectErased());
  EXPECT_EQ(ids[0].openOrThrow()->ownerObjectId(), referenced->modelSpaceBlockId());
  EXPECT_EQ(db->transactionDepth(), 0);
  EXPECT_EQ(referenced->transactionDepth(), 0);
}

TEST_F(Xref, NestedPathsAreRewrittenRelativeToTheHost) {
  KvTempFolder folder;
  std::filesystem::create_directories(folder.path("x/sub"));
  writeReferenced(folder.path("x/sub/n.dwg"));
  writeReferenced(folder.path("x/plan.dwg"));
  const KvSmartPtr<KvDbDatabase> referenced = newDrawing();
  referenced->setFileName(folder.name("x/plan.dwg"));
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  db->setFileName(folder.name("host.dwg"));
  KvString path(u"sub\\n.dwg");
  KvString found;
  kvdbXrefLocateFile(path, found, referenced.get(), db.get());
  EXPECT_EQ(utf8Of(found), folder.path("x/sub/n.dwg"));
  EXPECT_EQ(utf8Of(path), ".\\x\\sub\\n.dwg");
}

TEST_F(Xref, NestedReferenceGetsAHostBlockAndTheGraphSeesIt) {
  KvTempFolder folder;
  writeReferenced(folder.path("inner.dwg"));
  writeReferenced(folder.path("plan.dwg"), {"inner"});
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  ASSERT_EQ(resolve(plan), eOk);
  const KvDbObjectId inner = table(db->blockTableId())->fetchRecordId(KvString(u"inner"));
  ASSERT_FALSE(inner.isNull());
  EXPECT_TRUE(block(inner)->isExternalReference());
  ASSERT_EQ(block(plan)->nestedXrefIds().length(), 1);
  EXPECT_EQ(block(plan)->nestedXrefIds()[0], inner);
  KvDbXrefGraph graph;
  KvDbXrefGraph::build(db.get(), graph);
  ASSERT_EQ(graph.nodeCount(), 3);
  EXPECT_EQ(utf8Of(graph.xrefNodeAt(0)->name()), "host");
  KvDbXrefGraphNode* planNode = graph.findNodeByBlockId(plan);
  ASSERT_NE(planNode, nullptr);
  ASSERT_EQ(planNode->outgoing().length(), 1);
  EXPECT_EQ(static_cast<KvDbXrefGraphNode*>(planNode->outgoing()[0])->blockId(), inner);
  EXPECT_FALSE(graph.hasCycles());
  // Resolving the nested block in turn reads inner.dwg.
  EXPECT_EQ(resolve(inner), eOk);
  EXPECT_TRUE(contains(namesOf(db->layerTableId()), "inner|WALL"));
}

TEST_F(Xref, SeparatingGivesLentRecordsBackAndAFailedRemergeRollsBack) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"), {"NEST"});
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  ASSERT_EQ(resolve(plan), eOk);
  KvSmartPtr<KvDbDatabase> referenced(block(plan)->xrefDatabase());
  const KvDbObjectId dashed = table(db->linetypeTableId())->fetchRecordId(KvString(u"PLAN|DASHED"));
  ASSERT_FALSE(dashed.isNull());

  kvdbXrefSeparateDatabase(referenced.get());
  EXPECT_FALSE(contains(namesOf(db->linetypeTableId()), "PLAN|DASHED"));
  EXPECT_EQ(
      utf8Of(table(referenced->linetypeTableId())->openRecord(KvString(u"DASHED"))->fetchName()),
      "DASHED");
  EXPECT_EQ(flagsOf(dashed) & 0x10, 0);
  EXPECT_EQ(dashed.openOrThrow()->ownerObjectId(), referenced->linetypeTableId());
  EXPECT_FALSE(referenced->pendingLongTransaction());
  // Lent blocks go back too; the copied layers stay in the host; the drawing's own layer "0"
  // answers for itself again.
  EXPECT_FALSE(contains(namesOf(db->blockTableId()), "PLAN|DOOR"));
  EXPECT_TRUE(contains(namesOf(referenced->blockTableId()), "DOOR"));
  EXPECT_TRUE(contains(namesOf(db->layerTableId()), "PLAN|WALL"));
  const KvDbObjectId theirZero = table(referenced->layerTableId())->fetchRecordId(KvString(u"0"));
  EXPECT_EQ(theirZero.owningDatabase(), referenced.get());
  EXPECT_EQ(referenced->zeroLayerId().owningDatabase(), referenced.get());

  // The re-merge announces nothing and leaves the reference's state alone.
  RecordingReactor& events = listen();
  const uint16_t state = stateOf(plan);
  kvdbXrefRemergeDatabase(referenced.get());
  EXPECT_TRUE(contains(namesOf(db->linetypeTableId()), "PLAN|DASHED"));
  ASSERT_TRUE(referenced->pendingLongTransaction());
  EXPECT_EQ(referenced->pendingLongTransaction()->cloneContext(), KvDbCloneContext::kXrefAttach);
  EXPECT_EQ(referenced->pendingLongTransaction()->duplicatePolicy(), db->fetchVISRETAIN() ? 1 : 2);
  EXPECT_TRUE(events.events.empty());
  EXPECT_EQ(stateOf(plan), state);
  EXPECT_EQ(theirZero.owningDatabase(), db.get());

  // A plain block of the nested reference's name makes the next merge fail.
  kvdbXrefSeparateDatabase(referenced.get());
  const std::vector<std::string> before = namesOf(db->linetypeTableId());
  {
    const KvDbObjectId nest = table(db->blockTableId())->fetchRecordId(KvString(u"NEST"));
    ASSERT_FALSE(nest.isNull());
    block(nest, KvDb::openForWriting)->blockImpl()->flags_ &=
        uint8_t(~KvDbBlockFlags::kExternalReference);
  }
  EXPECT_THROW(kvdbXrefRemergeDatabase(referenced.get()), KvError);
  EXPECT_EQ(namesOf(db->linetypeTableId()), before);
  EXPECT_FALSE(referenced->pendingLongTransaction());
}

// Separating and merging again gives the host the same tables as the first merge did, through a
// new stored map, lending the drawing's own records again.
// Before a save the host drops the layer states a merge copied into it; forgetting the pairs
// too leaves the referenced drawing's states answering for themselves.
TEST_F(Xref, DroppingLayerStatesErasesTheHostsCopies) {
  for (const bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "forgetting the pairs" : "keeping the pairs");
    KvTempFolder folder;
    writeReferenced(folder.path("plan.dwg"));
    KvDbObjectId plan;
    const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
    ASSERT_EQ(resolve(plan), eOk);
    KvDbDatabase* referenced = block(plan)->xrefDatabase();
    const KvDbObjectId hostStates = kvdbLayerStatesDictionaryId(db.get(), false);
    const KvDbObjectId copy =
        KvDbDictionary::cast(hostStates.openOrThrow().get())->idFor(KvString(u"PLAN__S1"));
    ASSERT_FALSE(copy.isNull());
    const KvDbObjectId own =
        KvDbDictionary::cast(kvdbLayerStatesDictionaryId(referenced, false).openOrThrow().get())
            ->idFor(KvString(u"S1"));
    ASSERT_FALSE(own.isNull());
    kvdbXrefDropLayerStates(db.get(), referenced, forget);
    EXPECT_TRUE(copy.objectErased());
    EXPECT_EQ(kvdbCloneIdOf(*referenced->pendingLongTransaction(), own).isNull(), forget);
  }
}

TEST_F(Xref, SeparatingAndRemergingGivesTheHostTheTablesOfTheFirstMerge) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"), {"NEST"});
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  ASSERT_EQ(resolve(plan), eOk);
  KvSmartPtr<KvDbDatabase> referenced(block(plan)->xrefDatabase());
  ASSERT_TRUE(referenced);
  const std::vector<KvDbObjectId> tables = {db->blockTableId(), db->layerTableId(),
                                            db->linetypeTableId(), db->textStyleTableId(),
                                            db->dimStyleTableId()};
  std::vector<std::vector<std::string>> merged;
  for (const KvDbObjectId& t : tables)
    merged.push_back(namesOf(t));
  const KvDbIdMappingPtr first = referenced->pendingLongTransaction();
  ASSERT_TRUE(first);
  kvdbXrefSeparateDatabase(referenced.get());
  const KvDbObjectId own = table(referenced->linetypeTableId())->fetchRecordId(KvString(u"DASHED"));
  ASSERT_FALSE(own.isNull());
  kvdbXrefRemergeDatabase(referenced.get());
  for (size_t i = 0; i < tables.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(namesOf(tables[i]), merged[i]);
  }
  const KvDbIdMappingPtr second = referenced->pendingLongTransaction();
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(referenced->pendingLongTransactionId(), plan);
  // The drawing's own DASHED is lent to the host again.
  EXPECT_EQ(table(db->linetypeTableId())->fetchRecordId(KvString(u"PLAN|DASHED")), own);
  EXPECT_EQ(db->transactionDepth(), 0);
}

// A nested reference the referenced drawing no longer has, which nothing of the host inserts, goes
// from the host at the next merge.
TEST_F(Xref, ARemergeErasesANestedBlockTheDrawingNoLongerLists) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"), {"NEST"});
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  ASSERT_EQ(resolve(plan), eOk);
  const KvDbObjectId nest = table(db->blockTableId())->fetchRecordId(KvString(u"NEST"));
  ASSERT_FALSE(nest.isNull());
  KvSmartPtr<KvDbDatabase> referenced(block(plan)->xrefDatabase());
  kvdbXrefSeparateDatabase(referenced.get());
  {
    // The drawing drops its reference NEST and the insert of it.
    const KvDbObjectId theirs = table(referenced->blockTableId())->fetchRecordId(KvString(u"NEST"));
    ASSERT_FALSE(theirs.isNull());
    const KvDbBlockTableRecordPtr model = block(referenced->modelSpaceBlockId());
    std::vector<KvDbObjectId> inserts;
    for (auto it = model->newEntityIterator(); !it->done(); it->step())
      inserts.push_back(it->entity()->id());
    for (const KvDbObjectId& id : inserts)
      id.openOrThrow(KvDb::openForWriting)->setErased(true);
    theirs.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  kvdbXrefRemergeDatabase(referenced.get());
  EXPECT_TRUE(nest.objectErased());
  EXPECT_TRUE(block(plan)->nestedXrefIds().isEmpty());
  EXPECT_TRUE(contains(namesOf(db->linetypeTableId()), "PLAN|DASHED"));
}

// Undoing a re-merge lets its new map go again; the redo brings a map back.
TEST_F(Xref, UndoingARemergeSeparatesTheDrawingAgain) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  ASSERT_EQ(resolve(plan), eOk);
  KvSmartPtr<KvDbDatabase> referenced(block(plan)->xrefDatabase());
  kvdbXrefSeparateDatabase(referenced.get());
  ASSERT_FALSE(referenced->pendingLongTransaction());

  referenced->startUndoStep();
  kvdbXrefRemergeDatabase(referenced.get());
  ASSERT_TRUE(referenced->pendingLongTransaction());
  EXPECT_EQ(referenced->pendingLongTransactionId(), plan);
  referenced->undo();
  EXPECT_FALSE(referenced->pendingLongTransaction());
  referenced->redo();
  ASSERT_TRUE(referenced->pendingLongTransaction());
  EXPECT_EQ(referenced->pendingLongTransaction()->contextBlockId(), plan);
}

// With VISRETAIN on, a resolution erases the dependent records of its reference that the drawing
// no longer supplies, keeping a linetype that a kept layer still uses; other references'
// records stay. With it off nothing is erased.
TEST_F(Xref, WithVisretainStaleDependentRecordsAreErased) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  for (const bool visretain : {true, false}) {
    SCOPED_TRACE(visretain ? "VISRETAIN on" : "VISRETAIN off");
    KvDbObjectId plan;
    const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
    db->assignVISRETAIN(visretain);
    const KvDbObjectId other = addReference(db.get(), "OTHER", "other.dwg");
    auto dependent = [&](KvDbObjectId tableId, KvSmartPtr<KvDbSymbolTableRecord> record,
                         const std::string& name, KvDbObjectId owner, uint8_t flags) {
      KvDbSymbolTableRecordImpl* r = KvDbSymbolTableRecordImpl::of(record.get());
      r->assignName(wideOf(name));
      r->putFlagBits(flags);
      r->xrefBlockId_ = owner;
      return table(tableId, KvDb::openForWriting)->addRecord(record.get());
    };
    auto linetype = [&](const std::string& name, KvDbObjectId owner, uint8_t flags) {
      return dependent(db->linetypeTableId(), KvDbLinetypeTableRecord::createInstance(), name,
                       owner, flags);
    };
    auto layer = [&](const std::string& name, KvDbObjectId owner, uint8_t flags,
                     KvDbObjectId lt = KvDbObjectId()) {
      const KvDbObjectId id =
          dependent(db->layerTableId(), KvDbLayerTableRecord::createInstance(), name, owner, flags);
      if (!lt.isNull())
        KvDbLayerTableRecord::cast(id.openOrThrow(KvDb::openForWriting).get())->putLinetypeId(lt);
      return id;
    };
    const KvDbObjectId used = linetype("PLAN|USED", plan, 0x10);
    const KvDbObjectId unused = linetype("PLAN|UNUSED", plan, 0x10);
    const KvDbObjectId kept = layer("PLAN|KEPT", plan, 0x30, used);
    const KvDbObjectId gone = layer("PLAN|GONE", plan, 0x10);
    const KvDbObjectId others = layer("OTHER|X", other, 0x10);
    ASSERT_EQ(resolve(plan), eOk);

    const struct {
      const char* name;
      KvDbObjectId id;
      bool erased;
    } rows[] = {{"PLAN|USED", used, false},
                {"PLAN|UNUSED", unused, visretain},
                {"PLAN|KEPT", kept, false},
                {"PLAN|GONE", gone, visretain},
                {"OTHER|X", others, false}};
    for (const auto& row : rows)
      EXPECT_EQ(row.id.objectErased(), row.erased) << row.name;
    if (visretain) {
      EXPECT_EQ(flagsOf(used) & 0x30, 0x30) << "the kept layer marks its linetype resolved";
    }
    const KvDbObjectId wall = table(db->layerTableId())->fetchRecordId(KvString(u"PLAN|WALL"));
    ASSERT_FALSE(wall.isNull());
    EXPECT_FALSE(wall.objectErased()) << "what the drawing supplies stays";
  }
}

TEST_F(Xref, UnmangledNames) {
  EXPECT_EQ(utf8Of(kvdbXrefUnmangledName(KvString(u"PLAN|DASHED"))), "DASHED");
  EXPECT_EQ(utf8Of(kvdbXrefUnmangledName(KvString(u"$0$X"))), "X");
  EXPECT_EQ(utf8Of(kvdbXrefUnmangledName(KvString(u"PLAN$0$X"))), "PLAN$0$X");
  EXPECT_EQ(utf8Of(kvdbXrefUnmangledName(KvString(u"|A"))), "|A");
}

// Saving never resolves, and a save leaves the host as it was, also with a resolved reference
// whose layer states the save drops for its time.
// XREFREGAPPCTL 1 keeps the referenced drawing's registered applications out of the host; any
// other setting brings them along.
TEST_F(Xref, RegisteredApplicationsComeAlongUnlessTheHostKeepsItsOwn) {
  KvTempFolder folder;
  {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(KvString(u"QM_PLAN_APP"));
    table(db->regAppTableId(), KvDb::openForWriting)->addRecord(app.get());
    writeWholeFile(folder.path("plan.dwg"),
                   bytesOf(save(db.get(), kFileTypeDwg, KvDb::kDwgAC1032)));
  }
  const struct {
    int16_t setting;
    bool added;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    services->assignXREFREGAPPCTL(c.setting);
    KvDbObjectId plan;
    const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
    ASSERT_EQ(resolve(plan), eOk);
    ASSERT_TRUE(contains(namesOf(block(plan)->xrefDatabase()->regAppTableId()), "QM_PLAN_APP"));
    EXPECT_EQ(contains(namesOf(db->regAppTableId()), "QM_PLAN_APP"), c.added);
  }
  services->assignXREFREGAPPCTL(0);
}

TEST_F(Xref, AReferenceWithoutAPathIsLookedForByItsName) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  db->setFileName(folder.name("host.dwg"));
  const KvDbObjectId other = addReference(db.get(), "ELSEWHERE", "");
  const KvDbObjectId plan = addReference(db.get(), "plan", "");
  EXPECT_EQ(resolve(other), eFileNotFound) << "no file of the folder has that name";
  ASSERT_EQ(resolve(plan), eOk);
  EXPECT_TRUE(contains(namesOf(db->layerTableId()), "plan|WALL"));
  EXPECT_TRUE(block(plan)->fetchPathName().isEmpty()) << "the stored path keeps its form";
}

// Two references whose drawings both nest one drawing share the host block made for it.
TEST_F(Xref, TwoReferencesNestingOneDrawingShareItsHostBlock) {
  KvTempFolder folder;
  writeReferenced(folder.path("inner.dwg"));
  writeReferenced(folder.path("plan.dwg"), {"inner"});
  writeReferenced(folder.path("plan2.dwg"), {"inner"});
  KvDbObjectId plan;
  const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
  const KvDbObjectId plan2 = addReference(db.get(), "PLAN2", "plan2.dwg");
  ASSERT_EQ(resolve(plan), eOk);
  ASSERT_EQ(resolve(plan2), eOk);
  const KvDbObjectId inner = table(db->blockTableId())->fetchRecordId(KvString(u"inner"));
  ASSERT_FALSE(inner.isNull());
  for (const KvDbObjectId& outer : {plan, plan2}) {
    ASSERT_EQ(block(outer)->nestedXrefIds().length(), 1);
    EXPECT_EQ(block(outer)->nestedXrefIds()[0], inner);
  }
  EXPECT_EQ(KvDbBlockTableRecordImpl::of(block(inner).get())->nestingCount_, 2);
  EXPECT_NE(flagsOf(inner) & KvDbBlockFlags::kExternalReference, 0);
  // It lists the inserts of both referenced drawings, so the host sees it used.
  KvArray<KvDbObjectId> inserts;
  block(inner, KvDb::openForWriting)->blockReferenceIds(inserts);
  EXPECT_EQ(inserts.length(), 2);
  // One node for it in the graph, reached from both references (and from the host, while it is
  // not resolved).
  KvDbXrefGraph graph;
  KvDbXrefGraph::build(db.get(), graph);
  EXPECT_EQ(graph.nodeCount(), 4);
  KvDbXrefGraphNode* node = graph.findNodeByBlockId(inner);
  ASSERT_NE(node, nullptr);
  int fromReferences = 0;
  for (KvDbGraphNode* from : node->incoming())
    if (static_cast<KvDbXrefGraphNode*>(from)->blockId() == plan ||
        static_cast<KvDbXrefGraphNode*>(from)->blockId() == plan2)
      ++fromReferences;
  EXPECT_EQ(fromReferences, 2);
}

TEST_F(Xref, HostWithAReferenceConvertsWithoutChanging) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  for (const bool resolved : {false, true}) {
    SCOPED_TRACE(resolved ? "resolved" : "attached");
    KvDbObjectId plan;
    const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
    if (resolved) {
      ASSERT_EQ(resolve(plan), eOk);
      const KvDbObjectId states = kvdbLayerStatesDictionaryId(db.get(), false);
      ASSERT_TRUE(KvDbDictionary::cast(states.openOrThrow().get())->hasKey(KvString(u"PLAN__S1")));
    }
    const std::string before = snapshot(db.get(), plan);
    KvDxfAuditBatch batch(resolved ? "xref-resolved" : "xref-attached");
    batch.add("host2018", save(db.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032));
    EXPECT_EQ(snapshot(db.get(), plan), before);
    for (const DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      const std::string dwg = save(db.get(), kFileTypeDwg, version);
      EXPECT_FALSE(dwg.empty());
      EXPECT_EQ(snapshot(db.get(), plan), before) << "after the DWG save " << int(version);
      const KvSmartPtr<KvDbDatabase> back = services->newDatabase(false);
      const auto stream = newStream(dwg);
      back->loadFromStream(stream.get(), false, nullptr, KvString(), false);
      const KvDbObjectId again = table(back->blockTableId())->fetchRecordId(KvString(u"PLAN"));
      ASSERT_FALSE(again.isNull());
      EXPECT_TRUE(block(again)->isExternalReference());
      EXPECT_EQ(utf8Of(block(again)->fetchPathName()), "plan.dwg");
      batch.add(std::string("from") + (version == KvDb::kDwgAC1015 ? "2000" : "2018"),
                save(back.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032));
    }
    batch.add("host2000", save(db.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1015));
    EXPECT_EQ(snapshot(db.get(), plan), before) << "every save leaves the host as it was";
    EXPECT_EQ(block(plan)->xrefDatabase() != nullptr, resolved) << "saving resolves nothing";
    if (!resolved) {
      // The reference is unresolved and a save that does not draw it left it so.
      EXPECT_EQ(stateOf(plan) & 0x7, 0);
    }
    batch.check();
  }
}

// A reference resolved while another one resolves (a reactor draws it) nests one level deeper.
// A chain of references, every second one missing, resolves level by level down to the bound;
// the one beyond it fails without being looked up and is not tried again.
class ChainingReactor : public KvEditorReactor {
 public:
  void xrefStage(int32_t stage, const KvString& path) override {
    if (stage != 0) return;
    const std::string name = utf8Of(path);
    const size_t level = size_t(std::stoi(name.substr(1, name.find('.') - 1)));
    if (level + 1 >= levels.size()) return;
    looked.push_back(level + 1);
    results[level + 1] = kvdbResolveXrefBlock(
        KvDbBlockTableRecord::query(levels[level + 1].openOrThrow(KvDb::openForWriting).get())
            .get());
  }

  std::vector<KvDbObjectId> levels;
  std::vector<KvResult> results;
  std::vector<size_t> looked;
};

TEST_F(Xref, NestedResolutionsStopAtTheDepthBound) {
  KvTempFolder folder;
  const size_t count = size_t(kvdbMaxXrefNesting) + 1;
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  db->setFileName(folder.name("host.dwg"));
  KvSmartPtr<ChainingReactor> chain = KvRxObjectImpl<ChainingReactor>::createObject();
  for (size_t level = 0; level < count; ++level) {
    const std::string name = "L" + std::to_string(level);
    if (level % 2 == 0) writeReferenced(folder.path(name + ".dwg"));
    chain->levels.push_back(addReference(db.get(), name, name + ".dwg"));
  }
  chain->results.assign(count, KvResult(-1));
  kvrxEventService()->addReactor(chain.get());
  chain->results[0] = resolve(chain->levels[0]);
  kvrxEventService()->removeReactor(chain.get());

  ASSERT_EQ(chain->looked.size(), count - 1);
  for (size_t level = 0; level < count; ++level) {
    SCOPED_TRACE(level);
    const KvDbObjectId id = chain->levels[level];
    const bool beyond = level == count - 1;
    const bool present = level % 2 == 0;
    const KvResult expected = beyond ? eInvalidInput : present ? eOk : eFileNotFound;
    EXPECT_EQ(chain->results[level], expected);
    const uint16_t expectedState = beyond ? 0x1 : present ? 0x0 : 0x4;
    EXPECT_EQ(stateOf(id) & 0x7, expectedState);
    EXPECT_EQ(block(id)->xrefDatabase() != nullptr, present && !beyond);
    if (present && !beyond) {
      EXPECT_TRUE(contains(namesOf(db->layerTableId()), "L" + std::to_string(level) + "|WALL"));
    }
  }
  EXPECT_FALSE(contains(namesOf(db->layerTableId()), "L16|WALL"));
  EXPECT_TRUE(warned("L16.dwg"));
  EXPECT_EQ(db->transactionDepth(), 0);
  // The reference beyond the bound failed: drawing it does not try again.
  listen();
  kvdbResolveXrefBeforeDraw(block(chain->levels[count - 1]).get());
  EXPECT_TRUE(reactor->events.empty());
}

// The lending steps run the map under the duplicate policy that keeps the host's records; the
// policy the map came with is back after the merge.
TEST_F(Xref, TheMergeGivesTheMapItsDuplicatePolicyBack) {
  KvTempFolder folder;
  writeReferenced(folder.path("plan.dwg"));
  for (const int32_t policy : {1, 2}) {
    SCOPED_TRACE(policy);
    KvDbObjectId plan;
    const KvSmartPtr<KvDbDatabase> db = host(folder, "plan.dwg", plan);
    const KvSmartPtr<KvDbDatabase> referenced = services->newDatabase(false);
    {
      const auto bytes = readWholeFile(folder.path("plan.dwg"));
      const auto stream = newStream(std::string(bytes.begin(), bytes.end()));
      referenced->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    }
    const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
    map->setSourceDatabase(referenced.get());
    map->setContextBlockId(plan);
    map->setCloneContext(KvDbCloneContext::kXrefAttach);
    map->setDuplicatePolicy(policy);
    map->setDestinationDatabase(db.get());
    db->startTransaction();
    KvResult result = eOk;
    try {
      kvdbMergeXrefDatabase(*map, false);
    } catch (const KvError& e) {
      result = e.resultCode();
    }
    db->abortTransaction();
    EXPECT_EQ(result, eOk);
    EXPECT_EQ(map->duplicatePolicy(), policy);
  }
}

}  // namespace kvdbxreftest
