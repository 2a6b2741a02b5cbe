// The model-to-view processor: the stack of model transforms and the output transform, applied
// by one transform node, and clip boundaries applied by an extended ortho clipper placed behind
// it (in output space) while a boundary is active. A boundary entered while everything is
// clipped away is only counted.
#ifndef KV_GI_MODEL_TO_VIEW_PROC_IMPL_H
#define KV_GI_MODEL_TO_VIEW_PROC_IMPL_H

#include <vector>

#include "KvGiConveyorNodes.h"
#include "KvGiTessellationDeviation.h"
#include "KvStreamBuf.h"

class KvGiClippedGeometryConnectorImpl;
class KvGiClippedGeometryOutput;
class KvGiOrthoClipperExImpl;
class KvGiXformImpl;

class KvGiModelToViewProcImpl : public KvGiModelToViewProc {
 public:
  KvGiModelToViewProcImpl();
  ~KvGiModelToViewProcImpl() override;

  void setDrawContext(KvGiConveyorContext* context) override;
  KvGiConveyorInput& modelInput() override;
  // Primitives already in eye space.
  KvGiConveyorInput& secondInput() override;
  KvGiConveyorOutput& output() override { return output_; }
  void setEyeToOutputTransform(const KvGeMatrix3d& matrix) override;
  const KvGeMatrix3d& eyeToOutputTransform() const override { return eyeToOutput_; }
  void pushModelTransform(const KvGeMatrix3d& matrix) override;
  void popModelTransform() override;
  bool isModelTransformIdentity() const override;
  const KvGeMatrix3d& modelToWorldTransform() const override;
  const KvGeMatrix3d& worldToModelTransform() const override;
  void pushClipBoundary(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override;
  void popClipBoundary() override;
  bool isAllClippedAway() const override { return !clipped_.empty() && clipped_.back(); }
  bool isClipping() const { return !clipped_.empty(); }
  // The clipper's status mapped to 0 nothing clipped, 1 partly clipped, 2 everything clipped;
  // 0 without a boundary, when the boundaries are to be ignored, or when every stage only
  // sections or cuts. reset starts the clipper's status afresh after reading it.
  int32_t clipStatus(bool ignoreBoundaries, bool reset);
  // Starts the clipper's status afresh while clipping; nothing otherwise.
  void resetClipStatus();
  KvGiOrthoClipperExImpl* clipper() const { return clipper_.get(); }
  // The transform nodes behind the model input and the eye input, and the one behind the
  // clipper.
  KvGiXformImpl& modelTransformNode() const { return *xform_; }
  KvGiXformImpl& eyeTransformNode() const { return *second_; }
  KvGiXformImpl& outputTransformNode() const { return *outputXform_; }
  // Whether the clipper cuts curves in their own parameter space, so that circles, arcs,
  // ellipses and splines come out cut as their own kind (on by default: a converter keeps the
  // kinds of what it draws), or by their tessellation.
  void setAnalyticClipping(bool on);
  bool analyticClipping() const { return analytic_; }
  // Logs every call into the clip space to the file (created anew through the system services)
  // from now on; false, with nothing held, when the file cannot be created. Nothing happens while
  // a log is open.
  bool openClipLog(const KvString& fileName);
  void closeClipLog();
  bool isClipLogOpen() const { return static_cast<bool>(clipLog_); }
  const KvGiDeviation& modelDeviation() const override { return modelDeviation_; }
  const KvGiDeviation& eyeDeviation() const override { return eyeDeviation_; }
  // The deviation given last (assignDeviation), or the processor's own, which answers 0.0 for
  // every kind and point, before that and after fixed values.
  const KvGiDeviation* worldDeviation() const { return worldDeviation_; }
  // Fixed world deviations by kind for both, or a base deviation that both forward to.
  void assignDeviationValues(const KvArray<double>& values);
  void assignDeviation(const KvGiDeviation* deviation);
  // World to eye space; identity until set. Eye space keeps world units.
  void setWorldToEyeTransform(const KvGeMatrix3d& matrix);
  const KvGeMatrix3d& worldToEyeTransform() const { return worldToEye_; }
  const KvGeMatrix3d& eyeToWorldTransform() const;
  // World to eye space as the frame of eye space in the world: its origin and axes.
  void assignWorldToEyeFrame(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                             const KvGeVector3d& yAxis, const KvGeVector3d& zAxis);
  // The current model space to eye space, and back.
  KvGeMatrix3d modelToEye() const { return worldToEye_ * modelToWorldTransform(); }
  const KvGeMatrix3d& eyeToModel() const;
  bool hasNoModelTransform() const override { return stack_.empty(); }
  // The current model level's model-to-world transform; null outside every level.
  const KvGeMatrix3d* modelTop() const { return stack_.empty() ? nullptr : &stack_.back().toWorld; }

  // The space the clipper works in while a boundary is active: the eye space (model through
  // world to eye; the output transform after the clipper), the world (model to world; world to
  // output after it) or the output space (everything before it). Any other value is kept and
  // leaves the transforms as they are while clipping, boundaries then going to the clipper as
  // they are. Takes effect at the next change of a transform or boundary.
  enum ClippingSpace : int32_t { kEyeSpace = 0, kWorldSpace = 1, kOutputSpace = 2 };
  void assignClippingSpace(int32_t space) { clippingSpace_ = space; }
  int32_t clippingSpace() const { return clippingSpace_; }
  // The transform behind the clipper, from the clipping space to output space.
  const KvGeMatrix3d& outputTransform() const { return outputTransform_; }

  // A boundary of planes may bring a section output and a cut output (KvGiPlanesClipBoundary):
  // while it is the innermost boundary that brought one, the clipper's sections and what its
  // cutting planes remove go there (drawn with the output's traits into the processor's
  // destination), as long as section outputs are enabled and the output takes part. Leaving the
  // boundary flushes the sections gathered and gives the outputs of the boundary before it back.
  void enableSectionOutputs(bool on);
  bool sectionOutputsActive() const;
  KvGiClippedGeometryConnectorImpl* sectionConnector() const { return sectionConnector_.get(); }
  KvGiClippedGeometryConnectorImpl* cutConnector() const { return cutConnector_.get(); }

 private:
  // Both the transform node and the second input follow the destination set here.
  class Output : public KvGiConveyorOutput {
   public:
    explicit Output(KvGiModelToViewProcImpl& owner) : owner_(owner) {}
    void attachDestination(KvGiConveyorGeometry& destination) override;
    KvGiConveyorGeometry& destination() const override { return *destination_; }

   private:
    KvGiModelToViewProcImpl& owner_;
    KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
  };
  struct Entry {
    KvGeMatrix3d toWorld;
    KvGeMatrix3d toModel;
    bool identity;
  };
  void update();
  // The world-to-output transform cut where the clipper works: world to clipping space, then
  // clipping space to output. False for a space the clipper cannot work in.
  bool clippingSpaceTransforms(KvGeMatrix3d& worldToClipping,
                               KvGeMatrix3d& clippingToOutput) const;

  KvGiConveyorContext* context_ = nullptr;
  KvSmartPtr<KvGiXformImpl> xform_;
  // What comes in at the second input, taken from eye space to the clipping space (to output
  // space while nothing clips).
  KvSmartPtr<KvGiXformImpl> second_;
  // From the clipping space to output space, behind the clipper and its connectors.
  KvSmartPtr<KvGiXformImpl> outputXform_;
  KvGeMatrix3d outputTransform_;
  int32_t clippingSpace_ = kEyeSpace;
  Output output_;
  KvGeMatrix3d eyeToOutput_;
  KvGeMatrix3d worldToEye_;
  mutable KvGeMatrix3d eyeToWorld_;
  mutable bool eyeToWorldValid_ = true;
  mutable KvGeMatrix3d eyeToModel_;
  mutable bool eyeToModelValid_ = true;
  // Answers 0.0: the world deviation until one is given.
  class ZeroDeviation : public KvGiDeviation {
   public:
    double deviation(int32_t, const KvGePoint3d&) const override { return 0.0; }
  };
  ZeroDeviation ownDeviation_;
  const KvGiDeviation* worldDeviation_ = &ownDeviation_;
  KvGiModelDeviationImpl modelDeviation_{*this};
  KvGiEyeDeviationImpl eyeDeviation_{this};
  std::vector<Entry> stack_;
  std::vector<bool> clipped_;
  // Whether each entered boundary pushed a stage on the clipper (absorbed ones did not).
  std::vector<bool> staged_;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper_;
  // Declared after the clipper, so that they go first: their upstream is the clipper.
  KvSmartPtr<KvGiClippedGeometryConnectorImpl> sectionConnector_;
  KvSmartPtr<KvGiClippedGeometryConnectorImpl> cutConnector_;
  // The outputs each entered boundary brought (null: none), held while it is entered.
  struct Outputs {
    KvRxObjectPtr sectionHold, cutHold;
    KvGiClippedGeometryOutput* section = nullptr;
    KvGiClippedGeometryOutput* cut = nullptr;
  };
  std::vector<Outputs> outputs_;
  KvGiClippedGeometryOutput* activeSection_ = nullptr;
  KvGiClippedGeometryOutput* activeCut_ = nullptr;
  bool sectionOutputsEnabled_ = false;
  bool sectionAttached_ = false;
  bool cutAttached_ = false;
  void installSectionOutputs(KvGiClippedGeometryOutput* section, KvGiClippedGeometryOutput* cut);
  void applySectionOutputs();
  void flushSections();
  bool analytic_ = true;
  KvSmartPtr<KvStreamBuf> clipLog_;
  // Makes the clipper on first use, bound to the context and set as asked so far.
  KvGiOrthoClipperExImpl& ensureClipper();
};

// Installs the pseudo-constructor of KvGiModelToViewProc on its class object (registered by the
// graphics interface module); nothing while the class is not registered.
void kvgiInstallModelToViewProc();

#endif  // KV_GI_MODEL_TO_VIEW_PROC_IMPL_H
