// The connector that carries section and cut geometry: its routes, the outputs' trait overrides,
// shells drawn as outlines, and outputs that outlive the connector that installed them.
#include <gtest/gtest.h>

#include <vector>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGiClippedGeometryConnectorImpl.h"
#include "KvGiFaceData.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgiclippedgeometryconnectortest {

using kvgi_pipeline_test::Context;
using kvgi_pipeline_test::Primitive;
using kvgi_pipeline_test::Sink;

// A sink that also notes the traits in force when each primitive arrives.
struct TraitSink : Sink {
  explicit TraitSink(Context* c = nullptr) : context(c) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Sink::polylineProc(count, points, normal, extrusion, marker);
    normals.push_back(normal ? *normal : KvGeVector3d(0, 0, 0));
    note();
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* e, const KvGiFaceData* f,
                 const KvGiVertexData* v) override {
    Sink::shellProc(vertexCount, vertices, faceListSize, faceList, e, f, v);
    note();
  }
  void note() {
    if (!context) return;
    colors.push_back(context->traits().getTrueColor().color());
    weights.push_back(context->traits().getLineWeight());
  }
  Context* context;
  std::vector<uint32_t> colors;
  std::vector<int32_t> weights;
  std::vector<KvGeVector3d> normals;
};

// An upstream node answering its own geometry and context.
struct Upstream : KvGiClippedGeometryOutput::ClippedGeometryOutputInterface {
  KvGiConveyorGeometry& destinationGeometry() override { return sink; }
  KvGiConveyorContext* conveyorContext() override { return &context; }
  Context context;
  TraitSink sink{&context};
};

struct Rig {
  Rig() : connector(KvRxObjectImpl<KvGiClippedGeometryConnectorImpl>::createObject()) {
    connector->outputSide().attachDestination(main);
    connector->inputSide().attachSource(entry);
  }
  ~Rig() { connector->inputSide().detachSource(entry); }
  void line() {
    const KvGePoint3d pts[] = {{0, 0, 0}, {1, 0, 0}};
    entry.destination().polylineProc(2, pts, nullptr, nullptr, 3);
  }
  Context context;
  TraitSink main{&context};
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiClippedGeometryConnectorImpl> connector;
};

TEST(ClippedGeometryConnector, RoutesByOutputContextBypassAndDrop) {
  enum Where { kMain, kUpstream, kNowhere };
  struct Case {
    bool output, context, upstream, bypass, drop;
    Where where;
  };
  const Case cases[] = {
      {false, false, false, false, false, kMain},
      {true, false, false, false, false, kMain},      // no context: no output route
      {false, true, false, false, false, kMain},      // no output
      {true, true, false, false, false, kMain},       // the output draws into the connector's
      {true, true, true, false, false, kUpstream},    // ... or the upstream's geometry
      {true, true, true, true, false, kMain},         // bypassed
      {true, true, true, false, true, kNowhere},      // dropped whatever else is set
      {false, false, false, false, true, kNowhere},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.output << k.context << k.upstream << k.bypass << k.drop);
    Rig rig;
    Upstream up;
    KvSmartPtr<KvGiCuttedGeometryOutputImpl> out =
        KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
    if (k.output) rig.connector->setOutput(out.get());
    if (k.context) rig.connector->setDrawContext(&rig.context);
    if (k.upstream) rig.connector->setUpstream(&up);
    rig.connector->setBypassAuxOutput(k.bypass);
    rig.connector->setDropAll(k.drop);
    EXPECT_EQ(rig.connector->bypassAuxOutput(), k.bypass);
    EXPECT_EQ(rig.connector->dropAll(), k.drop);
    rig.line();
    EXPECT_EQ(rig.main.out.size(), k.where == kMain ? 1u : 0u);
    EXPECT_EQ(up.sink.out.size(), k.where == kUpstream ? 1u : 0u);
    for (const TraitSink* s : {&rig.main, &up.sink})
      for (const Primitive& p : s->out) EXPECT_EQ(p.marker, 3);
    // A cut output makes the connector want section geometry; none, not.
    EXPECT_EQ(rig.connector->wantsSectionPolygons(), k.output);
    EXPECT_EQ(rig.connector->wantsSectionOutlines(), k.output);
  }
}

// The masked traits are in force while the output forwards, flushed once, and put back after;
// with mask 0 the traits are never touched.
TEST(ClippedGeometryConnector, OutputsOverrideTheMaskedTraitsWhileTheyForward) {
  for (uint32_t mask : {0u, 0x1u, 0x1u | 0x10u}) {
    SCOPED_TRACE(mask);
    Rig rig;
    Upstream up;
    KvSmartPtr<KvGiSectionGeometryOutputImpl> out =
        KvRxObjectImpl<KvGiSectionGeometryOutputImpl>::createObject();
    out->setOverrideMask(mask);
    out->overrideTraits().trueColor = KvCmEntityColor(0xC2FF0000u);
    out->overrideTraits().lineWeight = 50;
    rig.connector->setOutput(out.get());
    rig.connector->setDrawContext(&rig.context);
    rig.connector->setUpstream(&up);
    up.context.traits().assignTrueColor(KvCmEntityColor(0xC2000080u));
    up.context.traits().assignLineWeight(13);
    rig.line();
    ASSERT_EQ(up.sink.colors.size(), 1u);
    EXPECT_EQ(up.sink.colors[0], (mask & 0x1) ? 0xC2FF0000u : 0xC2000080u);
    EXPECT_EQ(up.sink.weights[0], (mask & 0x10) ? 50 : 13);
    EXPECT_EQ(up.context.flushes, mask ? 1 : 0);
    EXPECT_EQ(up.context.traits().getTrueColor().color(), 0xC2000080u);
    EXPECT_EQ(up.context.traits().getLineWeight(), 13);
    // A section output's own flag asks for polygons, not outlines.
    EXPECT_TRUE(rig.connector->wantsSectionPolygons());
    EXPECT_FALSE(rig.connector->wantsSectionOutlines());
  }
}

// Shells as outlines: each loop, holes too, one closed polyline, carrying its face normal and,
// with a thickness, the extrusion along it.
TEST(ClippedGeometryConnector, SectionShellsCanBeDrawnAsClosedOutlines) {
  const KvGePoint3d v[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                           {1, 1, 0}, {2, 1, 0}, {2, 2, 0}};
  const int32_t faces[] = {4, 0, 1, 2, 3, -3, 4, 5, 6};
  const KvGeVector3d normals[] = {{0, 0, 1}, {0, 0, -1}};
  struct Case {
    bool outlines, withNormals;
    double thickness;
  };
  for (const Case& k : {Case{false, false, 0}, Case{true, false, 2}, Case{true, true, 0},
                        Case{true, true, 2}}) {
    SCOPED_TRACE(testing::Message() << k.outlines << k.withNormals << k.thickness);
    Rig rig;
    KvSmartPtr<KvGiSectionGeometryOutputImpl> out =
        KvRxObjectImpl<KvGiSectionGeometryOutputImpl>::createObject();
    if (k.outlines) out->setFlags(out->flags() | KvGiClippedGeometryOutput::kShellsAsOutlines);
    rig.connector->setOutput(out.get());
    rig.connector->setDrawContext(&rig.context);
    rig.context.traits().assignThickness(k.thickness);
    KvGiFaceData fd;
    fd.normals = normals;
    rig.entry.destination().shellProc(7, v, 9, faces, nullptr, k.withNormals ? &fd : nullptr,
                                      nullptr);
    if (!k.outlines) {
      ASSERT_EQ(rig.main.out.size(), 1u);
      EXPECT_EQ(rig.main.out[0].kind, "shell");
      EXPECT_EQ(rig.main.out[0].faces, std::vector<int32_t>(faces, faces + 9));
      continue;
    }
    ASSERT_EQ(rig.main.out.size(), 2u);
    const size_t sizes[] = {5, 4};
    const int32_t starts[] = {1, 6};
    for (size_t i = 0; i < 2; ++i) {
      const Primitive& p = rig.main.out[i];
      EXPECT_EQ(p.kind, "polyline");
      EXPECT_EQ(p.marker, -1);
      ASSERT_EQ(p.points.size(), sizes[i]);
      for (size_t j = 0; j + 1 < sizes[i]; ++j) EXPECT_EQ(p.points[j], v[faces[starts[i] + j]]);
      EXPECT_EQ(p.points.back(), p.points.front());
      EXPECT_EQ((rig.main.normals[i] - (k.withNormals ? normals[i] : KvGeVector3d(0, 0, 0))).length(), 0.0);
      EXPECT_EQ(p.hasExtrusion, k.withNormals && k.thickness != 0);
      if (p.hasExtrusion) EXPECT_EQ((p.extrusion - normals[i] * k.thickness).length(), 0.0);
    }
  }
}

// An output drawing without a connector, or after the connector that installed it let it go or
// died, fails with eInvalidContext instead of reaching a connector that is no longer there.
// A bounds block goes along the route like any primitive, to the output without trait overrides.
TEST(ClippedGeometryConnector, BoundsBlocksFollowTheRoute) {
  struct BlockSink : KvGiEmptyGeometry {
    void boundaryBlockProc(KvGeBoundBlock3d&, uint32_t& flags) override {
      ++blocks;
      flags |= 0x8;
    }
    int blocks = 0;
  };
  struct BlockUpstream : KvGiClippedGeometryOutput::ClippedGeometryOutputInterface {
    KvGiConveyorGeometry& destinationGeometry() override { return sink; }
    KvGiConveyorContext* conveyorContext() override { return &context; }
    Context context;
    BlockSink sink;
  };
  for (const bool viaOutput : {false, true}) {
    KvSmartPtr<KvGiClippedGeometryConnectorImpl> connector =
        KvRxObjectImpl<KvGiClippedGeometryConnectorImpl>::createObject();
    BlockSink main;
    BlockUpstream up;
    KvGiConveyorEntryPoint entry;
    connector->outputSide().attachDestination(main);
    connector->inputSide().attachSource(entry);
    KvSmartPtr<KvGiCuttedGeometryOutputImpl> out =
        KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
    out->setOverrideMask(0x1);
    if (viaOutput) {
      connector->setOutput(out.get());
      connector->setDrawContext(&up.context);
      connector->setUpstream(&up);
    }
    KvGeBoundBlock3d block(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
    uint32_t flags = 0;
    entry.destination().boundaryBlockProc(block, flags);
    EXPECT_EQ(flags, 0x8u) << viaOutput;
    EXPECT_EQ(main.blocks, viaOutput ? 0 : 1);
    EXPECT_EQ(up.sink.blocks, viaOutput ? 1 : 0);
    EXPECT_EQ(up.context.flushes, 0) << "no trait override for a block";
    connector->inputSide().detachSource(entry);
  }
}

TEST(ClippedGeometryConnector, AnOutputWithoutItsConnectorRaisesInvalidContext) {
  auto expectInvalidContext = [](KvGiClippedGeometryOutput& out, const char* when) {
    const KvGePoint3d pts[] = {{0, 0, 0}, {1, 0, 0}};
    try {
      out.polylineProc(2, pts, nullptr, nullptr, 0);
      ADD_FAILURE() << when << ": drawn";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidContext) << when;
    }
    try {
      out.refreshEnabled();
      ADD_FAILURE() << when << ": refreshed";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidContext) << when;
    }
  };
  KvSmartPtr<KvGiCuttedGeometryOutputImpl> out =
      KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
  expectInvalidContext(*out, "never installed");
  {
    Rig rig;
    rig.connector->setOutput(out.get());
    EXPECT_EQ(out->sourceInterface(), &rig.connector->outputInterface());
    EXPECT_EQ(out->referenceCount(), 2);
    rig.connector->setOutput(nullptr);
    EXPECT_EQ(out->referenceCount(), 1);
    expectInvalidContext(*out, "let go");
    rig.connector->setOutput(out.get());
  }
  expectInvalidContext(*out, "connector gone");
  EXPECT_EQ(out->referenceCount(), 1);
}

TEST(ClippedGeometryConnector, OutputsCopyTheSettingsOfTheirOwnKindOnly) {
  KvSmartPtr<KvGiSectionGeometryOutputImpl> a =
      KvRxObjectImpl<KvGiSectionGeometryOutputImpl>::createObject();
  KvSmartPtr<KvGiSectionGeometryOutputImpl> b =
      KvRxObjectImpl<KvGiSectionGeometryOutputImpl>::createObject();
  KvSmartPtr<KvGiCuttedGeometryOutputImpl> c =
      KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
  a->setFlags(KvGiClippedGeometryOutput::kWantsSectionOutlines);
  a->setOverrideMask(0x11);
  a->overrideTraits().lineWeight = 35;
  b->assignFrom(a.get());
  EXPECT_EQ(b->flags(), KvGiClippedGeometryOutput::kWantsSectionOutlines);
  EXPECT_EQ(b->overrideMask(), 0x11u);
  EXPECT_EQ(b->overrideTraits().lineWeight, 35);
  for (const KvRxObject* wrong : {static_cast<const KvRxObject*>(nullptr),
                                  static_cast<const KvRxObject*>(c.get())}) {
    try {
      b->assignFrom(wrong);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
  try {
    c->assignFrom(a.get());
    ADD_FAILURE() << "a cut output took a section output's settings";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  // The enable query decides in the source's context.
  struct Query : KvGiClippedGeometryOutput::EnableQuery {
    bool takesPart(const KvGiClippedGeometryOutput&, KvGiConveyorContext* ctx) override {
      seen = ctx;
      return answer;
    }
    bool answer = false;
    KvGiConveyorContext* seen = nullptr;
  };
  auto query = std::make_shared<Query>();
  Rig rig;
  rig.connector->setDrawContext(&rig.context);
  rig.connector->setOutput(b.get());
  b->setEnableQuery(query);
  b->refreshEnabled();
  EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(query->seen, &rig.context);
  query->answer = true;
  b->refreshEnabled();
  EXPECT_TRUE(b->isEnabled());
}

}  // namespace kvgiclippedgeometryconnectortest
