// A model's cache record: its settings, its node chains and the common record of every node,
// written, read back into a fresh model field by field and written again byte for byte; the
// sections a filer leaves out, forged type codes and sections, the drawable a node links back
// to, the local view numbers and the counted pointer substitution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiClipClasses.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseModelLocalIds.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsFiler.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNode.h"
#include "KvGsPtrSubstitutionActuator.h"
#include "KvGsViewImpl.h"
#include "KvMemoryStream.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvgsmodelrecordtest {

// A drawing whose ids are stub addresses: handle = address + 1.
class RecordDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(RecordDrawing)
};

class RecordDrawingLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject*) const override { return {}; }
  uint64_t handleOfId(KvDbStub* id) const override { return id ? uint64_t(uintptr_t(id)) + 1 : 0; }
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    return handle ? reinterpret_cast<KvDbStub*>(uintptr_t(handle - 1)) : nullptr;
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

// An entity node under a name of its own: the records have no code for it.
class RenamedEntityNode : public KvGsEntityNode {
  KV_RX_DECLARE_MEMBERS(RenamedEntityNode)
 public:
  RenamedEntityNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsEntityNode(model, drawable, holdsId) {}
};

}  // namespace kvgsmodelrecordtest

using kvgsmodelrecordtest::RecordDrawing;
using kvgsmodelrecordtest::RenamedEntityNode;
KV_RX_DEFINE_MEMBERS(RecordDrawing, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(RenamedEntityNode, KvGsEntityNode, nullptr)

namespace kvgsmodelrecordtest {

namespace {

using RecordBytes = std::vector<uint8_t>;

RecordBytes recordBytesOf(KvStreamBuf& stream) {
  RecordBytes bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> recordStreamOf(const RecordBytes& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  return stream;
}

KvDbStub* stubAt(uintptr_t address) { return reinterpret_cast<KvDbStub*>(address); }

// A drawable the open function hands out, recording the node it is told of.
class RecordDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  KvDbStub* id = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// The one drawable that opens (by its id); any other id opens nothing.
KvSmartPtr<RecordDrawable> gOpenable;
std::vector<KvDbStub*> gOpened;
KvSmartPtr<KvGiDrawable> openRecordDrawable(KvDbStub* id) {
  gOpened.push_back(id);
  if (gOpenable && gOpenable->id == id) return KvSmartPtr<KvGiDrawable>(gOpenable.get());
  return {};
}

class GsModelRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    RecordDrawing::registerClass();
    RecordDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &link_);
    KvGsNode::registerClass();
    KvGsBlockNode::registerClass();
    KvGsContainerNode::registerClass();
    KvGsLayerNode::registerClass();
    KvGsEntityNode::registerClass();
    KvGsMaterialNode::registerClass();
    KvGsLightNode::registerClass();
    KvGsBlockReferenceNode::registerClass();
    KvGsMInsertBlockNode::registerClass();
    RenamedEntityNode::registerClass();
    gOpened.clear();
    gOpenable = nullptr;
  }
  void TearDown() override {
    gOpenable = nullptr;
    RenamedEntityNode::unregisterClass();
    KvGsMInsertBlockNode::unregisterClass();
    KvGsBlockReferenceNode::unregisterClass();
    KvGsLightNode::unregisterClass();
    KvGsMaterialNode::unregisterClass();
    KvGsEntityNode::unregisterClass();
    KvGsLayerNode::unregisterClass();
    KvGsContainerNode::unregisterClass();
    KvGsBlockNode::unregisterClass();
    KvGsNode::unregisterClass();
    RecordDrawing::staticClass()->removeExtension(KvGsFilerDbLinkPE::staticClass());
    RecordDrawing::unregisterClass();
    KvGsFilerDbLinkPE::unregisterClass();
    KvGsFiler::unregisterClass();
  }

  // The whole file a model's record makes (header included); sections in off are not written.
  RecordBytes store(const KvGsBaseModel& model, std::vector<int32_t> off = {},
                    bool* answer = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(filer);
    for (int32_t type : off)
      filer->setWriteSection(type, false);
    const bool ok = model.saveModelState(filer.get(), nullptr);
    if (answer)
      *answer = ok;
    else
      EXPECT_TRUE(ok);
    return recordBytesOf(*stream);
  }

  // Reads the record into model; the filer stays for its substitutions.
  KvSmartPtr<KvGsFiler> load(const RecordBytes& bytes, KvGsBaseModel& model, bool* answer) {
    auto filer = kvgsFilerCreator().createFiler(recordStreamOf(bytes).get(), false, &drawing_);
    EXPECT_TRUE(filer);
    if (filer) *answer = model.loadModelState(filer.get(), nullptr);
    return filer;
  }

  kvgi_pipeline_test::Runtime runtime_;
  RecordDrawingLink link_;
  KvStaticRxObject<RecordDrawing> drawing_;
};

// The nodes of one list from its head, bounded by the model's node count.
std::vector<KvGsNode*> listOf(const KvGsBaseModel& model, int32_t list) {
  std::vector<KvGsNode*> nodes;
  for (KvGsNode* n = model.firstNode(list);
       n && int64_t(nodes.size()) <= model.adoptedNodeCount() + 1; n = n->next())
    nodes.push_back(n);
  return nodes;
}

// A model with a node of every kind, settings away from their defaults and a section.
struct RecordFixtureModel {
  KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  KvGsNode* material = nullptr;

  RecordFixtureModel() {
    const int32_t codes[] = {0, 1, 1, 2, 3, 4, 4, 6, 7, 8, 3};
    uint32_t n = 0;
    for (int32_t code : codes) {
      const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(code, nullptr, false);
      ++n;
      // Odd nodes hold an id; every node gets flags of its own.
      uint32_t flags = 0x100u * n;
      if (n % 2) {
        flags |= KvGsNode::kHoldsId;
        node->assignDrawableId(stubAt(0x5000 + n));
      }
      node->assignFlags(flags);
      model->addNode(node);
      if (code == 4) material = node.get();
      if (auto* layer = dynamic_cast<KvGsLayerNode*>(node.get())) {
        KvGsLayerNode::LayerTraits all;
        all.settings[1] = 0x11;
        all.color = 0xC3112233;
        all.ids[2] = stubAt(0x6002);
        all.lastSetting = 5;
        layer->assignAllViewportTraits(all);
        std::vector<KvGsLayerNode::LayerTraits> perViewport(3, all);
        perViewport[0].settings[0] = 9;
        perViewport[2].ids[0] = stubAt(0x6010);
        perViewport[2].color = 0;
        layer->assignViewportTraits(perViewport);
      }
    }
    model->assignMaterialCache(2, material);
    model->assignModelFlags(0xAE ^ 0x14);
    model->assignCounters(17, 4000000000u);
    model->assignModelValues(0xDEADBEEF, -12);
    KvGeMatrix3d m;
    m.entry[0][3] = 2.5;
    m.entry[1][1] = -1.0;
    m.entry[2][0] = 0.125;
    model->assignModelTransform(m);
    model->assignFirstId(stubAt(0x7001));
    model->assignSecondId(stubAt(0x7002));
    model->assignRenderType(-2);
    KvGsModelSectionDefinition section;
    section.enabled = true;
    section.topSet = true;
    section.stylePresent = true;
    section.points.pushBack(KvGePoint3d(0, 0, 0));
    section.points.pushBack(KvGePoint3d(4, 1, -3));
    section.up = KvGeVector3d(0, 0, 1);
    section.top = 9.5;
    section.bottom = -1.25;
    section.styleId = stubAt(0x7003);
    model->assignSectionDefinition(section);
  }
};

TEST_F(GsModelRecord, RoundTripsEveryNodeKindFieldByFieldAndWritesTheSameBytesAgain) {
  RecordFixtureModel source;
  const RecordBytes first = store(*source.model);

  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(first, *back, &loaded);
  ASSERT_TRUE(loaded);
  // Before the substitutions no link holds anything the file gave.
  for (int32_t list = 0; list < 5; ++list)
    EXPECT_EQ(back->firstNode(list), nullptr);
  EXPECT_EQ(back->materialCacheHead(), nullptr);
  ASSERT_TRUE(filer->makeSubstitutions(true));
  EXPECT_EQ(back->adoptedNodeCount(), 11);

  for (int32_t list = 0; list < 5; ++list) {
    const std::vector<KvGsNode*> want = listOf(*source.model, list);
    const std::vector<KvGsNode*> got = listOf(*back, list);
    ASSERT_EQ(got.size(), want.size()) << "list " << list;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(KvString(got[i]->dynamicClass()->className()),
                KvString(want[i]->dynamicClass()->className()));
      EXPECT_EQ(got[i]->flags(), want[i]->flags());
      EXPECT_EQ(got[i]->drawableId(),
                (want[i]->flags() & KvGsNode::kHoldsId) ? want[i]->drawableId() : nullptr);
      EXPECT_EQ(got[i]->previous(), i ? got[i - 1] : nullptr);
      EXPECT_EQ(got[i]->baseModel(), back.get());
      if (list == KvGsBaseModel::kLayerNode) {
        const auto* w = static_cast<const KvGsLayerNode*>(want[i]);
        const auto* g = static_cast<const KvGsLayerNode*>(got[i]);
        EXPECT_TRUE(g->allViewportTraits() == w->allViewportTraits());
        EXPECT_TRUE(g->viewportTraits() == w->viewportTraits());
      }
    }
  }
  // The material head is the material node at the same place in its list.
  const std::vector<KvGsNode*> wantMaterials = listOf(*source.model, 4);
  const std::vector<KvGsNode*> gotMaterials = listOf(*back, 4);
  for (size_t i = 0; i < wantMaterials.size(); ++i)
    if (wantMaterials[i] == source.material) EXPECT_EQ(back->materialCacheHead(), gotMaterials[i]);
  EXPECT_EQ(back->materialCacheCount(), 2u);
  EXPECT_EQ(back->modelFlags(), 0xAEu ^ 0x14u);
  EXPECT_EQ(back->firstCounter(), 17u);
  EXPECT_EQ(back->secondCounter(), 4000000000u);
  EXPECT_EQ(back->modelValueA(), 0xDEADBEEFu);
  EXPECT_EQ(back->modelValueB(), -12);
  EXPECT_TRUE(back->modelTransform().isEqualTo(source.model->modelTransform(), 0.0));
  EXPECT_EQ(back->firstId(), stubAt(0x7001));
  EXPECT_EQ(back->secondId(), stubAt(0x7002));
  EXPECT_EQ(back->renderType(), -2);
  const KvGsModelSectionDefinition& s = back->sectionDefinition();
  EXPECT_TRUE(s.enabled && s.topSet && !s.bottomSet && s.stylePresent);
  ASSERT_EQ(s.points.length(), 2);
  EXPECT_EQ(s.points[1].z, -3.0);
  EXPECT_EQ(s.up.z, 1.0);
  EXPECT_EQ(s.top, 9.5);
  EXPECT_EQ(s.bottom, -1.25);
  EXPECT_EQ(s.styleId, stubAt(0x7003));

  EXPECT_EQ(store(*back), first);
}

// Little-endian words and doubles, as the record's table lays them out.
void putRecordWord(RecordBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(v >> (8 * i)));
}
void putRecordDouble(RecordBytes& out, double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  putRecordWord(out, uint32_t(bits));
  putRecordWord(out, uint32_t(bits >> 32));
}

TEST_F(GsModelRecord, EmptyModelWritesItsSettingsAndOnlyTheEndOfItsChains) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  RecordBytes want = {0,   0,   0,    0, 0x0C, 0, 0,    0,    'V',  'G',
                      'S', 'S', 0xC8, 0, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 7; ++i)
    putRecordWord(want, 0);  // five heads, material count and head
  for (uint32_t w : {0xAEu, 0u, 0u, 0u, 7u})
    putRecordWord(want, w);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      putRecordDouble(want, r == c ? 1.0 : 0.0);
  for (int i = 0; i < 4; ++i)
    putRecordWord(want, 0);  // two null ids
  putRecordWord(want, 0);    // render type
  want.push_back(0);         // no section
  for (uint32_t w : {8u, 4u, 0xFFFFFFFFu, 0xFFFFFFFFu})
    putRecordWord(want, w);  // empty client section, then the chains' end
  EXPECT_EQ(store(*model), want);

  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(want, *back, &loaded);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(back->adoptedNodeCount(), 0);
}

TEST_F(GsModelRecord, SectionsLeftOutOfTheWriteLeaveLoneEndMarks) {
  struct Case {
    const char* what;
    std::vector<int32_t> off;
    int64_t nodesBack;
  } const cases[] = {
      {"all written", {}, 11},         {"no client section of the model", {8}, 11},
      {"no node chains", {9}, 0},      {"no client section of a node", {10}, 11},
      {"none of them", {8, 9, 10}, 0},
  };
  RecordFixtureModel source;
  const RecordBytes all = store(*source.model);
  for (const Case& c : cases) {
    const RecordBytes bytes = store(*source.model, c.off);
    // A left-out client section is a 4-byte end mark instead of a 12-byte section; left-out
    // chains drop every node section.
    const bool noChains = std::find(c.off.begin(), c.off.end(), 9) != c.off.end();
    if (c.off.empty()) {
      EXPECT_EQ(bytes, all) << c.what;
    } else {
      EXPECT_LT(bytes.size(), all.size()) << c.what;
    }
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    const auto filer = load(bytes, *back, &loaded);
    EXPECT_TRUE(loaded) << c.what;
    EXPECT_EQ(back->adoptedNodeCount(), c.nodesBack) << c.what;
    // Heads whose nodes were not written are written as null: nothing is left unanswered, and
    // the lists come back empty.
    EXPECT_TRUE(filer->makeSubstitutions(true)) << c.what;
    EXPECT_EQ(listOf(*back, 3).size(), noChains ? 0u : listOf(*source.model, 3).size()) << c.what;
    EXPECT_EQ(back->materialCacheHead() == nullptr,
              noChains || source.model->materialCacheHead() == nullptr)
        << c.what;
  }
  // The byte cost of each left-out section, as the layout counts it.
  EXPECT_EQ(all.size() - store(*source.model, {8}).size(), 8u);
  // Client sections of nodes also drop the light's record (a transform of 16 doubles, the type
  // word, the owner key, the pair count and the overrides byte), the block-reference record (view
  // flags count, three links, the chain's end, the implementations' end) and the multiple
  // insert's, which adds two matrices, two counts, two spacings and the cells byte.
  const size_t lightRecord = 16 * 8 + 4 + 4 + 4 + 1;
  const size_t referenceRecord = 4 + 3 * 4 + 4 + 4;
  const size_t gridRecord = referenceRecord + 2 * 16 * 8 + 2 * 4 + 2 * 8 + 1;
  EXPECT_EQ(all.size() - store(*source.model, {10}).size(),
            8u * 11 + lightRecord + referenceRecord + gridRecord);
}

// Where the first node section of a model's record starts: the same record without nodes ends
// with one end mark there.
size_t firstChainOffset(const RecordBytes& withoutNodes) { return withoutNodes.size() - 4; }

TEST_F(GsModelRecord, ForgedChainsAreRefusedOrPassedOver) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  model->addNode(model->createNodeOfKind(3, nullptr, false));
  const RecordBytes one = store(*model);
  const RecordBytes none = store(*model, {9});
  const size_t at = firstChainOffset(none);
  // The node section: type 9, size, key, type code.
  ASSERT_EQ(one[at], 9);
  ASSERT_EQ(one[at + 12], 3);

  for (int32_t code : {5, 9, -1, 1000}) {
    RecordBytes forged = one;
    for (int i = 0; i < 4; ++i)
      forged[at + 12 + size_t(i)] = uint8_t(uint32_t(code) >> (8 * i));
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    try {
      (void)load(forged, *back, &loaded);
      ADD_FAILURE() << "code " << code << " was taken";
    } catch (const KvError& e) {
      EXPECT_NE(std::string(e.fullText().toAnsi()).find("unexpected gs node type"),
                std::string::npos)
          << code;
    }
  }

  // A section of another type before the node, whose payload looks like a node section, is
  // passed over whole.
  RecordBytes alien(one.begin(), one.begin() + long(at));
  RecordBytes inner;
  for (uint32_t w : {9u, 12u, 77u, 3u, 0xFFFFFFFFu})
    putRecordWord(inner, w);
  putRecordWord(alien, 20);
  putRecordWord(alien, uint32_t(4 + inner.size()));
  alien.insert(alien.end(), inner.begin(), inner.end());
  putRecordWord(alien, 0xFFFFFFFF);
  alien.insert(alien.end(), one.begin() + long(at), one.end());
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(alien, *back, &loaded);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(back->adoptedNodeCount(), 1);
  EXPECT_TRUE(filer->makeSubstitutions(true));
  ASSERT_NE(back->firstNode(3), nullptr);
  EXPECT_TRUE(back->firstNode(3)->isKindOf(KvGsEntityNode::staticClass()));
}

TEST_F(GsModelRecord, LayerRecordCountBeyondTheBytesLeftIsRefused) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(2, nullptr, false);
  static_cast<KvGsLayerNode*>(node.get())
      ->assignViewportTraits(std::vector<KvGsLayerNode::LayerTraits>(2));
  model->addNode(node);
  const RecordBytes bytes = store(*model);
  // The per-viewport count sits before its two 44-byte records, the node's end mark and the
  // chains' end.
  const size_t countAt = bytes.size() - 8 - 2 * 44 - 4;
  ASSERT_EQ(bytes[countAt], 2);
  for (uint32_t forged : {3u, 0x40000000u, 0xFFFFFFFFu}) {
    RecordBytes b = bytes;
    for (int i = 0; i < 4; ++i)
      b[countAt + size_t(i)] = uint8_t(forged >> (8 * i));
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    try {
      (void)load(b, *back, &loaded);
      ADD_FAILURE() << forged << " records were taken";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput) << forged;
    }
  }
}

using EntityMetafile = KvGsEntityNode::Metafile;

KvSmartPtr<EntityMetafile> entityMetafile(uint32_t flags, double size) {
  KvSmartPtr<EntityMetafile> m = EntityMetafile::createNew();
  m->flags = flags;
  m->extents = KvGeExtents3d(KvGePoint3d(-size, 0, 0), KvGePoint3d(size, 2 * size, 1));
  return m;
}

// Entity, light and layer nodes of one model with their successors, extents, state words and
// metafile holders in every form.
struct EntityRecordModel {
  KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  KvGsLayerNode* layer = nullptr;
  KvGsEntityNode* single = nullptr;
  KvGsEntityNode* perList = nullptr;
  KvGsEntityNode* light = nullptr;

  explicit EntityRecordModel(bool foreignGeometry = false) {
    const auto make = [&](int32_t code) {
      const KvSmartPtr<KvGsNode> n = model->createNodeOfKind(code, nullptr, false);
      model->addNode(n);
      return n.get();
    };
    layer = static_cast<KvGsLayerNode*>(make(2));
    single = static_cast<KvGsEntityNode*>(make(3));
    perList = static_cast<KvGsEntityNode*>(make(7));
    light = static_cast<KvGsEntityNode*>(make(6));

    KvSmartPtr<EntityMetafile> m = entityMetafile(0x2, 3.0);
    m->first.layer = layer;
    m->first.geometry = KvGsNestedMetafile::pseudoConstructor();
    m->first.next = std::make_unique<EntityMetafile::Part>();
    if (foreignGeometry) m->first.next->geometry = KvRxObjectImpl<RecordDrawing>::createObject();
    single->assignMetafile(m);
    single->assignStateWord(0xA5A5);
    single->assignExtents(KvGeExtents3d(KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6)));
    single->assignNextEntity(perList);

    perList->assignFlags(KvGsNode::kPerViewportNext);
    perList->assignListLinks(7, {{single, KvGsNode::kInSpatialIndex}, {nullptr, 0}, {light, 3}});
    perList->assignMetafiles(KvGsEntityNode::kHolderByView | KvGsEntityNode::kHolderFlag7,
                             {entityMetafile(0, 1.0), nullptr, entityMetafile(0x10, 2.0)});
    light->assignNextEntity(single);
  }
};

// The metafiles of a holder, single or not, with their parts, as comparable text.
std::string holderText(const KvGsEntityNode& node, const std::vector<KvGsNode*>& layers) {
  std::string text = "f" + std::to_string(node.holderFlags());
  std::vector<EntityMetafile*> all;
  if (node.metafile()) all.push_back(node.metafile().get());
  for (const auto& m : node.metafiles())
    all.push_back(m.get());
  for (const EntityMetafile* m : all) {
    if (!m) {
      text += " -";
      continue;
    }
    text += " m" + std::to_string(m->flags) + "/" + std::to_string(m->extents.minPoint.x) + "/" +
            std::to_string(m->extents.maxPoint.y);
    if (!m->hasParts()) continue;
    for (const EntityMetafile::Part* p = &m->first; p; p = p->next.get()) {
      const auto at = std::find(layers.begin(), layers.end(), p->layer);
      text += " p" + (p->layer ? std::to_string(at - layers.begin()) : std::string("0x0"));
      text += dynamic_cast<const KvGsNestedMetafile*>(p->geometry.get())
                  ? "n"
                  : (p->geometry ? "g" : "e");
    }
  }
  return text;
}

TEST_F(GsModelRecord, EntityRecordKeepsSuccessorsExtentsAndMetafilesInEveryHolderForm) {
  EntityRecordModel source;
  const RecordBytes first = store(*source.model);
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(first, *back, &loaded);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(filer->makeSubstitutions(true));

  const std::vector<KvGsNode*> want = listOf(*source.model, 3);
  const std::vector<KvGsNode*> got = listOf(*back, 3);
  const std::vector<KvGsNode*> wantLayers = listOf(*source.model, 2);
  const std::vector<KvGsNode*> gotLayers = listOf(*back, 2);
  ASSERT_EQ(got.size(), 3u);
  // Where a node of the source sits in its list, mapped to the node read back.
  const auto mapped = [&](const KvGsNode* n) -> KvGsNode* {
    const auto at = std::find(want.begin(), want.end(), n);
    return at == want.end() ? nullptr : got[size_t(at - want.begin())];
  };
  for (size_t i = 0; i < want.size(); ++i) {
    const auto* w = static_cast<const KvGsEntityNode*>(want[i]);
    const auto* g = static_cast<const KvGsEntityNode*>(got[i]);
    EXPECT_EQ(g->nextEntity(), mapped(w->nextEntity())) << i;
    EXPECT_EQ(g->stateWord(), w->stateWord()) << i;
    EXPECT_EQ(g->extents().minPoint.y, w->extents().minPoint.y) << i;
    EXPECT_EQ(g->extents().maxPoint.z, w->extents().maxPoint.z) << i;
    EXPECT_EQ(g->listLinksHeader(), w->listLinksHeader()) << i;
    ASSERT_EQ(g->listLinks().size(), w->listLinks().size()) << i;
    for (size_t k = 0; k < w->listLinks().size(); ++k) {
      EXPECT_EQ(g->listLinks()[k].next, mapped(w->listLinks()[k].next)) << i << "/" << k;
      EXPECT_EQ(g->listLinks()[k].flags, w->listLinks()[k].flags) << i << "/" << k;
    }
    EXPECT_EQ(holderText(*g, gotLayers), holderText(*w, wantLayers)) << i;
  }
  // The single metafile stays single; its layer is the layer node read back.
  const auto* single = static_cast<const KvGsEntityNode*>(mapped(source.single));
  ASSERT_TRUE(single->metafile());
  EXPECT_EQ(single->metafile()->first.layer, gotLayers.at(0));
  EXPECT_EQ(store(*back), first);
}

TEST_F(GsModelRecord, ASingleMetafileOfAHolderMarkedByViewComesBackSingle) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsNode> node =
      model->createNodeOfKind(KvGsBaseModel::kEntityNode, nullptr, false);
  model->addNode(node);
  auto* entity = static_cast<KvGsEntityNode*>(node.get());
  // Kept by view once, then given one metafile: the flag stays, the array goes.
  entity->assignMetafiles(KvGsEntityNode::kHolderByView | KvGsEntityNode::kHolderFlag6,
                          {entityMetafile(0x1, 1.0)});
  entity->assignMetafile(entityMetafile(0x4, 2.5));
  const RecordBytes first = store(*model);
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(first, *back, &loaded);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(filer->makeSubstitutions(true));
  const std::vector<KvGsNode*> got = listOf(*back, KvGsBaseModel::kEntityNode);
  ASSERT_EQ(got.size(), 1u);
  const auto* restored = static_cast<const KvGsEntityNode*>(got[0]);
  EXPECT_EQ(holderText(*restored, {}), holderText(*entity, {}));
  ASSERT_TRUE(restored->metafile());
  EXPECT_EQ(restored->metafile()->flags, 0x4u);
  EXPECT_EQ(store(*back), first);
}

TEST_F(GsModelRecord, OptionalSectionsLeftOutOfTheReadArePassedOverWithinTheirRecord) {
  RecordFixtureModel everyKind;
  EntityRecordModel entities;
  const struct {
    const char* what;
    const KvGsBaseModel* model;
    int32_t off;
  } cases[] = {
      {"the model's client section", everyKind.model.get(), 8},
      {"the nodes' client sections", everyKind.model.get(), 10},
      {"the entities' metafile blocks", entities.model.get(), 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordBytes bytes = store(*c.model);
    const auto filer =
        kvgsFilerCreator().createFiler(recordStreamOf(bytes).get(), false, &drawing_);
    ASSERT_TRUE(filer);
    filer->setReadSection(c.off, false);
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    ASSERT_TRUE(back->loadModelState(filer.get(), nullptr));
    ASSERT_TRUE(filer->makeSubstitutions(true));
    for (int32_t list = 0; list < 5; ++list)
      EXPECT_EQ(listOf(*back, list).size(), listOf(*c.model, list).size()) << list;
    // What was read is the record without the left-out sections: written without them, the
    // model read back gives the bytes of the source written without them.
    EXPECT_EQ(store(*back, {c.off}), store(*c.model, {c.off}));
  }
}

TEST_F(GsModelRecord, EntityGeometryGoesThroughAVectorizerOnlyWhenOneCanStoreIt) {
  EntityRecordModel source(true);
  // The vectorizer's pipeline is made of these classes.
  kvgiInstallConveyorClasses();
  kvgiInstallModelToViewProc();
  kvgiInstallClipClasses();
  KvGsBaseVectorizer vectorizer;
  struct Case {
    const char* what;
    KvGsBaseVectorizer* vectorizer;
    bool geometrySection;
    bool saves;
  } const cases[] = {
      {"no vectorizer: a lone end mark", nullptr, true, true},
      {"geometry section off: a lone end mark", &vectorizer, false, true},
      {"the base vectorizer cannot store it", &vectorizer, true, false},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    filer->setWriteSection(12, c.geometrySection);
    EXPECT_EQ(source.model->saveModelState(filer.get(), c.vectorizer), c.saves) << c.what;
    if (!c.saves) continue;
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    const auto reader = load(recordBytesOf(*stream), *back, &loaded);
    ASSERT_TRUE(loaded) << c.what;
    ASSERT_TRUE(reader->makeSubstitutions(true)) << c.what;
    // The part whose geometry was not stored comes back without it; the nested one stays.
    const std::vector<KvGsNode*> got = listOf(*back, 3);
    const std::vector<KvGsNode*> want = listOf(*source.model, 3);
    const size_t at = size_t(std::find(want.begin(), want.end(), source.single) - want.begin());
    EXPECT_EQ(holderText(*static_cast<KvGsEntityNode*>(got.at(at)), listOf(*back, 2)),
              "f0 m2/-3.000000/6.000000 p0n p0x0e")
        << c.what;
  }
}

TEST_F(GsModelRecord, EntityHolderWithoutMetafilesWritesAnEmptyBlock) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  model->addNode(model->createNodeOfKind(3, nullptr, false));
  const RecordBytes bytes = store(*model);
  // Section 11 closes the node: type, size, present 0, six flag bytes 0, count 0, end mark; then
  // the node's and the chains' end marks.
  RecordBytes block;
  putRecordWord(block, 11);
  putRecordWord(block, 4 + 7 + 4);
  for (int i = 0; i < 7; ++i)
    block.push_back(0);
  putRecordWord(block, 0);
  for (int i = 0; i < 3; ++i)
    putRecordWord(block, 0xFFFFFFFF);
  ASSERT_GE(bytes.size(), block.size());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.end() - long(block.size())));

  // A forged slot holder of four entries is refused; three are taken.
  for (uint32_t entries : {3u, 4u}) {
    RecordBytes forged(bytes.begin(), bytes.end() - long(block.size()));
    RecordBytes inner = {1, 1, 0, 0, 1, 1, 0, 0};  // present, array, -, -, slots, flag6, flag7
    inner.resize(7);
    putRecordWord(inner, entries);
    for (uint32_t i = 0; i < entries; ++i)
      inner.push_back(0);
    putRecordWord(forged, 11);
    putRecordWord(forged, uint32_t(4 + inner.size()));
    forged.insert(forged.end(), inner.begin(), inner.end());
    for (int i = 0; i < 3; ++i)
      putRecordWord(forged, 0xFFFFFFFF);
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    try {
      (void)load(forged, *back, &loaded);
      EXPECT_EQ(entries, 3u);
      EXPECT_TRUE(loaded);
    } catch (const KvError& e) {
      EXPECT_EQ(entries, 4u);
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
}

using ContainerData = KvGsContainerNode::VpData;

std::unique_ptr<ContainerData> containerData(uint32_t flags, KvGsNode* first, int32_t integer) {
  auto data = std::make_unique<ContainerData>();
  data->flags = flags;
  data->firstEntity = first;
  data->integer = integer;
  data->extents = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(integer, 1, 1));
  data->lastValue = flags ^ 0xF0F0u;
  return data;
}

TEST_F(GsModelRecord, ContainerRecordRebuildsTheSpatialIndexOfEveryListAfterLoading) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const auto make = [&](int32_t code) {
    const KvSmartPtr<KvGsNode> n = model->createNodeOfKind(code, nullptr, false);
    model->addNode(n);
    return n.get();
  };
  auto* perView = static_cast<KvGsContainerNode*>(make(1));
  auto* sharedOnly = static_cast<KvGsContainerNode*>(make(1));
  auto* e = static_cast<KvGsEntityNode*>(make(3));
  auto* f = static_cast<KvGsEntityNode*>(make(3));
  auto* light = static_cast<KvGsEntityNode*>(make(6));
  // e keeps a successor per list: indexed in list 0 only; f is indexed wherever it is.
  e->assignFlags(KvGsNode::kPerViewportNext);
  e->assignListLinks(0, {{f, KvGsNode::kInSpatialIndex}, {nullptr, 0}, {nullptr, 0}});
  f->assignFlags(KvGsNode::kInSpatialIndex);
  perView->viewportData().push_back(containerData(0x200, e, 3));
  perView->viewportData().push_back(nullptr);
  perView->viewportData().push_back(containerData(0x201, e, 4));
  perView->viewportData()[0]->lights.push_back(light);
  perView->viewportData()[0]->secondEntity = f;
  perView->sharedData() = nullptr;
  perView->values() = {3, -1};
  sharedOnly->sharedData() = containerData(0x10, f, 9);

  const RecordBytes first = store(*model);
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(first, *back, &loaded);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(filer->makeSubstitutions(true));
  const std::vector<KvGsNode*> want = listOf(*model, 3);
  const std::vector<KvGsNode*> got = listOf(*back, 3);
  const auto mapped = [&](const KvGsNode* n) -> KvGsNode* {
    const auto at = std::find(want.begin(), want.end(), n);
    return at == want.end() ? nullptr : got[size_t(at - want.begin())];
  };
  const std::vector<KvGsNode*> containers = listOf(*back, 1);
  ASSERT_EQ(containers.size(), 2u);
  // Lists are built head first: the shared-only container was added last.
  auto* gotShared = static_cast<KvGsContainerNode*>(containers[0]);
  auto* gotPerView = static_cast<KvGsContainerNode*>(containers[1]);
  for (KvGsNode* c : containers)
    ASSERT_TRUE(c->completeLoading(filer.get()));

  ASSERT_EQ(gotPerView->viewportData().size(), 3u);
  EXPECT_EQ(gotPerView->viewportData()[1], nullptr);
  EXPECT_EQ(gotPerView->sharedData(), nullptr);
  EXPECT_EQ(gotPerView->values(), (std::vector<int32_t>{3, -1}));
  for (size_t i : {size_t(0), size_t(2)}) {
    const ContainerData& w = *perView->viewportData()[i];
    const ContainerData& g = *gotPerView->viewportData()[i];
    EXPECT_EQ(g.flags, w.flags);
    EXPECT_EQ(g.firstEntity, mapped(w.firstEntity));
    EXPECT_EQ(g.secondEntity, mapped(w.secondEntity));
    ASSERT_EQ(g.lights.size(), w.lights.size());
    for (size_t k = 0; k < w.lights.size(); ++k)
      EXPECT_EQ(g.lights[k], mapped(w.lights[k]));
    EXPECT_EQ(g.integer, w.integer);
    EXPECT_EQ(g.extents.maxPoint.x, w.extents.maxPoint.x);
    EXPECT_EQ(g.lastValue, w.lastValue);
  }
  // List 0 runs e, f (both indexed there); list 2 ends after e, which is not indexed in it.
  EXPECT_EQ(gotPerView->viewportData()[0]->spatialIndex,
            (std::vector<KvGsNode*>{mapped(e), mapped(f)}));
  EXPECT_TRUE(gotPerView->viewportData()[2]->spatialIndex.empty());
  ASSERT_TRUE(gotShared->sharedData());
  EXPECT_TRUE(gotShared->viewportData().empty());
  EXPECT_EQ(gotShared->sharedData()->spatialIndex, (std::vector<KvGsNode*>{mapped(f)}));
  EXPECT_EQ(store(*back), first);

  // A list beyond the per-list successors of a node on it.
  gotPerView->viewportData().push_back(containerData(0, mapped(e), 1));
  try {
    (void)gotPerView->completeLoading(filer.get());
    ADD_FAILURE() << "list 3 was walked through a node with three lists";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eInvalidIndex);
  }
}

TEST_F(GsModelRecord, OwnedLightIsStoredInsideItsContainerData) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsNode> container = model->createNodeOfKind(1, nullptr, false);
  model->addNode(container);
  // The light is in no list of the model: only its container's data holds it.
  const KvSmartPtr<KvGsNode> light = model->createNodeOfKind(6, nullptr, false);
  model->adoptNode(light);
  static_cast<KvGsLightNode*>(light.get())->assignOwnerNode(container.get());
  light->assignFlags(0x20);
  auto* c = static_cast<KvGsContainerNode*>(container.get());
  c->sharedData()->lights.push_back(light.get());

  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(store(*model), *back, &loaded);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(filer->makeSubstitutions(true));
  EXPECT_EQ(back->adoptedNodeCount(), 2);
  auto* gotContainer = static_cast<KvGsContainerNode*>(back->firstNode(1));
  ASSERT_TRUE(gotContainer && gotContainer->sharedData());
  ASSERT_EQ(gotContainer->sharedData()->lights.size(), 1u);
  KvGsNode* gotLight = gotContainer->sharedData()->lights[0];
  ASSERT_NE(gotLight, nullptr);
  EXPECT_TRUE(gotLight->isKindOf(KvGsLightNode::staticClass()));
  EXPECT_EQ(gotLight->flags(), 0x20u);
  EXPECT_EQ(back->firstNode(3), nullptr);
}

TEST_F(GsModelRecord, NodeOfAClassWithoutATypeCodeStopsTheSave) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  model->addNode(model->createNodeOfKind(2, nullptr, false));
  model->addNode(KvSmartPtr<KvGsNode>(
      KvRxObjectImpl<RenamedEntityNode>::createObject(model.get(), nullptr, false)));
  bool answer = true;
  (void)store(*model, {}, &answer);
  EXPECT_FALSE(answer);
  // Without the chains nothing asks for the code.
  (void)store(*model, {9}, &answer);
  EXPECT_TRUE(answer);
}

TEST_F(GsModelRecord, EntityLinksAreFollowedUnlessANodeKeepsOneSuccessorPerList) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  std::vector<KvSmartPtr<KvGsNode>> entities;
  for (int i = 0; i < 3; ++i) {
    entities.push_back(model->createNodeOfKind(i == 1 ? 6 : 3, nullptr, false));
    model->adoptNode(entities.back());
  }
  // Container order 0, 2, 1; the model's own links are not set.
  static_cast<KvGsEntityNode*>(entities[0].get())->assignNextEntity(entities[2].get());
  static_cast<KvGsEntityNode*>(entities[2].get())->assignNextEntity(entities[1].get());

  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  ASSERT_TRUE(saveGsNodesChain(entities[0].get(), filer.get(), nullptr, true, true));
  // Keys are handed out in the order the chain meets the nodes.
  EXPECT_EQ(filer->keyOfPointer(entities[0].get()), 1u);
  EXPECT_EQ(filer->keyOfPointer(entities[2].get()), 2u);
  EXPECT_EQ(filer->keyOfPointer(entities[1].get()), 3u);

  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  const auto reader =
      kvgsFilerCreator().createFiler(recordStreamOf(recordBytesOf(*stream)).get(), false, nullptr);
  ASSERT_TRUE(loadGsNodesChain(back.get(), reader.get(), nullptr));
  EXPECT_EQ(back->adoptedNodeCount(), 3);

  entities[2]->assignFlags(KvGsNode::kPerViewportNext);
  const auto again =
      kvgsFilerCreator().createFiler(KvMemoryStream::createNew(64).get(), true, nullptr);
  try {
    (void)saveGsNodesChain(entities[0].get(), again.get(), nullptr, true, true);
    ADD_FAILURE() << "a per-list successor was followed";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST_F(GsModelRecord, LinkedBackDrawableIsOpenedThroughTheModel) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool openable;
    bool loads;
    size_t opens;
  } const cases[] = {
      {"linked back and opened", KvGsNode::kHoldsId | KvGsNode::kDrawableLinksBack, true, true, 1},
      {"linked back, nothing opens", KvGsNode::kHoldsId | KvGsNode::kDrawableLinksBack, false,
       false, 1},
      {"held by id only", KvGsNode::kHoldsId, false, true, 0},
      {"by pointer: no id stored", KvGsNode::kDrawableLinksBack, false, true, 0},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
    const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(3, nullptr, false);
    node->assignFlags(c.flags);
    node->assignDrawableId(stubAt(0x9000));
    model->addNode(node);
    const RecordBytes bytes = store(*model);

    gOpened.clear();
    gOpenable = c.openable ? KvRxObjectImpl<RecordDrawable>::createObject() : nullptr;
    if (gOpenable) gOpenable->id = stubAt(0x9000);
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    back->bindOpenDrawableFn(openRecordDrawable);
    bool loaded = false;
    const auto filer = load(bytes, *back, &loaded);
    EXPECT_EQ(loaded, c.loads) << c.what;
    EXPECT_EQ(gOpened.size(), c.opens) << c.what;
    if (c.openable && c.loads) {
      ASSERT_TRUE(filer->makeSubstitutions(true));
      EXPECT_EQ(gOpenable->attachedGsNode(), back->firstNode(3)) << c.what;
    }
    gOpenable = nullptr;
  }
}

// A view without a device; views sharing the data are compatible.
KvSmartPtr<KvGsViewImpl> recordView(const void* shared) {
  KvSmartPtr<KvGsViewImpl> view = KvGsViewImpl::createNew();
  view->assignSharedViewData(shared);
  return view;
}

TEST_F(GsModelRecord, CompatibleViewsShareALocalIdUntilTheLastOneGoes) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const int shared = 0;
  KvSmartPtr<KvGsViewImpl> a = recordView(&shared);
  KvSmartPtr<KvGsViewImpl> b = recordView(&shared);
  KvSmartPtr<KvGsViewImpl> c = recordView(nullptr);
  KvSmartPtr<KvGsViewImpl> d = recordView(nullptr);
  EXPECT_EQ(model->localIdsBound(), 0u);
  EXPECT_EQ(model->viewLocalIdOf(a.get()), 0u);
  EXPECT_EQ(model->viewLocalIdOf(b.get()), 0u);  // compatible with a
  EXPECT_EQ(model->viewLocalIdOf(c.get()), 1u);
  EXPECT_EQ(model->viewLocalIdOf(d.get()), 2u);
  EXPECT_EQ(model->viewLocalIdOf(c.get()), 1u);  // kept
  EXPECT_EQ(model->localIdsBound(), 2u);

  KvGsBaseModelLocalIds* ids = model->localIds();
  // One of two holders of 0 goes: 0 stays taken.
  a = nullptr;
  EXPECT_EQ(ids->viewId(b.get()), 0);
  // A number below the top goes onto the free list and is handed out again.
  c = nullptr;
  KvSmartPtr<KvGsViewImpl> e = recordView(nullptr);
  EXPECT_EQ(model->viewLocalIdOf(e.get()), 1u);
  // The top number going shrinks the bound.
  d = nullptr;
  EXPECT_EQ(model->localIdsBound(), 1u);
  // A like view lends its number to a view without one; a view with one keeps its own.
  KvSmartPtr<KvGsViewImpl> f = recordView(nullptr);
  EXPECT_EQ(model->viewLocalId(f.get(), e.get()), 1u);
  EXPECT_EQ(model->viewLocalId(b.get(), e.get()), 0u);
  KvSmartPtr<KvGsViewImpl> g = recordView(nullptr);
  EXPECT_EQ(model->viewLocalId(g.get(), recordView(nullptr).get()), 2u);
  e = nullptr;
  f = nullptr;
  g = nullptr;
  b = nullptr;
  // 1 went onto the free list while 2 was given; 0 followed it; only 2 shrank the bound.
  EXPECT_EQ(ids->maxId(), 1u);
  KvSmartPtr<KvGsViewImpl> h = recordView(nullptr);
  KvSmartPtr<KvGsViewImpl> i = recordView(nullptr);
  KvSmartPtr<KvGsViewImpl> j = recordView(nullptr);
  EXPECT_EQ(model->viewLocalIdOf(h.get()), 0u);
  EXPECT_EQ(model->viewLocalIdOf(i.get()), 1u);
  EXPECT_EQ(model->viewLocalIdOf(j.get()), 2u);
}

// An object that counts its own references and records its deletion.
struct CountedRecordThing {
  int references = 0;
  bool* deleted = nullptr;
  void addRef() { ++references; }
  void release() {
    if (--references == 0) {
      *deleted = true;
      delete this;
    }
  }
};

TEST_F(GsModelRecord, CountedSubstitutionTakesTheNewObjectAndGivesUpTheOld) {
  bool oldGone = false;
  bool newGone = false;
  auto* held = new CountedRecordThing{1, &oldGone};
  auto* incoming = new CountedRecordThing{1, &newGone};
  CountedRecordThing* place = held;
  const TPtrSubstitutionActuator<CountedRecordThing> actuator;
  const auto copyPointer = [](void* to, const void* from) { std::memcpy(to, from, sizeof(void*)); };
  CountedRecordThing* none = nullptr;
  actuator.substitute(&place, &none, copyPointer);
  EXPECT_EQ(place, held);
  EXPECT_FALSE(oldGone);
  actuator.substitute(&place, &incoming, copyPointer);
  EXPECT_EQ(place, incoming);
  EXPECT_TRUE(oldGone);
  EXPECT_EQ(incoming->references, 2);
  incoming->release();
  incoming->release();
  EXPECT_TRUE(newGone);
}

}  // namespace

}  // namespace kvgsmodelrecordtest
