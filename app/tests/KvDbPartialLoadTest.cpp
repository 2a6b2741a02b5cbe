// Partial loads of DWG files: every object is read when its id is first opened and equals what
// a full load reads; a damaged record met then is reported naming the file, and the rest of the
// drawing stays usable.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLoadTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDwgFileLoader.h"
#include "KvMemoryStream.h"

namespace kvdbpartialloadtest {

using kvdbloadtestsupport::KvDbThreadPoolEngineTest;

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return KvString(u"partial.dwg"); }
};

KvSmartPtr<KvMemoryStream> namedCopy(const std::string& bytes) {
  KvSmartPtr<KvMemoryStream> s(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

// What a test compares of an entity: its class, layer and geometric extents.
std::string describe(KvDbEntity* entity) {
  std::string text = entity->dynamicClass()->className().toAnsi();
  text += std::string(" on ") + entity->fetchLayerName().toAnsi();
  KvGeExtents3d extents;
  KvResult measured = eNotApplicable;
  // Texts need the font services, which this engine does not start: their class and layer
  // suffice.
  try {
    measured = entity->geometricExtents(extents);
  } catch (const KvError&) {
  }
  if (measured == eOk) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, " %.9g %.9g %.9g %.9g", extents.minPoint.x,
                  extents.minPoint.y, extents.maxPoint.x, extents.maxPoint.y);
    text += buffer;
  }
  return text;
}

class KvDbPartialLoadTest : public KvDbThreadPoolEngineTest<KvWarningRecordingHost> {
 protected:
  KvSmartPtr<KvDbDatabase> load(KvMemoryStream* dwg, bool partial) {
    dwg->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    loaded->loadFromStream(dwg, partial, nullptr, KvString(), false);
    return loaded;
  }
  // Every entity of model space by handle, described after opening it.
  std::vector<std::pair<uint64_t, std::string>> entitiesOf(KvDbDatabase* drawing) {
    std::vector<std::pair<uint64_t, std::string>> found;
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(id.openOrThrow().get());
      found.emplace_back(id.handleValue().value(), entity ? describe(entity.get()) : "none");
    });
    return found;
  }
};

class KvDbPartialLoadVersions : public KvDbPartialLoadTest,
                                public ::testing::WithParamInterface<KvDb::DwgVersion> {};

TEST_P(KvDbPartialLoadVersions, ObjectsAreReadWhenFirstOpenedAndEqualTheFullLoad) {
  host.assignMtMode(0);
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam(), 25);
  ASSERT_TRUE(dwg);
  try {
    const KvSmartPtr<KvDbDatabase> full = load(dwg.get(), false);
    EXPECT_EQ(full->filerController(), nullptr);
    const auto expected = entitiesOf(full.get());
    ASSERT_EQ(expected.size(), 25u);
    const KvSmartPtr<KvDbDatabase> partial = load(dwg.get(), true);
    ASSERT_NE(partial->filerController(), nullptr) << "the loader stays for the objects";
    // Entities no one has opened yet are still on file; opening one reads it.
    int unread = 0;
    for (const auto& [handle, text] : expected) {
      const KvDbObjectId id = partial->getObjectIdByHandle(KvDbHandle(handle), false);
      ASSERT_FALSE(id.isNull());
      if (!id.stub()->isUnread()) continue;
      ++unread;
      ASSERT_TRUE(id.openOrThrow());
      EXPECT_FALSE(id.stub()->isUnread());
    }
    // Files up to 2000 chain their entities, and the load follows the chains of the blocks.
    if (GetParam() >= KvDb::kDwgAC1018) EXPECT_GT(unread, 0);
    EXPECT_EQ(entitiesOf(partial.get()), expected);
    // Completing the load reads the rest and lets the loader go.
    partial->completeLoading();
    EXPECT_EQ(partial->filerController(), nullptr);
  } catch (const KvError& e) {
    FAIL() << e.fullText().toAnsi();
  }
  EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

INSTANTIATE_TEST_SUITE_P(Versions, KvDbPartialLoadVersions,
                         ::testing::Values(KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                           KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                           KvDb::kDwgAC1032));

TEST_F(KvDbPartialLoadTest, ADamagedRecordSeenOnDemandIsReportedNamingTheFile) {
  host.assignMtMode(0);
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(KvDb::kDwgAC1015, 10);
  ASSERT_TRUE(dwg);
  // The entities and where the third one's record lies, from a full load.
  std::vector<uint64_t> handles;
  uint64_t position = 0;
  {
    const KvSmartPtr<KvDbDatabase> full = load(dwg.get(), false);
    std::vector<KvDbObjectId> ids;
    forEachModelSpaceEntity(full.get(), [&](KvDbObjectId id) { ids.push_back(id); });
    ASSERT_EQ(ids.size(), 10u);
    for (const KvDbObjectId& id : ids)
      handles.push_back(id.handleValue().value());
    const KvSmartPtr<KvDbObject> third = ids[2].openOrThrow();
    position = KvDbObjectImpl::of(third.get())->filePosition_;
    ASSERT_GT(position, 0u);
  }
  std::string bytes = contentsOf(dwg.get());
  bytes[size_t(position) + 4] ^= 0x5A;
  const KvSmartPtr<KvMemoryStream> damaged = namedCopy(bytes);
  host.warnings.clear();
  const KvSmartPtr<KvDbDatabase> partial = load(damaged.get(), true);
  int opened = 0;
  for (size_t i = 0; i < handles.size(); ++i) {
    const KvDbObjectId id = partial->getObjectIdByHandle(KvDbHandle(handles[i]), false);
    ASSERT_FALSE(id.isNull());
    KvSmartPtr<KvDbObject> object;
    const KvResult result = id.openCore(object, KvDb::openForReading);
    if (i == 2) {
      EXPECT_NE(result, eOk);
      EXPECT_FALSE(object);
    } else if (result == eOk && object) {
      ++opened;
    }
  }
  EXPECT_EQ(opened, 9) << "the rest of the drawing stays usable";
  std::string all;
  int naming = 0;
  for (const std::string& w : host.warnings) {
    all += w + "\n";
    if (w.find("partial.dwg") != std::string::npos) ++naming;
  }
  EXPECT_GE(naming, 1) << all;
}

}  // namespace kvdbpartialloadtest
