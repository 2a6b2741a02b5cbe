#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdShellOrientation.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationError.h"
#include "KvMdTopologyValidator.h"

namespace {

// The upper-level families alone: the shell-edge and face families are someone else's to check,
// and leaving them out keeps a finding here from being one of theirs.
class UpperLevelValidator : public KvMdTopologyValidator {
 public:
  using KvMdTopologyValidator::KvMdTopologyValidator;
  void checkShellEdges() override {}
  void checkFaces() override {}
};

struct UpperFinding {
  int32_t code;
  std::vector<KvMdTopology*> topologies;
  bool operator==(const UpperFinding& other) const {
    return code == other.code && topologies == other.topologies;
  }
};

std::ostream& operator<<(std::ostream& out, const UpperFinding& finding) {
  out << finding.code << " [";
  for (const KvMdTopology* t : finding.topologies)
    out << ' ' << kvmdTopologyLabel(t);
  return out << " ]";
}

// Runs the upper-level families and returns what they recorded; the verdict must agree.
std::vector<UpperFinding> upperFindings(KvMdBody* body, const KvMdValidatorOptions& options) {
  UpperLevelValidator validator(body, options);
  const bool valid = validator.run();
  std::vector<UpperFinding> found;
  for (const KvMdTopologyValidationError& e : validator.errors)
    found.push_back({e.code, std::vector<KvMdTopology*>(e.topologies.begin(), e.topologies.end())});
  EXPECT_EQ(valid, found.empty());
  return found;
}

std::vector<int32_t> upperCodes(KvMdBody* body, const KvMdValidatorOptions& options) {
  std::vector<int32_t> codes;
  for (const UpperFinding& f : upperFindings(body, options))
    codes.push_back(f.code);
  return codes;
}

KvMdValidatorOptions upperOptions(int32_t bodyType) {
  KvMdValidatorOptions options;
  options.setBodyType(bodyType);
  return options;
}

class KvMdBodyChecksTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

TEST_F(KvMdBodyChecksTest, BoxCylinderAndTorusAreValidAsSolidsAndAsSheets) {
  const std::vector<std::function<std::unique_ptr<KvMdBody>()>> makers{
      [] { return kvmdtest::makeBox(1, 2, 3); }, [] { return kvmdtest::makeCylinder(2, 5); },
      [] { return kvmdtest::makeTorus(3, 1); }};
  for (const auto& make : makers) {
    const std::unique_ptr<KvMdBody> body = make();
    ASSERT_EQ(body->bodyType(), kMdSolidBody);
    for (const int32_t expected : {int32_t(kMdSolidBody), int32_t(kMdSheetBody)})
      EXPECT_TRUE(upperFindings(body.get(), upperOptions(expected)).empty()) << expected;
  }
}

TEST_F(KvMdBodyChecksTest, AnEmptyBodyHasTheWrongTypeAndNoComplexes) {
  KvMdTopologyFactory factory;
  const std::unique_ptr<KvMdBody> empty(factory.createEmptyBody());
  for (const int32_t expected : {int32_t(kMdSolidBody), int32_t(kMdSheetBody)}) {
    const std::vector<UpperFinding> expectedFindings{{3, {empty.get()}}, {4, {empty.get()}}};
    EXPECT_EQ(upperFindings(empty.get(), upperOptions(expected)), expectedFindings);
  }
}

// A shell of free edges: a wire body.
std::unique_ptr<KvMdBody> makeUpperWire() {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdShell* shell = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{edge});
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

TEST_F(KvMdBodyChecksTest, TheExpectedTypeDecidesWhichShellChecksRun) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> wire = makeUpperWire();
  ASSERT_EQ(wire->bodyType(), kMdWireFrameBody);
  KvMdTopology* boxShell = box->complexes[0]->shells[0];
  KvMdTopology* wireShell = wire->complexes[0]->shells[0];
  KvMdEdge* wireEdge = wire->complexes[0]->shells[0]->freeEdges[0];
  ASSERT_EQ(wireEdge->copairs.length(), 1);
  struct Case {
    KvMdBody* body;
    int32_t expectedType;
    std::vector<UpperFinding> findings;
  };
  const Case cases[] = {
      // Faces where wires or points are expected: the shell says so and nothing else of it is
      // looked at; the body's type comes last, as the body family runs last.
      {box.get(), kMdWireFrameBody, {{61, {boxShell}}, {3, {box.get()}}}},
      {box.get(), kMdPointFrameBody, {{61, {boxShell}}, {3, {box.get()}}}},
      {wire.get(), kMdWireFrameBody, {}},
      // A wire validated as a solid or a sheet: a shell without faces; as a solid, its edge has
      // an empty pair of coedge slots where two coedges belong.
      {wire.get(), kMdSolidBody, {{13, {wireShell}}, {19, {wireEdge}}, {3, {wire.get()}}}},
      {wire.get(), kMdSheetBody, {{13, {wireShell}}, {3, {wire.get()}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(upperFindings(c.body, upperOptions(c.expectedType)), c.findings)
        << c.expectedType << " " << kvmdTopologyLabel(c.body->complexes[0]->shells[0]);
}

// Faces with a wire beside them make a mixed body, which no expected type of faces, wires or
// points describes.
TEST_F(KvMdBodyChecksTest, AMixedBodyHasTheWrongTypeForEveryPlainExpectation) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  factory.attachToBody(box.get());
  KvMdVertex* a = factory.createVertex(KvGePoint3d(5, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(6, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdTopology::appendChild(factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{edge}),
                            box->complexes[0]);
  factory.releaseStorage();
  box->bodyTypeCache = 0;
  ASSERT_EQ(box->bodyType(), kMdCompositeBody);
  for (const int32_t expected : {int32_t(kMdSolidBody), int32_t(kMdSheetBody),
                                 int32_t(kMdWireFrameBody), int32_t(kMdPointFrameBody)}) {
    const std::vector<UpperFinding> findings = upperFindings(box.get(), upperOptions(expected));
    ASSERT_FALSE(findings.empty()) << expected;
    EXPECT_EQ(findings.back(), (UpperFinding{3, {box.get()}})) << expected;
  }
}

// Two box shells in one complex of one storage, the second one's corner and size given.
struct UpperTwoShells {
  std::unique_ptr<KvMdBody> body;
  KvMdShell* first = nullptr;
  KvMdShell* second = nullptr;
  UpperTwoShells(const KvGePoint3d& corner, double size, bool reverseSecond) {
    KvMdTopologyFactory factory;
    first = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 4, 4, 4);
    second = kvmdtest::makeBoxShell(factory, corner, size, size, size);
    if (reverseSecond) kvmdReverseShell(second);
    body.reset(
        factory.createBodyFromComplex(factory.createComplex(KvArray<KvMdShell*>{first, second})));
  }
};

TEST_F(KvMdBodyChecksTest, NestedShellsExpectAVoidFacingInwards) {
  // A hollow solid: the inner shell is a void and must face into it.
  {
    UpperTwoShells hollow(KvGePoint3d(1, 1, 1), 2, true);
    KvArray<uint8_t> flags;
    UpperLevelValidator validator(hollow.body.get(), KvMdValidatorOptions());
    validator.computeShellNesting(hollow.body->complexes[0], flags);
    EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.end()), (std::vector<uint8_t>{1, 0}));
    EXPECT_TRUE(validator.errors.isEmpty());
    EXPECT_TRUE(upperFindings(hollow.body.get(), KvMdValidatorOptions()).empty());
    // Expected inside out, both shells are wrong the other way.
    KvMdValidatorOptions inverse;
    inverse.setCheckInverseBody(true);
    const std::vector<UpperFinding> both{{12, {hollow.first}}, {12, {hollow.second}}};
    EXPECT_EQ(upperFindings(hollow.body.get(), inverse), both);
  }
  // The void facing outwards.
  {
    UpperTwoShells outwardVoid(KvGePoint3d(1, 1, 1), 2, false);
    const std::vector<UpperFinding> inner{{12, {outwardVoid.second}}};
    EXPECT_EQ(upperFindings(outwardVoid.body.get(), KvMdValidatorOptions()), inner);
    KvMdValidatorOptions inverse;
    inverse.setCheckInverseBody(true);
    const std::vector<UpperFinding> outer{{12, {outwardVoid.first}}};
    EXPECT_EQ(upperFindings(outwardVoid.body.get(), inverse), outer);
    // Open shells allowed, or no parameter curves asked for, or a sheet expected: no nesting
    // and no orientation test.
    KvMdValidatorOptions open;
    open.setAllowOpenShells(true);
    EXPECT_TRUE(upperFindings(outwardVoid.body.get(), open).empty());
    KvMdValidatorOptions noCurves;
    noCurves.setCheckCoEdgeCurves(false);
    EXPECT_TRUE(upperFindings(outwardVoid.body.get(), noCurves).empty());
    EXPECT_TRUE(upperFindings(outwardVoid.body.get(), upperOptions(kMdSheetBody)).empty());
  }
}

// The nesting needs every shell's vertices; an edge that lost one ends the run with what was
// recorded before, and only where there is a nesting to compute.
TEST_F(KvMdBodyChecksTest, AnEdgeWithoutAVertexEndsTheNesting) {
  UpperTwoShells two(KvGePoint3d(10, 0, 0), 1, false);
  KvMdEdge* edge = two.second->collectEdges()[0];
  KvMdVertex* start = edge->start;
  edge->start = nullptr;
  two.second->faces.pushBack(two.second->faces[0]);
  UpperLevelValidator validator(two.body.get(), KvMdValidatorOptions());
  try {
    validator.run();
    ADD_FAILURE() << "a shell edge without a vertex was nested";
  } catch (const KvError& e) {
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), "NULL edge");
  }
  // The shell family ran first and its record stays.
  ASSERT_FALSE(validator.errors.isEmpty());
  EXPECT_EQ(validator.errors[0].code, 16);
  KvMdValidatorOptions open;
  open.setAllowOpenShells(true);
  EXPECT_NO_THROW(UpperLevelValidator(two.body.get(), open).run());
  two.second->faces.removeLast();
  edge->start = start;
}

TEST_F(KvMdBodyChecksTest, TwoOuterShellsAreWrongOnlyWhenOneIsAskedFor) {
  UpperTwoShells apart(KvGePoint3d(10, 0, 0), 2, false);
  KvArray<uint8_t> flags;
  UpperLevelValidator validator(apart.body.get(), KvMdValidatorOptions());
  validator.computeShellNesting(apart.body->complexes[0], flags);
  EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.end()), (std::vector<uint8_t>{1, 1}));
  const std::vector<UpperFinding> nesting{{11, {apart.body->complexes[0]}}};
  EXPECT_EQ(upperFindings(apart.body.get(), KvMdValidatorOptions()), nesting);
  KvMdValidatorOptions several;
  several.setCheckSingleOuterShell(false);
  EXPECT_TRUE(upperFindings(apart.body.get(), several).empty());
}

// Two coincident shells each stand by a corner on the other, so each is inside one other: both
// are voids and the complex has no outer shell, which no option excuses.
TEST_F(KvMdBodyChecksTest, AComplexWithoutAnOuterShellIsWrongEvenWhenSeveralAreAllowed) {
  UpperTwoShells same(KvGePoint3d(0, 0, 0), 4, false);
  KvArray<uint8_t> flags;
  UpperLevelValidator validator(same.body.get(), KvMdValidatorOptions());
  validator.computeShellNesting(same.body->complexes[0], flags);
  EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.end()), (std::vector<uint8_t>{0, 0}));
  KvMdValidatorOptions several;
  several.setCheckSingleOuterShell(false);
  const std::vector<UpperFinding> findings = upperFindings(same.body.get(), several);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0], (UpperFinding{11, {same.body->complexes[0]}}));
}

TEST_F(KvMdBodyChecksTest, ShellsInsideAnOddNumberOfOthersAreVoids) {
  // Cubes centred at (5, 5, 5) of sides 10, 6 and 2, listed out of order, a cube beside them and
  // a cube inside that one. A cube is inside every larger cube of its stack. A shell stands by
  // its first vertex, its lowest corner; the unit cube's lies on the largest cube's face at its
  // lowest x, which counts as inside it.
  struct Cube {
    KvGePoint3d corner;
    double side;
    int32_t enclosing;
  };
  const Cube cubes[] = {{KvGePoint3d(2, 2, 2), 6, 1},
                        {KvGePoint3d(20, 0, 0), 4, 0},
                        {KvGePoint3d(0, 0, 0), 10, 0},
                        {KvGePoint3d(4, 4, 4), 2, 2},
                        {KvGePoint3d(21, 1, 1), 2, 1},
                        {KvGePoint3d(0, 4, 4), 1, 1}};
  KvMdTopologyFactory factory;
  KvArray<KvMdShell*> shells;
  for (const Cube& cube : cubes)
    shells.pushBack(kvmdtest::makeBoxShell(factory, cube.corner, cube.side, cube.side, cube.side));
  const std::unique_ptr<KvMdBody> body(
      factory.createBodyFromComplex(factory.createComplex(shells)));
  std::vector<uint8_t> expected;
  int32_t outer = 0;
  for (const Cube& cube : cubes) {
    expected.push_back(cube.enclosing % 2 == 0 ? 1 : 0);
    outer += expected.back();
  }
  ASSERT_EQ(outer, 3);
  for (const bool single : {true, false}) {
    KvMdValidatorOptions options;
    options.setCheckSingleOuterShell(single);
    UpperLevelValidator validator(body.get(), options);
    KvArray<uint8_t> flags;
    validator.computeShellNesting(body->complexes[0], flags);
    EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.end()), expected);
    EXPECT_EQ(validator.errors.length(), single ? 1 : 0);
  }
}

TEST_F(KvMdBodyChecksTest, ASeamlessTorusIsNestedByAPointOfItsSurface) {
  // R 3, tube 1: the middle of the face's parameter box (tube angle and turn both a half turn)
  // lies on the inner equator at (-2, 0, 0), far from the loop's vertex at (4, 0, 0). A small
  // box around that point holds it, and its own corner lies inside the tube.
  const std::unique_ptr<KvMdBody> torus = kvmdtest::makeTorus(3, 1);
  KvMdTopologyFactory factory;
  KvMdShell* small = kvmdtest::makeBoxShell(factory, KvGePoint3d(-2.1, -0.1, -0.1), 0.2, 0.2, 0.2);
  const std::unique_ptr<KvMdBody> smallBody(
      factory.createBodyFromComplex(factory.createComplexFromShell(small)));
  KvMdComplex* complex = torus->complexes[0];
  KvMdFace* face = complex->shells[0]->faces[0];
  complex->shells.pushBack(small);
  struct Case {
    bool seamless;
    std::vector<uint8_t> flags;
    std::vector<int32_t> codes;
  };
  // Seamless, the torus stands inside the small box and no shell is outer; otherwise its vertex
  // stands for it, outside the box.
  const Case cases[] = {{true, {0, 0}, {11}}, {false, {1, 0}, {}}};
  for (const Case& c : cases) {
    face->seamless = c.seamless;
    KvArray<uint8_t> flags;
    UpperLevelValidator validator(torus.get(), KvMdValidatorOptions());
    validator.computeShellNesting(complex, flags);
    EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.end()), c.flags) << c.seamless;
    std::vector<int32_t> codes;
    for (const KvMdTopologyValidationError& e : validator.errors)
      codes.push_back(e.code);
    EXPECT_EQ(codes, c.codes) << c.seamless;
  }
  face->seamless = false;
  complex->shells.removeLast();
}

TEST_F(KvMdBodyChecksTest, AnOrientationNoRayCouldDecideIsNoFinding) {
  // One square of the box left: every ray meets it once at most, so no ray decides.
  const std::unique_ptr<KvMdBody> square = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = square->complexes[0]->shells[0];
  KvArray<KvMdFace*> others = shell->faces;
  others.removeAt(0);
  kvmdRemoveFaces(square.get(), others, false, false);
  ASSERT_EQ(shell->faces.length(), 1);
  uint8_t outward = 7;
  ASSERT_FALSE(kvmdFacesOrientation(shell->faces, outward, kvgeDefaultTolerance));
  EXPECT_EQ(outward, 7);
  // A sheet where a solid is expected, with four lamina edges; its orientation says nothing.
  std::vector<int32_t> codes = upperCodes(square.get(), KvMdValidatorOptions());
  EXPECT_EQ(codes, (std::vector<int32_t>{19, 19, 19, 19, 3}));
  KvMdValidatorOptions inverse;
  inverse.setCheckInverseBody(true);
  EXPECT_EQ(upperCodes(square.get(), inverse), codes);
}

TEST_F(KvMdBodyChecksTest, AnOrientationNoSeedCanBeMadeForIsNoFinding) {
  // The square again, behind a face without a surface: that face has no inner point, so once
  // the box centre's rays are spent its seed cannot be made and the orientation is undecided.
  KvMdFace bare;
  const std::unique_ptr<KvMdBody> square = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = square->complexes[0]->shells[0];
  KvArray<KvMdFace*> others = shell->faces;
  others.removeAt(0);
  kvmdRemoveFaces(square.get(), others, false, false);
  const std::vector<int32_t> squareCodes = upperCodes(square.get(), KvMdValidatorOptions());
  shell->faces.insertAtIndex(0, &bare);
  bare.shell = shell;
  uint8_t outward = 7;
  EXPECT_THROW(kvmdFacesOrientation(shell->faces, outward, kvgeDefaultTolerance), KvError);
  std::vector<int32_t> codes;
  try {
    codes = upperCodes(square.get(), KvMdValidatorOptions());
  } catch (const KvError& e) {
    ADD_FAILURE() << "the validator raises " << e.fullText().toAnsi();
  }
  // The square's findings, and the bare face's own: it shares no edge with the square (18) and
  // neither it nor its missing surface is the storage's (1, 2). None is about the orientation.
  std::vector<int32_t> expected = squareCodes;
  expected.insert(expected.begin(), 18);
  expected.insert(expected.end(), {1, 2});
  EXPECT_EQ(codes, expected);
  shell->faces.removeAt(0);
}

TEST_F(KvMdBodyChecksTest, AShellWithoutVerticesHasNoPointToNestBy) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  factory.attachToBody(box.get());
  KvMdShell* empty = factory.createEmptyShell();
  KvMdTopology::appendChild(empty, box->complexes[0]);
  factory.releaseStorage();
  const std::vector<UpperFinding> expected{{13, {empty}}, {20, {empty}}};
  EXPECT_EQ(upperFindings(box.get(), KvMdValidatorOptions()), expected);
}

// Links from an element to its parent, broken one at a time and put back.
TEST_F(KvMdBodyChecksTest, ParentLinksThatDisagreeWithTheListsAreRecorded) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(2, 2, 2);
  KvMdComplex* complex = box->complexes[0];
  KvMdShell* shell = complex->shells[0];
  KvMdFace* face = shell->faces[2];
  KvMdBody* body = box.get();
  struct Case {
    const char* what;
    std::function<void()> breakIt, mend;
    std::vector<UpperFinding> findings;
  };
  const Case cases[] = {
      {"shell of another complex",
       [&] { shell->complex = other->complexes[0]; },
       [&] { shell->complex = complex; },
       {{10, {complex, shell}}}},
      {"shell without complex",
       [&] { shell->complex = nullptr; },
       [&] { shell->complex = complex; },
       {{9, {complex, shell}}}},
      {"complex of another body",
       [&] { complex->ownerBody = other.get(); },
       [&] { complex->ownerBody = body; },
       {{6, {body, complex}}}},
      {"complex without body",
       [&] { complex->ownerBody = nullptr; },
       [&] { complex->ownerBody = body; },
       {{7, {body, complex}}}},
      {"face of another shell",
       [&] { face->shell = other->complexes[0]->shells[0]; },
       [&] { face->shell = shell; },
       {{14, {face, shell}}}},
      {"face without shell",
       [&] { face->shell = nullptr; },
       [&] { face->shell = shell; },
       {{15, {face, shell}}}},
      {"null face in the shell",
       [&] { shell->faces.pushBack(nullptr); },
       [&] { shell->faces.removeLast(); },
       {{17, {shell}}}},
      {"null complex in the body",
       [&] { box->complexes.pushBack(nullptr); },
       [&] { box->complexes.removeLast(); },
       {{5, {body}}}},
  };
  for (const Case& c : cases) {
    c.breakIt();
    EXPECT_EQ(upperFindings(body, KvMdValidatorOptions()), c.findings) << c.what;
    c.mend();
  }
  EXPECT_TRUE(upperFindings(body, KvMdValidatorOptions()).empty());
}

TEST_F(KvMdBodyChecksTest, RepeatedFacesGiveOneRecordPerPairAndStayConnected) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = box->complexes[0]->shells[0];
  KvMdFace* face = shell->faces[4];
  ASSERT_EQ(box->bodyType(), kMdSolidBody);
  shell->faces.pushBack(face);
  box->invalidateCaches(kMdCacheBodyType);
  // The repeated face uses its edges once more, so the shell no longer closes and the body is a
  // sheet, which a solid expected finds wrong too; as a sheet only the repetition is left.
  const std::vector<UpperFinding> once{{16, {face, shell}}, {3, {box.get()}}};
  EXPECT_EQ(upperFindings(box.get(), KvMdValidatorOptions()), once);
  const std::vector<UpperFinding> asSheet{{16, {face, shell}}};
  EXPECT_EQ(upperFindings(box.get(), upperOptions(kMdSheetBody)), asSheet);
  // Three entries make three pairs.
  shell->faces.insertAtIndex(0, face);
  const std::vector<UpperFinding> thrice(3, UpperFinding{16, {face, shell}});
  EXPECT_EQ(upperFindings(box.get(), upperOptions(kMdSheetBody)), thrice);
}

// The adjacency walk goes past the list to every face it meets, so a list that repeats a face
// may still count as connected when its faces' neighbours make up the number.
TEST_F(KvMdBodyChecksTest, AWalkThatReachesAsManyFacesAsListedCountsAsConnected) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = box->complexes[0]->shells[0];
  const KvArray<KvMdFace*> all = shell->faces;
  KvMdFace* a = all[0];
  KvMdFace* opposite = nullptr;
  for (KvMdFace* f : all)
    if (f != a && !a->adjacentFaces().contains(f)) opposite = f;
  ASSERT_NE(opposite, nullptr);
  shell->faces = KvArray<KvMdFace*>{a, opposite};
  box->invalidateCaches(kMdCacheBodyType);
  const std::vector<UpperFinding> apart{{18, {shell}}};
  EXPECT_EQ(upperFindings(box.get(), upperOptions(kMdSheetBody)), apart);
  // Six entries, and the walk from the first reaches the box's six faces.
  shell->faces = KvArray<KvMdFace*>{a, opposite, opposite, opposite, opposite, opposite};
  box->invalidateCaches(kMdCacheBodyType);
  const std::vector<UpperFinding> repeated(6, UpperFinding{16, {opposite, shell}});
  EXPECT_EQ(upperFindings(box.get(), upperOptions(kMdSheetBody)), repeated);
  shell->faces = all;
  box->invalidateCaches(kMdCacheBodyType);
}

TEST_F(KvMdBodyChecksTest, RecordsOfOneRepeatedFaceStopAtTheListLength) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = box->complexes[0]->shells[0];
  KvMdFace* face = shell->faces[0];
  // 6 + 40 entries, 41 of them the same face: 820 pairs, far more than the list holds.
  for (int i = 0; i < 40; ++i)
    shell->faces.pushBack(face);
  UpperLevelValidator validator(box.get(), upperOptions(kMdSheetBody));
  EXPECT_FALSE(validator.run());
  int32_t duplicates = 0;
  for (const KvMdTopologyValidationError& e : validator.errors)
    if (e.code == kMdTopoShellDuplicateFaces) ++duplicates;
  EXPECT_EQ(duplicates, shell->faces.length());
  EXPECT_EQ(validator.errors.length(), duplicates);
}

TEST_F(KvMdBodyChecksTest, AShellOfTwoSeparateBoxesIsNotConnected) {
  KvMdTopologyFactory factory;
  KvMdShell* shell = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1);
  KvMdShell* apart = kvmdtest::makeBoxShell(factory, KvGePoint3d(3, 0, 0), 1, 1, 1);
  for (KvMdFace* face : apart->faces) {
    face->shell = shell;
    shell->faces.pushBack(face);
  }
  apart->faces.clear();
  const std::unique_ptr<KvMdBody> body(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
  const std::vector<UpperFinding> split{{18, {shell}}};
  EXPECT_EQ(upperFindings(body.get(), KvMdValidatorOptions()), split);
  KvMdValidatorOptions unchecked;
  unchecked.setCheckShellConnectivity(false);
  EXPECT_TRUE(upperFindings(body.get(), unchecked).empty());
}

// The box with the second slot of one edge's only pair emptied: the edge has one coedge.
struct UpperLaminaBox {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdEdge* edge = box->complexes[0]->shells[0]->faces[0]->collectEdges()[1];
  KvMdCoedge* removed = nullptr;
  UpperLaminaBox() {
    removed = edge->copairs[0][1];
    edge->copairs.writableAt(0)[1] = nullptr;
  }
  ~UpperLaminaBox() { edge->copairs.writableAt(0)[1] = removed; }
};

TEST_F(KvMdBodyChecksTest, ALaminaEdgeOnASolidIsRecorded) {
  UpperLaminaBox lamina;
  ASSERT_EQ(lamina.edge->collectCoedges().length(), 1);
  KvMdValidatorOptions open;
  open.setAllowOpenShells(true);
  KvMdValidatorOptions degenerate;
  degenerate.setAllowDegenLoops(true);
  struct Case {
    const char* what;
    KvMdValidatorOptions options;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"solid", KvMdValidatorOptions(), {19}},
      {"open shells allowed", open, {}},
      {"sheet", upperOptions(kMdSheetBody), {}},
      // The edge has length: accepting degenerate loops does not excuse it.
      {"degenerate loops allowed", degenerate, {19}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(upperCodes(lamina.box.get(), c.options), c.codes) << c.what;
  // A lamina edge that has shrunk to a point is excused only with degenerate loops allowed.
  auto* point = new KvGeLineSeg3d(lamina.edge->start->point, lamina.edge->start->point);
  lamina.box->storage->curves3d.pushBack(point);
  KvGeCurve3d* kept = lamina.edge->curve3d;
  lamina.edge->curve3d = point;
  EXPECT_EQ(upperCodes(lamina.box.get(), KvMdValidatorOptions()), std::vector<int32_t>{19});
  EXPECT_TRUE(upperCodes(lamina.box.get(), degenerate).empty());
  lamina.edge->curve3d = kept;
}

TEST_F(KvMdBodyChecksTest, ElementsAndGeometryMustBeTheStoragesOwn) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  // Built alike, so every element there has the id of one here.
  const std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(1, 1, 1);
  KvMdFace* face = box->complexes[0]->shells[0]->faces[1];
  KvMdFace* otherFace = other->complexes[0]->shells[0]->faces[1];
  KvMdCoedge* coedge = face->loops[0]->coedges[2];
  KvMdCoedge* otherCoedge = otherFace->loops[0]->coedges[2];
  KvMdEdge* edge = coedge->edge;
  KvMdVertex* vertex = edge->start;
  KvMdVertex* otherVertex = otherCoedge->edge->start;
  ASSERT_EQ(vertex->id, otherVertex->id);
  KvGeSurface* surface = face->surface;
  KvGeCurve2d* curve2d = coedge->curve2d;
  KvGeCurve3d* curve3d = edge->curve3d;
  KvMdValidatorOptions noStorage;
  noStorage.setCheckWithinStorage(false);
  struct Case {
    const char* what;
    std::function<void()> breakIt, mend;
    std::vector<UpperFinding> findings;
  };
  const Case cases[] = {
      {"foreign vertex with a known id",
       [&] { edge->start = otherVertex; },
       [&] { edge->start = vertex; },
       {{1, {otherVertex}}}},
      {"foreign surface",
       [&] { face->surface = otherFace->surface; },
       [&] { face->surface = surface; },
       {{2, {face}}}},
      {"foreign parameter curve",
       [&] { coedge->curve2d = otherCoedge->curve2d; },
       [&] { coedge->curve2d = curve2d; },
       {{2, {coedge}}}},
      // A null surface or space curve is not among the storage's geometry.
      {"no surface",
       [&] { face->surface = nullptr; },
       [&] { face->surface = surface; },
       {{2, {face}}}},
      {"no space curve",
       [&] { edge->curve3d = nullptr; },
       [&] { edge->curve3d = curve3d; },
       {{2, {edge}}}},
      {"no parameter curve",
       [&] { coedge->curve2d = nullptr; },
       [&] { coedge->curve2d = curve2d; },
       {}},
      {"foreign edge curve",
       [&] { edge->curve3d = otherCoedge->edge->curve3d; },
       [&] { edge->curve3d = curve3d; },
       {{2, {edge}}}},
      {"foreign surface in the edge's own curve",
       [&] {
         KvGeEdgeCurveData record;
         record.curve3d = curve3d;
         record.lower = 0.0;
         record.upper = 1.0;
         record.links[0].surface = otherFace->surface;
         record.links[1].surface = surface;
         edge->setEdgeCurve(new KvGeEdgeCurve(record, 0, true));
       },
       [&] { edge->setEdgeCurve(nullptr); },
       {{2, {edge}}}},
      {"foreign space curve in the edge's own curve",
       [&] {
         KvGeEdgeCurveData record;
         record.curve3d = otherCoedge->edge->curve3d;
         record.lower = 0.0;
         record.upper = 1.0;
         edge->setEdgeCurve(new KvGeEdgeCurve(record, 0, true));
       },
       [&] { edge->setEdgeCurve(nullptr); },
       {{2, {edge}}}},
      {"foreign second surface in the edge's own curve",
       [&] {
         KvGeEdgeCurveData record;
         record.curve3d = curve3d;
         record.lower = 0.0;
         record.upper = 1.0;
         record.links[0].surface = surface;
         record.links[1].surface = otherFace->surface;
         edge->setEdgeCurve(new KvGeEdgeCurve(record, 0, true));
       },
       [&] { edge->setEdgeCurve(nullptr); },
       {{2, {edge}}}},
      {"foreign first parameter curve in the edge's own curve",
       [&] {
         KvGeEdgeCurveData record;
         record.curve3d = curve3d;
         record.lower = 0.0;
         record.upper = 1.0;
         record.links[0].surface = surface;
         record.links[0].uvCurve = otherCoedge->curve2d;
         edge->setEdgeCurve(new KvGeEdgeCurve(record, 0, true));
       },
       [&] { edge->setEdgeCurve(nullptr); },
       {{2, {edge}}}},
      {"foreign second parameter curve in the edge's own curve",
       [&] {
         KvGeEdgeCurveData record;
         record.curve3d = curve3d;
         record.lower = 0.0;
         record.upper = 1.0;
         record.links[0].surface = surface;
         record.links[0].uvCurve = curve2d;
         record.links[1].surface = surface;
         record.links[1].uvCurve = otherCoedge->curve2d;
         edge->setEdgeCurve(new KvGeEdgeCurve(record, 0, true));
       },
       [&] { edge->setEdgeCurve(nullptr); },
       {{2, {edge}}}},
      {"the edge's own curve made of the storage's geometry",
       [&] {
         KvGeEdgeCurveData record;
         record.curve3d = curve3d;
         record.lower = 0.0;
         record.upper = 1.0;
         record.links[0].surface = surface;
         record.links[0].uvCurve = curve2d;
         edge->setEdgeCurve(new KvGeEdgeCurve(record, 0, true));
       },
       [&] { edge->setEdgeCurve(nullptr); },
       {}},
  };
  for (const Case& c : cases) {
    c.breakIt();
    EXPECT_EQ(upperFindings(box.get(), KvMdValidatorOptions()), c.findings) << c.what;
    EXPECT_TRUE(upperFindings(box.get(), noStorage).empty()) << c.what;
    c.mend();
  }
}

TEST_F(KvMdBodyChecksTest, AStoragePastOneHundredThousandElementsOfAKindKeepsThemItsOwn) {
  KvMdTopologyFactory factory;
  // The box's vertices come after 100000 others, so their ids lie in the edges' range.
  factory.storage()->growVertices(kMdIdStride);
  KvMdShell* shell = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1);
  const std::unique_ptr<KvMdBody> body(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
  KvMdVertex* vertex = body->collectVertices()[0];
  ASSERT_GE(vertex->index, kMdIdStride);
  ASSERT_NE(body->storage->lookup(vertex->id), vertex);
  EXPECT_TRUE(upperFindings(body.get(), KvMdValidatorOptions()).empty());
}

TEST_F(KvMdBodyChecksTest, FindingsFollowTheFamilyOrderAndTheFirstCanEndTheRun) {
  UpperLaminaBox lamina;
  const std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(3, 3, 3);
  KvMdBody* body = lamina.box.get();
  KvMdComplex* complex = body->complexes[0];
  KvMdShell* shell = complex->shells[0];
  KvMdFace* face = shell->faces[3];
  KvGeSurface* surface = face->surface;
  // A body-level finding, a complex-level one and a shell-level one, made in that order.
  face->surface = other->complexes[0]->shells[0]->faces[3]->surface;
  complex->ownerBody = other.get();
  shell->complex = other->complexes[0];
  const std::vector<UpperFinding> ordered{
      {19, {lamina.edge}}, {10, {complex, shell}}, {2, {face}}, {6, {body, complex}}};
  EXPECT_EQ(upperFindings(body, KvMdValidatorOptions()), ordered);
  KvMdValidatorOptions stop;
  stop.setStopAtFirstError(true);
  const std::vector<UpperFinding> first{{19, {lamina.edge}}};
  EXPECT_EQ(upperFindings(body, stop), first);
  shell->complex = complex;
  complex->ownerBody = body;
  face->surface = surface;
}

}  // namespace
