#include "KvMdTopologyValidator.h"

#include "KvError.h"
#include "KvMdBodyValidationHook.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

KvMdTopologyValidator::KvMdTopologyValidator(KvMdBody* body_, const KvMdValidatorOptions& options_)
    : body(body_), options(options_) {}

KvMdTopologyValidator::~KvMdTopologyValidator() = default;

bool KvMdTopologyValidator::run() {
  TimelineScope scope("TopologyValidator");
  if (!body) throw KvError(eNullObjectPointer, "Null pointer to input body");
  try {
    checkShellEdges();
    checkFaces();
    checkShells();
    // A copy: the checks read the body, but a list shared with it must not move under the loop.
    const KvArray<KvMdComplex*> complexes = body->complexes;
    for (KvMdComplex* complex : complexes)
      if (complex) checkComplex(complex);
    checkBody();
  } catch (const InterruptValidation&) {
    return false;
  }
  return errors.isEmpty();
}

void KvMdTopologyValidator::getErrors(KvArray<KvMdTopologyValidationError>& out) const {
  out = errors;
}

void KvMdTopologyValidator::report(int32_t code, std::initializer_list<KvMdTopology*> topologies) {
  KvMdTopologyValidationError error;
  error.code = code;
  bool nullRemoved = false;
  for (KvMdTopology* topology : topologies) {
    if (!topology && !nullRemoved) {
      nullRemoved = true;
      continue;
    }
    error.topologies.pushBack(topology);
  }
  errors.pushBack(error);
  if (options.stopAtFirstError) throw InterruptValidation();
}

namespace {

bool validateBody(KvMdBody* body, const KvMdValidatorOptions& options,
                  KvArray<KvMdTopologyValidationError>* errors) {
  KvMdTopologyValidator validator(body, options);
  const bool valid = validator.run();
  if (errors) validator.getErrors(*errors);
  return valid;
}

}  // namespace

void kvmdInstallTopologyValidator() { kvmdSetBodyValidateFunction(&validateBody); }
