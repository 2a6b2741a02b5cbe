// The fixture of the tests that draw the entities of a real drawing: the runtime with the
// database modules loaded, a DXF text read into a database and the entities of its model space
// in order; the variant that draws through the conveyor's nodes, and the vectorizer bound to a
// database for one drawing.
#ifndef KV_GI_DB_DRAWING_FIXTURE_H
#define KV_GI_DB_DRAWING_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntity.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiClasses.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

class KvGiDbDrawingFixture : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> read(const std::string& bytes) {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return db;
  }
  static std::vector<KvSmartPtr<KvDbEntity>> modelSpace(KvDbDatabase* db) {
    std::vector<KvSmartPtr<KvDbEntity>> found;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    // The walk is bounded by the handle count, so a damaged chain cannot loop.
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          found.push_back(e);
      id = space->nextEntityId(id);
    }
    return found;
  }

  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

// The pipeline's nodes are made by class, and the view processor stands in the chain.
class KvGiDbPipelineFixture : public KvGiDbDrawingFixture {
 protected:
  void SetUp() override {
    KvGiDbDrawingFixture::SetUp();
    if (HasFatalFailure()) return;
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
};

// The five deviation values the nodes and simplifiers take, all alike.
inline KvArray<double> kvgiUniformDeviations(double value) {
  KvArray<double> deviations;
  deviations.resize(5, value);
  return deviations;
}

// A vectorizer bound to a context over the database, for one drawing. With viewportDraw the
// entities draw in the viewport's form (a solid or an entity with thickness gives its faces).
template <class Vectorizer = KvGiBaseVectorizer>
struct KvGiDbDrawingSession {
  explicit KvGiDbDrawingSession(KvDbDatabase* db, bool viewportDraw = false) {
    context.attachDatabase(db, false);
    vectorizer.bindContext(&context);
    if (viewportDraw)
      vectorizer.setVectorizerFlags(vectorizer.vectorizerFlags() &
                                    ~KvGiBaseVectorizer::kSkipViewportDraw);
  }
  // Drawing begins with the output going to the simplifier (deviations all 0), which takes the
  // vectorizer as its draw context.
  void beginDrawingInto(KvGiGeometrySimplifier& simplifier) {
    simplifier.setDeviationValues(kvgiUniformDeviations(0.0));
    vectorizer.outputFace().attachDestination(simplifier);
    vectorizer.beginDrawing();
    simplifier.attachDrawContext(&vectorizer);
  }

  // Declared first: the vectorizer goes before the context it is bound to.
  KvGiContextForDbDatabase context;
  Vectorizer vectorizer;
};

// A Release 12 drawing of the given entities (the body of its ENTITIES section): layer 0 in
// white and, with redLayer, layer RED in red; blocks, when given, is the body of a BLOCKS section.
inline std::string kvgiR12Drawing(const char* entities, bool redLayer = false,
                                  const char* blocks = nullptr) {
  std::string text =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n";
  text += redLayer ? "2\n" : "1\n";
  text += "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n";
  if (redLayer) text += "0\nLAYER\n2\nRED\n70\n0\n62\n1\n6\nCONTINUOUS\n";
  text += "0\nENDTAB\n0\nENDSEC\n";
  if (blocks) text += std::string("0\nSECTION\n2\nBLOCKS\n") + blocks + "0\nENDSEC\n";
  text += std::string("0\nSECTION\n2\nENTITIES\n") + entities + "0\nENDSEC\n0\nEOF\n";
  return text;
}

#endif  // KV_GI_DB_DRAWING_FIXTURE_H
