#ifndef KV_MD_BODY_VALIDATION_HOOK_H
#define KV_MD_BODY_VALIDATION_HOOK_H

// The topology sits below the checking library that holds the topology validator, so a body
// reaches the validator through one installed function: the checking library installs it
// (kvmdInstallTopologyValidator). Until then KvMdBody::validate raises eNotImplementedYet and
// kvmdIsBodyValid answers false for every body it would have to check.

#include "KvArray.h"
#include "KvMdTopologyValidationError.h"

class KvMdBody;
struct KvMdValidatorOptions;

// Runs the validator on a body that is not null; hands the records out when errors is not null
// and returns the verdict. Errors of the run pass through.
using KvMdBodyValidateFunction = bool (*)(KvMdBody* body, const KvMdValidatorOptions& options,
                                          KvArray<KvMdTopologyValidationError>* errors);

// Returns the previous function; null removes it. Safe to call from any thread.
KvMdBodyValidateFunction kvmdSetBodyValidateFunction(KvMdBodyValidateFunction function);
KvMdBodyValidateFunction kvmdBodyValidateFunction();

#endif  // KV_MD_BODY_VALIDATION_HOOK_H
