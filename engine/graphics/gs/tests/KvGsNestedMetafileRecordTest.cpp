// Nested metafiles in a graphics-cache file: their record inside an entity's metafile parts,
// written, read back part by part and written again byte for byte; the record's layout against
// hand-laid bytes; the bound on nesting, also for a metafile that holds itself; geometry and
// counts a file forges; restored metafiles that join the update manager of the vectorizer's
// device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGiClipClasses.h"
#include "KvGiConveyorClasses.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsFiler.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNode.h"
#include "KvMemoryStream.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgsnestedmetafilerecordtest {

namespace {

using NestedBytes = std::vector<uint8_t>;
using NestedPart = KvGsEntityNode::Metafile::Part;

NestedBytes nestedBytesOf(KvStreamBuf& stream) {
  NestedBytes bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> nestedStreamOf(const NestedBytes& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  return stream;
}

KvSmartPtr<KvGsNestedMetafile> newNested(double size) {
  KvSmartPtr<KvGsNestedMetafile> nested = KvRxObjectImpl<KvGsNestedMetafile>::createObject();
  nested->extents = KvGeExtents3d(KvGePoint3d(-size, -1, 0), KvGePoint3d(size, 1, size / 2));
  return nested;
}

KvSmartPtr<KvGsEntityNode::Metafile> newPlainMetafile(uint32_t flags) {
  KvSmartPtr<KvGsEntityNode::Metafile> m = KvGsEntityNode::Metafile::createNew();
  m->flags = flags;
  m->extents = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(flags, 2, 3));
  return m;
}

// depth nested metafiles, each holding one metafile whose only part's geometry is the next; the
// innermost part has none.
KvSmartPtr<KvGsNestedMetafile> nestedChain(int32_t depth) {
  KvSmartPtr<KvGsNestedMetafile> outer;
  for (int32_t i = 0; i < depth; ++i) {
    KvSmartPtr<KvGsNestedMetafile> nested = newNested(i + 1);
    KvSmartPtr<KvGsEntityNode::Metafile> m = newPlainMetafile(uint32_t(i));
    if (outer) m->first.geometry = KvRxObjectPtr(outer.get());
    nested->metafiles.push_back(m);
    outer = nested;
  }
  return outer;
}

// A nested metafile as text: extents, then each entry with its flags, extents and parts; a
// part's layer by its place in layers, its geometry a nested metafile's text, "g" or "e".
std::string nestedText(const KvRxObject* geometry, const std::vector<KvGsNode*>& layers);

std::string metafileText(const KvGsEntityNode::Metafile& m, const std::vector<KvGsNode*>& layers) {
  std::string text = "M" + std::to_string(m.flags) + "/" + std::to_string(m.extents.maxPoint.x);
  if (!m.hasParts()) return text + "()";
  text += "(";
  for (const NestedPart* p = &m.first; p; p = p->next.get()) {
    std::string layer = "-";
    for (size_t i = 0; i < layers.size(); ++i)
      if (layers[i] == p->layer) layer = std::to_string(i);
    text += " p" + layer + ":" + nestedText(p->geometry.get(), layers);
  }
  return text + ")";
}

std::string nestedText(const KvRxObject* geometry, const std::vector<KvGsNode*>& layers) {
  if (!geometry) return "e";
  const auto* nested = dynamic_cast<const KvGsNestedMetafile*>(geometry);
  if (!nested) return "g";
  std::string text = "N" + std::to_string(nested->extents.minPoint.x) + "/" +
                     std::to_string(nested->extents.maxPoint.z) + "[";
  for (const auto& m : nested->metafiles)
    text += m ? metafileText(*m, layers) + " " : std::string("- ");
  return text + "]";
}

// Makes whatever the vectorizer records; its device keeps an update manager when it has a
// self reference to give.
class UpdatingVectorizer : public KvGsBaseVectorizer {
 public:
  KvRxObjectPtr updateManagerDeviceReference() const override { return device; }
  KvRxObjectPtr device;
};

// What a device hands its extended metafiles as its self reference.
class DeviceSelfReference : public KvRxObject {};

class GsNestedMetafileRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
    KvGsNode::registerClass();
    KvGsLayerNode::registerClass();
    KvGsEntityNode::registerClass();
  }
  void TearDown() override {
    KvGsEntityNode::unregisterClass();
    KvGsLayerNode::unregisterClass();
    KvGsNode::unregisterClass();
    KvGsFiler::unregisterClass();
  }

  NestedBytes store(const KvGsBaseModel& model, bool* answer = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
    const bool ok = model.saveModelState(filer.get(), nullptr);
    if (answer)
      *answer = ok;
    else
      EXPECT_TRUE(ok);
    return nestedBytesOf(*stream);
  }

  // The filer is handed back: the loaded nodes' links wait in it.
  KvSmartPtr<KvGsFiler> load(const NestedBytes& bytes, KvGsBaseModel& model, bool* answer,
                             KvGsBaseVectorizer* vectorizer = nullptr) {
    auto filer = kvgsFilerCreator().createFiler(nestedStreamOf(bytes).get(), false, nullptr);
    *answer =
        filer && model.loadModelState(filer.get(), vectorizer) && filer->makeSubstitutions(true);
    return filer;
  }

  // A model of a layer and an entity whose single metafile has the parts given.
  struct EntityModel {
    KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
    KvGsNode* layer = nullptr;
    KvGsEntityNode* entity = nullptr;
    KvSmartPtr<KvGsEntityNode::Metafile> metafile = newPlainMetafile(0x30);
    EntityModel() {
      const KvSmartPtr<KvGsNode> l = model->createNodeOfKind(2, nullptr, false);
      model->addNode(l);
      layer = l.get();
      const KvSmartPtr<KvGsNode> e = model->createNodeOfKind(3, nullptr, false);
      model->addNode(e);
      entity = static_cast<KvGsEntityNode*>(e.get());
      entity->assignMetafile(metafile);
    }
  };

  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(GsNestedMetafileRecord,
       NestedGeometryRoundTripsInsideAnEntityRecordAndWritesTheSameBytesAgain) {
  EntityModel source;
  // Part 1: a nested metafile of three entries (the second empty), the third holding a further
  // nested metafile on the layer; part 2: no geometry.
  KvSmartPtr<KvGsNestedMetafile> inner = newNested(7);
  inner->metafiles.push_back(newPlainMetafile(5));
  KvSmartPtr<KvGsNestedMetafile> outer = newNested(4);
  outer->metafiles.push_back(newPlainMetafile(1));
  outer->metafiles.push_back(nullptr);
  KvSmartPtr<KvGsEntityNode::Metafile> third = newPlainMetafile(3);
  third->first.layer = source.layer;
  third->first.geometry = KvRxObjectPtr(inner.get());
  third->first.next = std::make_unique<NestedPart>();
  outer->metafiles.push_back(third);
  source.metafile->first.geometry = KvRxObjectPtr(outer.get());
  source.metafile->first.next = std::make_unique<NestedPart>();
  source.metafile->first.next->layer = source.layer;
  const NestedBytes first = store(*source.model);

  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(first, *back, &loaded);
  ASSERT_TRUE(loaded);
  const auto* entity = static_cast<KvGsEntityNode*>(back->firstNode(KvGsBaseModel::kEntityNode));
  ASSERT_TRUE(entity && entity->metafile());
  const std::vector<KvGsNode*> wantLayers = {source.layer};
  const std::vector<KvGsNode*> gotLayers = {back->firstNode(KvGsBaseModel::kLayerNode)};
  const std::string want = metafileText(*source.metafile, wantLayers);
  EXPECT_EQ(want,
            "M48/48.000000( p-:N-4.000000/2.000000[M1/1.000000() - M3/3.000000( "
            "p0:N-7.000000/3.500000[M5/5.000000() ] p-:e) ] p0:e)");
  EXPECT_EQ(metafileText(*entity->metafile(), gotLayers), want);
  EXPECT_EQ(store(*back), first);
}

void putNestedWord(NestedBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(v >> (8 * i)));
}
void putNestedDoubles(NestedBytes& out, std::initializer_list<double> values) {
  for (double d : values) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    putNestedWord(out, uint32_t(bits));
    putNestedWord(out, uint32_t(bits >> 32));
  }
}

const NestedBytes kNestedHeader = {0,   0,   0,    0, 12, 0, 0,    0,    'V',  'G',
                                   'S', 'S', 0xC8, 0, 0,  0, 0xFF, 0xFF, 0xFF, 0xFF};

TEST_F(GsNestedMetafileRecord, RecordFieldsLieInTheOrderOfTheLayout) {
  KvSmartPtr<KvGsNestedMetafile> nested = newNested(2);
  nested->metafiles.push_back(nullptr);
  KvSmartPtr<KvGsEntityNode::Metafile> m = newPlainMetafile(9);
  m->first.geometry = KvRxObjectPtr(newNested(1).get());
  nested->metafiles.push_back(m);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  ASSERT_TRUE(nested->save(filer.get()));

  NestedBytes want = kNestedHeader;
  putNestedDoubles(want, {-2, -1, 0, 2, 1, 1});  // extents
  putNestedWord(want, 2);
  want.push_back(0);  // an empty entry
  want.push_back(1);
  putNestedWord(want, 9);  // flags and extents of the metafile
  putNestedDoubles(want, {0, 0, 0, 9, 2, 3});
  want.push_back(1);       // a part
  putNestedWord(want, 0);  // no layer
  want.push_back(1);       // nested: its extents and no entry
  putNestedDoubles(want, {-1, -1, 0, 1, 1, 0.5});
  putNestedWord(want, 0);
  want.push_back(0);  // the metafile's list end
  EXPECT_EQ(nestedBytesOf(*stream), want);

  const auto reader = kvgsFilerCreator().createFiler(nestedStreamOf(want).get(), false, nullptr);
  const KvSmartPtr<KvGsNestedMetafile> back = newNested(0);
  ASSERT_TRUE(back->load(reader.get()));
  EXPECT_EQ(reader->bytesLeft(), 0u);
  EXPECT_EQ(nestedText(back.get(), {}), nestedText(nested.get(), {}));
}

TEST_F(GsNestedMetafileRecord, NestingIsBoundedInStoreAndRestore) {
  struct Case {
    int32_t depth;
    bool stores;
  } const cases[] = {{1, true}, {31, true}, {32, false}, {40, false}};
  for (const Case& c : cases) {
    EntityModel source;
    source.metafile->first.geometry = KvRxObjectPtr(nestedChain(c.depth).get());
    bool stored = false;
    const NestedBytes bytes = store(*source.model, &stored);
    EXPECT_EQ(stored, c.stores) << c.depth;
    if (!stored) continue;
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    const auto filer = load(bytes, *back, &loaded);
    EXPECT_TRUE(loaded) << c.depth;
    EXPECT_EQ(store(*back), bytes) << c.depth;
  }

  // A bare nested metafile is itself the first level: 32 of them store, and the same record met
  // one level down is refused by the reader.
  const KvSmartPtr<KvGsNestedMetafile> chain = nestedChain(KvGsNestedMetafile::kNestingLimit);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  ASSERT_TRUE(chain->save(filer.get()));
  const NestedBytes bytes = nestedBytesOf(*stream);
  for (int32_t start : {0, 1}) {
    const auto reader = kvgsFilerCreator().createFiler(nestedStreamOf(bytes).get(), false, nullptr);
    const KvSmartPtr<KvGsNestedMetafile> back = newNested(0);
    EXPECT_EQ(back->loadNested(reader.get(), start), start == 0) << start;
  }

  // A metafile that holds itself stores nothing endless.
  const KvSmartPtr<KvGsNestedMetafile> loop = nestedChain(1);
  loop->metafiles[0]->first.geometry = KvRxObjectPtr(loop.get());
  const auto again =
      kvgsFilerCreator().createFiler(KvMemoryStream::createNew(64).get(), true, nullptr);
  EXPECT_FALSE(loop->save(again.get()));
  loop->metafiles[0]->first.geometry = nullptr;
}

TEST_F(GsNestedMetafileRecord, ForgedGeometryAndCountsAreRefused) {
  // One entry whose part carries a geometry section: no vectorizer can read it here.
  const auto withGeometrySection = [] {
    NestedBytes r = kNestedHeader;
    putNestedDoubles(r, {0, 0, 0, 1, 1, 1});
    putNestedWord(r, 1);
    r.push_back(1);
    putNestedWord(r, 0);
    putNestedDoubles(r, {0, 0, 0, 1, 1, 1});
    r.push_back(1);
    putNestedWord(r, 0);
    r.push_back(0);  // not nested
    for (uint32_t w : {12u, 8u, 0xABCDu, 0xFFFFFFFFu})
      putNestedWord(r, w);
    r.push_back(0);
    return r;
  };
  const auto withCount = [](uint32_t count) {
    NestedBytes r = kNestedHeader;
    putNestedDoubles(r, {0, 0, 0, 1, 1, 1});
    putNestedWord(r, count);
    r.push_back(0);
    r.push_back(0);
    return r;
  };
  struct Case {
    const char* what;
    NestedBytes bytes;
    bool loads;
    bool throws;
  } const cases[] = {
      {"two empty entries", withCount(2), true, false},
      {"a geometry section", withGeometrySection(), false, false},
      {"entries beyond the bytes left", withCount(3), false, true},
      {"entries of every count", withCount(0xFFFFFFFFu), false, true},
  };
  for (const Case& c : cases) {
    const auto reader =
        kvgsFilerCreator().createFiler(nestedStreamOf(c.bytes).get(), false, nullptr);
    const KvSmartPtr<KvGsNestedMetafile> back = newNested(0);
    try {
      EXPECT_EQ(back->load(reader.get()), c.loads) << c.what;
      EXPECT_FALSE(c.throws) << c.what;
    } catch (const KvError& e) {
      EXPECT_TRUE(c.throws) << c.what;
      EXPECT_EQ(e.resultCode(), eInvalidInput) << c.what;
    }
    if (c.loads) EXPECT_EQ(back->metafiles.size(), 2u) << c.what;
  }
}

TEST_F(GsNestedMetafileRecord, RestoredMetafilesJoinTheUpdateManagerOfTheVectorizersDevice) {
  // The vectorizer's pipeline is made of these classes.
  kvgiInstallConveyorClasses();
  kvgiInstallModelToViewProc();
  kvgiInstallClipClasses();
  EntityModel source;
  KvSmartPtr<KvGsNestedMetafile> nested = newNested(1);
  nested->metafiles.push_back(newPlainMetafile(2));
  source.metafile->first.geometry = KvRxObjectPtr(nested.get());
  const NestedBytes bytes = store(*source.model);
  const KvRxObjectPtr device(KvRxObjectImpl<DeviceSelfReference>::createObject().get());

  UpdatingVectorizer plain;
  UpdatingVectorizer keyed;
  keyed.device = device;
  keyed.assignUpdateKey(77);
  UpdatingVectorizer unkeyed;
  unkeyed.device = device;
  struct Case {
    const char* what;
    KvGsBaseVectorizer* vectorizer;
    bool extended;
    uint64_t key;
  } const cases[] = {
      {"no vectorizer", nullptr, false, 0},
      {"a device without an update manager", &plain, false, 0},
      {"an update key", &keyed, true, 77},
      {"no update key set", &unkeyed, true, 0},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    const auto filer = load(bytes, *back, &loaded, c.vectorizer);
    ASSERT_TRUE(loaded) << c.what;
    const auto* entity = static_cast<KvGsEntityNode*>(back->firstNode(KvGsBaseModel::kEntityNode));
    ASSERT_TRUE(entity->metafile()) << c.what;
    const auto* ex = dynamic_cast<const KvGsEntityNode::MetafileEx*>(entity->metafile().get());
    EXPECT_EQ(ex != nullptr, c.extended) << c.what;
    if (ex) {
      EXPECT_EQ(ex->deviceReference().get(), device.get()) << c.what;
      EXPECT_EQ(ex->updateKey(), c.key) << c.what;
    }
    // What a nested metafile holds is restored without a vectorizer: plain metafiles.
    const auto* gotNested =
        dynamic_cast<const KvGsNestedMetafile*>(entity->metafile()->first.geometry.get());
    ASSERT_TRUE(gotNested && gotNested->metafiles.size() == 1) << c.what;
    EXPECT_EQ(dynamic_cast<const KvGsEntityNode::MetafileEx*>(gotNested->metafiles[0].get()),
              nullptr)
        << c.what;
    // An extended metafile is stored as a plain one.
    EXPECT_EQ(store(*back), bytes) << c.what;
  }
}

}  // namespace

}  // namespace kvgsnestedmetafilerecordtest
