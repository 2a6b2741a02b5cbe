#ifndef KV_MD_GRAPH_BUILDER_TEST_SUPPORT_H
#define KV_MD_GRAPH_BUILDER_TEST_SUPPORT_H

// Bodies placed where the builder's tests need them and a builder run over two of them.

#include <cmath>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeVector3d.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace kvmdgbtest {

inline std::unique_ptr<KvMdBody> moved(std::unique_ptr<KvMdBody> body, const KvGeVector3d& by) {
  body->transformBy(KvGeMatrix3d::translationMatrix(by));
  return body;
}

// The box [x0, x0 + a] x [y0, y0 + b] x [z0, z0 + c].
inline std::unique_ptr<KvMdBody> boxAt(double x0, double y0, double z0, double a, double b,
                                       double c) {
  return moved(kvmdtest::makeBox(a, b, c), KvGeVector3d(x0, y0, z0));
}

// The first line of an error's text.
inline std::string firstLineOf(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

inline KvResult codeOf(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

// The graph validator's messages on a built graph, one a line; empty when it found nothing.
inline std::string graphFindings(KvMdIntersectionGraph& graph, double tol, KvMdTopology* side0,
                                 KvMdTopology* side1) {
  KvMdGraphValidatorOptions options;
  options.setTol3d(KvGeTolerance{1e-10, tol});
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph, KvArray<KvMdTopology*>{side0}, KvArray<KvMdTopology*>{side1});
  validator.run();
  std::string text;
  for (const KvMdGraphValidationError& error : validator.errors())
    text += std::string(error.message.toAnsi()) + "\n";
  return text;
}

// Two whole bodies, one per side, at tolerance 1e-6 unless given.
struct GraphRun {
  KvMdIntersectionGraph graph;
  KvMdIntersectionGraphBuilder builder;

  void run(KvMdBody* side0, KvMdBody* side1,
           const KvMdIntersectionGraphOptions& options = KvMdIntersectionGraphOptions(),
           double tol = 1e-6) {
    builder.setTolerance(KvGeTolerance{1e-10, tol});
    builder.setOptions(options);
    builder.addTopology(0, side0);
    builder.addTopology(1, side1);
    builder.setGraph(&graph);
    builder.run();
  }
};

}  // namespace kvmdgbtest

#endif  // KV_MD_GRAPH_BUILDER_TEST_SUPPORT_H
