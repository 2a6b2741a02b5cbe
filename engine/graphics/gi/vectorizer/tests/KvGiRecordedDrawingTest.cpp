// Real entities of a drawing drawn once straight into a recording simplifier and once into a
// geometry recorder with traits, then replayed into the same kind of simplifier: both give the
// same primitives with the same traits, in the same order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGiDbDrawingFixture.h"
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
#include "KvGiGeometryRecorderTraits.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvgirecordeddrawingtest {
namespace {

// LINE on a red layer, ARC with thickness, SOLID, 3DFACE, TEXT, and a circle of its own colour.
const std::string kDrawing = kvgiR12Drawing(
    "0\nLINE\n8\nRED\n10\n0\n20\n0\n30\n0\n11\n10\n21\n5\n31\n0\n"
    "0\nARC\n8\n0\n39\n2\n10\n20\n20\n0\n30\n0\n40\n3\n50\n0\n51\n90\n"
    "0\nCIRCLE\n8\n0\n62\n3\n10\n-5\n20\n-5\n30\n0\n40\n2\n"
    "0\nSOLID\n8\n0\n10\n0\n20\n10\n30\n0\n11\n4\n21\n10\n31\n0\n12\n0\n22\n14\n32\n0\n13\n4\n23\n14\n33\n0\n"
    "0\n3DFACE\n8\n0\n10\n30\n20\n0\n30\n0\n11\n34\n21\n0\n31\n1\n12\n34\n22\n4\n32\n2\n13\n30\n23\n4\n33\n3\n"
    "0\nTEXT\n8\nRED\n62\n5\n10\n1\n20\n30\n30\n0\n40\n2.5\n1\nHELLO\n", true);

struct Primitive {
  std::string kind;
  int32_t count = 0;
  uint32_t color = 0;
  KvGiObjectId layer = nullptr;
  int32_t lineWeight = 0;
  bool operator==(const Primitive&) const = default;
};

// A simplifier that notes every primitive it breaks things down to, with the traits in force.
class Recorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d*) override { note("polyline", count); }
  void facePolygonOut(int32_t count, const KvGePoint3d*, const KvGeVector3d*) override {
    note("face", count);
  }
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override {
    note("triangle", 3);
    KvGiGeometrySimplifier::triangleOutByIndex(indices, normal);
  }
  void note(const char* kind, int32_t count) {
    const KvGiSubEntityTraitsData& t = drawContext()->effectiveTraits();
    out.push_back({kind, count, t.trueColor.color(), t.layer, t.lineWeight});
  }
  std::vector<Primitive> out;
};

// Records what the vectorizer hands on, first writing the effective traits that changed since
// the last primitive into the recorder's traits face and flushing them, as the clipping nodes
// do before they record.
class TraitsRecorder : public KvGiGeometryRecorderTraits {
 public:
  explicit TraitsRecorder(KvGiConveyorContext& vectorizer) : v_(vectorizer) {}

  void sync() {
    const KvGiSubEntityTraitsData& e = v_.effectiveTraits();
    KvGiSubEntityTraits& t = subEntityTraits();
    bool changed = !synced_;
    if (!synced_ || !(e.trueColor == last_.trueColor)) t.assignTrueColor(e.trueColor), changed = true;
    if (!synced_ || e.layer != last_.layer) t.assignLayer(e.layer), changed = true;
    if (!synced_ || e.lineWeight != last_.lineWeight) t.assignLineWeight(e.lineWeight), changed = true;
    // A SOLID seen along its normal is drawn filled: its fill type and draw flags travel too.
    if (!synced_ || e.fillType != last_.fillType) t.assignFillType(e.fillType), changed = true;
    if (!synced_ || e.drawFlags != last_.drawFlags) t.assignDrawFlags(e.drawFlags), changed = true;
    if (changed) flushTraits();
    last_ = e;
    synced_ = true;
  }

  void polylineProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d* normal,
                    const KvGeVector3d* e, intptr_t m) override {
    sync();
    KvGiGeometryRecorder::polylineProc(n, p, normal, e, m);
  }
  void polygonProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d* normal,
                   const KvGeVector3d* e) override {
    sync();
    KvGiGeometryRecorder::polygonProc(n, p, normal, e);
  }
  void meshProc(int32_t r, int32_t c, const KvGePoint3d* v, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* d) override {
    sync();
    KvGiGeometryRecorder::meshProc(r, c, v, e, f, d);
  }
  void shellProc(int32_t nv, const KvGePoint3d* v, int32_t nf, const int32_t* f,
                 const KvGiEdgeData* e, const KvGiFaceData* fd, const KvGiVertexData* vd) override {
    sync();
    KvGiGeometryRecorder::shellProc(nv, v, nf, f, e, fd, vd);
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d* e) override {
    sync();
    KvGiGeometryRecorder::circleProc(c, r, n, e);
  }
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t type, const KvGeVector3d* e) override {
    sync();
    KvGiGeometryRecorder::circArcProc(c, r, n, s, sweep, type, e);
  }
  void textProc(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* s, int32_t n, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* e) override {
    sync();
    KvGiGeometryRecorder::textProc(p, u, v, s, n, raw, style, e);
  }
  void textProc2(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* s, int32_t n, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* e, const KvGePoint3d* extents) override {
    sync();
    KvGiGeometryRecorder::textProc2(p, u, v, s, n, raw, style, e, extents);
  }

 private:
  KvGiConveyorContext& v_;
  KvGiSubEntityTraitsData last_;
  bool synced_ = false;
};

class RecordedDrawingTest : public KvGiDbDrawingFixture {};

TEST_F(RecordedDrawingTest, ReplayGivesTheSamePrimitivesAndTraitsAsDrawingDirectly) {
  const KvSmartPtr<KvDbDatabase> db = read(kDrawing);
  const auto entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 6u);
  KvGiContextForDbDatabase dbContext;
  dbContext.attachDatabase(db.get(), false);
  const KvArray<double> deviations = kvgiUniformDeviations(0.0);

  // Straight into the recording simplifier.
  std::vector<Primitive> direct;
  uint32_t flags = 0;
  {
    KvGiBaseVectorizer v;
    v.bindContext(&dbContext);
    v.setVectorizerFlags(v.vectorizerFlags() & ~KvGiBaseVectorizer::kSkipViewportDraw);
    Recorder recorder;
    recorder.setDeviationValues(deviations);
    v.outputFace().attachDestination(recorder);
    v.beginDrawing();
    recorder.attachDrawContext(&v);
    flags = v.drawContextFlags();
    for (const auto& e : entities) v.drawNested(e.get());
    v.endDrawing();
    direct = recorder.out;
  }
  ASSERT_FALSE(direct.empty());

  // Into the recorder, then replayed into the same kind of simplifier.
  KvGiBaseVectorizer v;
  v.bindContext(&dbContext);
  v.setVectorizerFlags(v.vectorizerFlags() & ~KvGiBaseVectorizer::kSkipViewportDraw);
  TraitsRecorder recording(v);
  v.outputFace().attachDestination(recording);
  v.beginDrawing();
  for (const auto& e : entities) v.drawNested(e.get());
  v.endDrawing();

  kvgi_pipeline_test::Context context;
  context.drawContext_ = &dbContext;
  context.flags = flags;
  Recorder replayed;
  replayed.setDeviationValues(deviations);
  replayed.attachDrawContext(&context);
  KvGiGeometryRecorderTraitsReader(&recording, &replayed, &context).replayAll();

  ASSERT_EQ(replayed.out.size(), direct.size());
  for (size_t i = 0; i < direct.size(); ++i)
    EXPECT_EQ(replayed.out[i], direct[i]) << i << " " << direct[i].kind;
  // The red layer's line and the circle of colour 3 kept their own colours through the replay.
  bool red = false, green = false;
  for (const Primitive& p : replayed.out) {
    red = red || p.color == 0xC3000001u;
    green = green || p.color == 0xC3000003u;
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(green);
}

}  // namespace
}  // namespace kvgirecordeddrawingtest
