#include "KvMdTopologyValidator.h"

#include <string>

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
  unchecked_.clear();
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
  if (!unchecked_.empty()) {
    std::string names;
    for (const char* family : unchecked_) {
      if (!names.empty()) names += ", ";
      names += family;
    }
    throw KvError(eNotImplementedYet, "topology checks not built: %s", names.c_str());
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

void KvMdTopologyValidator::markUnchecked(const char* family) {
  for (const char* known : unchecked_)
    if (std::string(known) == family) return;
  unchecked_.push_back(family);
}

// The families below have no checks in this library yet: each says so, and run refuses a verdict
// of valid for the body. The shell-edge and face families live in KvMdFaceLoopEdgeChecks.cpp.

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
