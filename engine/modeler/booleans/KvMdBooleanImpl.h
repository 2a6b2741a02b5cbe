#ifndef KV_MD_BOOLEAN_IMPL_H
#define KV_MD_BOOLEAN_IMPL_H

// One boolean of two modeller bodies, behind KvMdBoolean: the inputs are checked and prepared,
// the intersection graph built and checked, both inputs split along it by their body modifiers,
// the pieces the operation keeps joined into input 0's body, and the result cleaned and
// checked. Every stage turns an exception into its own KvMdBoolean::ErrorCode; only a second run
// and an unsupported non-regularized request throw. The driver owns both inputs from the moment
// they are set; after a failed run it keeps input 0 and releases it itself.

#include <cstdint>

#include "KvGeExtents3d.h"
#include "KvGeTolerance.h"
#include "KvMdBooleanCombineInfo.h"
#include "KvMdBooleanEvents.h"
#include "KvMdOptionRecords.h"

class KvMdBody;
class KvMdBooleanBodyModifier;
class KvMdBooleanCallbacks;
class KvMdIntersectionGraph;
class KvMdReplayBoolean;

// An open sheet a boolean may accept when its settings allow incomplete inputs: it has faces, no
// shell has a free vertex or a free edge, and some edge lacks the partner of a coedge.
bool kvmdIsIncompleteSheet(const KvMdBody* body);

class KvMdBooleanImpl : public KvMdBooleanCombineInfo {
 public:
  // The stages a run passes through, in the order of a solid boolean.
  enum class Stage : int32_t {
    kCheckInputs,
    kPreprocess,
    kSeamEdges,
    kGraph,
    kSubdivision,
    kOverlaps,
    kFindComponents,
    kFilterComponents,
    kTransitionData,
    kMerge,
    kCombineSheets,
    kAssemble,
    kFinalisation,
  };
  // Called as each stage starts, inside the stage's own error handling: a probe that throws
  // fails the stage as the stage itself would. For tests; a run without one pays a null test per
  // stage.
  using StageProbe = void (*)(void* context, Stage stage);
  // Stands in for the intersection-graph validator: handed the graph and the options the run
  // would give the validator, it answers whether the graph is valid. For tests that must see
  // the hand-over; a run without one builds the validator.
  using GraphValidation = bool (*)(void* context, KvMdIntersectionGraph* graph,
                                   const KvMdGraphValidatorOptions& options);

  explicit KvMdBooleanImpl(const KvMdBooleanSettings& settings);
  // Whatever the driver still holds, a result never taken included, is released.
  virtual ~KvMdBooleanImpl();
  KvMdBooleanImpl(const KvMdBooleanImpl&) = delete;
  KvMdBooleanImpl& operator=(const KvMdBooleanImpl&) = delete;

  // KvMdBooleanCombineInfo.
  KvMdBody* inputBody(int32_t index) const override;
  KvMdIntersectionGraphInfo* intersectionGraph() const override;
  void traverseEvents(EventCallback* callback, int32_t kindMask, int32_t originMask,
                      int32_t fateMask) override;

  // Index 0 or 1 (KvError eInvalidIndex otherwise). Without takeOwnership a deep copy is stored;
  // a body held before in the slot is released.
  void setInputBody(int32_t index, KvMdBody* body, bool takeOwnership);
  // Not owned.
  void setCallbacks(KvMdBooleanCallbacks* callbacks) { m_callbacks = callbacks; }
  // Slot 0, which the caller then owns: input 0 before a run, the result after a successful one,
  // null after a failed one (the half-split body stays with the driver, which releases it).
  KvMdBody* takeResultBody();
  // Slot 0 whatever the run's outcome, for a caller that lent its own body and must not see the
  // driver free it. After a failed run the half-split body may reach topology and geometry of
  // input 1, so everything it reaches is settled into its storage first and the rest of input 1
  // is released.
  KvMdBody* takeInputBodyBack();
  // Runs once; returns a KvMdBoolean::ErrorCode.
  int32_t runByMode(bool keepInputs);

  KvGeTolerance& tolerance() { return m_settings.tolerance; }
  const KvMdBooleanSettings& settings() const { return m_settings; }
  KvMdBooleanCallbacks* callbacks() const { return m_callbacks; }

  // The dense ids of the elements of one run (see KvMdBooleanTopologyIds).
  int32_t topologyId(const void* element) { return m_topologyIds.topologyId(element); }
  void reserveTopologyIds(uint32_t count) { m_topologyIds.reserve(count); }
  void inheritTopologyId(const void* piece, const void* original) {
    m_topologyIds.inherit(piece, original);
  }

  void setStageProbe(StageProbe probe, void* context) {
    m_probe = probe;
    m_probeContext = context;
  }
  void setGraphValidation(GraphValidation validation, void* context) {
    m_graphValidation = validation;
    m_graphValidationContext = context;
  }

 private:
  int32_t runSolidBoolean();
  int32_t runSheetBoolean();
  int32_t runSheetAssembly();
  int32_t runSplit();
  int32_t runSheetSolidBoolean();
  // The component stages shared by the solid mode and the sheet-solid mode; 0 or a code.
  int32_t selectComponents();

  int32_t checkInputs() const;
  int32_t intersectAndSubdivide();
  int32_t createSeamEdges();
  int32_t buildIntersectionGraph();
  int32_t checkIncompleteSheets() const;
  void inheritGraphAttributes();
  void assignGraphTopologyIds();
  int32_t preprocessInputBody(int32_t index);
  int32_t runFinalization();
  void removeAuxiliarySeams();
  void completeEdgeVertices();

  // The validator options of one validation: given ones with the three shared switches set, or
  // defaults for the body. preprocessing is the settings whose refinement code decides the
  // tolerance; allowUnpaired applies to defaults only.
  KvMdValidatorOptions validationOptions(bool given, const KvMdValidatorOptions& options,
                                         const KvMdBodyProcessorSettings& preprocessing,
                                         KvMdBody* body, bool allowUnpaired) const;
  void fillEventSource(int32_t side, KvMdBooleanEventSource& source) const;

  // The hand-over to each stage of the body modifiers (KvMdBooleanStages.cpp): 0 or the stage's
  // own result code; exceptions are left to the caller's guard.
  int32_t subdivideInput(int32_t index);
  int32_t restoreOverlaps();
  int32_t findShellComponents();
  int32_t filterShellComponents();
  int32_t prepareTransitions();
  // 0, or 15 when the merge did not succeed.
  int32_t mergeShellComponents(bool splitNonManifold);
  int32_t combineSheets();
  int32_t assembleResult(bool copy);
  // 0, or 15 when the assembly did not succeed.
  int32_t assembleSheetSolid();
  // The body is released through a storage manipulator, as leftovers of a run are.
  static void releaseBody(KvMdBody* body);
  void probe(Stage stage) {
    if (m_probe) m_probe(m_probeContext, stage);
  }
  // The outputs of the run, stored in its record.
  void finishReplay(KvMdReplayBoolean* op, int32_t code);

  KvMdBody* m_bodies[2] = {nullptr, nullptr};
  KvMdBooleanSettings m_settings;
  bool m_keepInputs = false;
  bool m_incompleteInput[2] = {false, false};
  bool m_emptyInput[2] = {false, false};
  KvGeExtents3d m_inputBoxes[2];
  bool m_skipSubdivision = false;
  bool m_callbackSkip = false;
  KvMdIntersectionGraph* m_graph = nullptr;
  KvMdBooleanBodyModifier* m_modifiers[2] = {nullptr, nullptr};
  KvMdBooleanCallbacks* m_callbacks = nullptr;
  bool m_runnable = true;
  // Whether a run ended, and with which code: a failed run keeps its half-split input 0.
  bool m_ran = false;
  int32_t m_code = 0;
  KvMdBooleanTopologyIds m_topologyIds;
  StageProbe m_probe = nullptr;
  void* m_probeContext = nullptr;
  GraphValidation m_graphValidation = nullptr;
  void* m_graphValidationContext = nullptr;
};

#endif  // KV_MD_BOOLEAN_IMPL_H
