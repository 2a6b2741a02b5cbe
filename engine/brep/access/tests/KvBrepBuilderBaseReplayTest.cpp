// The replay of builder input: a builder's input captured, written to a replay document, read
// back from a copy of it and fed into a fresh builder gives the same body; the recorded construction flag and
// validation switch come back with it; the inspection document is the same on every call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBrepBuilderBase.h"
#include "KvBrepBuilderBaseReplay.h"
#include "KvBrepBuilderHandle.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvRandomGen.h"
#include "KvRxVoidStore.h"
#include "KvString.h"

namespace {

using Id = KvBrepBuilderId;
constexpr double kReplayTestPi = 3.14159265358979323846;

class ReplayTestBuilder : public KvBrepBuilderBase {
 public:
  explicit ReplayTestBuilder(int32_t flag) : KvBrepBuilderBase(flag) {}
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

// A box of planar faces with its corners as vertices, and a capped cylinder whose side loops
// carry parameter curves; the geometry lives as long as the description.
struct ReplayTestBodies {
  std::vector<std::unique_ptr<KvGeEntity3d>> keep3d;
  std::vector<std::unique_ptr<KvGeEntity2d>> keep2d;

  template <class T, class... Args>
  T* make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    if constexpr (std::is_base_of_v<KvGeEntity3d, T>)
      keep3d.push_back(std::move(owned));
    else
      keep2d.push_back(std::move(owned));
    return raw;
  }

  void box(KvIBrepBuilder& b, double a, double w, double h) {
    static const int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    KvGePoint3d corners[8];
    std::vector<Id> vertices;
    for (int32_t i = 0; i < 8; ++i) {
      corners[i] = KvGePoint3d((i & 1) ? a : 0, (i & 2) ? w : 0, (i & 4) ? h : 0);
      vertices.push_back(b.addVertex(corners[i]));
    }
    std::map<std::pair<int32_t, int32_t>, Id> edges;
    for (const auto& face : kFaces) {
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k], q = face[(k + 1) % 4];
        const auto key = std::make_pair(std::min(p, q), std::max(p, q));
        if (edges.count(key)) continue;
        edges[key] = b.addEdge(make<KvGeLineSeg3d>(corners[key.first], corners[key.second]),
                               vertices[size_t(key.first)], vertices[size_t(key.second)]);
      }
    }
    const Id complex = b.addComplex();
    const Id shell = b.addShell(complex);
    for (const auto& face : kFaces) {
      const KvGePoint3d& o = corners[face[0]];
      const Id f =
          b.addFace(make<KvGePlane>(o, corners[face[1]] - o, corners[face[3]] - o), false, shell);
      const Id loop = b.addLoop(f);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k], q = face[(k + 1) % 4];
        b.addCoedge(loop, edges[{std::min(p, q), std::max(p, q)}], p > q, nullptr);
      }
      b.endLoop(loop);
      b.endFace(f);
    }
    b.endShell(shell);
    b.endComplex(complex);
  }

  void cylinder(KvIBrepBuilder& b) {
    const KvGeVector3d z(0, 0, 1);
    auto* side = make<KvGeCylinder>(1.0, KvGePoint3d(0, 0, 0), z, KvGeVector3d(1, 0, 0),
                                    KvGeParamInterval(0.0, 2.0), -kReplayTestPi, kReplayTestPi);
    const Id eb = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, 1.0));
    const Id et = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, 2), z, 1.0));
    const Id complex = b.addComplex();
    const Id shell = b.addShell(complex);
    const Id fs = b.addFace(side, false, shell);
    b.addCoedge(b.addLoop(fs), eb, false,
                make<KvGeLineSeg2d>(KvGePoint2d(-kReplayTestPi, 0), KvGePoint2d(kReplayTestPi, 0)));
    b.addCoedge(b.addLoop(fs), et, true,
                make<KvGeLineSeg2d>(KvGePoint2d(kReplayTestPi, 2), KvGePoint2d(-kReplayTestPi, 2)));
    b.addCoedge(b.addLoop(b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, 0), -z), false, shell)), eb,
                true, nullptr);
    b.addCoedge(b.addLoop(b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, 2), z), true, shell)), et,
                false, nullptr);
  }
};

// The recording's input section: written, copied into a document of its own (what the reader
// sees shares nothing with what the writer made), read back into a new operator.
std::unique_ptr<KvBrepBuilderBaseReplay> replayTestThroughFile(KvBrepBuilderBaseReplay& recorded,
                                                               std::string* text = nullptr) {
  KvJsonData::JFile data;
  const KvJsonData::JNode* input = recorded.writeInput(data);
  if (text) *text = kvJsonTestDocs::replayText(input);
  KvJsonData::JFile file(false);
  auto replayed = std::make_unique<KvBrepBuilderBaseReplay>();
  replayed->readInput(file.duplicate(input, true));
  return replayed;
}

KvResult replayTestCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

void replayTestSameCurve(const KvGeCurve3d& a, const KvGeCurve3d& b) {
  ASSERT_EQ(a.kind(), b.kind());
  KvGeParamInterval i;
  a.getInterval(i);
  for (int k = 0; k <= 6; ++k) {
    const double t = i.lowerBound + (i.upperBound - i.lowerBound) * k / 6.0;
    EXPECT_LT((a.evalPoint(t) - b.evalPoint(t)).length(), 1e-12);
  }
}

void replayTestSameSurface(const KvGeSurface& a, const KvGeSurface& b) {
  ASSERT_EQ(a.kind(), b.kind());
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 3; ++j) {
      const KvGePoint2d uv(-1.0 + i * 0.7, 0.3 + j * 0.5);
      EXPECT_LT((a.evalPoint(uv) - b.evalPoint(uv)).length(), 1e-12);
    }
}

// The shape a builder was given, as the recording keeps it: the faces of shells with their
// loops and coedges, and every edge's curve, compared element by element.
void replayTestExpectSameShape(const KvBrepBuilderBase& original, const KvBrepBuilderBase& replay) {
  ASSERT_EQ(replay.edges().length(), original.edges().length());
  for (int32_t e = 0; e < original.edges().length(); ++e) {
    replayTestSameCurve(*original.edges()[e]->curve, *replay.edges()[e]->curve);
    EXPECT_EQ(replay.edges()[e]->start, KvBrepBuilderId::kNoVertex);
    EXPECT_EQ(replay.edges()[e]->end, KvBrepBuilderId::kNoVertex);
  }
  ASSERT_EQ(replay.complexes().length(), original.complexes().length());
  int32_t shellFaces = 0;
  for (int32_t c = 0; c < original.complexes().length(); ++c) {
    const auto& shellsA = original.complexes()[c]->shells;
    const auto& shellsB = replay.complexes()[c]->shells;
    ASSERT_EQ(shellsA.length(), shellsB.length());
    for (int32_t s = 0; s < shellsA.length(); ++s) {
      const auto& facesA = original.shells()[int32_t(shellsA[s])]->faces;
      const auto& facesB = replay.shells()[int32_t(shellsB[s])]->faces;
      ASSERT_EQ(facesA.length(), facesB.length());
      for (int32_t f = 0; f < facesA.length(); ++f, ++shellFaces) {
        const BrepBuilderFace& fa = *original.faces()[int32_t(facesA[f])];
        const BrepBuilderFace& fb = *replay.faces()[int32_t(facesB[f])];
        EXPECT_EQ(fa.reversed, fb.reversed);
        replayTestSameSurface(*fa.surface, *fb.surface);
        ASSERT_EQ(fa.loops.length(), fb.loops.length());
        for (int32_t l = 0; l < fa.loops.length(); ++l) {
          const BrepBuilderLoop& la = original.loopAt(int32_t(fa.loops[l]));
          const BrepBuilderLoop& lb = replay.loopAt(int32_t(fb.loops[l]));
          ASSERT_EQ(la.coedgeCount(), lb.coedgeCount());
          for (int32_t k = 0; k < la.coedgeCount(); ++k) {
            EXPECT_EQ(la.edgeAt(k), lb.edgeAt(k));
            EXPECT_EQ(la.reversedAt(k), lb.reversedAt(k));
            const KvGeCurve2d* pa = la.parameterCurveAt(k);
            const KvGeCurve2d* pb = lb.parameterCurveAt(k);
            ASSERT_EQ(pa == nullptr, pb == nullptr);
            if (pa) {
              EXPECT_EQ(pa->kind(), pb->kind());
              for (double t : {0.0, 0.5, 1.0})
                EXPECT_LT((pa->evalPoint(t) - pb->evalPoint(t)).length(), 1e-12);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(replay.faces().length(), shellFaces);
}

std::unique_ptr<ACIS::File> replayTestDocumentOf(const KvRxObjectPtr& result) {
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  return std::unique_ptr<ACIS::File>(static_cast<ACIS::File*>(store ? store->data() : nullptr));
}

std::map<std::string, int32_t> replayTestRecordCounts(const ACIS::File& file) {
  std::map<std::string, int32_t> counts;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    ++counts[file.recordAt(i)->typeName(700)];
  return counts;
}

}  // namespace

TEST(KvBrepBuilderBaseReplay, FileReplayIntoAFreshBuilderGivesTheSameShape) {
  ReplayTestBodies bodies;
  ReplayTestBuilder original(2);
  bodies.box(original, 2, 3, 4);
  bodies.cylinder(original);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  EXPECT_EQ(recorded.edgeCurveCount(), 14);

  std::unique_ptr<KvBrepBuilderBaseReplay> replayed = replayTestThroughFile(recorded);
  KvBrepBuilderHandle handle(std::make_unique<ReplayTestBuilder>(replayed->constructionFlag()));
  ASSERT_EQ(replayed->rebuildInto(handle, false), eOk);
  replayTestExpectSameShape(original, static_cast<const KvBrepBuilderBase&>(*handle.builder()));

  // Without shells every face is added alone.
  KvBrepBuilderHandle loose(std::make_unique<ReplayTestBuilder>(2));
  ASSERT_EQ(replayed->rebuildInto(loose, true), eOk);
  const auto& flat = static_cast<const KvBrepBuilderBase&>(*loose.builder());
  EXPECT_EQ(flat.complexes().length(), 0);
  EXPECT_EQ(flat.shells().length(), 0);
  EXPECT_EQ(flat.faces().length(), 9);
}

TEST(KvBrepBuilderBaseReplay, ReplayedBuildMakesTheSameDocument) {
  ReplayTestBodies bodies;
  AcisBrepBuilderRX original(1);
  bodies.box(original, 2, 3, 4);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  std::unique_ptr<ACIS::File> first = replayTestDocumentOf(original.build());
  ASSERT_NE(first, nullptr);

  std::unique_ptr<KvBrepBuilderBaseReplay> replayed = replayTestThroughFile(recorded);
  KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(replayed->constructionFlag()));
  ASSERT_EQ(replayed->rebuildInto(handle, false), eOk);
  std::unique_ptr<ACIS::File> second = replayTestDocumentOf(handle.build());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(replayTestRecordCounts(*second), replayTestRecordCounts(*first));
  EXPECT_EQ(second->faceIds().size(), 6u);
  EXPECT_EQ(second->edgeIds().size(), 12u);
  EXPECT_EQ(second->vertexIds().size(), first->vertexIds().size());
}

TEST(KvBrepBuilderBaseReplay, ConstructionFlagAndValidationSwitchTravelWithTheRecording) {
  struct Case {
    int32_t flag;
    bool validation;
  };
  for (const Case c : {Case{0, false}, Case{5, true}, Case{2, false}, Case{1, true}}) {
    ReplayTestBodies bodies;
    ReplayTestBuilder original(c.flag);
    original.setValidationEnabled(c.validation);
    bodies.box(original, 1, 1, 1);
    KvBrepBuilderBaseReplay recorded;
    recorded.captureInput(original);
    std::unique_ptr<KvBrepBuilderBaseReplay> replayed = replayTestThroughFile(recorded);
    EXPECT_EQ(replayed->constructionFlag(), c.flag);
    EXPECT_EQ(replayed->validation() != 0, c.validation);
    // The fresh builder starts with the other switch; the replay sets the recorded one.
    KvBrepBuilderHandle handle(std::make_unique<ReplayTestBuilder>(replayed->constructionFlag()));
    handle.setValidationEnabled(!c.validation);
    ASSERT_EQ(replayed->rebuildInto(handle, false), eOk);
    const auto& built = static_cast<const KvBrepBuilderBase&>(*handle.builder());
    EXPECT_EQ(built.isValidationEnabled(), c.validation);
    EXPECT_EQ(built.constructionFlag(), c.flag);
  }
  // The base operator has no output of its own.
  KvJsonData::JFile anyOutput;
  KvBrepBuilderBaseReplay base;
  try {
    base.readOutput(static_cast<KvJsonData::JNode*>(nullptr));
    ADD_FAILURE() << "read an output";
  } catch (const KvError& e) {
    const KvString text = e.fullText();
    std::string ascii;
    for (const char16_t ch : text.view())
      ascii.push_back(char(ch));
    EXPECT_NE(ascii.find("Replay operator has not readOutput"), std::string::npos) << ascii;
  }
  EXPECT_EQ(base.writeOutput(anyOutput, false), nullptr);
  EXPECT_EQ(base.writeOutput(anyOutput, true), nullptr);
  EXPECT_EQ(std::string(base.name().toAnsi()), "BrepBuilderBase");

  // A node without them keeps the construction values.
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"edges":[],"complexes":[]})");
  KvBrepBuilderBaseReplay bare;
  bare.readInput(file.root());
  EXPECT_EQ(bare.constructionFlag(), 2);
  EXPECT_EQ(bare.validation(), 0);
}

TEST(KvBrepBuilderBaseReplay, FaceOutsideEveryShellIsNotRecorded) {
  KvGePlane plane;
  KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  ReplayTestBuilder original(2);
  const Id edge = original.addEdge(&line);
  const Id face = original.addFace(&plane, false, Id::noShell());
  original.addCoedge(original.addLoop(face), edge, false, nullptr);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  EXPECT_TRUE(recorded.complexes().empty());
  std::unique_ptr<KvBrepBuilderBaseReplay> replayed = replayTestThroughFile(recorded);
  KvBrepBuilderHandle handle(std::make_unique<ReplayTestBuilder>(2));
  ASSERT_EQ(replayed->rebuildInto(handle, false), eOk);
  const auto& built = static_cast<const KvBrepBuilderBase&>(*handle.builder());
  EXPECT_EQ(built.faces().length(), 0);
  EXPECT_EQ(built.edges().length(), 1);
}

TEST(KvBrepBuilderBaseReplay, CoedgeCurveKeyIsWrittenOnlyWhenThereIsOne) {
  ReplayTestBodies bodies;
  ReplayTestBuilder original(2);
  bodies.cylinder(original);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  KvJsonData::JFile data;
  KvJsonData::Reader r(recorded.writeInput(data));
  ASSERT_EQ(r.enterArray("complexes"), 1);
  ASSERT_EQ(r.enterArray(nullptr), 1);
  ASSERT_EQ(r.enterArray(nullptr), 3);
  const bool expectCurve[3] = {true, false, false};
  for (int f = 0; f < 3; ++f) {
    r.enterObject(nullptr);
    const int32_t loops = r.enterArray("loops");
    ASSERT_EQ(loops, f == 0 ? 2 : 1);
    for (int32_t l = 0; l < loops; ++l) {
      ASSERT_EQ(r.enterArray(nullptr), 1);
      r.enterObject(nullptr);
      // The side's two loops run over the bottom edge forward and the top edge reversed; the
      // caps over the bottom reversed and the top forward.
      static const char* const kCoedges[3][2] = {{"{edge:0,reversed:false", "{edge:1,reversed:true"},
                                                 {"{edge:0,reversed:true", nullptr},
                                                 {"{edge:1,reversed:false", nullptr}};
      const std::string curve =
          expectCurve[f] ? ",curve:" + kvJsonTestDocs::dumpOf(r.current(), "curve") : "";
      EXPECT_EQ(kvJsonTestDocs::dump(r.current()), kCoedges[f][l] + curve + "}") << f;
      if (expectCurve[f]) EXPECT_EQ(curve.rfind(",curve:{type:\"lineseg2d\",start:", 0), 0u);
      EXPECT_EQ(KvJsonData::findProperty(r.current(), "curve", nullptr) != nullptr,
                expectCurve[f])
          << f;
      r.exitNode();
      r.exitNode();
    }
    r.exitNode();
    r.exitNode();
  }
  std::unique_ptr<KvBrepBuilderBaseReplay> replayed = replayTestThroughFile(recorded);
  const auto& faces = replayed->complexes()[0][0];
  EXPECT_NE(faces[0].loops[0][0].curve, nullptr);
  EXPECT_EQ(faces[1].loops[0][0].curve, nullptr);
  EXPECT_EQ(faces[2].loops[0][0].curve, nullptr);
}

TEST(KvBrepBuilderBaseReplay, FileFaultsAreRefusedAndBadEdgeIndicesStopTheRebuild) {
  const std::string plane =
      R"({"type":"plane","origin":[0,0,0],"u":[1,0,0],"v":[0,1,0],)"
      R"("dom":{"u":{"boundedBelow":false,"boundedAbove":false},)"
      R"("v":{"boundedBelow":false,"boundedAbove":false}}})";
  const std::string line =
      R"({"type":"lineseg3d","start":[0,0,0],"end":[1,0,0]})";
  auto file = [&](const std::string& coedges) {
    return R"({"edges":[)" + line + R"(],"complexes":[[[{"surface":)" + plane +
           R"(,"reversed":false,"loops":[[)" + coedges + "]]}]]]}";
  };
  // Reading errors name the property of the fault.
  auto refusal = [](const std::string& literal) {
    KvJsonData::JFile doc;
    kvJsonTestDocs::fill(doc, literal.c_str());
    KvBrepBuilderBaseReplay refused;
    try {
      refused.readInput(doc.root());
    } catch (const KvDataReaderError& e) {
      return e.message();
    }
    return std::string();
  };
  EXPECT_EQ(refusal(file(R"({"edge":2.5,"reversed":false})")),
            "complexes->[0]->[0]->[0]->loops->[0]->[0]->reversed: expected integer, found real 2.5");
  EXPECT_EQ(refusal(file(R"({"edge":0})")),
            "complexes->[0]->[0]->[0]->loops->[0]->[0]->(NULL): no property named \"reversed\"");
  EXPECT_EQ(refusal(R"({"edges":[7],"complexes":[]})"),
            "edges->(NULL): property \"\" has type 2 instead of 4");
  EXPECT_EQ(refusal(R"({"edges":[],"complexes":[[[{"reversed":false,"loops":[]}]]]})"),
            "complexes->[0]->[0]->[0]->(NULL): no property named \"surface\"");

  // An edge without its curve reads as a place of its own and stops the rebuild at addEdge.
  KvJsonData::JFile noCurve;
  kvJsonTestDocs::fill(noCurve, (R"({"edges":[null,)" + line + R"(],"complexes":[]})").c_str());
  KvBrepBuilderBaseReplay holed;
  holed.readInput(noCurve.root());
  EXPECT_EQ(holed.edgeCurveCount(), 2);
  EXPECT_EQ(holed.edgeCurveAt(0), nullptr);
  EXPECT_NE(holed.edgeCurveAt(1), nullptr);
  KvBrepBuilderHandle refusing(std::make_unique<ReplayTestBuilder>(2));
  EXPECT_EQ(holed.rebuildInto(refusing, false), eInvalidInput);
  KvJsonData::JFile rewritten;
  EXPECT_EQ(kvJsonTestDocs::dumpOf(holed.writeInput(rewritten), "edges"),
            "[null,{type:\"lineseg3d\",start:[0,0,0]~,end:[1,0,0]~,"
            "interval:{lowerBound:0,upperBound:1}~}]");

  for (const char* bad : {"1", "-1", "1000000"}) {
    KvJsonData::JFile beyond;
    kvJsonTestDocs::fill(beyond, file(R"({"edge":0,"reversed":true},{"edge":)" +
                                      std::string(bad) + R"(,"reversed":false})")
                                     .c_str());
    KvBrepBuilderBaseReplay replay;
    replay.readInput(beyond.root());
    KvBrepBuilderHandle handle(std::make_unique<ReplayTestBuilder>(2));
    EXPECT_EQ(replay.rebuildInto(handle, false), eInvalidIndex) << bad;
    // What came before the bad coedge stays.
    const auto& built = static_cast<const KvBrepBuilderBase&>(*handle.builder());
    EXPECT_EQ(built.edges().length(), 1);
    ASSERT_EQ(built.faces().length(), 1);
    ASSERT_EQ(built.loops().length(), 1);
    EXPECT_EQ(built.loopAt(0).coedgeCount(), 1);
    EXPECT_TRUE(built.loopAt(0).reversedAt(0));
  }
}

TEST(KvBrepBuilderBaseReplay, InspectionDocumentIsTheSameOnEveryCallAndColoursEachFaceAndLoop) {
  ReplayTestBodies bodies;
  ReplayTestBuilder original(2);
  bodies.box(original, 2, 3, 4);
  bodies.cylinder(original);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  KvJsonData::JFile data;
  KvJsonData::JNode* input = recorded.writeInput(data);

  KvBrepBuilderBaseReplay viewer;
  KvJsonData::JFile out;
  KvJsonData::JNode* first = viewer.writeExtraOutput(out, input);
  KvJsonData::JNode* second = viewer.writeExtraOutput(out, input);
  KvBrepBuilderBaseReplay otherViewer;
  KvJsonData::JNode* third = otherViewer.writeExtraOutput(out, input);
  const std::string text = kvJsonTestDocs::replayText(first);
  EXPECT_EQ(kvJsonTestDocs::replayText(second), text);
  EXPECT_EQ(kvJsonTestDocs::replayText(third), text);

  // Walk it: nine faces in recording order, each colour three multiples of 1/255, the face and
  // loop colours not all alike, and every coedge's curve and properties followed by its arrow.
  KvJsonData::Reader r(first);
  std::vector<std::vector<double>> colours;
  auto propertyOf = [](const KvJsonData::JNode* node, const char* name) -> const KvJsonData::JNode* {
    const KvJsonData::JProperty* p = KvJsonData::findProperty(node, name, nullptr);
    return p ? p->value().node() : nullptr;
  };
  auto colourOf = [&](const KvJsonData::JNode* properties) {
    const KvJsonData::JNode* c = propertyOf(properties, "color");
    EXPECT_NE(c, nullptr);
    std::vector<double> rgb;
    for (const KvJsonData::JProperty* e = c ? c->first() : nullptr; e; e = c->after(e)) {
      const double v = e->value().number();
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
      EXPECT_NEAR(v * 255.0, std::round(v * 255.0), 1e-9);
      rgb.push_back(v);
    }
    EXPECT_EQ(rgb.size(), 3u);
    return rgb;
  };
  ASSERT_EQ(r.enterArray("complexesVis"), 2);
  int32_t faces = 0, arrows = 0;
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(r.enterArray(nullptr), 1);
    const int32_t count = r.enterArray(nullptr);
    for (int32_t f = 0; f < count; ++f, ++faces) {
      const KvJsonData::JNode* face = r.enterObject(nullptr);
      ASSERT_NE(propertyOf(face, "surface"), nullptr);
      colours.push_back(colourOf(propertyOf(face, "faceProps")));
      const KvJsonData::JNode* normals = propertyOf(face, "surfaceNormals");
      ASSERT_NE(normals, nullptr);
      EXPECT_EQ(normals->indexOf(nullptr) % 2, 0);
      const int32_t loops = r.enterArray("loops");
      for (int32_t l = 0; l < loops; ++l) {
        r.enterArray(nullptr);
        const KvJsonData::JNode* loop = r.current();
        std::vector<double> loopColour;
        for (const KvJsonData::JProperty* e = loop->first(); e; e = loop->after(e)) {
          const KvJsonData::JNode* item = e->value().node();
          if (kvJsonTestDocs::dumpOf(item, "type") == "\"visual_arrow\"") ++arrows;
          if (KvJsonData::findProperty(item, "visible", nullptr)) {
            EXPECT_EQ(kvJsonTestDocs::dumpOf(item, "width"), "4");
            loopColour = colourOf(item);
          }
        }
        colours.push_back(loopColour);
        r.exitNode();
      }
      r.exitNode();
      r.exitNode();
    }
    r.exitNode();
    r.exitNode();
  }
  EXPECT_EQ(faces, 9);
  EXPECT_EQ(arrows, 24 + 4);  // one per coedge: every curve has a length and a tangent
  int32_t distinct = 0;
  for (size_t i = 1; i < colours.size(); ++i)
    distinct += colours[i] != colours[0];
  EXPECT_GT(distinct, int32_t(colours.size()) / 2);
}

namespace {

// A builder that logs the structural calls a rebuild makes, and can fail one addFace with an
// exception that is not a KvError.
class ReplayTestLoggingBuilder : public ReplayTestBuilder {
 public:
  explicit ReplayTestLoggingBuilder(bool failFace = false)
      : ReplayTestBuilder(2), failFace_(failFace) {}
  std::string log;
  Id addComplex() override {
    log += 'C';
    return ReplayTestBuilder::addComplex();
  }
  Id addShell(const Id& complex) override {
    log += 'S';
    return ReplayTestBuilder::addShell(complex);
  }
  Id addFace(const KvGeSurface* surface, bool reversed, const Id& shell) override {
    if (failFace_) throw std::runtime_error("no face");
    log += shell.value() == Id::kNoShell ? 'f' : 'F';
    return ReplayTestBuilder::addFace(surface, reversed, shell);
  }
  bool endLoop(const Id& loop) override {
    log += 'l';
    return ReplayTestBuilder::endLoop(loop);
  }
  bool endFace(const Id& face) override {
    log += 'e';
    return ReplayTestBuilder::endFace(face);
  }
  bool endShell(const Id& shell) override {
    log += 's';
    return ReplayTestBuilder::endShell(shell);
  }
  bool endComplex(const Id& complex) override {
    log += 'c';
    return ReplayTestBuilder::endComplex(complex);
  }

 private:
  bool failFace_;
};

const KvJsonData::JNode* replayTestChild(const KvJsonData::JNode* node, const char* name) {
  const KvJsonData::JProperty* p = KvJsonData::findProperty(node, name, nullptr);
  return p ? p->value().node() : nullptr;
}

std::vector<const KvJsonData::JNode*> replayTestItems(const KvJsonData::JNode* array) {
  std::vector<const KvJsonData::JNode*> items;
  for (const KvJsonData::JProperty* e = array ? array->first() : nullptr; e; e = array->after(e))
    items.push_back(e->value().node());
  return items;
}

std::vector<double> replayTestNumbers(const KvJsonData::JNode* array) {
  std::vector<double> values;
  for (const KvJsonData::JProperty* e = array ? array->first() : nullptr; e; e = array->after(e))
    values.push_back(e->value().number());
  return values;
}

KvGePoint3d replayTestPoint(const KvJsonData::JNode* node, const char* name) {
  const std::vector<double> v = replayTestNumbers(replayTestChild(node, name));
  EXPECT_EQ(v.size(), 3u) << name;
  return v.size() == 3 ? KvGePoint3d(v[0], v[1], v[2]) : KvGePoint3d();
}

}  // namespace

TEST(KvBrepBuilderBaseReplay, RebuildEndsEveryElementAndLeavesShellsOutWhenAsked) {
  ReplayTestBodies bodies;
  ReplayTestBuilder original(2);
  bodies.cylinder(original);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  const struct {
    bool withoutShells;
    const char* log;
  } cases[] = {{false, "CSFlleFleFlesc"}, {true, "flleflefle"}};
  for (const auto& c : cases) {
    KvBrepBuilderHandle handle(std::make_unique<ReplayTestLoggingBuilder>());
    ASSERT_EQ(recorded.rebuildInto(handle, c.withoutShells), eOk);
    const auto* built = static_cast<const ReplayTestLoggingBuilder*>(handle.builder());
    EXPECT_EQ(built->log, c.log) << c.withoutShells;
  }
}

TEST(KvBrepBuilderBaseReplay, AFailureThatIsNotAKvErrorIsAModelingFailure) {
  ReplayTestBodies bodies;
  ReplayTestBuilder original(2);
  original.setValidationEnabled(true);
  bodies.cylinder(original);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  KvBrepBuilderHandle handle(std::make_unique<ReplayTestLoggingBuilder>(true));
  handle.setValidationEnabled(false);
  EXPECT_EQ(recorded.rebuildInto(handle, false), eGeneralModelingFailure);
  const auto* built = static_cast<const ReplayTestLoggingBuilder*>(handle.builder());
  // What was added stays, and the recorded switch is set only after a whole rebuild.
  EXPECT_EQ(built->edges().length(), 2);
  EXPECT_EQ(built->log, "CS");
  EXPECT_FALSE(built->isValidationEnabled());
}

TEST(KvBrepBuilderBaseReplay, InspectionArrowsAreScaledToTheBodyAndFollowEachCoedge) {
  ReplayTestBodies bodies;
  ReplayTestBuilder original(2);
  bodies.box(original, 2, 3, 4);
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  KvJsonData::JFile data;
  KvJsonData::JFile out;
  const KvJsonData::JNode* doc = recorded.writeExtraOutput(out, recorded.writeInput(data));
  const KvJsonData::JNode* firstFace =
      replayTestItems(replayTestItems(replayTestItems(replayTestChild(doc, "complexesVis"))[0])[0])[0];
  const std::vector<const KvJsonData::JNode*> loop =
      replayTestItems(replayTestItems(replayTestChild(firstFace, "loops"))[0]);
  // Per coedge: curve, properties, arrow, properties.
  ASSERT_EQ(loop.size(), 16u);
  const double step = 0.01 * std::sqrt(29.0);  // the diagonal of the edges' 2 x 3 x 4 box
  // The first face runs from corner 0 up the y side (forward, ending at (0, 3, 0)) and later back
  // along the edge from (2, 0, 0) to (2, 3, 0) (reversed, ending at its start).
  const struct {
    size_t arrow;
    KvGePoint3d end;
    KvGePoint3d start;
  } cases[] = {
      {2, KvGePoint3d(0, 3, 0), KvGePoint3d(0, 3 - 0.4 * step, 0)},
      {10, KvGePoint3d(2, 0, 0), KvGePoint3d(2, 0.4 * step, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvJsonTestDocs::dumpOf(loop[c.arrow], "type"), "\"visual_arrow\"");
    EXPECT_LT((replayTestPoint(loop[c.arrow], "arrowEnd") - c.end).length(), 1e-12) << c.arrow;
    EXPECT_LT((replayTestPoint(loop[c.arrow], "arrowStart") - c.start).length(), 1e-12) << c.arrow;
  }
}

TEST(KvBrepBuilderBaseReplay, InspectionNormalsTurnWithTheFaceAndColoursComeInDrawingOrder) {
  const KvGeVector3d z(0, 0, 1);
  KvGeCylinder side(1.0, KvGePoint3d(0, 0, 0), z, KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0),
                    -kReplayTestPi, kReplayTestPi);
  KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), z, 1.0);
  ReplayTestBuilder original(2);
  const Id edge = original.addEdge(&circle);
  const Id shell = original.addShell(original.addComplex());
  for (bool reversed : {false, true}) {
    const Id face = original.addFace(&side, reversed, shell);
    original.addCoedge(original.addLoop(face), edge, reversed, nullptr);
    original.addLoop(face);
  }
  KvBrepBuilderBaseReplay recorded;
  recorded.captureInput(original);
  KvJsonData::JFile data;
  KvJsonData::JFile out;
  const KvJsonData::JNode* doc = recorded.writeExtraOutput(out, recorded.writeInput(data));
  const std::vector<const KvJsonData::JNode*> faces =
      replayTestItems(replayTestItems(replayTestItems(replayTestChild(doc, "complexesVis"))[0])[0]);
  ASSERT_EQ(faces.size(), 2u);
  const std::vector<const KvJsonData::JNode*> outward =
      replayTestItems(replayTestChild(faces[0], "surfaceNormals"));
  const std::vector<const KvJsonData::JNode*> inward =
      replayTestItems(replayTestChild(faces[1], "surfaceNormals"));
  ASSERT_EQ(outward.size(), 8u);
  ASSERT_EQ(inward.size(), 8u);
  // The edges' box is 2 x 2 x 0: the step is below a hundredth of the side's own diagonal.
  const double step = 0.01 * std::sqrt(8.0);
  for (size_t i = 0; i < 8; i += 2) {
    const KvGePoint3d s0 = replayTestPoint(outward[i], "arrowStart");
    const KvGePoint3d e0 = replayTestPoint(outward[i], "arrowEnd");
    const KvGePoint3d s1 = replayTestPoint(inward[i], "arrowStart");
    const KvGePoint3d e1 = replayTestPoint(inward[i], "arrowEnd");
    EXPECT_NEAR((e0 - s0).length(), 0.9 * step, 1e-12);
    // Both stand on the same corner point p: p + 0.1 n to p + n against p - 0.1 n to p - n.
    const KvGePoint3d p0 = e0 - (e0 - s0) * (1.0 / 0.9);
    const KvGePoint3d p1 = e1 - (e1 - s1) * (1.0 / 0.9);
    EXPECT_LT((p0 - p1).length(), 1e-12);
    EXPECT_LT(((e0 - s0) + (e1 - s1)).length(), 1e-12);
  }
  // A fresh minimal-standard generator: the first face's colour, then its two loops', then the
  // second face's and its loops'.
  KvRandomSource oracle(std::make_unique<KvRandomGenMinstd>());
  auto next = [&] {
    std::vector<double> rgb;
    for (int k = 0; k < 3; ++k)
      rgb.push_back(oracle.uniformInt(0, 255) / 255.0);
    return rgb;
  };
  for (const KvJsonData::JNode* face : faces) {
    EXPECT_EQ(replayTestNumbers(replayTestChild(replayTestChild(face, "faceProps"), "color")), next());
    const std::vector<const KvJsonData::JNode*> loops = replayTestItems(replayTestChild(face, "loops"));
    ASSERT_EQ(loops.size(), 2u);
    const std::vector<const KvJsonData::JNode*> items = replayTestItems(loops[0]);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(replayTestNumbers(replayTestChild(items[1], "color")), next());
    EXPECT_TRUE(replayTestItems(loops[1]).empty());
    next();  // the empty loop still takes its colour
  }
}
