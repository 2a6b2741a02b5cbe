// The builder base: identifiers, validity, tags, flags, colours, the edge-use map and the handle.
#include <gtest/gtest.h>

#include "KvBrException.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "BrepBuilderValidator.h"
#include "KvBrepBuilderBase.h"
#include "KvBrepBuilderHandle.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"
#include "KvGiMapper.h"

namespace {

using Id = KvBrepBuilderId;

// A derived builder as the concrete ones are: colours and mapping through the base's setters.
class BaseTestBuilder : public KvBrepBuilderBase {
 public:
  explicit BaseTestBuilder(int32_t flag = 0) : KvBrepBuilderBase(flag) {}
  KvResult setFaceMaterialMapping(const Id& face, const KvGiMapper& mapping) override {
    return applyFaceMaterialMapping(face, mapping);
  }
  KvResult setEdgeColor(const Id& edge, const KvCmEntityColor& color) override {
    return applyEdgeColor(edge, color);
  }
  KvResult setFaceColor(const Id& face, const KvCmEntityColor& color) override {
    return applyFaceColor(face, color);
  }
};

// The code a call fails with: a B-rep status for the access layer's exception, else the error's.
KvResult baseTestCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvBrException& e) {
    return KvResult(int32_t(e.status()));
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A derived builder with a validator of its own, as the concrete builders have.
class BaseTestCheckedBuilder : public BaseTestBuilder {
 public:
  BaseTestCheckedBuilder() : checker_(KvGeTolerance(), this) {}
  BrepBuilderValidator* validator() const override { return &checker_; }
  void addFault(KvResult code) {
    BrepBuilderError error;
    error.code = code;
    checker_.appendError(error);
  }

 private:
  mutable BrepBuilderValidator checker_;
};

struct BaseTestFixture {
  KvGePlane plane;
  KvGeLineSeg3d line{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)};
};

}  // namespace

TEST(KvBrepBuilderBase, NumbersEachKindFromZeroWithItsKindOnTop) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id complex = b.addComplex();
  const Id shell = b.addShell(complex);
  const Id face0 = b.addFace(&g.plane, false, shell);
  const Id loop = b.addLoop(face0);
  const Id v0 = b.addVertex(KvGePoint3d(0, 0, 0));
  const Id v1 = b.addVertex(KvGePoint3d(1, 0, 0));
  const Id edge0 = b.addEdge(&g.line, v0, v1);
  const Id edge1 = b.addEdge(&g.line);
  const Id coedge = b.addCoedge(loop, edge0, false, nullptr);
  const Id face1 = b.addFace(&g.plane, true, Id::noShell());
  const struct {
    Id id;
    uint32_t expected;
  } cases[] = {
      {complex, 0x10000000u}, {shell, 0x20000000u}, {face0, 0x30000000u}, {face1, 0x30000001u},
      {loop, 0x40000000u},    {coedge, 0x50000000u}, {edge0, 0x60000000u}, {edge1, 0x60000001u},
      {v0, 0x70000000u},      {v1, 0x70000001u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.id.value(), c.expected);
  EXPECT_EQ(Id::kNoShell, uint32_t(-3));
  EXPECT_EQ(Id::kNoVertex, uint32_t(-5));
  EXPECT_EQ(Id::noShell().index(), uint32_t(-3));
  // addEdge (curve) leaves both ends without a vertex.
  EXPECT_EQ(b.edges()[1]->start, uint32_t(-5));
  EXPECT_EQ(b.edges()[1]->end, uint32_t(-5));
  EXPECT_EQ(b.edges()[0]->start, 0u);
  EXPECT_EQ(b.edges()[0]->end, 1u);
  // The shell lists its face; the face without a shell is in no list.
  ASSERT_EQ(b.shells()[0]->faces.length(), 1);
  EXPECT_EQ(b.complexes()[0]->shells[0], 0u);
  EXPECT_TRUE(b.faces()[1]->reversed);
}

TEST(KvBrepBuilderBase, ValidityTestsAcceptOnlyTheirKindAndTheTwoSpecials) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id face = b.addFace(&g.plane, false, Id::noShell());
  const Id loop = b.addLoop(face);
  const Id edge = b.addEdge(&g.line);
  const Id minusOne(0xFFFFFFFFu);
  EXPECT_TRUE(b.isValidVertex(Id::noVertex()));
  EXPECT_TRUE(b.isValidShell(Id::noShell()));
  EXPECT_FALSE(b.isValidShell(Id::noVertex()));
  EXPECT_FALSE(b.isValidVertex(Id::noShell()));
  EXPECT_TRUE(b.isValidFace(face));
  EXPECT_FALSE(b.isValidFace(loop));
  EXPECT_FALSE(b.isValidFace(Id(Id::kFace, 1)));
  EXPECT_TRUE(b.isValidEdge(edge));
  EXPECT_TRUE(b.isValidLoop(loop));
  for (auto test : {&KvBrepBuilderBase::isValidEdge, &KvBrepBuilderBase::isValidComplex,
                    &KvBrepBuilderBase::isValidShell, &KvBrepBuilderBase::isValidFace,
                    &KvBrepBuilderBase::isValidLoop, &KvBrepBuilderBase::isValidVertex})
    EXPECT_FALSE((b.*test)(minusOne));
}

TEST(KvBrepBuilderBase, BadReferencesRaiseAndLeaveEarlierElements) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id face = b.addFace(&g.plane, false, Id::noShell());
  const Id loop = b.addLoop(face);
  const Id edge = b.addEdge(&g.line);
  const struct {
    const char* what;
    std::function<void()> call;
    KvResult code;
  } cases[] = {
      {"shell of a face id", [&] { b.addShell(face); }, eInvalidInput},
      {"null surface", [&] { b.addFace(nullptr, false, Id::noShell()); }, eInvalidInput},
      {"face in a loop id", [&] { b.addFace(&g.plane, false, loop); }, eInvalidInput},
      {"loop of a loop id", [&] { b.addLoop(loop); }, eInvalidInput},
      {"coedge of a face id", [&] { b.addCoedge(face, edge, false, nullptr); }, eInvalidInput},
      {"coedge of a loop id as edge", [&] { b.addCoedge(loop, loop, false, nullptr); },
       eInvalidInput},
      {"null curve", [&] { b.addEdge(nullptr); }, eInvalidInput},
      {"edge to a missing vertex", [&] { b.addEdge(&g.line, Id(Id::kVertex, 0), Id::noVertex()); },
       eInvalidInput},
      {"endFace of a loop id", [&] { b.endFace(loop); }, eInvalidInput},
      {"endLoop of a face id", [&] { b.endLoop(face); }, eInvalidInput},
      {"endShell of -1", [&] { b.endShell(Id(0xFFFFFFFFu)); }, eInvalidInput},
      {"endComplex of nothing", [&] { b.endComplex(Id(Id::kComplex, 0)); }, eInvalidInput},
      {"loopAt beyond", [&] { b.loopAt(1); }, eInvalidIndex},
      {"reserved", [&] { b.reserved4(); }, eNotImplementedYet},
  };
  for (const auto& c : cases)
    EXPECT_EQ(baseTestCodeOf(c.call), c.code) << c.what;
  EXPECT_TRUE(b.endFace(face));
  EXPECT_TRUE(b.endLoop(loop));
  EXPECT_TRUE(b.endShell(Id::noShell()));
  EXPECT_EQ(b.faces().length(), 1);
  EXPECT_EQ(b.loops().length(), 1);
  EXPECT_EQ(b.edges().length(), 1);
  EXPECT_EQ(b.loopAt(0).coedgeCount(), 0);
  // The two failed addFace and two failed addEdge calls used up tags 2 to 5.
  b.addFace(&g.plane, false, Id::noShell());
  EXPECT_EQ(b.faceTags()[1], 6u);
}

TEST(KvBrepBuilderBase, EndOfAnInvalidIdIsAKvErrorNotABareCode) {
  BaseTestBuilder b;
  bool caught = false;
  try {
    b.endFace(Id(Id::kFace, 0));
  } catch (const KvError& e) {
    caught = e.resultCode() == eInvalidInput;
  }
  EXPECT_TRUE(caught);
}

TEST(KvBrepBuilderBase, TagsFollowTheirModes) {
  BaseTestFixture g;
  {
    // One element, then explicit tags: setTagStart is refused afterwards.
    BaseTestBuilder b;
    const Id e0 = b.addEdge(&g.line);
    b.setTag(e0, 40);
    EXPECT_EQ(b.tagMode(), 2u);
    EXPECT_EQ(b.edgeTags()[0], 40u);
    EXPECT_EQ(baseTestCodeOf([&] { b.setTagStart(100); }), eInvalidContext);
    const Id f0 = b.addFace(&g.plane, false, Id::noShell());
    EXPECT_EQ(b.faceTags()[0], 1u);  // automatic numbering still advances
    b.setTag(f0, 41);
    EXPECT_EQ(b.faceTags()[0], 41u);
    EXPECT_EQ(baseTestCodeOf([&] { b.setTag(Id(Id::kLoop, 0), 1); }), eInvalidInput);
    EXPECT_EQ(baseTestCodeOf([&] { b.setTag(Id(Id::kEdge, 5), 1); }), eInvalidIndex);
  }
  {
    BaseTestBuilder b;
    const Id e0 = b.addEdge(&g.line);
    b.addEdge(&g.line);
    EXPECT_EQ(baseTestCodeOf([&] { b.setTag(e0, 7); }), eNotApplicable);
    EXPECT_EQ(b.edgeTags()[0], 0u);
    EXPECT_EQ(b.edgeTags()[1], 1u);
  }
  {
    BaseTestBuilder b;
    b.setTagStart(5);
    EXPECT_EQ(baseTestCodeOf([&] { b.setTagStart(3); }), eInvalidInput);
    const Id f = b.addFace(&g.plane, false, Id::noShell());
    EXPECT_EQ(b.faceTags()[0], 5u);
    EXPECT_EQ(baseTestCodeOf([&] { b.setTag(f, 9); }), eInvalidContext);
    b.addEdge(&g.line);
    EXPECT_EQ(b.edgeTags()[0], 6u);
  }
}

TEST(KvBrepBuilderBase, ElementFlagsTakeOneBitAtATime) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id v = b.addVertex(KvGePoint3d(1, 2, 3));
  const Id e = b.addEdge(&g.line);
  const Id f = b.addFace(&g.plane, false, Id::noShell());
  const Id l = b.addLoop(f);
  b.setElementFlag(e, 4, true);
  b.setElementFlag(e, 1, true);
  b.setElementFlag(e, 4, false);
  b.setElementFlag(f, 0x80000000u, true);
  b.setElementFlag(v, 2, true);
  b.setElementFlag(v, 0, true);
  b.setElementFlag(v, 0, false);
  EXPECT_EQ(b.edges()[0]->flags, 1u);
  EXPECT_EQ(b.faces()[0]->flags, 0x80000000u);
  EXPECT_EQ(b.vertices()[0]->flags, 2u);
  EXPECT_EQ(baseTestCodeOf([&] { b.setElementFlag(e, 3, true); }), eInvalidInput);
  EXPECT_EQ(baseTestCodeOf([&] { b.setElementFlag(l, 1, true); }), eInvalidInput);
  EXPECT_EQ(baseTestCodeOf([&] { b.setElementFlag(Id::noVertex(), 1, true); }), eInvalidInput);
  EXPECT_EQ(b.edges()[0]->flags, 1u);
}

TEST(KvBrepBuilderBase, ColoursMaterialsAndMappingsAreStoredOnlyByDerivedBuilders) {
  BaseTestFixture g;
  KvBrepBuilderBase base(0);
  const Id bf = base.addFace(&g.plane, false, Id::noShell());
  const Id be = base.addEdge(&g.line);
  KvCmEntityColor red(0xC2FF0000u);
  KvGiMapper mapper;
  EXPECT_EQ(baseTestCodeOf([&] { base.setEdgeColor(be, red); }), eNotImplementedYet);
  EXPECT_EQ(baseTestCodeOf([&] { base.setFaceColor(bf, red); }), eNotImplementedYet);
  EXPECT_EQ(baseTestCodeOf([&] { base.setFaceMaterialMapping(bf, mapper); }), eNotImplementedYet);
  EXPECT_EQ(baseTestCodeOf([&] { base.build(); }), eNotImplementedYet);
  EXPECT_EQ(base.validationErrors(), nullptr);

  BaseTestBuilder b(1);
  EXPECT_EQ(b.constructionFlag(), 1);
  const Id f = b.addFace(&g.plane, false, Id::noShell());
  const Id e = b.addEdge(&g.line);
  KvCmEntityColor out(0u);
  EXPECT_FALSE(b.faces()[0]->readColor(out));
  EXPECT_EQ(out.color(), 0u);  // untouched while unset
  EXPECT_EQ(b.faces()[0]->color, 0xC8000000u);
  EXPECT_EQ(b.setFaceColor(f, red), eOk);
  EXPECT_TRUE(b.faces()[0]->readColor(out));
  EXPECT_EQ(out.color(), 0xC2FF0000u);
  EXPECT_EQ(b.setEdgeColor(e, KvCmEntityColor(0xC3000005u)), eOk);
  ASSERT_TRUE(b.edges()[0]->readColor(out));
  EXPECT_EQ(out.color(), 0xC3000005u);
  EXPECT_EQ(baseTestCodeOf([&] { b.setEdgeColor(f, red); }), eInvalidInput);

  mapper.projection = 3;
  mapper.vTiling = 2;
  mapper.transform.entry[0][3] = 7.0;
  KvGiMapper read;
  EXPECT_FALSE(b.faces()[0]->readMapping(read));
  EXPECT_EQ(b.setFaceMaterialMapping(f, mapper), eOk);
  ASSERT_TRUE(b.faces()[0]->readMapping(read));
  EXPECT_EQ(read, mapper);

  b.setFaceMaterial(f, uintptr_t(0x1234));
  EXPECT_EQ(b.faces()[0]->material, uintptr_t(0x1234));
  EXPECT_EQ(baseTestCodeOf([&] { b.setFaceMaterial(e, 1); }), eInvalidInput);
}

TEST(KvBrepBuilderBase, EdgeUsesPairTheTwoLoopsOfAnEdge) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id f0 = b.addFace(&g.plane, false, Id::noShell());
  const Id f1 = b.addFace(&g.plane, true, Id::noShell());
  const Id l0 = b.addLoop(f0);
  const Id l1 = b.addLoop(f1);
  const Id shared = b.addEdge(&g.line);
  const Id single = b.addEdge(&g.line);
  const Id twice = b.addEdge(&g.line);
  b.addCoedge(l0, single, false, nullptr);
  b.addCoedge(l0, shared, false, nullptr);
  b.addCoedge(l1, shared, true, nullptr);
  b.addCoedge(l1, twice, false, nullptr);
  b.addCoedge(l1, twice, true, nullptr);
  int32_t loop = -2;
  int32_t position = -2;
  EXPECT_FALSE(b.findPartnerCoedge(shared.index(), 0, loop, position));  // map not built yet
  b.buildEdgeUses();
  ASSERT_TRUE(b.findPartnerCoedge(shared.index(), 0, loop, position));
  EXPECT_EQ(loop, 1);
  EXPECT_EQ(position, 0);
  ASSERT_TRUE(b.findPartnerCoedge(shared.index(), 1, loop, position));
  EXPECT_EQ(loop, 0);
  EXPECT_EQ(position, 1);
  EXPECT_FALSE(b.findPartnerCoedge(single.index(), 0, loop, position));
  // An edge used twice by one loop answers with that loop and its first use.
  ASSERT_TRUE(b.findPartnerCoedge(twice.index(), 1, loop, position));
  EXPECT_EQ(loop, 1);
  EXPECT_EQ(position, 1);

  std::map<uint32_t, uint32_t> faceValues{{0, 100}, {1, 101}};
  uint32_t value = 0;
  ASSERT_TRUE(b.findAdjacentFaceValue(shared.index(), value, 0, faceValues));
  EXPECT_EQ(value, 101u);
  ASSERT_TRUE(b.findAdjacentFaceValue(shared.index(), value, 1, faceValues));
  EXPECT_EQ(value, 100u);
  EXPECT_FALSE(b.findAdjacentFaceValue(single.index(), value, 0, faceValues));
  EXPECT_FALSE(b.findAdjacentFaceValue(shared.index(), value, 0, {{0, 100}}));

  // A face added later is not seen until the map is cleared.
  const Id f2 = b.addFace(&g.plane, false, Id::noShell());
  const Id l2 = b.addLoop(f2);
  b.addCoedge(l2, single, true, nullptr);
  b.buildEdgeUses();
  EXPECT_FALSE(b.findPartnerCoedge(single.index(), 0, loop, position));
  b.clearEdgeUses();
  b.buildEdgeUses();
  ASSERT_TRUE(b.findPartnerCoedge(single.index(), 0, loop, position));
  EXPECT_EQ(loop, 2);
  EXPECT_EQ(position, 0);
}

TEST(KvBrepBuilderBase, FaceAndLoopRecordsAnswerByPosition) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id f = b.addFace(&g.plane, false, Id::noShell());
  const Id l0 = b.addLoop(f);
  const Id l1 = b.addLoop(f);
  const Id e0 = b.addEdge(&g.line);
  const Id e1 = b.addEdge(&g.line);
  EXPECT_EQ(b.faces()[0]->loopIndexAt(0), int32_t(l0.index()));
  EXPECT_EQ(b.faces()[0]->loopIndexAt(1), int32_t(l1.index()));
  EXPECT_EQ(b.faces()[0]->loopIndexAt(2), -1);
  EXPECT_EQ(b.faces()[0]->loopIndexAt(-1), -1);
  b.addCoedge(l1, e1, true, nullptr);
  const BrepBuilderLoop& loop = b.loopAt(1);
  EXPECT_EQ(loop.edgeIndices().length(), 1);
  b.addCoedge(l1, e0, false, nullptr);
  // The cache follows a grown coedge list.
  ASSERT_EQ(loop.edgeIndices().length(), 2);
  EXPECT_EQ(loop.edgeIndices()[0], 1u);
  EXPECT_EQ(loop.edgeIndices()[1], 0u);
  EXPECT_TRUE(loop.reversedAt(0));
  EXPECT_FALSE(loop.reversedAt(1));
  EXPECT_EQ(loop.parameterCurveAt(1), nullptr);
  EXPECT_EQ(baseTestCodeOf([&] { loop.edgeAt(2); }), eInvalidIndex);
}

TEST(KvBrepBuilderHandle, EmptyHandleRefusesEveryCallWith3021) {
  KvBrepBuilderHandle handle;
  EXPECT_FALSE(handle.isValid());
  BaseTestFixture g;
  const std::vector<std::function<void()>> calls = {
      [&] { handle.addComplex(); },
      [&] { handle.addShell(Id(Id::kComplex, 0)); },
      [&] { handle.addFace(&g.plane, 1, Id::noShell()); },
      [&] { handle.addLoop(Id(Id::kFace, 0)); },
      [&] { handle.addCoedge(Id(Id::kLoop, 0), Id(Id::kEdge, 0), 0, nullptr); },
      [&] { handle.addEdge(&g.line); },
      [&] { handle.addEdge(&g.line, Id::noVertex(), Id::noVertex()); },
      [&] { handle.addVertex(KvGePoint3d()); },
      [&] { handle.setTag(Id(Id::kEdge, 0), 1); },
      [&] { handle.endComplex(Id(Id::kComplex, 0)); },
      [&] { handle.endShell(Id::noShell()); },
      [&] { handle.endFace(Id(Id::kFace, 0)); },
      [&] { handle.endLoop(Id(Id::kLoop, 0)); },
      [&] { handle.setFaceMaterial(Id(Id::kFace, 0), 0); },
      [&] { handle.setFaceMaterialMapping(Id(Id::kFace, 0), KvGiMapper()); },
      [&] { handle.setEdgeColor(Id(Id::kEdge, 0), KvCmEntityColor()); },
      [&] { handle.setFaceColor(Id(Id::kFace, 0), KvCmEntityColor()); },
      [&] { handle.build(); },
      [&] { handle.setValidationEnabled(false); },
      [&] { handle.validationErrors(); },
  };
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(int(baseTestCodeOf(calls[i])), 3021) << "call " << i;
}

TEST(KvBrepBuilderHandle, ForwardsAndTurnsIntegerFlagsIntoBools) {
  BaseTestFixture g;
  KvBrepBuilderHandle handle(std::make_unique<BaseTestBuilder>(7));
  ASSERT_TRUE(handle.isValid());
  auto* b = static_cast<BaseTestBuilder*>(handle.builder());
  const Id f = handle.addFace(&g.plane, 2, Id::noShell());
  const Id l = handle.addLoop(f);
  const Id e = handle.addEdge(&g.line);
  handle.addCoedge(l, e, -1, nullptr);
  EXPECT_TRUE(b->faces()[0]->reversed);
  EXPECT_TRUE(b->loopAt(0).reversedAt(0));
  EXPECT_EQ(handle.setFaceColor(f, KvCmEntityColor(0xC1000000u)), eOk);
  EXPECT_TRUE(handle.endLoop(l));
  handle.setValidationEnabled(false);
  EXPECT_FALSE(b->isValidationEnabled());
  EXPECT_EQ(b->constructionFlag(), 7);
}

TEST(KvBrepBuilderBase, RecordsKeepWhatTheyWereGivenAndStartAtTheirDefaults) {
  BaseTestFixture g;
  KvGeLineSeg2d pcurve(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  BaseTestBuilder b;
  EXPECT_TRUE(b.isValidationEnabled());
  EXPECT_EQ(b.tagMode(), 0u);
  EXPECT_EQ(b.nextTag(), 0u);
  const Id c0 = b.addComplex();
  const Id c1 = b.addComplex();
  b.addShell(c0);
  const Id s1 = b.addShell(c1);
  b.addFace(&g.plane, false, s1);
  const Id f1 = b.addFace(&g.plane, false, s1);
  const Id l0 = b.addLoop(f1);
  const Id l1 = b.addLoop(f1);
  const Id v = b.addVertex(KvGePoint3d(1, 2, 3));
  const Id e = b.addEdge(&g.line, v, Id::noVertex());
  b.addCoedge(l0, e, false, nullptr);
  const Id second = b.addCoedge(l1, e, true, &pcurve);
  // Coedges are counted over all loops.
  EXPECT_EQ(second.value(), 0x50000001u);
  EXPECT_EQ(b.shells()[1]->complex, 1u);
  ASSERT_EQ(b.shells()[1]->faces.length(), 2);
  EXPECT_EQ(b.shells()[1]->faces[1], 1u);
  EXPECT_EQ(b.complexes()[1]->shells[0], 1u);
  EXPECT_EQ(b.loops()[1]->face, 1u);
  EXPECT_EQ(b.faces()[1]->surface, &g.plane);
  EXPECT_EQ(b.edges()[0]->curve, &g.line);
  EXPECT_EQ(b.edges()[0]->start, 0u);
  EXPECT_EQ(b.edges()[0]->end, uint32_t(-5));
  EXPECT_EQ(b.vertices()[0]->point, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(b.loopAt(1).parameterCurveAt(0), &pcurve);
  EXPECT_EQ(b.faces()[0]->flags, 0u);
  EXPECT_EQ(b.faces()[0]->material, uintptr_t(0));
  const BrepBuilderMapping& mapping = b.faces()[0]->mapping;
  EXPECT_EQ(mapping.projection, 1);
  EXPECT_EQ(mapping.uTiling, 1);
  EXPECT_EQ(mapping.vTiling, 1);
  EXPECT_EQ(mapping.autoTransform, 1);
  EXPECT_EQ(mapping.transform, KvGeMatrix3d());
  EXPECT_EQ(b.edges()[0]->color, 0xC8000000u);
  KvCmEntityColor out(0u);
  EXPECT_FALSE(b.edges()[0]->readColor(out));
  EXPECT_EQ(out.color(), 0u);
}

TEST(KvBrepBuilderBase, FurtherMisuseRaisesItsCode) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id f = b.addFace(&g.plane, false, Id::noShell());
  const Id l = b.addLoop(f);
  const Id e = b.addEdge(&g.line);
  b.addCoedge(l, e, false, nullptr);
  const struct {
    const char* what;
    std::function<void()> call;
    KvResult code;
  } cases[] = {
      {"reserved1", [&] { b.reserved1(); }, eNotImplementedYet},
      {"reserved2", [&] { b.reserved2(); }, eNotImplementedYet},
      {"reserved3", [&] { b.reserved3(); }, eNotImplementedYet},
      {"reserved5", [&] { b.reserved5(); }, eNotImplementedYet},
      {"reserved6", [&] { b.reserved6(); }, eNotImplementedYet},
      {"reserved7", [&] { b.reserved7(); }, eNotImplementedYet},
      {"face colour of an edge id", [&] { b.setFaceColor(e, KvCmEntityColor(0xC1000000u)); },
       eInvalidInput},
      {"mapping of an edge id", [&] { b.setFaceMaterialMapping(e, KvGiMapper()); }, eInvalidInput},
      {"edge to a missing end vertex", [&] { b.addEdge(&g.line, Id::noVertex(), Id(Id::kVertex, 0)); },
       eInvalidInput},
      {"reversed flag beyond", [&] { b.loopAt(0).reversedAt(1); }, eInvalidIndex},
      {"parameter curve beyond", [&] { b.loopAt(0).parameterCurveAt(1); }, eInvalidIndex},
      {"flag of a complex id", [&] { b.setElementFlag(Id(Id::kComplex, 0), 1, true); },
       eInvalidInput},
      // One edge and one face make two elements: explicit tags come too late.
      {"setTag after an edge and a face", [&] { b.setTag(f, 3); }, eNotApplicable},
  };
  for (const auto& c : cases)
    EXPECT_EQ(baseTestCodeOf(c.call), c.code) << c.what;
  EXPECT_EQ(b.faceTags()[0], 0u);
  EXPECT_EQ(b.faces()[0]->colorSet, false);
  EXPECT_EQ(b.faces()[0]->mappingSet, false);
}

TEST(KvBrepBuilderBase, TagStartMayRepeatTheNextTag) {
  BaseTestFixture g;
  BaseTestBuilder b;
  b.addEdge(&g.line);
  b.setTagStart(1);
  EXPECT_EQ(b.tagMode(), 1u);
  b.setTagStart(4);
  b.addFace(&g.plane, false, Id::noShell());
  EXPECT_EQ(b.faceTags()[0], 4u);
  EXPECT_EQ(b.nextTag(), 5u);
}

TEST(KvBrepBuilderBase, AdjacentFaceValueBuildsTheMapItself) {
  BaseTestFixture g;
  BaseTestBuilder b;
  const Id f0 = b.addFace(&g.plane, false, Id::noShell());
  const Id f1 = b.addFace(&g.plane, true, Id::noShell());
  const Id l0 = b.addLoop(f0);
  const Id l1 = b.addLoop(f1);
  const Id shared = b.addEdge(&g.line);
  b.addCoedge(l0, shared, false, nullptr);
  b.addCoedge(l1, shared, true, nullptr);
  uint32_t value = 0;
  ASSERT_TRUE(b.findAdjacentFaceValue(shared.index(), value, 1, {{0, 70}, {1, 71}}));
  EXPECT_EQ(value, 70u);
  // A loop that does not use the edge has no neighbour across it.
  const Id l2 = b.addLoop(f1);
  EXPECT_FALSE(b.findAdjacentFaceValue(shared.index(), value, int32_t(l2.index()), {{0, 1}}));
}

TEST(KvBrepBuilderBase, ValidationErrorsAreTheValidatorsList) {
  BaseTestCheckedBuilder b;
  b.addFault(eInvalidInput);
  const KvArray<BrepBuilderError>* errors = b.validationErrors();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors, &b.validator()->errors());
  ASSERT_EQ(errors->length(), 1);
  EXPECT_EQ((*errors)[0].code, eInvalidInput);
}

TEST(KvBrepBuilderHandle, ForwardsTheWholeOrderOfCalls) {
  BaseTestFixture g;
  auto owned = std::make_unique<BaseTestCheckedBuilder>();
  BaseTestCheckedBuilder* b = owned.get();
  b->addFault(eInvalidInput);
  KvBrepBuilderHandle handle(std::move(owned));
  const Id v0 = handle.addVertex(KvGePoint3d(0, 0, 0));
  const Id v1 = handle.addVertex(KvGePoint3d(1, 0, 0));
  const Id e = handle.addEdge(&g.line, v0, v1);
  handle.setTag(e, 20);
  EXPECT_EQ(handle.setEdgeColor(e, KvCmEntityColor(0xC3000001u)), eOk);
  const Id c = handle.addComplex();
  const Id s = handle.addShell(c);
  const Id f = handle.addFace(&g.plane, 0, s);
  handle.setTag(f, 21);
  handle.setFaceMaterial(f, uintptr_t(9));
  KvGiMapper mapper;
  mapper.uTiling = 2;
  EXPECT_EQ(handle.setFaceMaterialMapping(f, mapper), eOk);
  EXPECT_EQ(handle.setFaceColor(f, KvCmEntityColor(0xC2000102u)), eOk);
  const Id l = handle.addLoop(f);
  handle.addCoedge(l, e, 0, nullptr);
  EXPECT_TRUE(handle.endLoop(l));
  EXPECT_TRUE(handle.endFace(f));
  EXPECT_TRUE(handle.endShell(s));
  EXPECT_TRUE(handle.endComplex(c));
  EXPECT_EQ(handle.validationErrors(), b->validationErrors());
  EXPECT_EQ(baseTestCodeOf([&] { handle.build(); }), eNotImplementedYet);
  EXPECT_EQ(baseTestCodeOf([&] { handle.endFace(l); }), eInvalidInput);

  EXPECT_EQ(b->vertices().length(), 2);
  EXPECT_EQ(b->edges()[0]->end, 1u);
  EXPECT_EQ(b->edgeTags()[0], 20u);
  EXPECT_EQ(b->faceTags()[0], 21u);
  EXPECT_EQ(b->edges()[0]->color, 0xC3000001u);
  EXPECT_EQ(b->faces()[0]->color, 0xC2000102u);
  EXPECT_EQ(b->faces()[0]->material, uintptr_t(9));
  EXPECT_EQ(b->faces()[0]->mapping.uTiling, 2);
  EXPECT_FALSE(b->faces()[0]->reversed);
  EXPECT_FALSE(b->loopAt(0).reversedAt(0));
  EXPECT_EQ(b->shells()[0]->faces.length(), 1);
  EXPECT_EQ(b->loopAt(0).edgeAt(0), 0u);
}
