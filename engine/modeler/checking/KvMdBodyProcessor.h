#ifndef KV_MD_BODY_PROCESSOR_H
#define KV_MD_BODY_PROCESSOR_H

// Repairs and normalises one modeller body in place by running the steps its settings list, in
// order. The steps live in a registry keyed by option code: the parameter-curve, domain and
// tolerance steps of this library are in it from its first use, the libraries that implement
// the others install theirs, so the run loop does not depend on every repair being linked in.

#include <cstdint>
#include <memory>
#include <utility>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdPtrContainers.h"
#include "KvResult.h"

class KvMdBody;
class KvMdBooleanCallbacks;
class KvMdBodyProcessor;
class KvMdPtrSetMap;

// One repair step: works on the processor's body and returns 0 when it succeeded or found
// nothing to do.
using KvMdBodyProcessorStep = KvResult (*)(KvMdBodyProcessor& processor);

// True for the codes that run nothing themselves: the flag codes the steps read, the
// placeholder and every code outside the table.
bool kvmdBodyProcessorCodeIsInert(int32_t code);

// Installs the step of a code and returns the one it replaces (null when none was installed).
// Inert codes take no step: installing one returns null and changes nothing. Safe to call from
// several threads; a run reads each step once when it reaches the code.
KvMdBodyProcessorStep kvmdSetBodyProcessorStep(int32_t code, KvMdBodyProcessorStep step);
KvMdBodyProcessorStep kvmdBodyProcessorStep(int32_t code);

class KvMdBodyProcessor {
 public:
  // Copies the settings (the option list stays shared until one side changes it). The body is
  // not checked here; the steps meet it as it is.
  KvMdBodyProcessor(KvMdBody* body, const KvMdBodyProcessorSettings& settings);

  void setCallbacks(KvMdBooleanCallbacks* value) { callbacks = value; }
  void setOtherFaceBoxes(const KvArray<KvGeExtents3d>& boxes) { otherFaceBoxes = boxes; }
  // The map is shared with the caller, not copied; the topology merger copies what it takes.
  void setTopologyMap(std::shared_ptr<const KvMdPtrHashMap> map) { topologyMap = std::move(map); }
  // Each surface of a boolean's result with the surfaces of the other input found to coincide
  // with it, for the merging steps; shared with the caller.
  void setCoincidentSurfaces(std::shared_ptr<const KvMdPtrSetMap> map) {
    coincidentSurfaces = std::move(map);
  }

  // Runs every listed step in order. Without stopAtFirstError every step runs and the first
  // non-zero result is returned; with it the run ends at the first failing step. A code whose
  // step is not installed yet gives eNotImplementedYet as its result, so a caller never takes
  // an unrepaired body for a repaired one. Errors a step throws pass through.
  KvResult run();

  KvMdBody* body;
  KvArray<KvGeExtents3d> otherFaceBoxes;
  KvMdBodyProcessorSettings settings;
  KvMdBooleanCallbacks* callbacks = nullptr;
  // Elements paired with elements (an entry array with its hash index) for the merging steps to
  // hand to the topology merger; none unless set.
  std::shared_ptr<const KvMdPtrHashMap> topologyMap;
  // None unless set.
  std::shared_ptr<const KvMdPtrSetMap> coincidentSurfaces;
};

#endif  // KV_MD_BODY_PROCESSOR_H
