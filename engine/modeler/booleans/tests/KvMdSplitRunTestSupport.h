#ifndef KV_MD_SPLIT_RUN_TEST_SUPPORT_H
#define KV_MD_SPLIT_RUN_TEST_SUPPORT_H

// Two bodies placed where the booleans' tests need them, their intersection graph and one body
// modifier per body, split the way the boolean splits them.

#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeVector3d.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdCheckingServices.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"

namespace kvmdsplitrun {

// The box [x0, x0 + a] x [y0, y0 + b] x [z0, z0 + c].
inline std::unique_ptr<KvMdBody> boxAt(double x0, double y0, double z0, double a, double b,
                                       double c) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  box->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x0, y0, z0)));
  return box;
}

// Radius r, axis parallel to z through (x, y), from z0 to z0 + h.
inline std::unique_ptr<KvMdBody> cylinderAt(double x, double y, double z0, double r, double h) {
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(r, h);
  cylinder->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, z0)));
  return cylinder;
}

inline KvResult codeOf(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

inline std::string firstLineOf(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

// The validator's findings on a split solid, one a line; empty when it is sound.
inline std::string solidFindings(KvMdBody* body) {
  KvMdValidatorOptions options;
  options.setSolidBody().setCheckWithinStorage(false);
  KvArray<KvMdTopologyValidationError> errors;
  if (body->validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + ": " +
            std::string(error.topologyText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

// Two bodies, their graph and one modifier per body, subdivided the way the boolean does it.
struct SplitRun {
  std::unique_ptr<KvMdBody> bodies[2];
  KvMdIntersectionGraph graph;
  KvMdBooleanBodyModifier modifiers[2] = {KvMdBooleanBodyModifier(nullptr),
                                          KvMdBooleanBodyModifier(nullptr)};
  KvGeTolerance tol{1e-10, 1e-10};
  int32_t codes[2] = {-1, -1};

  SplitRun(std::unique_ptr<KvMdBody> a, std::unique_ptr<KvMdBody> b) {
    kvmdInstallCheckingServices();
    bodies[0] = std::move(a);
    bodies[1] = std::move(b);
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(tol);
    builder.addTopology(0, bodies[0].get());
    builder.addTopology(1, bodies[1].get());
    builder.setGraph(&graph);
    builder.run();
    for (int32_t i = 0; i < 2; ++i)
      modifiers[i].setInput(i, bodies[i].get(), &graph, &modifiers[1 - i], nullptr);
  }
  void subdivide() {
    for (int32_t i = 0; i < 2; ++i)
      codes[i] = modifiers[i].subdivide(&graph, tol);
  }
  void subdivideAndRestore() {
    subdivide();
    modifiers[0].restoreOverlaps(&graph, tol);
  }
};

}  // namespace kvmdsplitrun

#endif  // KV_MD_SPLIT_RUN_TEST_SUPPORT_H
