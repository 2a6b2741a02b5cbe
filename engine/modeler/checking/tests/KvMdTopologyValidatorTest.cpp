#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvMdBodyValidationHook.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationError.h"
#include "KvMdTopologyValidator.h"
#include "KvString.h"
#include "KvTimelineTracer.h"

namespace {

std::string validatorText(const KvString& text) { return std::string(text.toAnsi()); }

// The result code a KvError carries: its own, or the one beneath its message.
KvResult validatorErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

std::string validatorErrorFirstLine(const KvError& e) {
  const std::string full = validatorText(e.fullText());
  return full.substr(0, full.find('\n'));
}

// Elements numbered by hand, as a storage would number them: type code * 100000 + index.
template <class T>
std::unique_ptr<T> numberedElement(int32_t index) {
  auto element = std::make_unique<T>();
  element->id = element->type() * kMdIdStride + index;
  element->index = index;
  return element;
}

TEST(KvMdTopologyValidatorTest, RecordTextsJoinTheCodeMessageAndTheElementLabels) {
  const auto s7 = numberedElement<KvMdShell>(7);
  const auto f1 = numberedElement<KvMdFace>(1);
  const auto f7 = numberedElement<KvMdFace>(7);
  const auto l1 = numberedElement<KvMdLoop>(1);
  const auto l2 = numberedElement<KvMdLoop>(2);
  const auto e3 = numberedElement<KvMdEdge>(3);
  const auto e4 = numberedElement<KvMdEdge>(4);
  const auto e9 = numberedElement<KvMdEdge>(9);
  const auto v5 = numberedElement<KvMdVertex>(5);
  // Past 100000 elements of a kind the label shows the id modulo 100000.
  const auto f12 = numberedElement<KvMdFace>(100012);
  struct Case {
    int32_t code;
    std::vector<KvMdTopology*> topologies;
    const char* text;
  };
  const Case cases[] = {
      {18, {s7.get()}, "Shell is not connected: S7"},
      {27,
       {f1.get(), l1.get(), l2.get(), e4.get(), e9.get()},
       "Loops have common points: F1 L1 L2 E4 E9"},
      {21, {f7.get()}, "Face with no surface: F7"},
      {0, {e3.get(), v5.get()}, "Unknown error: E3 V5"},
      {62, {}, "Shell has edges: "},
      {70, {}, "Unknown message (code: 70): "},
      {63, {s7.get()}, "Unknown message (code: 63): S7"},
      {-1, {}, "Unknown message (code: -1): "},
      {35, {l2.get(), f12.get()}, "Loop has wrong orientation: L2 F12"},
      {30, {l1.get(), nullptr}, "Loop has null pointer to face: L1 NULL"},
  };
  for (const Case& c : cases) {
    KvMdTopologyValidationError error;
    error.code = c.code;
    for (KvMdTopology* t : c.topologies)
      error.topologies.pushBack(t);
    EXPECT_EQ(validatorText(error.text()), c.text) << c.code;
    // The text is the code's message, a colon and a blank, then the labels.
    EXPECT_EQ(validatorText(error.codeText() + u": " + error.topologyText()), c.text) << c.code;
  }
}

TEST(KvMdTopologyValidatorTest, EveryCodeOfTheTableHasAMessageOfItsOwn) {
  std::set<std::string> seen;
  for (int32_t code = 0; code < kMdTopologyErrorCodeCount; ++code) {
    const std::string message = validatorText(kvmdTopologyErrorMessage(code));
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_EQ(message.find("Unknown message"), std::string::npos) << code;
    EXPECT_TRUE(seen.insert(message).second) << "repeated: " << message;
  }
  EXPECT_EQ(kMdTopologyErrorCodeCount, 63);
  EXPECT_EQ(validatorText(kvmdTopologyErrorMessage(kMdTopoShellHasEdges)), "Shell has edges");
  EXPECT_EQ(validatorText(kvmdTopologyErrorMessage(kMdTopoUnknownError)), "Unknown error");
}

// Callers and replay reports match these texts word for word, misspellings included.
TEST(KvMdTopologyValidatorTest, EveryCodeHasItsOwnFixedMessage) {
  const char* const messages[] = {
      "Unknown error",
      "Topology element is out of body storage",
      "Geometry is out of body storage",
      "Incorrect body type",
      "Solid has no complexes",
      "Body has null pointer to complex",
      "Complex has wrong pointer to body",
      "Complex has null pointer to body",
      "Complex without shells",
      "Shell has null pointer to complex",
      "Shell has wrong pointer to complex",
      "Incorrect nesting of shells",
      "Incorrect shell orientation",
      "Shell without faces",
      "Face has wrong pointer to shell",
      "Face has null pointer to shell",
      "Shell with duplicate faces",
      "Shell has null pointer to face",
      "Shell is not connected",
      "Edge has one coedge",
      "Shell without vertices",
      "Face with no surface",
      "Face has invalid surface normal",
      "Face has invalid domain",
      "Face without loops",
      "Face has null pointer to loop",
      "Loops have common vertex",
      "Loops have common points",
      "Vertex is not on surface",
      "Loop without coedges",
      "Loop has null pointer to face",
      "Loop has wrong pointer to face",
      "Coedge has wrong pointer to loop",
      "Loop has duplicate coedges",
      "Loop is not connected",
      "Loop has wrong orientation",
      "Loop has pair of edges with internal intersections",
      "Coedge has null pointer to face",
      "Coedge has null pointer to edge",
      "Edge has no pointer to coedge",
      "Coedge has no curve",
      "Coedge has invalid domain",
      "Coedge and edge have incorrect orientations",
      "Coedge vertex not coincident with curve end point",
      "Coedge and its edge has different intervals",
      "Coedge curve to edge curve distance greater then tolerance",
      "Edge had null pointer to vertex",
      "Edge has wrong pointer to coedge",
      "Edge has wrong pointer to shell",
      "Edge has no curve",
      "Edge vertex is not coincident with curve end point",
      "Edge has invalid domain",
      "Edge curve is not on surface",
      "Edge curve has self-intersections",
      "Vertex has wrong pointer to edge",
      "Vertex has wrong pointer to shell",
      "Vertex has no pointer to parent edge",
      "Topology based on incorrect geometry",
      "There is gap between coedges in UV-region",
      "UV-curve in face region does not fit into face's UV-box",
      "UV-curve in face region does not fit into surface's UV-box",
      "Shell has faces",
      "Shell has edges",
  };
  ASSERT_EQ(int32_t(std::size(messages)), kMdTopologyErrorCodeCount);
  for (int32_t code = 0; code < kMdTopologyErrorCodeCount; ++code)
    EXPECT_EQ(validatorText(kvmdTopologyErrorMessage(code)), messages[code]) << code;
}

// A validator whose families do what a test scripts and log their calls. A family with no
// script finds nothing.
class ScriptedValidator : public KvMdTopologyValidator {
 public:
  using KvMdTopologyValidator::KvMdTopologyValidator;

  std::function<void(ScriptedValidator&)> shellEdges, faces, shells, body_;
  std::function<void(ScriptedValidator&, KvMdComplex*)> complex;
  std::vector<std::string> calls;

  void checkShellEdges() override { step("shell edges", shellEdges); }
  void checkFaces() override { step("faces", faces); }
  void checkShells() override { step("shells", shells); }
  void checkComplex(KvMdComplex* c) override {
    calls.push_back("complex " + kvmdTopologyLabel(c));
    if (complex) complex(*this, c);
  }
  void checkBody() override { step("body", body_); }

 private:
  void step(const char* name, const std::function<void(ScriptedValidator&)>& f) {
    calls.push_back(name);
    if (f) f(*this);
  }
};

std::vector<int32_t> validatorRecordedCodes(const KvMdTopologyValidator& validator) {
  std::vector<int32_t> codes;
  for (const KvMdTopologyValidationError& e : validator.errors)
    codes.push_back(e.code);
  return codes;
}

// A box with a second complex made from another box's shell, and a null entry between them.
struct ValidatorTwoComplexBody {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(2, 2, 2);
  ValidatorTwoComplexBody() {
    body->complexes.pushBack(nullptr);
    body->complexes.pushBack(other->complexes[0]);
  }
  ~ValidatorTwoComplexBody() { body->complexes.removeAt(2); }
};

TEST(KvMdTopologyValidatorTest, FamiliesRunInOrderAndRecordInTheOrderFound) {
  ValidatorTwoComplexBody fixture;
  KvMdBody* body = fixture.body.get();
  KvMdShell* shell = body->complexes[0]->shells[0];
  KvMdFace* face = shell->faces[0];
  KvMdEdge* edge = face->collectEdges()[0];
  for (const bool stop : {false, true}) {
    KvMdValidatorOptions options;
    options.setStopAtFirstError(stop);
    ScriptedValidator validator(body, options);
    validator.shellEdges = [&](ScriptedValidator& v) { v.report(kMdTopoEdgeWrongShell, {edge}); };
    validator.faces = [&](ScriptedValidator& v) { v.report(kMdTopoFaceWithoutSurface, {face}); };
    validator.shells = [&](ScriptedValidator& v) { v.report(kMdTopoShellWithoutFaces, {shell}); };
    validator.complex = [&](ScriptedValidator& v, KvMdComplex* c) {
      v.report(kMdTopoComplexWithoutShells, {c});
    };
    validator.body_ = [&](ScriptedValidator& v) { v.report(kMdTopoIncorrectBodyType, {body}); };
    EXPECT_FALSE(validator.run());
    if (stop) {
      EXPECT_EQ(validatorRecordedCodes(validator), std::vector<int32_t>{48});
      EXPECT_EQ(validator.calls, std::vector<std::string>{"shell edges"});
    } else {
      EXPECT_EQ(validatorRecordedCodes(validator), (std::vector<int32_t>{48, 21, 13, 8, 8, 3}));
      // The null complex is passed over; the complexes follow in list order.
      const std::string first = "complex " + kvmdTopologyLabel(body->complexes[0]);
      const std::string second = "complex " + kvmdTopologyLabel(body->complexes[2]);
      EXPECT_EQ(validator.calls, (std::vector<std::string>{"shell edges", "faces", "shells", first,
                                                           second, "body"}));
      EXPECT_EQ(validator.errors[3].topologies[0], body->complexes[0]);
      EXPECT_EQ(validator.errors[4].topologies[0], body->complexes[2]);
    }
  }
}

TEST(KvMdTopologyValidatorTest, ReportDropsTheFirstNullElementOnly) {
  const auto f3 = numberedElement<KvMdFace>(3);
  const auto e2 = numberedElement<KvMdEdge>(2);
  struct Case {
    std::vector<KvMdTopology*> named;
    std::vector<KvMdTopology*> kept;
  };
  const Case cases[] = {
      {{nullptr, f3.get()}, {f3.get()}},
      {{nullptr, nullptr, e2.get()}, {nullptr, e2.get()}},
      {{f3.get(), nullptr, e2.get(), nullptr}, {f3.get(), e2.get(), nullptr}},
      {{nullptr}, {}},
      {{f3.get(), e2.get()}, {f3.get(), e2.get()}},
  };
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  for (const Case& c : cases) {
    ScriptedValidator validator(box.get(), KvMdValidatorOptions());
    validator.faces = [&](ScriptedValidator& v) {
      switch (c.named.size()) {
        case 1:
          v.report(kMdTopoLoopNullFace, {c.named[0]});
          break;
        case 2:
          v.report(kMdTopoLoopNullFace, {c.named[0], c.named[1]});
          break;
        case 3:
          v.report(kMdTopoLoopNullFace, {c.named[0], c.named[1], c.named[2]});
          break;
        default:
          v.report(kMdTopoLoopNullFace, {c.named[0], c.named[1], c.named[2], c.named[3]});
      }
    };
    EXPECT_FALSE(validator.run());
    ASSERT_EQ(validator.errors.length(), 1);
    const KvArray<KvMdTopology*>& kept = validator.errors[0].topologies;
    EXPECT_EQ(std::vector<KvMdTopology*>(kept.begin(), kept.end()), c.kept);
  }
}

struct ValidatorTraceCapture {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  ~ValidatorTraceCapture() { TimelineTracer::setCurrentThreadBuffer(previous); }
  // Begin and end records of the validator's scope.
  std::pair<int32_t, int32_t> validatorScopes() const {
    int32_t begins = 0, ends = 0;
    std::set<uint32_t> ids;
    for (const auto& r : buffer.records())
      if (r.tag == TimelineTracer::Buffer::kBeginTag && r.text == "TopologyValidator") {
        ++begins;
        ids.insert(r.id);
      }
    for (const auto& r : buffer.records())
      if (r.tag == TimelineTracer::Buffer::kEndTag && ids.count(r.id)) ++ends;
    return {begins, ends};
  }
};

TEST(KvMdTopologyValidatorTest, AValidRunIsTracedOnceAndHandsOutNoRecords) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  ValidatorTraceCapture trace;
  ScriptedValidator validator(box.get(), KvMdValidatorOptions());
  EXPECT_TRUE(validator.run());
  KvArray<KvMdTopologyValidationError> out;
  out.pushBack(KvMdTopologyValidationError());
  validator.getErrors(out);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_EQ(trace.validatorScopes(), std::make_pair(1, 1));
}

TEST(KvMdTopologyValidatorTest, EveryWayOutOfARunClosesItsTraceScope) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdFace* face = box->complexes[0]->shells[0]->faces[2];
  ValidatorTraceCapture trace;
  // A null body: refused before any family runs.
  {
    ScriptedValidator validator(nullptr, KvMdValidatorOptions());
    try {
      validator.run();
      ADD_FAILURE() << "a null body was validated";
    } catch (const KvError& e) {
      EXPECT_EQ(validatorErrorCode(e), eNullObjectPointer);
      EXPECT_EQ(validatorErrorFirstLine(e), "Null pointer to input body");
    }
    EXPECT_TRUE(validator.calls.empty());
    EXPECT_TRUE(validator.errors.isEmpty());
  }
  // An error inside a check passes out and keeps the records made before it.
  {
    ScriptedValidator validator(box.get(), KvMdValidatorOptions());
    validator.shellEdges = [&](ScriptedValidator& v) { v.report(kMdTopoEdgeNullVertex, {face}); };
    validator.faces = [](ScriptedValidator&) { throw KvError(eNullPtr, "Missing UV-curve"); };
    EXPECT_THROW(validator.run(), KvError);
    EXPECT_EQ(validatorRecordedCodes(validator), std::vector<int32_t>{46});
    EXPECT_EQ(validator.calls, (std::vector<std::string>{"shell edges", "faces"}));
  }
  // The stop at the first error.
  {
    KvMdValidatorOptions options;
    options.setStopAtFirstError(true);
    ScriptedValidator validator(box.get(), options);
    validator.shells = [&](ScriptedValidator& v) { v.report(kMdTopoShellNotConnected, {face}); };
    EXPECT_FALSE(validator.run());
  }
  EXPECT_EQ(trace.validatorScopes(), std::make_pair(3, 3));
}

TEST(KvMdTopologyValidatorTest, ASecondRunAppendsTheSameFindingsAgain) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = box->complexes[0]->shells[0];
  ScriptedValidator validator(box.get(), KvMdValidatorOptions());
  validator.shells = [&](ScriptedValidator& v) { v.report(kMdTopoShellNotConnected, {shell}); };
  EXPECT_FALSE(validator.run());
  KvArray<KvMdTopologyValidationError> first;
  validator.getErrors(first);
  EXPECT_FALSE(validator.run());
  EXPECT_EQ(validatorRecordedCodes(validator), (std::vector<int32_t>{18, 18}));
  // The array handed out before keeps what it held.
  ASSERT_EQ(first.length(), 1);
  EXPECT_EQ(validatorText(first[0].text()), "Shell is not connected: " + kvmdTopologyLabel(shell));
}

TEST(KvMdTopologyValidatorTest, TheFixturesAreValidAsSolidsAndSheets) {
  kvmdInstallCheckingServices();
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 5);
  for (KvMdBody* body : {box.get(), cylinder.get()})
    for (const int32_t expected : {int32_t(kMdSolidBody), int32_t(kMdSheetBody)}) {
      KvMdValidatorOptions options;
      options.setBodyType(expected);
      KvMdTopologyValidator validator(body, options);
      EXPECT_TRUE(validator.run()) << expected;
      EXPECT_EQ(validator.errors.length(), 0) << expected;
    }
}

// What the installed function saw of each call.
struct BodyHookLog {
  int32_t calls = 0;
  KvMdBody* body = nullptr;
  int32_t bodyType = -1;
  bool withErrors = false;
  bool verdict = true;
  bool raise = false;
};
BodyHookLog gBodyHookLog;

bool recordingBodyValidation(KvMdBody* body, const KvMdValidatorOptions& options,
                             KvArray<KvMdTopologyValidationError>* errors) {
  ++gBodyHookLog.calls;
  gBodyHookLog.body = body;
  gBodyHookLog.bodyType = options.bodyType;
  gBodyHookLog.withErrors = errors != nullptr;
  if (gBodyHookLog.raise) throw KvError(eGeneralModelingFailure, "Inner point generation failed");
  if (errors) {
    KvMdTopologyValidationError e;
    e.code = kMdTopoShellNotConnected;
    errors->pushBack(e);
  }
  return gBodyHookLog.verdict;
}

// Installs a function for the test and puts the previous one back.
class BodyValidationHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gBodyHookLog = BodyHookLog{};
    saved_ = kvmdSetBodyValidateFunction(nullptr);
  }
  void TearDown() override { kvmdSetBodyValidateFunction(saved_); }
  KvMdBodyValidateFunction saved_ = nullptr;
};

TEST_F(BodyValidationHookTest, BodiesReachTheInstalledValidator) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdValidatorOptions sheet;
  sheet.setSheetBody();
  // Nothing installed: validate refuses, kvmdIsBodyValid answers false.
  EXPECT_THROW(box->validate(sheet), KvError);
  EXPECT_FALSE(kvmdIsBodyValid(box.get(), sheet));

  kvmdSetBodyValidateFunction(&recordingBodyValidation);
  KvArray<KvMdTopologyValidationError> errors;
  for (const bool verdict : {true, false}) {
    gBodyHookLog.verdict = verdict;
    errors.clear();
    EXPECT_EQ(box->validate(sheet, &errors), verdict);
    EXPECT_EQ(gBodyHookLog.body, box.get());
    EXPECT_EQ(gBodyHookLog.bodyType, kMdSheetBody);
    EXPECT_TRUE(gBodyHookLog.withErrors);
    EXPECT_EQ(errors.length(), 1);
    EXPECT_EQ(kvmdIsBodyValid(box.get(), sheet), verdict);
    EXPECT_FALSE(gBodyHookLog.withErrors);
  }
  // Errors pass through validate and become false in kvmdIsBodyValid.
  gBodyHookLog.raise = true;
  gBodyHookLog.verdict = true;
  EXPECT_THROW(box->validate(sheet), KvError);
  EXPECT_FALSE(kvmdIsBodyValid(box.get(), sheet));
  // A null body and a body without complexes are valid without a run.
  const int32_t calls = gBodyHookLog.calls;
  const std::unique_ptr<KvMdBody> empty(KvMdTopologyFactory().createEmptyBody());
  EXPECT_TRUE(kvmdIsBodyValid(nullptr, sheet));
  EXPECT_TRUE(kvmdIsBodyValid(empty.get(), sheet));
  EXPECT_EQ(gBodyHookLog.calls, calls);
}

TEST_F(BodyValidationHookTest, TheCheckingLibraryInstallsItsValidator) {
  kvmdInstallTopologyValidator();
  EXPECT_NE(kvmdBodyValidateFunction(), nullptr);
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  EXPECT_TRUE(box->validate(KvMdValidatorOptions()));
  EXPECT_TRUE(kvmdIsBodyValid(box.get(), KvMdValidatorOptions()));
  // A face taken out of the closed box is found through the body's own validation.
  KvMdShell* shell = box->complexes[0]->shells[0];
  kvmdRemoveFacesAndLoops(box.get(), KvArray<KvMdFace*>{shell->faces[0]}, KvArray<KvMdLoop*>(),
                          false, false);
  EXPECT_FALSE(kvmdIsBodyValid(box.get(), KvMdValidatorOptions()));
}

}  // namespace
