// The translation node primitive by primitive: every point moves by the translation, and every
// direction, normal, extrusion, radius, angle, count and borrowed object passes as it came.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiConveyorNodes.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolyline.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLine3d.h"
#include "KvGiTranslationXformImpl.h"
#include "KvGiXformImpl.h"
#include "KvError.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgitranslationrulestest {
namespace {

// What one primitive arrived with: its points, and the values that must not change.
struct Got {
  std::string kind;
  std::vector<KvGePoint3d> points;
  std::vector<KvGeVector3d> vectors;
  std::vector<double> numbers;
  std::vector<const void*> borrowed;
};

class Recorder : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Got g{"polyline", {p, p + n}, {}, {double(marker)}, {normal, extrusion}};
    out.push_back(g);
  }
  void polygonProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override {
    out.push_back({"polygon", {p, p + n}, {}, {}, {normal, extrusion}});
  }
  void xlineProc(const KvGePoint3d& a, const KvGePoint3d& b) override {
    out.push_back({"xline", {a, b}, {}, {}, {}});
  }
  void rayProc(const KvGePoint3d& a, const KvGePoint3d& b) override {
    out.push_back({"ray", {a, b}, {}, {}, {}});
  }
  void xlineProc2(const KvGePoint3d& a, const KvGeVector3d& d) override {
    out.push_back({"xline2", {a}, {d}, {}, {}});
  }
  void rayProc2(const KvGePoint3d& a, const KvGeVector3d& d) override {
    out.push_back({"ray2", {a}, {d}, {}, {}});
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* d) override {
    out.push_back({"mesh", {v, v + rows * columns}, {}, {double(rows), double(columns)}, {e, f, d}});
  }
  void shellProc(int32_t n, const KvGePoint3d* v, int32_t size, const int32_t* faces,
                 const KvGiEdgeData* e, const KvGiFaceData* f, const KvGiVertexData* d) override {
    out.push_back({"shell", {v, v + n}, {}, {double(size)}, {faces, e, f, d}});
  }
  void ttfPolyDrawProc(int32_t n, const KvGePoint3d* v, int32_t size, const int32_t* faces,
                       const uint8_t* types, const KvGiFaceData* f) override {
    out.push_back({"ttf", {v, v + n}, {}, {double(size)}, {faces, types, f}});
  }
  void polypointProc(int32_t n, const KvGePoint3d* p, const KvCmEntityColor* c,
                     const KvCmTransparency* t, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t size) override {
    out.push_back({"polypoint", {p, p + n}, {}, {double(size)}, {c, t, normals, extrusions, markers}});
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d* e) override {
    out.push_back({"circle", {c}, {n}, {r}, {e}});
  }
  void circleProc2(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   const KvGeVector3d* e) override {
    out.push_back({"circle2", {c}, {n, s}, {r}, {e}});
  }
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t type, const KvGeVector3d* e) override {
    out.push_back({"circArc", {c}, {n, s}, {r, sweep, double(type)}, {e}});
  }
  void circle3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                     const KvGeVector3d* e) override {
    out.push_back({"circle3pt", {a, b, c}, {}, {}, {e}});
  }
  void circArc3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                      int32_t type, const KvGeVector3d* e) override {
    out.push_back({"circArc3pt", {a, b, c}, {}, {double(type)}, {e}});
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t type,
                    const KvGeVector3d* e) override {
    Got g{"ellipArc", {arc.center()}, {arc.majorAxis()}, {arc.majorRadius(), double(type)}, {e}};
    if (ends) g.points.push_back(ends[0]), g.points.push_back(ends[1]);
    out.push_back(g);
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override {
    out.push_back({"nurbs", {curve.startPoint(), curve.endPoint()}, {},
                   {double(curve.hasFitData())}, {}});
  }
  void textProc(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* s, int32_t n, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* e) override {
    out.push_back({"text", {p}, {u, v}, {double(n), double(raw)}, {s, style, e}});
  }
  void textProc2(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* s, int32_t n, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* e, const KvGePoint3d* box) override {
    out.push_back({"text2", {p}, {u, v}, {double(n), double(raw)}, {s, style, e, box}});
  }
  void shapeProc(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t number, const KvGiTextStyle* style, const KvGeVector3d* e) override {
    out.push_back({"shape", {p}, {u, v}, {double(number)}, {style, e}});
  }
  void rasterImageProc(const KvGePoint3d& o, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t n, const KvGePoint2d* boundary,
                       bool transparency, double brightness, double contrast,
                       double fade) override {
    out.push_back({"raster", {o}, {u, v},
                   {double(n), double(transparency), brightness, contrast, fade},
                   {image, boundary}});
  }
  void metafileProc(const KvGePoint3d& o, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile* m, bool byViewport, bool byLayers) override {
    out.push_back({"metafile", {o}, {u, v}, {double(byViewport), double(byLayers)}, {m}});
  }
  void rowOfDotsProc(int32_t n, const KvGePoint3d& start, const KvGeVector3d& step) override {
    out.push_back({"dots", {start}, {step}, {double(n)}, {}});
  }
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t first,
                 uint32_t end) override {
    out.push_back({"pline", {}, {}, {double(first), double(end)}, {&polyline}});
    plineTransform = transform ? *transform : KvGeMatrix3d();
    plineHadTransform = transform != nullptr;
  }
  void* queryProc() override { return this; }
  bool blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                     const KvGeBoundBlock3d* block) override {
    Got g{"blockTest", {point}, {}, {double(kind), double(flags)}, {}};
    if (block) {
      KvGePoint3d lo, hi;
      block->minMaxCorners(lo, hi);
      g.points.push_back(lo), g.points.push_back(hi);
    }
    out.push_back(g);
    return answer;
  }
  std::vector<Got> out;
  bool answer = true;
  KvGeMatrix3d plineTransform;
  bool plineHadTransform = false;
};

class TranslationRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    node_ = KvSmartPtr<KvGiTranslationXform>::fromObject(
        KvGiTranslationXform::staticClass()->newInstance().get());
    ASSERT_TRUE(node_.get());
    node_->assignTranslation(kT);
    node_->outputSide().attachDestination(sink_);
  }
  KvGiConveyorGeometry& geometry() { return *static_cast<KvGiTranslationXformImpl*>(node_.get()); }
  const KvGeVector3d kT{10, 20, 30};
  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<KvGiTranslationXform> node_;
  Recorder sink_;
};

TEST_F(TranslationRulesTest, EveryPrimitiveArrivesWithOnlyItsPointsMoved) {
  const KvGePoint3d a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
  const KvGePoint3d abc[3] = {a, b, c};
  const KvGeVector3d n(0, 0, 1), s(1, 0, 0), u(2, 0, 0), v(0, 3, 0), ext(0, 0, 7);
  const int32_t faces[] = {3, 0, 1, 2};
  const uint8_t types[3] = {6, 2, 3};
  const KvChar text[] = {'a', 'b', 0};
  const KvGePoint2d boundary[2] = {{0, 0}, {1, 1}};
  const KvGePoint3d box[2] = {{0, 0, 0}, {1, 1, 0}};
  KvCmEntityColor colors[3];
  const intptr_t markers[3] = {1, 2, 3};
  const KvGeEllipArc3d arc(a, s, KvGeVector3d(0, 1, 0), 5.0, 2.0, 0.0, 1.0);
  const KvGePoint3d ends[2] = {a, b};
  const double knots[] = {0, 0, 1, 1};
  const KvGePoint3d control[2] = {a, b};
  KvGeNurbCurve3d nurbs(1, 4, knots, 2, control, nullptr);
  KvArray<KvGePoint3d> fit;
  fit.append(a), fit.append(b);
  nurbs.setFitData(1, fit, KvGeTolerance());
  ASSERT_TRUE(nurbs.hasFitData());

  const KvGePoint3d A = a + kT, B = b + kT, C = c + kT;
  const struct {
    const char* what;
    std::function<void(KvGiConveyorGeometry&)> call;
    Got want;
  } cases[] = {
      {"polyline", [&](auto& g) { g.polylineProc(3, abc, &n, &ext, 42); },
       {"polyline", {A, B, C}, {}, {42}, {&n, &ext}}},
      {"polygon", [&](auto& g) { g.polygonProc(3, abc, &n, &ext); },
       {"polygon", {A, B, C}, {}, {}, {&n, &ext}}},
      {"mesh", [&](auto& g) { g.meshProc(1, 3, abc, nullptr, nullptr, nullptr); },
       {"mesh", {A, B, C}, {}, {1, 3}, {nullptr, nullptr, nullptr}}},
      {"shell", [&](auto& g) { g.shellProc(3, abc, 4, faces, nullptr, nullptr, nullptr); },
       {"shell", {A, B, C}, {}, {4}, {faces, nullptr, nullptr, nullptr}}},
      {"glyph outline", [&](auto& g) { g.ttfPolyDrawProc(3, abc, 4, faces, types, nullptr); },
       {"ttf", {A, B, C}, {}, {4}, {faces, types, nullptr}}},
      {"point set",
       [&](auto& g) { g.polypointProc(3, abc, colors, nullptr, nullptr, nullptr, markers, 5); },
       {"polypoint", {A, B, C}, {}, {5}, {colors, nullptr, nullptr, nullptr, markers}}},
      {"xline", [&](auto& g) { g.xlineProc(a, b); }, {"xline", {A, B}, {}, {}, {}}},
      {"ray", [&](auto& g) { g.rayProc(a, b); }, {"ray", {A, B}, {}, {}, {}}},
      {"xline by direction", [&](auto& g) { g.xlineProc2(a, s); }, {"xline2", {A}, {s}, {}, {}}},
      {"ray by direction", [&](auto& g) { g.rayProc2(a, s); }, {"ray2", {A}, {s}, {}, {}}},
      {"circle", [&](auto& g) { g.circleProc(a, 2.5, n, &ext); },
       {"circle", {A}, {n}, {2.5}, {&ext}}},
      {"circle with start", [&](auto& g) { g.circleProc2(a, 2.5, n, s, &ext); },
       {"circle2", {A}, {n, s}, {2.5}, {&ext}}},
      {"arc", [&](auto& g) { g.circArcProc(a, 2.5, n, s, 1.25, 1, &ext); },
       {"circArc", {A}, {n, s}, {2.5, 1.25, 1}, {&ext}}},
      {"circle by three points", [&](auto& g) { g.circle3ptProc(a, b, c, &ext); },
       {"circle3pt", {A, B, C}, {}, {}, {&ext}}},
      {"arc by three points", [&](auto& g) { g.circArc3ptProc(a, b, c, 2, &ext); },
       {"circArc3pt", {A, B, C}, {}, {2}, {&ext}}},
      {"elliptical arc with ends", [&](auto& g) { g.ellipArcProc(arc, ends, 2, &ext); },
       {"ellipArc", {A, A, B}, {s}, {5.0, 2}, {&ext}}},
      {"elliptical arc", [&](auto& g) { g.ellipArcProc(arc, nullptr, 0, nullptr); },
       {"ellipArc", {A}, {s}, {5.0, 0}, {nullptr}}},
      {"nurbs without its fit data", [&](auto& g) { g.nurbsProc(nurbs); },
       {"nurbs", {A, B}, {}, {0}, {}}},
      {"text", [&](auto& g) { g.textProc(a, u, v, text, 2, true, nullptr, &ext); },
       {"text", {A}, {u, v}, {2, 1}, {text, nullptr, &ext}}},
      {"text with its box", [&](auto& g) { g.textProc2(a, u, v, text, 2, false, nullptr, &ext, box); },
       {"text2", {A}, {u, v}, {2, 0}, {text, nullptr, &ext, box}}},
      {"shape", [&](auto& g) { g.shapeProc(a, u, v, 135, nullptr, &ext); },
       {"shape", {A}, {u, v}, {135}, {nullptr, &ext}}},
      {"image",
       [&](auto& g) { g.rasterImageProc(a, u, v, nullptr, 2, boundary, true, 0.5, 0.25, 0.125); },
       {"raster", {A}, {u, v}, {2, 1, 0.5, 0.25, 0.125}, {nullptr, boundary}}},
      {"metafile", [&](auto& g) { g.metafileProc(a, u, v, nullptr, true, false); },
       {"metafile", {A}, {u, v}, {1, 0}, {nullptr}}},
      {"row of dots", [&](auto& g) { g.rowOfDotsProc(4, a, s); },
       {"dots", {A}, {s}, {4}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.out.clear();
    c.call(geometry());
    ASSERT_EQ(sink_.out.size(), 1u);
    const Got& got = sink_.out[0];
    EXPECT_EQ(got.kind, c.want.kind);
    ASSERT_EQ(got.points.size(), c.want.points.size());
    for (size_t i = 0; i < got.points.size(); ++i)
      EXPECT_TRUE(got.points[i].isEqualTo(c.want.points[i], KvGeTolerance{1e-9, 1e-9}))
          << "point " << i << ": " << got.points[i].x << ", " << got.points[i].y << ", "
          << got.points[i].z;
    ASSERT_EQ(got.vectors.size(), c.want.vectors.size());
    for (size_t i = 0; i < got.vectors.size(); ++i)
      EXPECT_LT((got.vectors[i] - c.want.vectors[i]).length(), 1e-12) << "vector " << i;
    EXPECT_EQ(got.numbers, c.want.numbers);
    EXPECT_EQ(got.borrowed, c.want.borrowed);
  }
}

// A block test hands on the point and the block both moved, and answers what the destination
// answers; queries are forwarded.
TEST_F(TranslationRulesTest, BlockTestsMoveThePointAndTheBlockAndAnswerForTheDestination) {
  const KvGeBoundBlock3d block(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3));
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    sink_.out.clear();
    sink_.answer = answer;
    EXPECT_EQ(geometry().blockTestProc(3, 5, KvGePoint3d(1, 1, 1), &block), answer);
    EXPECT_EQ(geometry().blockTestProc(3, 5, KvGePoint3d(1, 1, 1), nullptr), answer);
    ASSERT_EQ(sink_.out.size(), 2u);
    ASSERT_EQ(sink_.out[0].points.size(), 3u);
    EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(11, 21, 31)));
    EXPECT_TRUE(sink_.out[0].points[1].isEqualTo(KvGePoint3d(10, 20, 30)));
    EXPECT_TRUE(sink_.out[0].points[2].isEqualTo(KvGePoint3d(11, 22, 33)));
    EXPECT_EQ(sink_.out[0].numbers, (std::vector<double>{3, 5}));
    ASSERT_EQ(sink_.out[1].points.size(), 1u) << "no block, none made up";
  }
  EXPECT_EQ(geometry().queryProc(), static_cast<void*>(&sink_));
}

// The transform handed in is the translation alone; the one read back is the identity with
// that translation; setting either ends a service to a transform node.
TEST_F(TranslationRulesTest, SettingTheTransformKeepsOnlyItsTranslationColumn) {
  KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1));
  m.entry[0][3] = 4, m.entry[1][3] = 5, m.entry[2][3] = 6;
  node_->setTransform(m);
  EXPECT_LT((node_->translation() - KvGeVector3d(4, 5, 6)).length(), 1e-15);
  KvGeMatrix3d back;
  node_->getTransform(back);
  EXPECT_TRUE(back.isEqualTo(KvGeMatrix3d::translationMatrix(KvGeVector3d(4, 5, 6)), 1e-15));

  sink_.out.clear();
  const KvGePoint3d p[2] = {{0, 0, 0}, {1, 0, 0}};
  geometry().polylineProc(2, p, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo(KvGePoint3d(5, 5, 6))) << "not rotated";
}

// Serving a transform node, the node's sides are that node's: destinations set and read, and
// sources attached, all land on the transform node; its geometry feeds the transform node's
// destination. Setting a translation of its own ends the service.
TEST_F(TranslationRulesTest, ServingATransformNodeUsesThatNodesSides) {
  KvSmartPtr<KvGiXform> owner =
      KvSmartPtr<KvGiXform>::fromObject(KvGiXform::staticClass()->newInstance().get());
  Recorder first, second;
  owner->outputSide().attachDestination(first);
  owner->setTransform(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)));
  node_->attachToXform(owner.get());
  EXPECT_LT((node_->translation() - KvGeVector3d(1, 2, 3)).length(), 1e-15);
  EXPECT_EQ(&node_->outputSide().destination(), &first);

  node_->outputSide().attachDestination(second);
  EXPECT_EQ(&owner->outputSide().destination(), &second);
  KvGiConveyorEntryPoint entry;
  node_->inputSide().attachSource(entry);
  const KvGePoint3d p[2] = {{0, 0, 0}, {1, 0, 0}};
  entry.destination().polylineProc(2, p, nullptr, nullptr, -1);
  ASSERT_EQ(second.out.size(), 1u) << "the source went to the transform node";
  EXPECT_TRUE(second.out[0].points[0].isEqualTo(KvGePoint3d(1, 2, 3)));

  KvGiConveyorGeometry& g = node_->geometry();
  g.polylineProc(2, p, nullptr, nullptr, -1);
  ASSERT_EQ(second.out.size(), 2u);
  EXPECT_TRUE(second.out[1].points[1].isEqualTo(KvGePoint3d(2, 2, 3)));
  EXPECT_TRUE(sink_.out.empty());

  node_->assignTranslation(KvGeVector3d(0, 0, 1));
  node_->outputSide().attachDestination(sink_);
  EXPECT_EQ(&owner->outputSide().destination(), &second) << "no longer serving";
}

// Made through its runtime class: a fresh node is inactive with a zero translation; an
// unregistered class or a constructor that makes another kind of object is an error, not null.
TEST_F(TranslationRulesTest, CreatingThroughTheClassChecksRegistrationAndKind) {
  KvSmartPtr<KvGiTranslationXform> made = KvGiTranslationXform::createObject();
  ASSERT_TRUE(made.get());
  EXPECT_EQ(made->translation().length(), 0.0);
  EXPECT_FALSE(static_cast<KvGiTranslationXformImpl*>(made.get())->isActive());

  KvRxClass* c = KvGiTranslationXform::staticClass();
  c->assignConstructor(&kvrxConstructPlain<KvGiXformImpl>);
  KvResult wrongKind = eOk;
  try {
    KvGiTranslationXform::createObject();
  } catch (const KvError& e) {
    wrongKind = e.resultCode();
  }
  c->assignConstructor(&kvrxConstructPlain<KvGiTranslationXformImpl>);
  EXPECT_EQ(wrongKind, eNotThatKindOfClass);

  KvGiTranslationXform::unregisterClass();
  KvResult unregistered = eOk;
  try {
    KvGiTranslationXform::createObject();
  } catch (const KvError& e) {
    unregistered = e.resultCode();
  }
  KvGiTranslationXform::registerClass();
  kvgiInstallConveyorClasses();
  EXPECT_EQ(unregistered, eNotInitializedYet);
  EXPECT_EQ(int(unregistered), 255);
  EXPECT_TRUE(KvGiTranslationXform::createObject().get());
}

// Nothing a polyline holds is changed: it goes on as it came, with the translation put before
// the transform it came with (the translation alone when it came with none).
class EmptyPolylineFace : public KvGiPolyline {
 public:
  int32_t vertexCount() const override { return 0; }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return 0.0; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t) const override { return kEmpty; }
  void lineSegment3dAt(int32_t, KvGeLineSeg3d&) const override {}
  void lineSegment2dAt(int32_t, KvGeLineSeg2d&) const override {}
  void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t, KvGePoint2d&) const override {}
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = 0.0; }
};

using EmptyPolyline = KvStaticRxObject<EmptyPolylineFace>;

TEST_F(TranslationRulesTest, PolylinesTakeTheTranslationBeforeTheirOwnTransform) {
  EmptyPolyline polyline;
  KvGeMatrix3d doubled;
  doubled.entry[0][0] = doubled.entry[1][1] = doubled.entry[2][2] = 2.0;
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(kT);
  geometry().plineProc(polyline, &doubled, 1, 3);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].borrowed, (std::vector<const void*>{&polyline}));
  EXPECT_EQ(sink_.out[0].numbers, (std::vector<double>{1, 3}));
  ASSERT_TRUE(sink_.plineHadTransform);
  EXPECT_TRUE(sink_.plineTransform.isEqualTo(move * doubled, 1e-12));
  geometry().plineProc(polyline, nullptr, 0, 0);
  ASSERT_TRUE(sink_.plineHadTransform);
  EXPECT_TRUE(sink_.plineTransform.isEqualTo(move, 1e-12));
}

}  // namespace
}  // namespace kvgitranslationrulestest
