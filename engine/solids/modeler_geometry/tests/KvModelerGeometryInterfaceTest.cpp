#include "KvModelerGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "KvAcisFixtures.h"
#include "KvBrBrep.h"
#include "KvCmColor.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbSubentPath.h"
#include "KvDbSweepOptions.h"
#include "KvDummyModelerGeometry.h"
#include "KvFakeSystemServices.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeVector3d.h"
#include "KvGiModule.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvmodelergeometryinterfacetest {

namespace {

// The virtual slot a pointer to a member function names, by the Itanium C++ ABI's
// representation on x86-64 (the first word is 1 + the byte offset into the table); -1 for a
// function that is not virtual.
template <class Member>
int64_t mgiSlotOf(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof words);
  if ((words[0] & 1) == 0) return -1;
  return int64_t(words[0] - 1) / int64_t(sizeof(void*));
}

struct MgiSlot {
  const char* name;
  int64_t slot;
};

#define KV_MGI_SLOT(name) \
  MgiSlot { #name, mgiSlotOf(&KvModelerGeometry::name) }
#define KV_MGI_NR_SLOT(name) \
  MgiSlot { #name, mgiSlotOf(&KvModelerGeometryNRImpl::name) }

// The interface's own operations in the order drawings of other modellers expect them.
const std::vector<MgiSlot>& mgiInterfaceSlots() {
  static const std::vector<MgiSlot> slots = {
      KV_MGI_SLOT(readAcis),
      KV_MGI_SLOT(writeAcis),
      KV_MGI_SLOT(attachBrep),
      KV_MGI_SLOT(updateSolidHistory),
      KV_MGI_SLOT(attachBrepToSubentPath),
      KV_MGI_SLOT(unprovidedOperationA),
      KV_MGI_SLOT(setDrawDeviation),
      KV_MGI_SLOT(drawWithRenderer),
      KV_MGI_SLOT(drawSilhouettes),
      KV_MGI_SLOT(copySilhouetteCurves),
      KV_MGI_SLOT(unprovidedOperationB),
      KV_MGI_SLOT(explodeToEntities),
      KV_MGI_SLOT(getTransformation),
      KV_MGI_SLOT(transform),
      KV_MGI_SLOT(makeBox),
      KV_MGI_SLOT(makeFrustum),
      KV_MGI_SLOT(makeSphere),
      KV_MGI_SLOT(makeTorus),
      KV_MGI_SLOT(makeWedge),
      KV_MGI_SLOT(extrude),
      KV_MGI_SLOT(revolve),
      KV_MGI_SLOT(removeColors),
      KV_MGI_SLOT(removeMaterials),
      KV_MGI_SLOT(removeMaterialMappers),
      KV_MGI_SLOT(hasMaterials),
      KV_MGI_SLOT(hasTrueColors),
      KV_MGI_SLOT(getPlane),
      KV_MGI_SLOT(setUnitsScale),
      KV_MGI_SLOT(getUnitsScale),
      KV_MGI_SLOT(getBodyKind),
      KV_MGI_SLOT(booleanOper),
      KV_MGI_SLOT(booleanOperInPlace),
      KV_MGI_SLOT(checkInterference),
      KV_MGI_SLOT(getRegionArea),
      KV_MGI_SLOT(getTotalEdgeLength),
      KV_MGI_SLOT(unprovidedOperationC),
      KV_MGI_SLOT(clear),
      KV_MGI_SLOT(sweepAlongPath),
      KV_MGI_SLOT(unprovidedOperationD),
      KV_MGI_SLOT(unprovidedOperationE),
      KV_MGI_SLOT(unprovidedOperationF),
      KV_MGI_SLOT(unprovidedOperationG),
      KV_MGI_SLOT(unprovidedOperationH),
      KV_MGI_SLOT(unprovidedOperationI),
      KV_MGI_SLOT(unprovidedOperationJ),
      KV_MGI_SLOT(unprovidedOperationK),
      KV_MGI_SLOT(extrudeAlongDirection),
      KV_MGI_SLOT(unprovidedOperationL),
      KV_MGI_SLOT(unprovidedOperationM),
      KV_MGI_SLOT(makePyramid),
      KV_MGI_SLOT(revolveFromStartAngle),
      KV_MGI_SLOT(sweepWithOptions),
      KV_MGI_SLOT(unprovidedOperationN),
      KV_MGI_SLOT(unprovidedOperationO),
      KV_MGI_SLOT(unprovidedOperationP),
      KV_MGI_SLOT(checkSweepProfile),
      KV_MGI_SLOT(checkSweepPath),
      KV_MGI_SLOT(unprovidedOperationQ),
      KV_MGI_SLOT(createFromEntity),
      KV_MGI_SLOT(unprovidedOperationR),
      KV_MGI_SLOT(unprovidedOperationS),
      KV_MGI_SLOT(unprovidedOperationT),
      KV_MGI_SLOT(unprovidedOperationU),
      KV_MGI_SLOT(copySubentity),
      KV_MGI_SLOT(unprovidedOperationV),
      KV_MGI_SLOT(unprovidedOperationW),
      KV_MGI_SLOT(unprovidedOperationX),
      KV_MGI_SLOT(unprovidedOperationY),
      KV_MGI_SLOT(unprovidedOperationZ),
      KV_MGI_SLOT(subentPathsAtMarker),
      KV_MGI_SLOT(getMarkersAtSubentPath),
      KV_MGI_SLOT(unprovidedOperationAA),
      KV_MGI_SLOT(unprovidedOperationAB),
      KV_MGI_SLOT(getEdgeCurves),
      KV_MGI_SLOT(unprovidedOperationAC),
      KV_MGI_SLOT(firstBody),
      KV_MGI_SLOT(setSubentityColor),
      KV_MGI_SLOT(getSubentityColor),
      KV_MGI_SLOT(setSubentityMaterial),
      KV_MGI_SLOT(getSubentityMaterial),
      KV_MGI_SLOT(setSubentityMaterialMapper),
      KV_MGI_SLOT(getSubentityMaterialMapper),
      KV_MGI_SLOT(unprovidedOperationAD),
      KV_MGI_SLOT(unprovidedOperationAE),
      KV_MGI_SLOT(unprovidedOperationAF),
      KV_MGI_SLOT(unprovidedOperationAG),
      KV_MGI_SLOT(unprovidedOperationAH),
      KV_MGI_SLOT(unprovidedOperationAI),
      KV_MGI_SLOT(unprovidedOperationAJ),
      KV_MGI_SLOT(setDoubleSided),
      KV_MGI_SLOT(unprovidedOperationAK),
      KV_MGI_SLOT(getNurbSurfaceData),
      KV_MGI_SLOT(setNurbSurfaceData),
      KV_MGI_SLOT(numControlPointsInU),
      KV_MGI_SLOT(numControlPointsInV),
      KV_MGI_SLOT(numKnotsInU),
      KV_MGI_SLOT(numKnotsInV),
      KV_MGI_SLOT(getKnotsInU),
      KV_MGI_SLOT(getKnotsInV),
      KV_MGI_SLOT(degreeInU),
      KV_MGI_SLOT(degreeInV),
      KV_MGI_SLOT(isClosedInU),
      KV_MGI_SLOT(isClosedInV),
      KV_MGI_SLOT(isPeriodicInU),
      KV_MGI_SLOT(isPeriodicInV),
      KV_MGI_SLOT(periodInU),
      KV_MGI_SLOT(periodInV),
      KV_MGI_SLOT(unprovidedOperationAL),
      KV_MGI_SLOT(unprovidedOperationAM),
      KV_MGI_SLOT(unprovidedOperationAN),
      KV_MGI_SLOT(unprovidedOperationAO),
      KV_MGI_SLOT(isClosedInUVariant),
      KV_MGI_SLOT(unprovidedOperationAP),
      KV_MGI_SLOT(unprovidedOperationAQ),
      KV_MGI_SLOT(unprovidedOperationAR),
      KV_MGI_SLOT(unprovidedOperationAS),
      KV_MGI_SLOT(unprovidedOperationAT),
      KV_MGI_SLOT(unprovidedOperationAU),
      KV_MGI_SLOT(unprovidedOperationAV),
      KV_MGI_SLOT(unprovidedOperationAW),
      KV_MGI_SLOT(unprovidedOperationAX),
      KV_MGI_SLOT(unprovidedOperationAY),
      KV_MGI_SLOT(unprovidedOperationAZ),
      KV_MGI_SLOT(unprovidedOperationBA),
      KV_MGI_SLOT(unprovidedOperationBB),
      KV_MGI_SLOT(unprovidedOperationBC),
      KV_MGI_SLOT(unprovidedOperationBD),
      KV_MGI_SLOT(getControlPoints),
      KV_MGI_SLOT(unprovidedOperationBE),
      KV_MGI_SLOT(getControlPointAt),
      KV_MGI_SLOT(unprovidedOperationBF),
      KV_MGI_SLOT(setColor),
      KV_MGI_SLOT(setMaterial),
      KV_MGI_SLOT(setMaterialMap),
      KV_MGI_SLOT(setMaterialMapper),
      KV_MGI_SLOT(fillSectionGeometry),
      KV_MGI_SLOT(unprovidedOperationBG),
      KV_MGI_SLOT(unprovidedOperationBH),
      KV_MGI_SLOT(unprovidedOperationBI),
      KV_MGI_SLOT(createSculptedSolid),
      KV_MGI_SLOT(unprovidedOperationBJ),
      KV_MGI_SLOT(unprovidedOperationBK),
      KV_MGI_SLOT(unprovidedOperationBL),
      KV_MGI_SLOT(generateMesh),
      KV_MGI_SLOT(unprovidedOperationBM),
      KV_MGI_SLOT(generateSectionGeometry),
      KV_MGI_SLOT(unprovidedOperationBN),
      KV_MGI_SLOT(rebuildWithHistoryOf),
      KV_MGI_SLOT(getSubentityHistoryIds),
      KV_MGI_SLOT(assignBuiltBodyToEntity),
      KV_MGI_SLOT(rendererMarkerQuery),
      KV_MGI_SLOT(auditAndFix),
      KV_MGI_SLOT(setReadFlag),
      KV_MGI_SLOT(invalidateDrawCache),
  };
  return slots;
}

// The ACIS modeller without its drawing half; silhouettes and booleans are the drawing
// modeller's, so this class supplies them only to be made at all.
class MgiModelerWithoutDrawing : public KvModelerGeometryNRImpl {
 public:
  KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>&) const override {
    return eNotImplementedYet;
  }
  KvResult booleanOper(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t, int32_t,
                       KvModelerGeometryPtr&, KvArray<KvDbEntity*>*) override {
    return eNotImplementedYet;
  }
  KvResult booleanOperInPlace(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t,
                              int32_t) override {
    return eNotImplementedYet;
  }
};

// Every argument an operation could write through points into this block, which must come out
// as it went in.
struct MgiSentinel {
  static constexpr uint8_t kFill = 0xA5;
  alignas(16) uint8_t bytes[256];
  MgiSentinel() { std::memset(bytes, kFill, sizeof bytes); }
  void* at(int i) { return bytes + 16 * i; }
  bool untouched() const {
    for (uint8_t b : bytes)
      if (b != kFill) return false;
    return true;
  }
};

struct MgiCall {
  const char* name;
  std::function<KvResult(KvModelerGeometry&, MgiSentinel&)> call;
};

// Each operation no implementation here provides, called with arguments a modeller providing it
// could write through.
const std::vector<MgiCall>& mgiUnprovidedCalls() {
  static const std::vector<MgiCall> calls = [] {
    using M = KvModelerGeometry;
    using S = MgiSentinel;
    std::vector<MgiCall> c;
    auto add = [&c](const char* name, std::function<KvResult(M&, S&)> f) {
      c.push_back({name, std::move(f)});
    };
    add("A", [](M& m, S&) { return m.unprovidedOperationA(); });
    add("B", [](M& m, S&) { return m.unprovidedOperationB(); });
    add("C", [](M& m, S& s) {
      return m.unprovidedOperationC(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4), s.at(5), s.at(6),
                                    s.at(7), s.at(8), s.at(9), s.at(10), s.at(11), s.at(12));
    });
    add("D", [](M& m, S&) { return m.unprovidedOperationD(nullptr); });
    add("E", [](M& m, S& s) {
      return m.unprovidedOperationE(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4), s.at(5), s.at(6));
    });
    add("F", [](M& m, S&) {
      KvRxObjectPtr out;
      const KvResult r = m.unprovidedOperationF(1, out, 0);
      return out ? eOk : r;
    });
    add("G", [](M& m, S& s) { return m.unprovidedOperationG(1, 2, s.at(0)); });
    add("H", [](M& m, S& s) { return m.unprovidedOperationH(1, 2, s.at(0)); });
    add("I", [](M& m, S&) { return m.unprovidedOperationI(); });
    add("J", [](M& m, S&) { return m.unprovidedOperationJ(0.5); });
    add("K", [](M& m, S&) { return m.unprovidedOperationK(3); });
    add("L", [](M& m, S& s) {
      return m.unprovidedOperationL(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4));
    });
    add("M", [](M& m, S& s) { return m.unprovidedOperationM(s.at(0), s.at(1), s.at(2)); });
    add("N", [](M& m, S&) { return m.unprovidedOperationN(); });
    add("O", [](M& m, S&) { return m.unprovidedOperationO(); });
    add("P", [](M& m, S&) { return m.unprovidedOperationP(); });
    add("Q", [](M& m, S&) { return m.unprovidedOperationQ(); });
    add("R", [](M& m, S&) { return m.unprovidedOperationR(1); });
    add("S", [](M& m, S& s) { return m.unprovidedOperationS(2.0, s.at(0), s.at(1)); });
    add("T", [](M& m, S& s) {
      return m.unprovidedOperationT(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4), s.at(5));
    });
    add("U", [](M& m, S& s) {
      return m.unprovidedOperationU(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4));
    });
    add("V", [](M& m, S& s) { return m.unprovidedOperationV(s.at(0), s.at(1), s.at(2), 1.0); });
    add("W", [](M& m, S&) { return m.unprovidedOperationW(1); });
    add("X", [](M& m, S&) { return m.unprovidedOperationX(1, 1.0); });
    add("Y", [](M& m, S&) { return m.unprovidedOperationY(1, 1.0); });
    add("Z", [](M& m, S& s) { return m.unprovidedOperationZ(s.at(0), s.at(1)); });
    add("AC", [](M& m, S&) { return m.unprovidedOperationAC(); });
    add("AD", [](M& m, S& s) { return m.unprovidedOperationAD(s.at(0), s.at(1), 1.0, 2.0); });
    add("AE",
        [](M& m, S& s) { return m.unprovidedOperationAE(s.at(0), s.at(1), s.at(2), s.at(3)); });
    add("AF", [](M& m, S& s) { return m.unprovidedOperationAF(s.at(0), s.at(1)); });
    add("AG",
        [](M& m, S& s) { return m.unprovidedOperationAG(s.at(0), s.at(1), s.at(2), s.at(3)); });
    add("AH", [](M& m, S& s) {
      KvStaticRxObject<KvDummyModelerGeometry> handed;
      return m.unprovidedOperationAH(KvRxObjectPtr(&handed), s.at(0), s.at(1), s.at(2));
    });
    add("AI", [](M& m, S& s) { return m.unprovidedOperationAI(s.at(0), 1.0, 2.0); });
    add("AJ", [](M& m, S& s) { return m.unprovidedOperationAJ(s.at(0), s.at(1)); });
    add("AK", [](M& m, S&) { return m.unprovidedOperationAK(1); });
    add("AL",
        [](M& m, S& s) { return m.unprovidedOperationAL(0.1, 0.2, s.at(0), s.at(1), s.at(2)); });
    add("AM", [](M& m, S& s) {
      return m.unprovidedOperationAM(0.1, 0.2, s.at(0), s.at(1), s.at(2), s.at(3), s.at(4),
                                     s.at(5));
    });
    add("AN",
        [](M& m, S& s) { return m.unprovidedOperationAN(0.1, 0.2, s.at(0), s.at(1), s.at(2)); });
    add("AO", [](M& m, S& s) { return m.unprovidedOperationAO(0.1, 0.2, s.at(0)); });
    add("AP", [](M& m, S& s) { return m.unprovidedOperationAP(s.at(0), s.at(1), s.at(2)); });
    add("AQ", [](M& m, S& s) { return m.unprovidedOperationAQ(s.at(0), s.at(1)); });
    add("AR", [](M& m, S& s) { return m.unprovidedOperationAR(0.1, 0.2, s.at(0)); });
    add("AS", [](M& m, S& s) { return m.unprovidedOperationAS(s.at(0)); });
    add("AT", [](M& m, S& s) { return m.unprovidedOperationAT(s.at(0)); });
    add("AU", [](M& m, S& s) { return m.unprovidedOperationAU(0.1, s.at(0)); });
    add("AV", [](M& m, S& s) { return m.unprovidedOperationAV(0.1, s.at(0)); });
    add("AW", [](M& m, S& s) { return m.unprovidedOperationAW(0.1, s.at(0)); });
    add("AX", [](M& m, S& s) { return m.unprovidedOperationAX(0.1, s.at(0), s.at(1)); });
    add("AY", [](M& m, S& s) { return m.unprovidedOperationAY(0.1, s.at(0), s.at(1)); });
    add("AZ", [](M& m, S& s) { return m.unprovidedOperationAZ(s.at(0)); });
    add("BA", [](M& m, S& s) { return m.unprovidedOperationBA(s.at(0)); });
    add("BB", [](M& m, S& s) {
      return m.unprovidedOperationBB(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4));
    });
    add("BC",
        [](M& m, S& s) { return m.unprovidedOperationBC(0.1, 0.2, s.at(0), s.at(1), s.at(2)); });
    add("BD", [](M& m, S& s) { return m.unprovidedOperationBD(s.at(0), s.at(1), s.at(2)); });
    add("BE", [](M& m, S& s) { return m.unprovidedOperationBE(s.at(0), s.at(1), s.at(2)); });
    add("BF", [](M& m, S& s) { return m.unprovidedOperationBF(s.at(0), s.at(1), s.at(2), 0.5); });
    add("BG", [](M& m, S& s) {
      return m.unprovidedOperationBG(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4), s.at(5), s.at(6),
                                     s.at(7));
    });
    add("BH", [](M& m, S& s) {
      return m.unprovidedOperationBH(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4), s.at(5), s.at(6));
    });
    add("BI", [](M& m, S& s) { return m.unprovidedOperationBI(s.at(0), s.at(1), s.at(2)); });
    add("BJ", [](M& m, S& s) {
      return m.unprovidedOperationBJ(s.at(0), s.at(1), 1.0, s.at(2), s.at(3));
    });
    add("BK", [](M& m, S& s) {
      return m.unprovidedOperationBK(s.at(0), s.at(1), s.at(2), s.at(3), 1.0, s.at(4), s.at(5));
    });
    add("BL", [](M& m, S& s) { return m.unprovidedOperationBL(s.at(0), 1.0, s.at(1)); });
    add("BM", [](M& m, S&) { return m.unprovidedOperationBM(1); });
    add("BN", [](M& m, S&) { return m.unprovidedOperationBN(1); });
    // The two that answer values: an empty value and 0, or eOk where either is wrong.
    add("AA", [](M& m, S&) {
      return m.unprovidedOperationAA(4) == KvModelerTwoWords{} ? eNotImplementedYet : eOk;
    });
    add("AB", [](M& m, S&) { return m.unprovidedOperationAB(4) == 0 ? eNotImplementedYet : eOk; });
    return c;
  }();
  return calls;
}

// The operations of behaviours this modeller does not have yet, with their neutral answers:
// every result code eNotImplementedYet; for the queries that answer a flag, the expected flag
// is turned into eNotImplementedYet when met and eOk when not, so that one table holds both.
KvResult mgiFlag(bool answered, bool expected) {
  return answered == expected ? eNotImplementedYet : eOk;
}

// draws: the modeller draws and meshes through a renderer of its own, so those two are built.
std::vector<MgiCall> mgiNotYetBuiltCalls(bool drawsSilhouettes, bool acisAnswers,
                                         bool auditsDocument, bool draws) {
  using M = KvModelerGeometry;
  using S = MgiSentinel;
  std::vector<MgiCall> c;
  auto add = [&c](const char* name, std::function<KvResult(M&, S&)> f) {
    c.push_back({name, std::move(f)});
  };
  static KvGePoint3d origin;
  static KvGeVector3d zAxis(0, 0, 1);
  add("attachBrepToSubentPath", [](M& m, S&) {
    KvBrBrep brep;
    KvDbFullSubentPath path;
    path.subentId = {0, 0};
    return m.attachBrepToSubentPath(brep, path);
  });
  add("setDrawDeviation", [](M& m, S&) { return mgiFlag(m.setDrawDeviation(0.5), false); });
  if (!draws)
    add("drawWithRenderer",
        [](M& m, S&) { return mgiFlag(m.drawWithRenderer(nullptr, 4, nullptr), true); });
  add("drawSilhouettes", [drawsSilhouettes](M& m, S&) {
    return mgiFlag(m.drawSilhouettes(nullptr), drawsSilhouettes);
  });
  add("explodeToEntities", [](M& m, S&) {
    KvArray<KvDbEntityPtr> entities;
    const bool answered = m.explodeToEntities(entities);
    return entities.isEmpty() ? mgiFlag(answered, false) : eOk;
  });
  add("getTransformation", [](M& m, S&) {
    KvGeMatrix3d matrix;
    matrix.setTranslationPart(KvGeVector3d(1, 2, 3));
    const KvGeMatrix3d given = matrix;
    const bool answered = m.getTransformation(matrix);
    return matrix == given ? mgiFlag(answered, false) : eOk;
  });
  // The drawing modeller builds bodies from profiles; the rest answer eNotImplementedYet.
  if (!draws) add("extrude", [](M& m, S&) { return m.extrude(nullptr, 1.0, 0.0, true); });
  if (!draws) add("revolve", [](M& m, S&) { return m.revolve(nullptr, origin, zAxis, 1.0, true); });
  add("getPlane", [](M& m, S&) {
    KvGePlane plane;
    return m.getPlane(plane);
  });
  add("checkInterference", [](M& m, S&) {
    bool interferes = false;
    KvDbEntityPtr common;
    const KvResult r = m.checkInterference(nullptr, &m, true, interferes, common);
    return interferes || common ? eOk : r;
  });
  add("getRegionArea", [](M& m, S&) {
    double area = -1.0;
    const KvResult r = m.getRegionArea(area);
    return area == -1.0 ? r : eOk;
  });
  add("getTotalEdgeLength", [](M& m, S&) {
    double length = -1.0;
    const KvResult r = m.getTotalEdgeLength(length);
    return length == -1.0 ? r : eOk;
  });
  if (!draws) add("extrudeAlongDirection", [](M& m, S&) {
    KvDbSweepOptions options;
    return m.extrudeAlongDirection(nullptr, zAxis, options, true);
  });
  if (!draws) add("revolveFromStartAngle", [](M& m, S&) {
    return m.revolveFromStartAngle(nullptr, origin, zAxis, 1.0, 0.0, nullptr, true, nullptr);
  });
  if (!draws)
    add("checkSweepProfile", [](M& m, S&) { return m.checkSweepProfile(nullptr, nullptr); });
  if (!draws) add("checkSweepPath", [](M& m, S&) { return m.checkSweepPath(nullptr, nullptr); });
  add("createFromEntity", [](M& m, S&) { return m.createFromEntity(nullptr); });
  add("copySubentity", [](M& m, S&) {
    KvDbEntityPtr entity;
    const KvResult r = m.copySubentity(KvDbSubentId{1, 1}, entity);
    return entity ? eOk : r;
  });
  add("subentPathsAtMarker", [](M& m, S&) {
    KvArray<KvDbFullSubentPath> paths;
    KvArray<KvDbObjectId> ids;
    ids.append(KvDbObjectId());
    const KvResult r = m.subentPathsAtMarker(1, 5, nullptr, nullptr, paths, ids);
    return paths.isEmpty() ? r : eOk;
  });
  add("getMarkersAtSubentPath", [](M& m, S&) {
    KvDbFullSubentPath path;
    path.subentId = {2, 1};
    KvArray<int32_t> markers;
    markers.append(99);
    const KvResult r = m.getMarkersAtSubentPath(path, markers);
    return markers.length() == 1 && markers[0] == 99 ? r : eOk;
  });
  add("getEdgeCurves", [](M& m, S&) {
    KvArray<std::shared_ptr<KvGeCurve3d>> curves;
    const bool answered = m.getEdgeCurves(curves);
    return curves.isEmpty() ? mgiFlag(answered, false) : eOk;
  });
  add("getNurbSurfaceData", [](M& m, S&) {
    int32_t du = -1, dv = -1, cu = -1, cv = -1;
    uint8_t rational = 7;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    const KvResult r = m.getNurbSurfaceData(du, dv, rational, cu, cv, points, weights, ku, kv);
    const bool untouched = du == -1 && dv == -1 && cu == -1 && cv == -1 && rational == 7 &&
                           points.isEmpty() && weights.isEmpty();
    return untouched ? r : eOk;
  });
  add("setNurbSurfaceData", [](M& m, S&) {
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    return m.setNurbSurfaceData(1, 1, 0, 2, 2, points, weights, ku, kv);
  });
  add("numControlPointsInU", [](M& m, S&) {
    int32_t n = -1;
    const KvResult r = m.numControlPointsInU(n);
    return n == -1 ? r : eOk;
  });
  add("numControlPointsInV", [](M& m, S&) {
    int32_t n = -1;
    const KvResult r = m.numControlPointsInV(n);
    return n == -1 ? r : eOk;
  });
  add("numKnotsInU", [](M& m, S&) {
    int32_t n = -1;
    const KvResult r = m.numKnotsInU(n);
    return n == -1 ? r : eOk;
  });
  add("numKnotsInV", [](M& m, S&) {
    int32_t n = -1;
    const KvResult r = m.numKnotsInV(n);
    return n == -1 ? r : eOk;
  });
  add("getKnotsInU", [](M& m, S&) {
    KvGeKnotSequence knots;
    return m.getKnotsInU(knots);
  });
  add("getKnotsInV", [](M& m, S&) {
    KvGeKnotSequence knots;
    return m.getKnotsInV(knots);
  });
  add("degreeInU", [](M& m, S&) {
    int32_t n = -1;
    const KvResult r = m.degreeInU(n);
    return n == -1 ? r : eOk;
  });
  add("degreeInV", [](M& m, S&) {
    int32_t n = -1;
    const KvResult r = m.degreeInV(n);
    return n == -1 ? r : eOk;
  });
  // Both closed-in-u entries must give one answer.
  add("isClosedInU/isClosedInUVariant", [](M& m, S&) {
    uint8_t a = 9, b = 9;
    const KvResult ra = m.isClosedInU(a);
    const KvResult rb = m.isClosedInUVariant(b);
    return ra == rb && a == b && a == 9 ? ra : eOk;
  });
  add("isClosedInV", [](M& m, S&) {
    uint8_t f = 9;
    const KvResult r = m.isClosedInV(f);
    return f == 9 ? r : eOk;
  });
  add("isPeriodicInU", [](M& m, S&) {
    uint8_t f = 9;
    const KvResult r = m.isPeriodicInU(f);
    return f == 9 ? r : eOk;
  });
  add("isPeriodicInV", [](M& m, S&) {
    uint8_t f = 9;
    const KvResult r = m.isPeriodicInV(f);
    return f == 9 ? r : eOk;
  });
  add("periodInU", [](M& m, S&) {
    double p = -1.0;
    const KvResult r = m.periodInU(p);
    return p == -1.0 ? r : eOk;
  });
  add("periodInV", [](M& m, S&) {
    double p = -1.0;
    const KvResult r = m.periodInV(p);
    return p == -1.0 ? r : eOk;
  });
  add("getControlPoints", [](M& m, S&) {
    int32_t cu = -1, cv = -1;
    KvArray<KvGePoint3d> points;
    const KvResult r = m.getControlPoints(cu, cv, points);
    return cu == -1 && cv == -1 && points.isEmpty() ? r : eOk;
  });
  add("getControlPointAt", [](M& m, S&) {
    KvGePoint3d point(4, 5, 6);
    double weight = -1.0;
    uint8_t flag = 9;
    const KvResult r = m.getControlPointAt(0, 0, point, weight, flag);
    return point == KvGePoint3d(4, 5, 6) && weight == -1.0 && flag == 9 ? r : eOk;
  });
  // The ACIS modellers cut sections themselves.
  if (!acisAnswers) add("fillSectionGeometry", [](M& m, S& s) {
    bool produced = true;
    const KvResult r = m.fillSectionGeometry(*static_cast<KvDbSectionGeometryContext*>(s.at(0)),
                                             nullptr, &produced);
    return produced ? r : eOk;
  });
  if (!acisAnswers) add("createSculptedSolid", [](M& m, S&) {
    KvArray<KvDbEntity*> entities;
    return m.createSculptedSolid(entities, nullptr);
  });
  if (!draws) add("generateMesh", [](M& m, S& s) {
    KvArray<KvGePoint3d> vertices;
    KvArray<int32_t> faces;
    auto* given = static_cast<KvGiFaceData*>(s.at(0));
    KvGiFaceData* faceData = given;
    const KvModelerMeshParameters parameters;
    const KvResult r = m.generateMesh(&parameters, vertices, faces, faceData);
    return vertices.isEmpty() && faces.isEmpty() && faceData == given ? r : eOk;
  });
  if (!acisAnswers) add("generateSectionGeometry", [](M& m, S&) {
    KvArray<KvDbEntityPtr> entities, background, fill, boundary;
    KvArray<KvGePoint3d> line;
    line.append(KvGePoint3d(0, 0, 0));
    line.append(KvGePoint3d(1, 0, 0));
    KvArray<KvDbEntityPtr> emptied;
    emptied.append(KvDbEntityPtr());
    const KvResult r =
        m.generateSectionGeometry(entities, line, zAxis, background, fill, boundary, emptied, 1, 0);
    const bool untouched =
        background.isEmpty() && fill.isEmpty() && boundary.isEmpty() && emptied.length() == 1;
    return untouched ? r : eOk;
  });
  add("getSubentityHistoryIds", [](M& m, S&) {
    KvArray<int32_t> ids;
    const KvResult r = m.getSubentityHistoryIds(0, 0, 1, 1, ids);
    return ids.isEmpty() ? r : eOk;
  });
  add("assignBuiltBodyToEntity", [](M& m, S& s) {
    return m.assignBuiltBodyToEntity(s.at(0), s.at(1), s.at(2), s.at(3), s.at(4), s.at(5), nullptr);
  });
  add("rendererMarkerQuery",
      [](M& m, S& s) { return mgiFlag(m.rendererMarkerQuery(s.at(0), s.at(1), s.at(2)), false); });
  // The ACIS modellers audit their document; without audit information they answer eOk and
  // do nothing.
  if (auditsDocument)
    add("auditAndFix",
        [](M& m, S&) { return mgiFlag(m.auditAndFix(nullptr, nullptr) == eOk, true); });
  else
    add("auditAndFix", [](M& m, S&) { return m.auditAndFix(nullptr, nullptr); });
  // The ACIS modeller answers subentities, markers, body queries, one-face NURBS access,
  // explode, the bodies made from entities and the built bodies handed to entities on its own:
  // those are built there.
  if (acisAnswers) {
    static const char* const kBuilt[] = {
        "attachBrepToSubentPath", "explodeToEntities", "getTransformation", "getPlane",
        "checkInterference", "getTotalEdgeLength", "createFromEntity", "copySubentity",
        "subentPathsAtMarker", "getMarkersAtSubentPath", "getEdgeCurves",
        "getSubentityHistoryIds", "getNurbSurfaceData", "setNurbSurfaceData", "numControlPointsInU",
        "numControlPointsInV", "numKnotsInU", "numKnotsInV", "getKnotsInU", "getKnotsInV",
        "degreeInU", "degreeInV", "isClosedInU/isClosedInUVariant", "isClosedInV",
        "isPeriodicInU", "isPeriodicInV", "periodInU", "periodInV", "getControlPoints",
        "getControlPointAt", "assignBuiltBodyToEntity"};
    c.erase(std::remove_if(c.begin(), c.end(),
                           [](const MgiCall& call) {
                             return std::any_of(std::begin(kBuilt), std::end(kBuilt),
                                                [&](const char* name) {
                                                  return call.name == std::string(name);
                                                });
                           }),
            c.end());
  }
  return c;
}

// The runtime with the entities module and the module "ModelerGeometry" in the static table, as
// the program has them; without the latter no on-demand modeller can load.
const KvRxStaticModuleRecord kMgiModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};
const KvRxStaticModuleRecord kMgiModulesWithoutModeller[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {nullptr, nullptr},
};

class MgiRuntime : public testing::Test {
 protected:
  void start(const KvRxStaticModuleRecord* modules) {
    kvrxSetStaticModuleTable(modules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

 private:
  KvFakeSystemServices services_;
};

const std::vector<uint8_t>& mgiBoxSat() {
  static const std::string text = kvacisfixtures::boxesSat(1, true);
  static const std::vector<uint8_t> bytes(text.begin(), text.end());
  return bytes;
}

// What the modeller holds, as bytes: the kept bytes of a placeholder, or what a loaded
// modeller writes in its own form.
std::vector<uint8_t> mgiHeld(const KvModelerGeometry& modeler) {
  if (const auto* kept = dynamic_cast<const KvDummyModelerGeometry*>(&modeler))
    return kept->bytes();
  return modeler.heldBytes();
}

// Runs the table on the modeller: each call answers eNotImplementedYet and leaves the modeller's
// data and the arguments as they were.
void mgiExpectEachAnswersNotImplemented(const std::vector<MgiCall>& calls,
                                        KvModelerGeometry& modeler, const std::string& who) {
  const std::vector<uint8_t> before = mgiHeld(modeler);
  for (const MgiCall& c : calls) {
    SCOPED_TRACE(who + " " + c.name);
    MgiSentinel sentinel;
    EXPECT_EQ(c.call(modeler, sentinel), eNotImplementedYet);
    EXPECT_TRUE(sentinel.untouched());
    EXPECT_EQ(mgiHeld(modeler), before);
  }
}

}  // namespace

// The interface's own operations follow those of the runtime object, each in its slot; the ACIS
// modeller's eight come after them in their order.
TEST(KvModelerGeometryInterface, OperationsTakeTheirSlotsInOrder) {
#if !defined(__x86_64__) || defined(_MSC_VER)
  GTEST_SKIP() << "slots are read by the Itanium ABI of x86-64";
#else
  const std::vector<MgiSlot>& slots = mgiInterfaceSlots();
  ASSERT_EQ(slots.size(), 154u);
  int64_t expected = mgiSlotOf(&KvRxObject::isEqualTo) + 1;
  ASSERT_GT(expected, 0);
  for (const MgiSlot& s : slots) {
    EXPECT_EQ(s.slot, expected) << s.name;
    expected = s.slot + 1;
  }
  const MgiSlot own[] = {
      KV_MGI_NR_SLOT(hasNoBody),
      KV_MGI_NR_SLOT(setDocument),
      KV_MGI_NR_SLOT(setHistorySource),
      KV_MGI_NR_SLOT(enableRendererCache),
      KV_MGI_NR_SLOT(disableRendererCache),
      KV_MGI_NR_SLOT(isRendererCacheEnabled),
      KV_MGI_NR_SLOT(setAuditReporter),
      KV_MGI_NR_SLOT(adoptBuiltBody),
  };
  EXPECT_GT(own[0].slot, slots.back().slot);
  for (size_t i = 1; i < std::size(own); ++i)
    EXPECT_EQ(own[i].slot, own[i - 1].slot + 1) << own[i].name;
#endif
}

// Operations that no modeller here provides answer eNotImplementedYet everywhere and change
// nothing: on the interface itself, the placeholder, the ACIS modeller with and without its
// drawing half, and the on-demand modeller before and after it loads.
TEST_F(MgiRuntime, UnprovidedOperationsAnswerNotImplementedOnEveryModeller) {
  start(kMgiModules);
  const std::vector<MgiCall>& calls = mgiUnprovidedCalls();
  // The table reaches every operation the interface keeps for other modellers.
  const std::string prefix = "unprovidedOperation";
  for (const MgiSlot& s : mgiInterfaceSlots()) {
    const std::string name = s.name;
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string suffix = name.substr(prefix.size());
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const MgiCall& c) {
      return suffix == c.name;
    })) << name;
  }

  KvStaticRxObject<KvModelerGeometry> bare;
  mgiExpectEachAnswersNotImplemented(calls, bare, "interface");
  KvStaticRxObject<KvDummyModelerGeometry> kept;
  kept.read(mgiBoxSat().data(), mgiBoxSat().size());
  mgiExpectEachAnswersNotImplemented(calls, kept, "placeholder");
  KvStaticRxObject<KvModelerGeometryImpl> drawing;
  ASSERT_EQ(drawing.readAcis(mgiBoxSat().data(), mgiBoxSat().size(), nullptr, 1), eOk);
  mgiExpectEachAnswersNotImplemented(calls, drawing, "drawing modeller");
  KvStaticRxObject<MgiModelerWithoutDrawing> acis;
  ASSERT_EQ(acis.readAcis(mgiBoxSat().data(), mgiBoxSat().size(), nullptr, 1), eOk);
  mgiExpectEachAnswersNotImplemented(calls, acis, "ACIS modeller");

  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, mgiBoxSat().data(), mgiBoxSat().size());
  const KvModelerGeometryPtr onDemand = slot;
  ASSERT_NE(dynamic_cast<KvModelerGeometryOnDemand*>(onDemand.get()), nullptr);
  mgiExpectEachAnswersNotImplemented(calls, *onDemand, "on-demand");
  EXPECT_NE(slot, onDemand) << "forwarded: the slot holds the real modeller";
  ASSERT_NE(dynamic_cast<KvModelerGeometryImpl*>(slot.get()), nullptr);
  mgiExpectEachAnswersNotImplemented(calls, *slot, "loaded");
}

// Operations whose behaviour this modeller does not have yet give their neutral answers, the
// drawing ones included: nothing to draw with is drawn successfully, and the ACIS modeller draws
// no silhouettes where the placeholder reports them drawn.
TEST_F(MgiRuntime, OperationsNotBuiltYetGiveTheirNeutralAnswers) {
  start(kMgiModules);
  KvStaticRxObject<KvModelerGeometry> bare;
  mgiExpectEachAnswersNotImplemented(mgiNotYetBuiltCalls(true, false, false, false), bare,
                                     "interface");
  KvStaticRxObject<KvDummyModelerGeometry> kept;
  kept.read(mgiBoxSat().data(), mgiBoxSat().size());
  mgiExpectEachAnswersNotImplemented(mgiNotYetBuiltCalls(true, false, false, false), kept,
                                     "placeholder");
  KvStaticRxObject<KvModelerGeometryImpl> drawing;
  ASSERT_EQ(drawing.readAcis(mgiBoxSat().data(), mgiBoxSat().size(), nullptr, 1), eOk);
  mgiExpectEachAnswersNotImplemented(mgiNotYetBuiltCalls(false, true, true, true), drawing,
                                     "drawing modeller");
  KvStaticRxObject<MgiModelerWithoutDrawing> acis;
  ASSERT_EQ(acis.readAcis(mgiBoxSat().data(), mgiBoxSat().size(), nullptr, 1), eOk);
  mgiExpectEachAnswersNotImplemented(mgiNotYetBuiltCalls(false, true, true, false), acis,
                                     "ACIS modeller");

  // Through the on-demand modeller: the answers of the loaded modeller, which the slot keeps, so
  // its document is audited as the drawing modeller's is.
  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, mgiBoxSat().data(), mgiBoxSat().size());
  const KvModelerGeometryPtr onDemand = slot;
  mgiExpectEachAnswersNotImplemented(mgiNotYetBuiltCalls(false, true, true, true), *onDemand,
                                     "on-demand");
}

// Silhouettes and booleans are the drawing modeller's alone: the ACIS modeller without drawing
// cannot be made, and the drawing modeller leaves its data, the result and the pieces of a
// boolean it cannot run (here without the modeller's module) as they were; before any exact
// silhouette pass it has no silhouette curves to copy.
TEST(KvModelerGeometryInterface, OnlyTheDrawingModellerCanBeMade) {
  // With reference counting supplied, as every modeller object has it.
  EXPECT_TRUE(std::is_abstract_v<KvStaticRxObject<KvModelerGeometryNRImpl>>);
  EXPECT_FALSE(std::is_abstract_v<KvStaticRxObject<KvModelerGeometryImpl>>);

  KvStaticRxObject<KvModelerGeometryImpl> drawing;
  ASSERT_EQ(drawing.readAcis(mgiBoxSat().data(), mgiBoxSat().size(), nullptr, 1), eOk);
  KvStaticRxObject<KvModelerGeometryImpl> other;
  const KvModelerGeometryPtr held(&other);
  KvModelerGeometryPtr result = held;
  KvArray<KvDbEntity*> pieces;
  const std::vector<uint8_t> before = drawing.heldBytes();
  EXPECT_NE(drawing.booleanOper(nullptr, 1, &other, 2, 2, result, &pieces), eOk);
  EXPECT_EQ(result, held);
  EXPECT_TRUE(pieces.isEmpty());
  EXPECT_NE(drawing.booleanOperInPlace(nullptr, 0, &other, 2, 2), eOk);
  KvArray<std::shared_ptr<KvGeCurve3d>> curves;
  EXPECT_EQ(drawing.copySilhouetteCurves(curves), eOk);
  EXPECT_TRUE(curves.isEmpty());
  EXPECT_EQ(drawing.heldBytes(), before);
}

// The on-demand modeller hands the operations the placeholder cannot answer to the real modeller,
// which its slot then keeps, so that a change lands in the data the entity holds; those that
// are never forwarded leave the bytes unparsed.
TEST_F(MgiRuntime, OnDemandForwardsChangesToTheModellerItsSlotKeeps) {
  start(kMgiModules);
  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, mgiBoxSat().data(), mgiBoxSat().size());
  const KvModelerGeometryPtr onDemand = slot;

  KvArray<int32_t> ids;
  EXPECT_EQ(onDemand->updateSolidHistory({1, 2}, 0), eNotImplementedYet);
  EXPECT_EQ(onDemand->rebuildWithHistoryOf(nullptr), eNotImplementedYet);
  EXPECT_EQ(onDemand->getSubentityHistoryIds(0, 0, 1, 1, ids), eNotImplementedYet);
  EXPECT_EQ(onDemand->invalidateDrawCache(), eNotImplementedYet);
  EXPECT_EQ(onDemand->unprovidedOperationA(), eNotImplementedYet);
  EXPECT_EQ(onDemand->hasMaterials(), 0);
  EXPECT_TRUE(ids.isEmpty());
  EXPECT_EQ(slot, onDemand) << "none of them loads the modeller";

  KvCmColor red;
  red.assignRgb(255, 0, 0);
  EXPECT_EQ(onDemand->setSubentityColor(KvDbSubentId{1, 2}, red), eOk);
  ASSERT_NE(slot, onDemand);
  KvCmColor read;
  EXPECT_EQ(slot->getSubentityColor(KvDbSubentId{1, 2}, read), eOk);
  EXPECT_EQ(read, red) << "the change is in the modeller the slot keeps";
  EXPECT_TRUE(slot->hasTrueColors());

  // A query through the on-demand object asks the same modeller, not one built anew from the
  // kept bytes that never saw the change.
  KvCmColor throughOnDemand;
  EXPECT_EQ(onDemand->getSubentityColor(KvDbSubentId{1, 2}, throughOnDemand), eOk);
  EXPECT_EQ(throughOnDemand, red);
  slot->removeColors();
  EXPECT_FALSE(slot->hasTrueColors());
}

// Without a modeller to load, the on-demand modeller gives the placeholder's answers and keeps
// its bytes.
TEST_F(MgiRuntime, OnDemandWithoutModellerGivesThePlaceholdersAnswers) {
  start(kMgiModulesWithoutModeller);
  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, mgiBoxSat().data(), mgiBoxSat().size());
  const KvModelerGeometryPtr onDemand = slot;
  KvCmColor red;
  red.assignRgb(255, 0, 0);
  EXPECT_EQ(onDemand->setSubentityColor(KvDbSubentId{1, 1}, red), eNotImplementedYet);
  EXPECT_EQ(onDemand->setColor(red), eNotImplementedYet);
  EXPECT_FALSE(onDemand->hasTrueColors());
  EXPECT_TRUE(onDemand->drawWithRenderer(nullptr, 4, nullptr));
  EXPECT_TRUE(onDemand->drawSilhouettes(nullptr));
  EXPECT_EQ(onDemand->unprovidedOperationAA(1), KvModelerTwoWords{});
  EXPECT_EQ(slot, onDemand);
  EXPECT_EQ(mgiHeld(*onDemand), mgiBoxSat());
}

}  // namespace kvmodelergeometryinterfacetest
