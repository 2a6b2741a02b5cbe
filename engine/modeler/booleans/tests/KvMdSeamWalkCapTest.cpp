// The seam steps restart their walk over the faces after every cut. A cut that leaves a face
// wrapping its period, which the split-only boolean does not produce on any body at hand, is put
// in through the split hook: the walk must stop at its cap with 144 and leave the body as it was.
// The sanitizer's leak check covers the faces and wires the walk made and dropped.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KvArray.h"
#include "KvFakeSystemServices.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdBodyValidationHook.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSeamSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvResult.h"
#include "KvRxRuntime.h"

namespace {

// The cuts the installed hook was asked for.
int32_t swcCuts = 0;

class KvMdSeamWalkCapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    KvMdAuxillarySeamEdgeAttrib::registerClass();
    kvmdInstallCheckingServices();
    kvmdInstallBooleanProcessorSteps();
    swcCuts = 0;
  }
  void TearDown() override {
    kvmdSetSeamSplitFunction(nullptr);
    KvMdAuxillarySeamEdgeAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }

 private:
  KvFakeSystemServices services_;
};

// A cut that makes nothing: the face it was meant for stays where it is.
KvResult swcLeaveAsItWas(KvMdBodyProcessor&, std::unique_ptr<KvMdBody>, bool) {
  ++swcCuts;
  return eOk;
}

// A cut that re-makes the first attached seamless face as a new face on the same surface with
// the same loops, in the old face's place in its shell: the body is what it was, and the face
// the walk finds next still wraps its period. The old face stays in the storage, detached.
KvResult swcRemakeSeamlessFace(KvMdBodyProcessor& processor, std::unique_ptr<KvMdBody>, bool) {
  ++swcCuts;
  KvMdBodyStorage& storage = *processor.body->storage;
  for (int32_t i = 0; i < storage.faces.length(); ++i) {
    KvMdFace* face = storage.faces[i];
    if (!face || !face->seamless || !face->isAttachedToBody()) continue;
    KvMdShell* shell = face->shell;
    KvMdFace* copy = storage.createFace();
    copy->surface = face->surface;
    copy->reversed = face->reversed;
    copy->seamless = true;
    for (KvMdLoop* loop : face->loops)
      KvMdFace::appendLoop(loop, copy);
    face->loops.clear();
    for (int32_t k = 0; k < shell->faces.length(); ++k)
      if (shell->faces[k] == face) shell->faces.writableAt(k) = copy;
    copy->shell = shell;
    face->shell = nullptr;
    face->seamless = false;
    return eOk;
  }
  return eOk;
}

int32_t swcAttachedFaces(const KvMdBody& body) {
  int32_t count = 0;
  for (const KvMdFace* face : body.storage->faces)
    if (face && face->isAttachedToBody()) ++count;
  return count;
}

int32_t swcAttachedSeamlessFaces(const KvMdBody& body) {
  int32_t count = 0;
  for (const KvMdFace* face : body.storage->faces)
    if (face && face->isAttachedToBody() && face->seamless) ++count;
  return count;
}

TEST_F(KvMdSeamWalkCapTest, AWalkThatKeepsMeetingAWrappingFaceStopsAtItsCap) {
  using Step = std::function<KvResult(KvMdBodyProcessor&)>;
  const Step createSeams = [](KvMdBodyProcessor& p) {
    return kvmdCreateSeamEdges(p, nullptr, true, false);
  };
  const Step breakFaces = [](KvMdBodyProcessor& p) { return kvmdBreakPeriodicFaces(p); };
  const std::function<std::unique_ptr<KvMdBody>()> cylinder = [] {
    return kvmdtest::makeSeamlessCylinder(1.0, 2.0);
  };
  const std::function<std::unique_ptr<KvMdBody>()> cone = [] {
    return kvmdtest::makeSeamlessCone(1.0, 2.0);
  };
  const std::function<std::unique_ptr<KvMdBody>()> torus = [] {
    return kvmdtest::makeSeamlessTorus(3.0, 1.0);
  };
  // cutsWithoutCap: the cuts a walk makes before it stops; creating seams makes one per closed
  // direction of the face it meets, halving only the first before it looks at the face again.
  const struct {
    const char* what;
    Step step;
    KvMdSeamSplitFunction cut;
    std::function<std::unique_ptr<KvMdBody>()> make;
    bool capped;  // the cap is reached: 4 x the face count restarts, then 144
    KvResult result;
    int32_t cutsWithoutCap;
    bool stillSeamless;
  } cases[] = {
      {"seams, cylinder re-made each cut", createSeams, &swcRemakeSeamlessFace, cylinder, true,
       eGeneralModelingFailure, 0, true},
      {"seams, cone re-made each cut", createSeams, &swcRemakeSeamlessFace, cone, true,
       eGeneralModelingFailure, 0, true},
      {"halving, cylinder re-made each cut", breakFaces, &swcRemakeSeamlessFace, cylinder, true,
       eGeneralModelingFailure, 0, true},
      {"halving, cone re-made each cut", breakFaces, &swcRemakeSeamlessFace, cone, true,
       eGeneralModelingFailure, 0, true},
      // A face the cut left in place is no longer taken for seamless: one cut, and done.
      {"seams, cylinder left as it was", createSeams, &swcLeaveAsItWas, cylinder, false, eOk, 1,
       false},
      // A face that had to be halved and is still there fails at once.
      {"halving, cylinder left as it was", breakFaces, &swcLeaveAsItWas, cylinder, false,
       eGeneralModelingFailure, 1, true},
      // Closed both ways, the torus would be cut twice from its whole range; the first cut
      // that leaves it in place already fails the walk.
      {"halving, torus left as it was", breakFaces, &swcLeaveAsItWas, torus, false,
       eGeneralModelingFailure, 1, true},
  };
  for (const auto& c : cases) {
    std::unique_ptr<KvMdBody> body = c.make();
    const int32_t faces = swcAttachedFaces(*body);
    ASSERT_EQ(swcAttachedSeamlessFaces(*body), 1) << c.what;
    const int32_t edges = body->collectEdges().length();
    const double volume = kvmdtest::bodyVolume(*body);
    const double area = kvmdtest::bodyArea(*body);

    kvmdSetSeamSplitFunction(c.cut);
    swcCuts = 0;
    KvMdBodyProcessor processor(body.get(), KvMdBodyProcessorSettings());
    const KvResult result = c.step(processor);
    kvmdSetSeamSplitFunction(nullptr);

    EXPECT_EQ(result, c.result) << c.what;
    // The walk is allowed 4 x the storage's face count restarts; the cut after the last of
    // them fails it.
    EXPECT_EQ(swcCuts, c.capped ? 4 * faces + 1 : c.cutsWithoutCap) << c.what;
    EXPECT_EQ(swcAttachedFaces(*body), faces) << c.what;
    EXPECT_EQ(swcAttachedSeamlessFaces(*body), c.stillSeamless ? 1 : 0) << c.what;
    EXPECT_EQ(body->collectEdges().length(), edges) << c.what;
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9) << c.what;
    EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9) << c.what;
    // A cut that did nothing leaves the face unmarked though it still wraps, which the
    // validator rejects; the capped walk leaves it as it found it.
    if (c.capped) EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions())) << c.what;
  }
}

}  // namespace
