// Block, block-reference and multiple-insert node records: a model of shared definitions, plain
// and shared references and grid cells written, read back into a fresh model field by field and
// written again byte for byte; the order of the implementation sections; the per-view flags
// list; sections left out; forged records refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBlockNodes.h"
#include "KvGsFiler.h"
#include "KvGsNode.h"
#include "KvGsNodeRecordFormat.h"
#include "KvMemoryStream.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

namespace kvgsblocknoderecordtest {

// A drawing whose ids are stub addresses: handle = address + 1.
class BlockRecordDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(BlockRecordDrawing)
};

class BlockRecordLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject*) const override { return {}; }
  uint64_t handleOfId(KvDbStub* id) const override { return id ? uint64_t(uintptr_t(id)) + 1 : 0; }
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    return handle ? reinterpret_cast<KvDbStub*>(uintptr_t(handle - 1)) : nullptr;
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

}  // namespace kvgsblocknoderecordtest

using kvgsblocknoderecordtest::BlockRecordDrawing;
KV_RX_DEFINE_MEMBERS(BlockRecordDrawing, KvRxObject, nullptr)

namespace kvgsblocknoderecordtest {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kImplSection = kvgsnoderecord::kReferenceImplSection;
// Section 0 with the signature and version.
constexpr size_t kHeaderBytes = 20;

Bytes bytesOfStream(KvStreamBuf& stream) {
  Bytes bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> streamOfBytes(const Bytes& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  return stream;
}

KvDbStub* blockStub(uintptr_t address) { return reinterpret_cast<KvDbStub*>(address); }

uint32_t wordAt(const Bytes& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t(bytes.at(at + size_t(i))) << (8 * i);
  return v;
}

// The kinds of the consecutive sections 14 from at, read from the raw layout (type, size counting
// itself and the payload, payload starting with key and kind, end mark); at moves past the end
// mark that closes them.
std::vector<uint32_t> implKindsAt(const Bytes& bytes, size_t& at) {
  std::vector<uint32_t> kinds;
  while (wordAt(bytes, at) == uint32_t(kImplSection)) {
    const uint32_t size = wordAt(bytes, at + 4);
    kinds.push_back(wordAt(bytes, at + 12));
    at += 4 + size + 4;
  }
  EXPECT_EQ(wordAt(bytes, at), 0xFFFFFFFFu);
  at += 4;
  return kinds;
}

class GsBlockNodeRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    BlockRecordDrawing::registerClass();
    BlockRecordDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &link_);
    KvGsNode::registerClass();
    KvGsBlockNode::registerClass();
    KvGsEntityNode::registerClass();
    KvGsBlockReferenceNode::registerClass();
    KvGsMInsertBlockNode::registerClass();
  }
  void TearDown() override {
    KvGsMInsertBlockNode::unregisterClass();
    KvGsBlockReferenceNode::unregisterClass();
    KvGsEntityNode::unregisterClass();
    KvGsBlockNode::unregisterClass();
    KvGsNode::unregisterClass();
    BlockRecordDrawing::staticClass()->removeExtension(KvGsFilerDbLinkPE::staticClass());
    BlockRecordDrawing::unregisterClass();
    KvGsFilerDbLinkPE::unregisterClass();
    KvGsFiler::unregisterClass();
  }

  KvSmartPtr<KvGsFiler> writer(KvSmartPtr<KvMemoryStream>& stream) {
    stream = KvMemoryStream::createNew(64);
    auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(filer);
    return filer;
  }
  KvSmartPtr<KvGsFiler> reader(const Bytes& bytes) {
    auto filer = kvgsFilerCreator().createFiler(streamOfBytes(bytes).get(), false, &drawing_);
    EXPECT_TRUE(filer);
    return filer;
  }

  Bytes store(const KvGsBaseModel& model, std::vector<int32_t> off = {}) {
    KvSmartPtr<KvMemoryStream> stream;
    const auto filer = writer(stream);
    for (int32_t type : off)
      filer->setWriteSection(type, false);
    EXPECT_TRUE(model.saveModelState(filer.get(), nullptr));
    return bytesOfStream(*stream);
  }

  // Reads, substitutes and completes every node of the lists.
  bool restore(const Bytes& bytes, KvGsBaseModel& model) {
    const auto filer = reader(bytes);
    if (!filer || !model.loadModelState(filer.get(), nullptr)) {
      ADD_FAILURE() << "DBG load";
      return false;
    }
    if (!filer->makeSubstitutions(true)) {
      ADD_FAILURE() << "DBG subst " << filer->substitutor()->unresolvedRequests();
      return false;
    }
    bool ok = true;
    for (int32_t list = 0; list < 5; ++list)
      for (KvGsNode* n = model.firstNode(list); n; n = n->next())
        ok = n->completeLoading(filer.get()) && ok;
    return ok;
  }

  // A client record made by write, read by a fresh node of the type: its load answer (the
  // filer stays in filerOut for its substitutions).
  bool loadForged(int32_t type, const std::function<void(KvGsFiler*)>& write,
                  KvSmartPtr<KvGsNode>& node, KvSmartPtr<KvGsFiler>& filerOut) {
    KvSmartPtr<KvMemoryStream> stream;
    const auto out = writer(stream);
    write(out.get());
    filerOut = reader(bytesOfStream(*stream));
    node = model_->createNodeOfKind(type, nullptr, false);
    model_->adoptNode(node);
    return type == 0 ? node->loadNodeState(filerOut.get(), nullptr)
                     : node->loadClientNodeState(filerOut.get(), nullptr);
  }

  kvgi_pipeline_test::Runtime runtime_;
  BlockRecordLink link_;
  KvStaticRxObject<BlockRecordDrawing> drawing_;
  KvSmartPtr<KvGsBaseModel> model_ = KvGsBaseModel::createNew();
};

// The nodes of one list from its head.
std::vector<KvGsNode*> nodesOfList(const KvGsBaseModel& model, int32_t list) {
  std::vector<KvGsNode*> nodes;
  for (KvGsNode* n = model.firstNode(list); n && nodes.size() < 1000; n = n->next())
    nodes.push_back(n);
  return nodes;
}

// Entity nodes of a chain along their entity links.
std::vector<KvGsNode*> entityChain(KvGsNode* first) {
  std::vector<KvGsNode*> nodes;
  for (KvGsNode* n = first; n && nodes.size() < 1000;) {
    nodes.push_back(n);
    const auto* e = dynamic_cast<const KvGsEntityNode*>(n);
    n = e ? e->nextEntity() : nullptr;
  }
  return nodes;
}

// A model of a block whose one shared definition two references draw through placements of
// their own, a multiple insert with cells, and a reference without an implementation.
struct BlockFixture {
  KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  KvGsBlockNode* block = nullptr;
  KvGsBlockReferenceNode* first = nullptr;
  KvGsBlockReferenceNode* second = nullptr;
  KvGsMInsertBlockNode* grid = nullptr;
  KvGsBlockReferenceNode* bare = nullptr;
  KvGsSharedRefDefinition* definition = nullptr;

  // An entity chain of count nodes held by the model outside its lists.
  KvGsNode* chain(int count, uint32_t flagsBase) {
    KvGsEntityNode* head = nullptr;
    KvGsEntityNode* last = nullptr;
    for (int i = 0; i < count; ++i) {
      const KvSmartPtr<KvGsNode> n = model->createNodeOfKind(3, nullptr, false);
      model->adoptNode(n);
      auto* e = static_cast<KvGsEntityNode*>(n.get());
      e->assignFlags(flagsBase + uint32_t(i) * 0x100);
      e->assignStateWord(flagsBase + uint32_t(i));
      if (last)
        last->assignNextEntity(e);
      else
        head = e;
      last = e;
    }
    return head;
  }
  template <class Node>
  Node* add(int32_t type) {
    const KvSmartPtr<KvGsNode> n = model->createNodeOfKind(type, nullptr, false);
    model->addNode(n);
    return static_cast<Node*>(n.get());
  }

  BlockFixture() {
    block = add<KvGsBlockNode>(0);
    first = add<KvGsBlockReferenceNode>(7);
    second = add<KvGsBlockReferenceNode>(7);
    grid = add<KvGsMInsertBlockNode>(8);
    bare = add<KvGsBlockReferenceNode>(7);

    KvGsReferenceImpl* defined = KvGsReferenceImpl::createNew();
    defined->assignFirstNode(chain(2, 0x10000));
    defined->assignValues(2, -4, 0x4, 0xCAFEF00D);
    KvGsBlockRefNodeDescImpl description;
    description.blockId = blockStub(0x8100);
    description.layerId = blockStub(0x8200);
    description.color = 0xC2010203;
    description.lineweight = 35;
    description.scale = KvGeVector3d(2.0, 2.0, -1.0);
    definition = KvGsSharedRefDefinition::createNew(description);
    definition->assignReferenceImpl(defined);
    defined->release();
    definition->viewFlags() = {kvgsViewFlagUnset, 5, 7 | kvgsViewFlagStale};
    definition->assignValues(KvGeExtents3d(KvGePoint3d(-1, -2, -3), KvGePoint3d(4, 5, 6)), 0x11,
                             0x22, 41);
    block->keepSharedDefinition(definition);
    block->assignBlockInteger(-9);
    for (KvGsNode* r : {static_cast<KvGsNode*>(first), static_cast<KvGsNode*>(second),
                        static_cast<KvGsNode*>(grid), static_cast<KvGsNode*>(first)})
      block->addBlockReference(r);

    KvGsSharedReferenceImpl* one = KvGsSharedReferenceImpl::createNew();
    one->assignDefinition(definition);
    one->assignPlacement(KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0), KvGeVector3d(0, 0, 1),
                         KvGePoint3d(10, 20, 30), true);
    KvGsSharedReferenceImpl* two = KvGsSharedReferenceImpl::createNew();
    two->assignDefinition(definition);
    two->assignPlacement(KvGeVector3d(3, 0, 0), KvGeVector3d(0, 3, 0), KvGeVector3d(0, 0, 3),
                         KvGePoint3d(-5, 0, 0.5), false);
    definition->release();

    first->assignBlockNode(block);
    first->assignFirstOwnNode(chain(1, 0x20000));
    first->viewFlags() = {3, kvgsViewFlagUnset};
    first->assignImplementation(one);
    second->assignBlockNode(block);
    second->assignImplementation(two);

    KvGsReferenceImpl* plain = KvGsReferenceImpl::createNew();
    plain->assignFirstNode(chain(3, 0x30000));
    plain->assignValues(3, 8, 0, 77);
    grid->assignBlockNode(block);
    grid->assignImplementation(plain);
    KvGsMInsertBlockNode::Grid g;
    g.first.entry[0][3] = 12.5;
    g.second.entry[1][1] = -2.0;
    g.columns = 4;
    g.rows = 2;
    g.columnSpacing = 1.5;
    g.rowSpacing = -0.25;
    grid->assignGrid(g);
    grid->assignCells({{plain->firstNode(), plain}, {nullptr, nullptr}, {first, one}});
    plain->release();
    one->release();
    two->release();

    bare->assignFirstOwnNode(chain(2, 0x40000));
    bare->viewFlags() = {0x7FFFFFFE | kvgsViewFlagStale};
  }
};

TEST_F(GsBlockNodeRecord, RoundTripsSharedDefinitionsReferencesAndCellsAndWritesTheSameBytesAgain) {
  BlockFixture source;
  const Bytes written = store(*source.model);
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  ASSERT_TRUE(restore(written, *back));

  const std::vector<KvGsNode*> wantEntities = nodesOfList(*source.model, 3);
  const std::vector<KvGsNode*> gotEntities = nodesOfList(*back, 3);
  ASSERT_EQ(gotEntities.size(), wantEntities.size());
  const auto mapped = [&](const KvGsNode* n) -> KvGsNode* {
    for (size_t i = 0; i < wantEntities.size(); ++i)
      if (wantEntities[i] == n) return gotEntities[i];
    return nullptr;
  };
  const std::vector<KvGsNode*> blocks = nodesOfList(*back, 0);
  ASSERT_EQ(blocks.size(), 1u);
  auto* block = dynamic_cast<KvGsBlockNode*>(blocks[0]);
  ASSERT_TRUE(block);
  auto* first = dynamic_cast<KvGsBlockReferenceNode*>(mapped(source.first));
  auto* second = dynamic_cast<KvGsBlockReferenceNode*>(mapped(source.second));
  auto* grid = dynamic_cast<KvGsMInsertBlockNode*>(mapped(source.grid));
  auto* bare = dynamic_cast<KvGsBlockReferenceNode*>(mapped(source.bare));
  ASSERT_TRUE(first && second && grid && bare);

  // The block: its references in their order, each once, and the one kept definition.
  EXPECT_EQ(block->blockReferences(), (std::vector<KvGsNode*>{first, second, grid}));
  EXPECT_EQ(block->blockInteger(), -9);
  ASSERT_EQ(block->sharedDefinitionCount(), 1u);
  KvGsSharedRefDefinition* definition = block->sharedDefinitionAt(0);
  ASSERT_TRUE(definition);
  EXPECT_TRUE(definition->description() == source.definition->description());
  EXPECT_EQ(block->sharedDefinition(source.definition->description()), definition);
  EXPECT_EQ(definition->viewFlags(), source.definition->viewFlags());
  EXPECT_EQ(definition->extents().minPoint.y, -2.0);
  EXPECT_EQ(definition->extents().maxPoint.z, 6.0);
  EXPECT_EQ(definition->extentsValue(), 0x11u);
  EXPECT_EQ(definition->furtherValue(), 0x22u);
  EXPECT_EQ(definition->counter(), 41);
  // Held by the block's map and by both shared references, as in the source.
  EXPECT_EQ(definition->referenceCount(), source.definition->referenceCount());
  EXPECT_EQ(definition->referenceCount(), 3);
  KvGsReferenceImpl* defined = definition->referenceImpl();
  ASSERT_TRUE(defined);
  EXPECT_EQ(defined->referenceCount(), 1);
  EXPECT_EQ(defined->nodeCount(), 2);
  EXPECT_EQ(defined->secondInteger(), -4);
  EXPECT_EQ(defined->flagsWord(), 0x4);
  EXPECT_EQ(defined->lastValue(), 0xCAFEF00Du);
  const std::vector<KvGsNode*> definedChain = entityChain(defined->firstNode());
  const std::vector<KvGsNode*> wantDefinedChain =
      entityChain(source.definition->referenceImpl()->firstNode());
  ASSERT_EQ(definedChain.size(), 2u);
  for (size_t i = 0; i < definedChain.size(); ++i) {
    EXPECT_EQ(definedChain[i]->flags(), wantDefinedChain[i]->flags());
    EXPECT_EQ(static_cast<KvGsEntityNode*>(definedChain[i])->stateWord(),
              static_cast<KvGsEntityNode*>(wantDefinedChain[i])->stateWord());
  }

  // Both shared references draw the one definition through their own placements.
  const struct {
    KvGsBlockReferenceNode* got;
    const KvGsBlockReferenceNode* want;
  } shared[] = {{first, source.first}, {second, source.second}};
  for (const auto& s : shared) {
    EXPECT_EQ(s.got->blockNode(), block);
    auto* g = dynamic_cast<KvGsSharedReferenceImpl*>(s.got->implementation());
    auto* w = static_cast<const KvGsSharedReferenceImpl*>(s.want->implementation());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->definition(), definition);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(g->axis(i)[k], w->axis(i)[k]) << i << k;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(g->origin()[k], w->origin()[k]) << k;
    EXPECT_EQ(g->flag(), w->flag());
    EXPECT_EQ(g->referenceCount(), w->referenceCount());
    EXPECT_EQ(s.got->viewFlags(), s.want->viewFlags());
  }
  ASSERT_EQ(entityChain(first->firstOwnNode()).size(), 1u);
  EXPECT_EQ(first->firstOwnNode()->flags(), 0x20000u);
  EXPECT_EQ(second->firstOwnNode(), nullptr);

  // The grid and its cells; the first cell shares the node's own plain implementation.
  const KvGsMInsertBlockNode::Grid& g = grid->grid();
  EXPECT_EQ(g.first.entry[0][3], 12.5);
  EXPECT_EQ(g.second.entry[1][1], -2.0);
  EXPECT_EQ(g.columns, 4);
  EXPECT_EQ(g.rows, 2);
  EXPECT_EQ(g.columnSpacing, 1.5);
  EXPECT_EQ(g.rowSpacing, -0.25);
  auto* plain = dynamic_cast<KvGsReferenceImpl*>(grid->implementation());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->referenceCount(), 2);
  EXPECT_EQ(plain->lastValue(), 77u);
  EXPECT_EQ(entityChain(plain->firstNode()).size(), 3u);
  ASSERT_TRUE(grid->hasCells());
  ASSERT_EQ(grid->cells().size(), 3u);
  EXPECT_EQ(grid->cells()[0].node, plain->firstNode());
  EXPECT_EQ(grid->cells()[0].impl, plain);
  EXPECT_EQ(grid->cells()[1].node, nullptr);
  EXPECT_EQ(grid->cells()[1].impl, nullptr);
  EXPECT_EQ(grid->cells()[2].node, first);
  EXPECT_EQ(grid->cells()[2].impl, first->implementation());

  EXPECT_EQ(bare->implementation(), nullptr);
  EXPECT_EQ(entityChain(bare->firstOwnNode()).size(), 2u);
  EXPECT_EQ(bare->viewFlags(), source.bare->viewFlags());
  EXPECT_EQ(bare->blockNode(), nullptr);

  EXPECT_EQ(store(*back), written);
}

TEST_F(GsBlockNodeRecord, SharedDefinitionIsWrittenOnceAfterTheFirstReferenceThatDrawsIt) {
  BlockFixture source;
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  // Both references without own chains or view flags, so their sections start at known places.
  source.first->assignFirstOwnNode(nullptr);
  source.first->viewFlags().clear();
  ASSERT_TRUE(source.first->saveClientNodeState(filer.get(), nullptr));
  ASSERT_TRUE(source.second->saveClientNodeState(filer.get(), nullptr));
  const Bytes bytes = bytesOfStream(*stream);
  // View flags count, three links, the chain's end.
  size_t at = kHeaderBytes + 4 + 12 + 4;
  EXPECT_EQ(implKindsAt(bytes, at), (std::vector<uint32_t>{3, 2, 1}));
  // The second has neither view flags nor an own chain either.
  at += 4 + 12 + 4;
  EXPECT_EQ(implKindsAt(bytes, at), (std::vector<uint32_t>{3}));
  EXPECT_EQ(at, bytes.size());
}

TEST_F(GsBlockNodeRecord, ViewFlagsListKeepsUnsetCurrentAndStaleEntries) {
  struct Case {
    const char* what;
    KvGsViewFlagsList list;
    Bytes record;  // after the header: count, then per entry current, unset and the value
  } const cases[] = {
      {"unset, current 5, stale 7",
       {kvgsViewFlagUnset, 5, 7 | kvgsViewFlagStale},
       {3, 0, 0, 0, 0, 1, 1, 0, 5, 0, 0, 0, 0, 0, 7, 0, 0, 0}},
      {"empty", {}, {0, 0, 0, 0}},
      {"largest current and stale",
       {0x7FFFFFFF, 0xFFFFFFFE},
       {2, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0xFE, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    KvSmartPtr<KvMemoryStream> stream;
    const auto filer = writer(stream);
    kvgsSaveViewFlags(filer.get(), c.list);
    const Bytes bytes = bytesOfStream(*stream);
    ASSERT_GE(bytes.size(), kHeaderBytes) << c.what;
    EXPECT_EQ(Bytes(bytes.begin() + kHeaderBytes, bytes.end()), c.record) << c.what;
    const auto in = reader(bytes);
    KvGsViewFlagsList back = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    kvgsLoadViewFlags(in.get(), back);
    EXPECT_EQ(back, c.list) << c.what;
  }
}

TEST_F(GsBlockNodeRecord, ReferenceWithoutImplementationWritesItsChainAndALoneEndMark) {
  BlockFixture source;
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  ASSERT_TRUE(source.bare->saveClientNodeState(filer.get(), nullptr));
  const Bytes bytes = bytesOfStream(*stream);
  // The record ends with the chain's end and the lone end mark of the implementations.
  ASSERT_GE(bytes.size(), kHeaderBytes + 8);
  EXPECT_EQ(wordAt(bytes, bytes.size() - 8), 0xFFFFFFFFu);
  EXPECT_EQ(wordAt(bytes, bytes.size() - 4), 0xFFFFFFFFu);
  // The implementation link is null.
  // After the count, one entry of two bools and a value, and two links.
  EXPECT_EQ(wordAt(bytes, kHeaderBytes + 4 + 6 + 8), 0u);

  const auto in = reader(bytes);
  const KvSmartPtr<KvGsNode> node = model_->createNodeOfKind(7, nullptr, false);
  EXPECT_TRUE(node->loadClientNodeState(in.get(), nullptr));
  EXPECT_EQ(in->bytesLeft(), 0u);
  EXPECT_TRUE(in->makeSubstitutions(true));
  auto* back = static_cast<KvGsBlockReferenceNode*>(node.get());
  EXPECT_EQ(back->implementation(), nullptr);
  EXPECT_EQ(entityChain(back->firstOwnNode()).size(), 2u);
}

// An implementation read back is announced to the substitutor without answering at once: the
// reference whose record holds it gets it from the final pass, as every other link.
TEST_F(GsBlockNodeRecord, ImplementationsReadBackReachTheirLinksInTheFinalPass) {
  BlockFixture source;
  // The block node's record is not in this stream: its link would stay unanswered.
  source.first->assignBlockNode(nullptr);
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  ASSERT_TRUE(source.first->saveClientNodeState(filer.get(), nullptr));
  const auto in = reader(bytesOfStream(*stream));
  const KvSmartPtr<KvGsNode> node = model_->createNodeOfKind(7, nullptr, false);
  model_->adoptNode(node);
  ASSERT_TRUE(node->loadClientNodeState(in.get(), nullptr));
  EXPECT_EQ(in->bytesLeft(), 0u);
  auto* back = static_cast<KvGsBlockReferenceNode*>(node.get());
  EXPECT_EQ(back->implementation(), nullptr);
  ASSERT_TRUE(in->makeSubstitutions(true));
  auto* shared = dynamic_cast<KvGsSharedReferenceImpl*>(back->implementation());
  ASSERT_TRUE(shared);
  ASSERT_TRUE(shared->definition());
  EXPECT_TRUE(shared->definition()->referenceImpl());
  EXPECT_TRUE(back->completeLoading(in.get()));
  // Held by the reference alone once the reader's own reference is given up.
  EXPECT_EQ(shared->referenceCount(), 1);
  EXPECT_EQ(shared->definition()->referenceCount(), 1);
}

TEST_F(GsBlockNodeRecord, MultipleInsertWithoutCellsEndsWithAZeroCellsByte) {
  BlockFixture source;
  source.grid->clearCells();
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  ASSERT_TRUE(source.grid->saveClientNodeState(filer.get(), nullptr));
  const Bytes bytes = bytesOfStream(*stream);
  // ... two matrices, two counts, two spacings, then the cells byte.
  ASSERT_GT(bytes.size(), 17u);
  EXPECT_EQ(bytes.back(), 0);
  double rowSpacing = 0.0;
  std::memcpy(&rowSpacing, &bytes[bytes.size() - 9], 8);
  EXPECT_EQ(rowSpacing, -0.25);
  EXPECT_EQ(wordAt(bytes, bytes.size() - 21), 2u);  // rows
  EXPECT_EQ(wordAt(bytes, bytes.size() - 25), 4u);  // columns

  const auto in = reader(bytes);
  const KvSmartPtr<KvGsNode> node = model_->createNodeOfKind(8, nullptr, false);
  ASSERT_TRUE(node->loadClientNodeState(in.get(), nullptr));
  EXPECT_FALSE(static_cast<KvGsMInsertBlockNode*>(node.get())->hasCells());
}

TEST_F(GsBlockNodeRecord, LeftOutImplementationSectionsLeaveEveryImplementationEmpty) {
  BlockFixture source;
  const Bytes all = store(*source.model);
  const Bytes without = store(*source.model, {kImplSection});
  EXPECT_LT(without.size(), all.size());
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  // No link names an implementation, so every substitution is answered.
  ASSERT_TRUE(restore(without, *back));
  for (KvGsNode* n : nodesOfList(*back, 3)) {
    auto* reference = dynamic_cast<KvGsBlockReferenceNode*>(n);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->implementation(), nullptr);
    if (auto* grid = dynamic_cast<KvGsMInsertBlockNode*>(n)) {
      ASSERT_EQ(grid->cells().size(), 3u);
      // A cell's nodes belong to its implementation and go with it.
      for (const auto& cell : grid->cells()) {
        EXPECT_EQ(cell.impl, nullptr);
        EXPECT_EQ(cell.node, nullptr);
      }
    }
  }
  auto* block = static_cast<KvGsBlockNode*>(back->firstNode(0));
  EXPECT_EQ(block->sharedDefinitionCount(), 0u);
  EXPECT_EQ(block->blockReferences().size(), 3u);
  EXPECT_EQ(store(*back, {kImplSection}), without);

  // A reader that leaves the sections out passes over them and asks for no implementation.
  const auto filer = reader(all);
  filer->setReadSection(kImplSection, false);
  const KvSmartPtr<KvGsBaseModel> skipping = KvGsBaseModel::createNew();
  ASSERT_TRUE(skipping->loadModelState(filer.get(), nullptr));
  EXPECT_TRUE(filer->makeSubstitutions(true));
}

TEST_F(GsBlockNodeRecord, OptionalSectionsLeftOutOfTheReadArePassedOverWithinTheirRecord) {
  BlockFixture source;
  const Bytes all = store(*source.model);
  const struct {
    const char* what;
    std::vector<int32_t> off;
  } cases[] = {
      {"the implementations", {kImplSection}},
      {"the references' client sections", {kvgsnoderecord::kNodeClientSection}},
      {"both", {kImplSection, kvgsnoderecord::kNodeClientSection}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto has = [&](int32_t type) {
      return std::find(c.off.begin(), c.off.end(), type) == c.off.end();
    };
    const auto filer = reader(all);
    ASSERT_TRUE(filer);
    for (int32_t type : c.off)
      filer->setReadSection(type, false);
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    try {
      loaded = back->loadModelState(filer.get(), nullptr);
    } catch (const KvError& error) {
      ADD_FAILURE() << "refused with " << error.resultCode();
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(filer->bytesLeft(), 0u);
    ASSERT_TRUE(filer->makeSubstitutions(true));
    for (int32_t list = 0; list < 5; ++list) {
      EXPECT_EQ(nodesOfList(*back, list).size(), nodesOfList(*source.model, list).size()) << list;
      for (KvGsNode* n : nodesOfList(*back, list))
        EXPECT_TRUE(n->completeLoading(filer.get())) << list;
    }
    auto* block = static_cast<KvGsBlockNode*>(back->firstNode(0));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->sharedDefinitionCount(), has(kImplSection) ? 1u : 0u);
    // What was read is the record without the left-out sections.
    EXPECT_EQ(store(*back, c.off), store(*source.model, c.off));
  }
}

TEST_F(GsBlockNodeRecord, PlainImplementationIndexesChainsOfSixtyNodesOrMoreUnlessTold) {
  struct Case {
    int nodes;
    int32_t flags;
    bool indexed;
  } const cases[] = {
      {59, 0, false}, {60, 0, true}, {61, 0x1, true}, {60, 0x4, false}, {0, 0, false}};
  for (const Case& c : cases) {
    BlockFixture f;
    KvGsReferenceImpl* impl = KvGsReferenceImpl::createNew();
    impl->assignFirstNode(f.chain(c.nodes, 0));
    impl->assignValues(c.nodes, 0, c.flags, 0);
    EXPECT_TRUE(impl->completeLoading());
    EXPECT_EQ(impl->hasSpatialIndex(), c.indexed) << c.nodes << " " << c.flags;
    EXPECT_EQ(impl->spatialIndex().size(), c.indexed ? size_t(c.nodes) : 0u);
    impl->release();
  }
}

// Record pieces for forged files.
void writeBareReference(KvGsFiler* f, uint32_t implKey) {
  f->writeUInt32(0);  // no view flags
  f->writePointer(nullptr);
  f->writePointer(nullptr);
  f->writeUInt32(implKey);
  f->writeSectionListEnd();  // own chain
}
void writeSharedReferenceSection(KvGsFiler* f, uint32_t key, uint32_t definitionKey) {
  f->beginWriteSection(kImplSection);
  f->writeUInt32(key);
  f->writeUInt32(KvGsBlockReferenceNodeImpl::kSharedReference);
  f->writeUInt32(definitionKey);
  for (int i = 0; i < 3; ++i)
    f->writeVector3d(KvGeVector3d(1, 0, 0));
  f->writePoint3d(KvGePoint3d());
  f->writeBool(false);
  f->endWriteSection();
}
void writePlainSection(KvGsFiler* f, uint32_t key) {
  f->beginWriteSection(kImplSection);
  f->writeUInt32(key);
  f->writeUInt32(KvGsBlockReferenceNodeImpl::kReference);
  f->writeUInt32(0);
  for (int i = 0; i < 3; ++i)
    f->writeInt(0);
  f->writeUInt32(0);
  f->writeSectionListEnd();
  f->endWriteSection();
}
// Block references nested through their own chains, depth deep.
void writeNestedReference(KvGsFiler* f, int depth) {
  f->writeUInt32(0);
  f->writePointer(nullptr);
  f->writePointer(nullptr);
  f->writeUInt32(0);
  if (depth > 0) {
    f->beginWriteSection(kvgsnoderecord::kNodeSection);
    f->writeUInt32(uint32_t(1000 + depth));
    f->writeInt(7);
    f->writeUInt32(0);  // flags
    f->writeId(nullptr);
    f->writePointer(nullptr);
    f->writePointer(nullptr);
    f->beginWriteSection(kvgsnoderecord::kNodeClientSection);
    writeNestedReference(f, depth - 1);
    f->endWriteSection();
    f->writePointer(nullptr);  // next entity
    f->writeExtents3d(KvGeExtents3d());
    f->writeUInt32(0);
    f->writeSectionListEnd();  // no metafiles
    f->endWriteSection();
  }
  f->writeSectionListEnd();  // own chain
  f->writeSectionListEnd();  // implementations
}

TEST_F(GsBlockNodeRecord, ForgedRecordsAreRefused) {
  enum Outcome { kRefused, kThrows, kUnresolved, kIncomplete, kLoads };
  struct Case {
    const char* what;
    int32_t type;
    std::function<void(KvGsFiler*)> write;
    Outcome outcome;
  } const cases[] = {
      {"view flags beyond the bytes left", 7, [](KvGsFiler* f) { f->writeUInt32(0x40000000); },
       kThrows},
      {"unknown implementation kind", 7,
       [](KvGsFiler* f) {
         writeBareReference(f, 0);
         f->beginWriteSection(kImplSection);
         f->writeUInt32(5);
         f->writeUInt32(9);
         f->endWriteSection();
         f->writeSectionListEnd();
       },
       kRefused},
      {"implementation section without its end mark", 7,
       [](KvGsFiler* f) {
         writeBareReference(f, 5);
         f->beginWriteSection(kImplSection);
         f->writeUInt32(5);
         f->writeUInt32(KvGsBlockReferenceNodeImpl::kSharedReference);
         f->writeUInt32(0);
         for (int i = 0; i < 3; ++i)
           f->writeVector3d(KvGeVector3d());
         f->writePoint3d(KvGePoint3d());
         f->writeBool(false);
         f->writeUInt32(42);
         f->endWriteSection();
         f->writeSectionListEnd();
       },
       kThrows},
      {"implementation key no section answers", 7,
       [](KvGsFiler* f) {
         writeBareReference(f, 99);
         f->writeSectionListEnd();
       },
       kUnresolved},
      {"shared reference whose definition is a plain implementation", 7,
       [](KvGsFiler* f) {
         writeBareReference(f, 5);
         writeSharedReferenceSection(f, 5, 6);
         writePlainSection(f, 6);
         f->writeSectionListEnd();
       },
       kIncomplete},
      {"shared reference and its definition", 7,
       [](KvGsFiler* f) {
         writeBareReference(f, 5);
         writeSharedReferenceSection(f, 5, 0);
         f->writeSectionListEnd();
       },
       kLoads},
      {"cells beyond the bytes left", 8,
       [](KvGsFiler* f) {
         writeBareReference(f, 0);
         f->writeSectionListEnd();
         f->writeMatrix3d(KvGeMatrix3d());
         f->writeMatrix3d(KvGeMatrix3d());
         for (int i = 0; i < 2; ++i)
           f->writeInt(1);
         for (int i = 0; i < 2; ++i)
           f->writeDouble(1.0);
         f->writeBool(true);
         f->writeUInt32(1000);
         f->writeUInt32(0);
       },
       kThrows},
      {"block references beyond the bytes left", 0,
       [](KvGsFiler* f) {
         f->writeUInt32(0);
         f->writeId(nullptr);
         f->writePointer(nullptr);
         f->writePointer(nullptr);
         f->writeSectionListEnd();
         f->writeUInt32(0x10000000);
       },
       kThrows},
      {"kept definitions beyond the bytes left", 0,
       [](KvGsFiler* f) {
         f->writeUInt32(0);
         f->writeId(nullptr);
         f->writePointer(nullptr);
         f->writePointer(nullptr);
         f->writeSectionListEnd();
         f->writeUInt32(0);
         f->writeUInt32(3);
         f->writeUInt32(0);
       },
       kThrows},
      {"kept definition that is a shared reference", 0,
       [](KvGsFiler* f) {
         f->writeUInt32(0);
         f->writeId(nullptr);
         f->writePointer(nullptr);
         f->writePointer(nullptr);
         f->writeSectionListEnd();
         f->writeUInt32(0);
         f->writeUInt32(1);
         KvGsBlockRefNodeDescImpl().save(f);
         f->writeUInt32(5);
         f->writeInt(0);
         writeSharedReferenceSection(f, 5, 0);
         f->writeSectionListEnd();
       },
       kIncomplete},
      {"references nested 60 deep", 7, [](KvGsFiler* f) { writeNestedReference(f, 60); }, kLoads},
      {"references nested 200 deep", 7, [](KvGsFiler* f) { writeNestedReference(f, 200); },
       kRefused},
  };
  for (const Case& c : cases) {
    KvSmartPtr<KvGsNode> node;
    KvSmartPtr<KvGsFiler> filer;
    Outcome got = kLoads;
    try {
      if (!loadForged(c.type, c.write, node, filer)) {
        got = kRefused;
      } else if (!filer->makeSubstitutions(true)) {
        got = kUnresolved;
      } else if (!node->completeLoading(filer.get())) {
        got = kIncomplete;
      }
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eInvalidInput) << c.what;
      got = kThrows;
    }
    EXPECT_EQ(got, c.outcome) << c.what;
  }
}

TEST_F(GsBlockNodeRecord, KeptDefinitionReadByAnotherNodeOutlivesThatNodesCompletion) {
  // A reference that draws nothing carries the definition's section; the block keeps the
  // definition by link only. The reference completes first and gives up the definition.
  const KvSmartPtr<KvGsNode> sourceBlock = model_->createNodeOfKind(0, nullptr, false);
  KvGsBlockRefNodeDescImpl description;
  description.color = 0x42;
  KvGsSharedRefDefinition* definition = KvGsSharedRefDefinition::createNew(description);
  definition->assignValues(KvGeExtents3d(), 1, 2, 3);
  static_cast<KvGsBlockNode*>(sourceBlock.get())->keepSharedDefinition(definition);
  KvSmartPtr<KvMemoryStream> stream;
  const auto out = writer(stream);
  writeBareReference(out.get(), 0);
  ASSERT_TRUE(definition->saveImpl(out.get(), nullptr));
  out->writeSectionListEnd();
  ASSERT_TRUE(sourceBlock->saveNodeState(out.get(), nullptr));
  definition->release();

  const auto in = reader(bytesOfStream(*stream));
  const KvSmartPtr<KvGsNode> reference = model_->createNodeOfKind(7, nullptr, false);
  const KvSmartPtr<KvGsNode> block = model_->createNodeOfKind(0, nullptr, false);
  ASSERT_TRUE(reference->loadClientNodeState(in.get(), nullptr));
  ASSERT_TRUE(block->loadNodeState(in.get(), nullptr));
  EXPECT_EQ(in->bytesLeft(), 0u);
  ASSERT_TRUE(in->makeSubstitutions(true));
  EXPECT_TRUE(reference->completeLoading(in.get()));
  EXPECT_TRUE(block->completeLoading(in.get()));
  auto* kept = static_cast<KvGsBlockNode*>(block.get());
  ASSERT_EQ(kept->sharedDefinitionCount(), 1u);
  KvGsSharedRefDefinition* back = kept->sharedDefinitionAt(0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->referenceCount(), 1);
  EXPECT_EQ(back->counter(), 3);
  EXPECT_EQ(back->description().color, 0x42u);
  EXPECT_EQ(kept->sharedDefinition(description), back);
}

TEST_F(GsBlockNodeRecord, ReferenceChainLinkedBackIntoItselfStopsTheSave) {
  // The record of a reference whose own chain is empty: the unit a runaway save repeats.
  BlockFixture plain;
  plain.first->assignFirstOwnNode(nullptr);
  KvSmartPtr<KvMemoryStream> plainStream;
  const auto plainFiler = writer(plainStream);
  ASSERT_TRUE(plain.first->saveClientNodeState(plainFiler.get(), nullptr));
  const uint64_t unit = plainStream->size();

  BlockFixture source;
  // A reference whose own chain holds the reference again: each save would start the next. The
  // chain writes the reference once and then meets it as written, so the save ends after one
  // nesting instead of running down to the nesting bound.
  source.first->assignFirstOwnNode(source.first);
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  EXPECT_TRUE(source.first->saveClientNodeState(filer.get(), nullptr));
  EXPECT_LT(stream->size(), 8 * unit);
}

}  // namespace

}  // namespace kvgsblocknoderecordtest
