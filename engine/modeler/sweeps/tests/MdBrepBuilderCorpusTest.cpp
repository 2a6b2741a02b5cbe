// Real drawings of the development corpus: every 3D solid, region and body, copied through the
// filler into the modeller's B-rep builder, becomes a modeller body with as many faces, edges
// and vertices as its solid-model document numbers, and with the document's face colours as
// colour attributes; written to a replay document and read back, it is the same body again,
// and read back through its adaptors into the solid-model builder, it gives a document of the
// same counts and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisColors.h"
#include "AcisFile.h"
#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvBrepBuilderShapes.h"
#include "KvCmEntityColor.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRegion.h"
#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"
#include "KvGiModule.h"
#include "KvMdAttribs.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBrepBuilderAttribSetter.h"
#include "KvMdBrepBuilderHelpers.h"
#include "KvMdBrepComparison.h"
#include "KvMdTopology.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvRxVoidStore.h"
#include "KvTestHostAppServices.h"
#include "MdBrepBuilder.h"

namespace mdbrepbuildercorpustest {
namespace {

namespace fs = std::filesystem;

const KvRxStaticModuleRecord kMdbCorpusModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

fs::path mdbCorpusRoot() {
  const fs::path beside = fs::path(__FILE__).parent_path() / "../../../../../shared/corpus-dev";
  if (fs::is_directory(beside)) return beside;
  return "/work/shared/corpus-dev";
}

class MdBrepBuilderCorpus : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kMdbCorpusModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    // The modeller geometry module loads the modeller module, whose attribute classes the
    // drawing setter makes.
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName,
                               kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return db;
  }
  static std::vector<KvSmartPtr<KvDbEntity>> modelSpaceOf(KvDbDatabase* db) {
    std::vector<KvSmartPtr<KvDbEntity>> found;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          found.push_back(e);
      id = space->nextEntityId(id);
    }
    return found;
  }


 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

// The colour words of the document's faces as its attributes define them: a valid true colour
// first, else a colour index up to 256.
std::multiset<uint32_t> mdbDocumentFaceColors(const ACIS::File& file) {
  std::multiset<uint32_t> words;
  for (int32_t index : file.faceIds()) {
    ACIS::ENTITY* face = file.recordAt(index);
    if (!face) continue;
    uint32_t packed = 0;
    uint16_t colorIndex = 0;
    KvCmEntityColor color(0xC8000000u);
    if (ACIS::trueColorOf(*face, packed)) {
      try {
        color.assignColor(packed);
        words.insert(color.color());
        continue;
      } catch (const KvError&) {
      }
    }
    if (ACIS::colorIndexOf(*face, colorIndex) && colorIndex <= 256) {
      color.assignColorIndex(int16_t(colorIndex));
      words.insert(color.color());
    }
  }
  return words;
}

std::multiset<uint32_t> mdbBodyFaceColors(const KvMdBody& body) {
  std::multiset<uint32_t> words;
  for (const KvMdFace* face : body.collectFaces())
    if (const auto* attrib = static_cast<const KvMdAcisColorAttrib*>(
            kvmdFindAttrib(face->attribs, KvMdAcisColorAttrib::staticClass())))
      words.insert(attrib->color.color());
  return words;
}

// The body written into a replay document and read back; a reader error fails the test and
// gives null.
std::unique_ptr<KvMdBody> mdbReadBack(const KvMdBody& body) {
  try {
    return kvmdbodyjsontest::roundTrip(body);
  } catch (const KvError& e) {
    ADD_FAILURE() << "the body does not read back: " << e.fullText().toAnsi();
  }
  return nullptr;
}

// The body read back holds every element, link and geometry of the one written, and the
// comparison the replay operators judge by, with every check on, finds no difference.
void mdbExpectSameAfterReading(KvMdBody& written, KvMdBody& read) {
  kvmdbodyjsontest::expectSameBody(written, read);
  KvReplay::Verdict verdict;
  kvmdCompareBodies(verdict, &written, &read, kvgeDefaultTolerance);
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  EXPECT_EQ(mdbBodyFaceColors(read), mdbBodyFaceColors(written));
}

TEST_F(MdBrepBuilderCorpus, EverySolidRegionAndBodyBecomesAModellerBodyOfItsCounts) {
  const fs::path root = mdbCorpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  const std::unique_ptr<KvMdBrepBuilderAttribSetter> setter = kvmdCreateDwgAttribSetter();
  // Documents of a header alone hold no body and count as bodies of nothing.
  int32_t bodies = 0, withFaces = 0, coloured = 0, readBack = 0;
  int64_t faces = 0;
  for (const char* folder : {"dwg", "dxf"}) {
    if (!fs::is_directory(root / folder)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / folder))
      if (entry.file_size() <= 20'000'000) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      const std::string name = path.filename().string();
      SCOPED_TRACE(name);
      KvSmartPtr<KvDbDatabase> db;
      std::vector<KvSmartPtr<KvDbEntity>> entities;
      try {
        db = read(path);
        entities = modelSpaceOf(db.get());
      } catch (...) {
        continue;  // a drawing the reader refuses is the reader suites' finding
      }
      for (size_t n = 0; n < entities.size(); ++n) {
        const KvSmartPtr<KvDbEntity>& entity = entities[n];
        const bool solid = entity->isKindOf(KvDb3dSolid::staticClass());
        if (!solid && !entity->isKindOf(KvDbRegion::staticClass()) &&
            !entity->isKindOf(KvDbBody::staticClass()))
          continue;
        const KvModelerGeometryPtr kept = KvDbModelerGeometryImpl::of(entity.get())->modeler();
        if (!kept) continue;
        const std::vector<uint8_t> bytes = kept->heldBytes();
        if (bytes.empty()) continue;
        SCOPED_TRACE("entity " + std::to_string(n));
        ACIS::File file;
        ASSERT_TRUE(file.readFromBytes(bytes.data(), bytes.size(), nullptr, 1, nullptr, false));
        ++bodies;
        KvBrBrep brep;
        brep.setImplementation(file.brepFile());
        KvBrepBuilderFiller filler;
        filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
        KvBaseColorHelper colours;
        KvBrepBuilderHandle handle;
        kvmdCreateMdBrepBuilder(handle, solid ? 1 : 0, setter.get());
        ASSERT_EQ(filler.fillBuilder(handle, brep, &colours), eOk);
        KvRxObjectPtr result;
        try {
          result = handle.build();
        } catch (const KvError& e) {
          const KvArray<BrepBuilderError>* errors = handle.validationErrors();
          ADD_FAILURE() << "the body does not build: " << e.fullText().toAnsi()
                        << (errors && !errors->isEmpty() ? errors->first().message.toAnsi()
                                                         : std::string());
          continue;
        }
        auto* holder = dynamic_cast<KvMdBrepBuilderHelpers::KvMdBodyResult*>(result.get());
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(holder->body(), nullptr);
        KvMdBody& body = *holder->body();
        EXPECT_EQ(size_t(body.collectFaces().length()), file.faceIds().size());
        EXPECT_EQ(size_t(body.collectEdges().length()), file.edgeIds().size());
        EXPECT_EQ(size_t(body.collectVertices().length()), file.vertexIds().size());
        const std::multiset<uint32_t> expected = mdbDocumentFaceColors(file);
        coloured += !expected.empty();
        withFaces += !file.faceIds().empty();
        faces += int64_t(file.faceIds().size());
        EXPECT_EQ(mdbBodyFaceColors(body), expected);
        const std::unique_ptr<KvMdBody> read = mdbReadBack(body);
        if (!read) continue;
        ++readBack;
        mdbExpectSameAfterReading(body, *read);
        EXPECT_EQ(mdbBodyFaceColors(*read), expected);
        // Read back through its own adaptors into the solid-model builder, the modeller body
        // gives a document of the counts and face colours it came from (a document of no face
        // has nothing to build back).
        if (file.faceIds().empty()) continue;
        KvBrBrep back;
        back.setImplementation(&holder->body()->brFile);
        KvBrepBuilderFiller writer;
        writer.params.setKinds(kDbKindModeler, kDbKindDrawing);
        KvBaseColorHelper written;
        KvBrepBuilderHandle acis(std::make_unique<AcisBrepBuilderRX>(solid ? 1 : 0));
        ASSERT_EQ(writer.fillBuilder(acis, back, &written), eOk);
        KvRxObjectPtr document;
        try {
          document = acis.build();
        } catch (const KvError& e) {
          const KvArray<BrepBuilderError>* errors = acis.validationErrors();
          ADD_FAILURE() << "the modeller body does not build back: " << e.fullText().toAnsi()
                        << (errors && !errors->isEmpty() ? errors->first().message.toAnsi()
                                                         : std::string())
                        << " faces " << file.faceIds().size();
          continue;
        }
        auto* store = static_cast<KvRxVoidStore*>(document.get());
        ASSERT_NE(store, nullptr);
        std::unique_ptr<ACIS::File> again(static_cast<ACIS::File*>(store->data()));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->faceIds().size(), file.faceIds().size());
        EXPECT_EQ(again->edgeIds().size(), file.edgeIds().size());
        EXPECT_EQ(again->vertexIds().size(), file.vertexIds().size());
        EXPECT_EQ(mdbDocumentFaceColors(*again), expected);
      }
    }
  }
  std::cout << "[ corpus   ] " << bodies << " solid-model documents, " << withFaces
            << " with faces (" << faces << " faces), " << coloured << " with face colours, "
            << readBack << " read back from replay documents\n";
  EXPECT_GT(withFaces, 0);
  EXPECT_EQ(readBack, bodies);
}

// The corpus's solids carry no colours; a solid made here with coloured faces shows the way a
// drawing's colours take: the document, the filler with its colour helper, the builder, the
// drawing setter.
TEST_F(MdBrepBuilderCorpus, FaceColoursOfACopiedSolidBecomeColourAttributes) {
  kvbrepshapes::AcisBuilderBox box(1, 2, 3);
  AcisBrepBuilderRX first(1);
  box.describe(first);
  const uint32_t trueColour = 0xC2FF8000u, indexColour = 0xC3000005u;
  ASSERT_EQ(
      first.setFaceColor(KvBrepBuilderId(KvBrepBuilderId::kFace, 0), KvCmEntityColor(trueColour)),
      eOk);
  ASSERT_EQ(
      first.setFaceColor(KvBrepBuilderId(KvBrepBuilderId::kFace, 3), KvCmEntityColor(indexColour)),
      eOk);
  KvRxObjectPtr made = first.build();
  auto* store = static_cast<KvRxVoidStore*>(made.get());
  ASSERT_NE(store, nullptr);
  const std::unique_ptr<ACIS::File> document(static_cast<ACIS::File*>(store->data()));
  ASSERT_NE(document, nullptr);
  const std::multiset<uint32_t> expected = mdbDocumentFaceColors(*document);
  ASSERT_EQ(expected, (std::multiset<uint32_t>{trueColour, indexColour}));
  const std::unique_ptr<KvMdBrepBuilderAttribSetter> setter = kvmdCreateDwgAttribSetter();
  for (const bool withSetter : {true, false}) {
    SCOPED_TRACE(withSetter ? "drawing setter" : "no setter");
    KvBrBrep brep;
    brep.setImplementation(document->brepFile());
    KvBrepBuilderFiller filler;
    filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
    KvBaseColorHelper colours;
    KvBrepBuilderHandle handle;
    kvmdCreateMdBrepBuilder(handle, 1, withSetter ? setter.get() : nullptr);
    ASSERT_EQ(filler.fillBuilder(handle, brep, &colours), eOk);
    KvRxObjectPtr result = handle.build();
    auto* holder = dynamic_cast<KvMdBrepBuilderHelpers::KvMdBodyResult*>(result.get());
    ASSERT_NE(holder, nullptr);
    KvMdBody& body = *holder->body();
    EXPECT_EQ(body.collectFaces().length(), 6);
    EXPECT_EQ(mdbBodyFaceColors(body), withSetter ? expected : std::multiset<uint32_t>());
    // The colour attributes travel through a replay document with the faces they belong to.
    const std::unique_ptr<KvMdBody> read = mdbReadBack(body);
    ASSERT_NE(read, nullptr);
    mdbExpectSameAfterReading(body, *read);
    EXPECT_EQ(mdbBodyFaceColors(*read), withSetter ? expected : std::multiset<uint32_t>());
  }
}

}  // namespace
}  // namespace mdbrepbuildercorpustest
