#include "KvMdIntersectionGraphValidator.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "KvError.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTopologyValidator.h"

KvMdIntersectionGraphValidator::KvMdIntersectionGraphValidator(
    const KvMdGraphValidatorOptions& options)
    : options_(options) {}

KvMdIntersectionGraphValidator::~KvMdIntersectionGraphValidator() = default;

void KvMdIntersectionGraphValidator::setGraph(KvMdIntersectionGraph* graph) {
  graph_ = graph;
  topologies1_ = KvArray<KvMdTopology*>();
  topologies2_ = KvArray<KvMdTopology*>();
  elements_ = KvArray<KvMdIntersectionElement*>();
  if (!graph) return;
  for (int32_t i = 0; i < graph->pointElementCount(); ++i)
    elements_.pushBack(graph->pointElement(i));
  for (int32_t i = 0; i < graph->curveElementCount(); ++i)
    elements_.pushBack(graph->curveElement(i));
  for (int32_t i = 0; i < graph->surfaceElementCount(); ++i)
    elements_.pushBack(graph->surfaceElement(i));
}

void KvMdIntersectionGraphValidator::setGraph(KvMdIntersectionGraph* graph,
                                              const KvArray<KvMdTopology*>& topologies1,
                                              const KvArray<KvMdTopology*>& topologies2) {
  setGraph(graph);
  topologies1_ = topologies1;
  topologies2_ = topologies2;
}

bool KvMdIntersectionGraphValidator::run() {
  if (!graph_) throw KvError(eInvalidInput, "Graph validator: no graph set");
  try {
    checkStructure();
    checkIncidence();
    if (options_.checkDistancesMode != 0) {
      checkDeviations();
      checkCollisions();
    }
    if (options_.linearizedCheckAtPoints) checkPointVicinity();
    if (options_.checkMissedFaceIntersections) checkMissedFaceIntersections();
  } catch (const InterruptValidation&) {
    // The first finding ends the run when the options ask for it; it is in the list already.
  }
  return errors_.isEmpty();
}

void KvMdIntersectionGraphValidator::report(
    std::initializer_list<KvMdIntersectionElement*> elements, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? size_t(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);

  KvMdGraphValidationError error;
  error.message = KvString(text.c_str(), kvCodePageUtf8);
  // A check may name an element that is not there (a curve's missing end, a record about a face
  // pair); consumers read every entry, so none is kept.
  for (KvMdIntersectionElement* element : elements)
    if (element) error.elements.pushBack(element);
  errors_.pushBack(error);
  if (options_.stopAtFirstError) throw InterruptValidation();
}
