// The one object through which a drawable is drawn: the world and viewport draws it is handed,
// their geometry faces, the traits it sets, and the conveyor context the nodes behind ask. It
// resolves by-block and by-layer traits lazily and hands every primitive to a fixed conveyor
// front: model-input connector, model-to-view processor (made by class name), output connector,
// to which the owner attaches its geometry.
#ifndef KV_GI_BASE_VECTORIZER_H
#define KV_GI_BASE_VECTORIZER_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvGiCommonDraw.h"
#include "KvGiConveyorContext.h"
#include "KvGiConveyorNodes.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiDrawableDesc.h"
#include "KvGiDummyViewport.h"
#include "KvGiGeometry.h"
#include "KvGiLayerTraits.h"
#include "KvGiMapper.h"
#include "KvGiMaterialItems.h"
#include "KvGiPathNode.h"
#include "KvGiTextStyle.h"
#include "KvGiViewport.h"

class KvGiBaseVectorizer;

class KvGiByBlockSaveState;
class KvGiLinetypeRedir;

class KvGiBaseVectorizer : public KvGiConveyorContext, public KvGiDeviation {
 public:
  // Vectorizer flags.
  static constexpr uint32_t kSkipViewportDraw = 0x1;
  static constexpr uint32_t kDrawHiddenDrawables = 0x2;
  static constexpr uint32_t kDrawLayerOff = 0x4;
  static constexpr uint32_t kDrawLayerFrozen = 0x8;
  // Set while a drawable is drawn inside a by-block drawable whose attribute flags have 0x85.
  static constexpr uint32_t kInsideByBlockDrawable = 0x10;
  static constexpr uint32_t kInsideAttributes = 0x40;
  static constexpr uint32_t kLayerTraitsOverride = 0x80;
  // Drawables are told silhouettes are not wanted, whatever the context asks.
  static constexpr uint32_t kNoSilhouettes = 0x100;
  // Nested drawing deeper than this is a cycle in a damaged drawing: it stops with a warning.
  static constexpr int32_t kMaxNesting = 128;

  // Raises eNotInitializedYet when the model-to-view processor's or the transform node's class
  // is not registered (or has no pseudo-constructor) and NotThatKindOfClass when it makes
  // something else.
  KvGiBaseVectorizer();
  ~KvGiBaseVectorizer() override;
  KvGiBaseVectorizer(const KvGiBaseVectorizer&) = delete;
  KvGiBaseVectorizer& operator=(const KvGiBaseVectorizer&) = delete;

  // --- the vectorizer's own operations ------------------------------------------------------
  // Null selects the shared default context.
  virtual void bindContext(KvGiContext* context);
  virtual KvGiObjectId loadLayerTraits(KvGiObjectId layer);
  const KvGiLayerTraitsData& currentLayerTraits() const { return layerTaker_; }
  virtual bool layerVisible(KvGiObjectId layer) const;
  // Makes the material current and learns whether it is the by-block (0x20000) or the by-layer
  // (0x40000) material, asking the material itself the first time.
  void updateMaterialState(KvGiObjectId material);
  uint32_t materialFlags() const { return materialFlags_; }
  void markTraitsChanged(uint32_t bits, bool set);
  void markAllTraitsChanged() { changed_ = 0x7FFFFF; }
  // The traits being set, resolved against the current by-block traits, become the by-block
  // traits of what is drawn next, until the state is released: then the by-block traits, the
  // traits being set and the effective ones are what they were.
  KvSmartPtr<KvGiByBlockSaveState> createByBlockSaveState();
  virtual void resolveTraits(const KvGiSubEntityTraitsData* byBlock, KvGiSubEntityTraitsData& r);
  virtual intptr_t swapSelectionMarker(intptr_t marker);
  virtual bool nonPlottableAsOff() const { return false; }
  KvGiConveyorOutput& outputFace() { return output_; }
  // The node that routes what is drawn to the standard or the symbol linetyper, where the owner
  // placed one in its conveyor; held while attached, null detaches it. The vectorizer does not
  // link it: the owner's conveyor does.
  void attachLinetypeStage(KvGiLinetypeRedir* stage);
  KvGiLinetypeRedir* linetypeStage() const;
  // The linetypers of the linetype stage (the symbol one only once made) drop their cached
  // linetype data, so that the next dashes are computed afresh; nothing without a stage.
  void discardLinetypeCaches();
  virtual void beginDrawing();
  virtual void endDrawing();
  virtual uint32_t prepareDrawableTraits(const KvGiDrawable* drawable);
  virtual bool drawDrawable(uint32_t attributeFlags, const KvGiDrawable* drawable);
  bool isDrawableVisible(uint32_t attributeFlags) const;
  intptr_t selectionMarker() const { return marker_; }
  void setDrawContextFlags(uint32_t bits, bool on) {
    drawContextFlags_ = on ? drawContextFlags_ | bits : drawContextFlags_ & ~bits;
  }
  uint32_t vectorizerFlags() const { return flags_; }
  void setVectorizerFlags(uint32_t flags) { flags_ = flags; }
  void setEyeToOutputTransform(const KvGeMatrix3d& matrix);
  // Gives the output stage its transform from the graphics-system view, once per drawing:
  // stage 0 world to eye, stage 2 the unit square onto the view field, stage 3 the view's
  // projected space (views offer no projection matrix yet: it keeps its transform). Without a
  // view the stage stays unprepared and its primitives reach the output untransformed.
  void prepareOutputStage(int32_t stage);
  // Copies the traits into the material traits cache's current record when the material is not
  // the one remembered, or when forced, and remembers the material.
  void setCurrentMaterialTraits(KvGiObjectId material, const KvGiMaterialTraitsData& traits,
                                bool force);
  KvGiMaterialTraitsCache& materialTraitsCache() { return materialTraits_; }
  const KvGeMatrix3d& eyeToOutputTransform() const;
  KvGiModelToViewProc& modelToViewProc() const { return *processor_; }
  const KvGiSubEntityTraitsData& traitsBeingSet() const { return set_; }
  // What each face answers when asked for another interface: the faces together are one
  // drawing object, so any of them answers for the interfaces of all, and for the
  // graphics-system view being drawn for (with a new reference); null otherwise.
  KvRxObject* faceExtension(const KvRxClass* requested) const;
  // Nested drawing refused for depth since the last beginDrawing.
  int32_t nestingRefusals() const { return nestingRefusals_; }

  // The regeneration kind the faces below report: drawing for the screen (2) unless the vectorizer
  // works for another purpose (explode, intersections).
  int32_t regenKind() const { return regenKind_; }
  void setRegenKind(int32_t kind) { regenKind_ = kind; }

  // The faces a drawable is handed.
  KvGiWorldDraw& worldDraw();
  KvGiViewportDraw& viewportDraw();
  KvGiWorldGeometry& worldGeometry();
  KvGiViewportGeometry& viewportGeometry();
  KvGiSubEntityTraits& traitsFace() const;

  // --- conveyor context ----------------------------------------------------------------------
  KvGiContext& drawContext() const override { return *context_; }
  KvGiSubEntityTraits& traits() const override { return traitsFace(); }
  const KvGiSubEntityTraitsData& effectiveTraits() const override;
  const KvGiSubEntityTraitsData& applyEffectiveTraits(const KvGiSubEntityTraitsData& data,
                                                      const KvGeVector3d* fillPlaneNormal) override;
  bool shouldDraw() const override;
  const KvGiDrawableDesc* currentDrawableDesc() const override { return desc_; }
  const KvGiDrawable* currentDrawable() const override { return desc_ ? desc_->drawable : nullptr; }
  const KvGiViewport& viewportInfo() const override;
  const KvGsView* gsView() const override { return nullptr; }
  void flushTraits() override {}
  bool regenAborted() const override;
  const KvGiPathNode* currentPath() const override;
  const KvGiDeviation& deviation() const override { return *this; }
  const KvGiDeviation& modelDeviation() const override { return processor_->modelDeviation(); }
  const KvGiDeviation& eyeDeviation() const override { return processor_->eyeDeviation(); }
  const KvGeMatrix3d& modelToWorldMatrix() const override {
    return processor_->modelToWorldTransform();
  }
  const KvGeMatrix3d& worldToModelMatrix() const override {
    return processor_->worldToModelTransform();
  }
  uint32_t drawContextFlags() const override { return drawContextFlags_; }
  double scaleFactor() const override { return 1.0; }
  // Keeps its own copy of the traits, their mapper and modifiers, and a reference to the fill.
  bool assignByBlockTraits(const KvGiSubEntityTraitsData* byBlock) override;
  bool currentSelectionMarker(intptr_t& marker) const override {
    marker = marker_;
    return true;
  }
  double deviation(int32_t, const KvGePoint3d&) const override { return 0.0; }

  // --- geometry (both faces forward here) ---------------------------------------------------
  virtual void pushTransformMatrix(const KvGeMatrix3d& matrix);
  // Pushes the frame of the plane with this normal (KvGeMatrix3d::ocsToWcsMatrix) as a matrix;
  // a vectorizer that keeps the normal itself overrides it.
  virtual void pushTransformNormal(const KvGeVector3d& normal);
  virtual void popTransform();
  virtual void emitCircle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal);
  virtual void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                       const KvGePoint3d& p3);
  virtual void emitArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                       const KvGeVector3d& startVector, double sweepAngle, int32_t arcType);
  virtual void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                    const KvGePoint3d& p3, int32_t arcType);
  virtual void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                            intptr_t baseMarker);
  virtual void emitPolygon(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal);
  virtual void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t end);
  virtual void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                        const KvGiEdgeData* edges, const KvGiFaceData* faces,
                        const KvGiVertexData* vertexData);
  virtual void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                         const int32_t* faceList, const KvGiEdgeData* edges,
                         const KvGiFaceData* faces, const KvGiVertexData* vertexData);
  virtual void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                        const KvGeVector3d& direction, const KvChar* characters, int32_t length,
                        bool raw, const KvGiTextStyle* style);
  virtual void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                              const KvGeVector3d& direction, double height, double widthFactor,
                              double obliqueAngle, const KvChar* string);
  virtual void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2);
  virtual void emitRay(const KvGePoint3d& base, const KvGePoint3d& through);
  virtual void emitNurbs(const KvGeNurbCurve3d& curve);
  virtual void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                 int32_t arcType);
  virtual bool drawNested(const KvGiDrawable* drawable);
  virtual void pushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended);
  virtual void popClipRegion();
  virtual void emitWorldLine(const KvGePoint3d points[2]);
  virtual void emitImage(const KvGiPixelBlockBGRA32& image, const KvGePoint3d& origin,
                         const KvGeVector3d& u, const KvGeVector3d& v, int32_t transparencyMode);
  virtual void emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves);
  virtual void emitPointSet(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                            const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                            const intptr_t* markers, int32_t pointSize);
  virtual void emitRowOfDots(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step);
  virtual void emitPolygonSet(int32_t groupCount, const int32_t* positionCounts,
                              const KvGePoint3d* positions, const int32_t* vertexCounts,
                              const KvGePoint3d* vertices, const KvCmEntityColor* colors,
                              const void* reserved, const KvCmEntityColor* fillColors,
                              const KvCmTransparency* transparencies);
  virtual void pointCloud(const KvGiPointCloud& cloud);
  // The base ignores it; the extents calculator uses it.
  virtual void declareExtents(const KvGePoint3d corners[2]);
  // Eye (space 1) and device (space 2) primitives pass the output stages, not the processor.
  virtual void emitInSpace(int32_t spaceCode, bool polygon, int32_t count, const KvGePoint3d* points);
  // A drawable that paints its own content into the parallelogram (origin, u, v, in its own
  // coordinates); the viewport geometry face hands it here. Nothing is drawn by default.
  virtual void emitOwnerDraw(const KvGePoint3d& /*origin*/, const KvGeVector3d& /*u*/,
                             const KvGeVector3d& /*v*/, const KvGiDrawable* /*drawable*/,
                             bool /*deviceAligned*/, bool /*allowClipping*/) {}

 protected:
  // The guard every primitive passes: should-draw, abort, the primitive's own argument
  // conditions, then the pending traits are flushed.
  bool guard(bool argumentsHold = true);
  KvGiConveyorGeometry& modelInput() { return modelInput_.destination(); }
  // Extrusion of the effective thickness along a unit normal; null when there is none.
  const KvGeVector3d* extrusionFrom(const KvGeVector3d& normal);
  const KvGeVector3d* extrusionFromPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                          const KvGePoint3d& p3);
  void applyLayerState(KvGiSubEntityTraitsData& r);
  void resetTraits(const KvGiSubEntityTraitsData* byBlock);
  void drawClipFrame(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended);
  void relinkProcessor(bool attach);
  // Each traits setter call of the traits face, with its trait's bit of the changed-traits set,
  // also one that sets the value already in force (which marks nothing changed).
  virtual void onTraitAssigned(uint32_t /*bit*/) {}

  // Faces (declared in the .cpp).
  class TraitsFace;
  class WorldDrawFace;
  class ViewportDrawFace;
  class WorldGeometryFace;
  class ViewportGeometryFace;
  class LayerTakerFaces;

  friend class KvGiByBlockSaveState;
  KvGiSubEntityTraitsData set_;
  KvGiContext* context_;
  mutable KvGiSubEntityTraitsData effective_;
  KvGiObjectId cachedLayer_ = nullptr;
  KvGiObjectId currentLayer_ = nullptr;
  KvStaticRxObject<KvGiLayerTraitsData> layerTaker_;
  uint32_t layerFlags_ = 0x100000;
  struct LayerRecord {
    KvCmEntityColor color;
    int32_t lineWeight;
    int32_t plotStyleType;
    KvGiObjectId plotStyleId;
    KvGiObjectId lineType;
    KvGiObjectId material;
    KvCmTransparency transparency;
    uint32_t flags;
    KvGiObjectId id;
  };
  std::map<KvGiObjectId, LayerRecord> layerCache_;
  KvGiObjectId material_ = nullptr;
  KvGiObjectId byLayerMaterial_ = nullptr;
  KvGiObjectId byBlockMaterial_ = nullptr;
  uint32_t materialFlags_ = 0;
  KvGiMaterialTraitsCache materialTraits_;
  KvGiObjectId materialTraitsId_ = nullptr;
  intptr_t marker_ = 0;
  intptr_t markerToRestore_ = 0;
  KvGiMapper mapper_;
  KvGiDgLinetypeModifiers modifiers_;
  KvSmartPtr<KvGiFill> heldFill_;
  // The by-block traits a played metafile set (assignByBlockTraits).
  KvGiSubEntityTraitsData playedByBlock_;
  KvGiMapper playedMapper_;
  KvGiDgLinetypeModifiers playedModifiers_;
  KvSmartPtr<KvGiFill> playedFill_;
  KvGiTextStyle textStyle_;
  KvGeVector3d extrusion_;
  mutable uint32_t changed_ = 0x7FFFFF;
  bool traitsResetPending_ = true;
  uint32_t attributeFlags_ = 0;
  uint32_t flags_ = kSkipViewportDraw;
  uint32_t drawContextFlags_ = 0;
  int32_t regenKind_ = 2;
  const KvGiSubEntityTraitsData* byBlock_ = nullptr;
  KvGiDrawableDesc* desc_ = nullptr;
  int32_t nesting_ = 0;
  int32_t nestingRefusals_ = 0;

  KvGiConveyorConnector secondInput_;
  KvGiConveyorConnector modelInput_;
  KvGiConveyorConnector output_;
  KvSmartPtr<KvGiModelToViewProc> processor_;
  KvSmartPtr<KvGiLinetypeRedir> linetypeStage_;
  std::array<KvSmartPtr<KvGiXform>, 4> stageNodes_;
  std::array<KvGiConveyorEntryPoint, 4> stageEntries_;
  std::array<bool, 4> stagePrepared_{};
  KvGiConveyorGeometry* savedProcessorDestination_ = nullptr;
  bool processorOnOutput_ = true;
  std::unique_ptr<TraitsFace> traits_;
  std::unique_ptr<WorldGeometryFace> worldGeometry_;
  std::unique_ptr<ViewportGeometryFace> viewportGeometry_;
  std::unique_ptr<WorldDrawFace> worldDraw_;
  std::unique_ptr<ViewportDrawFace> viewportDraw_;
  std::unique_ptr<LayerTakerFaces> layerTakerFaces_;
};

// The scope in which a drawable's resolved traits are the by-block traits of what it draws: made,
// it saves the vectorizer's traits state and installs the new by-block record; destroyed, it puts
// everything back, also when the drawing inside it raised.
class KvGiByBlockSaveState : public KvRxObject {
 public:
  explicit KvGiByBlockSaveState(KvGiBaseVectorizer& vectorizer);
  ~KvGiByBlockSaveState() override;
  KvGiByBlockSaveState(const KvGiByBlockSaveState&) = delete;
  KvGiByBlockSaveState& operator=(const KvGiByBlockSaveState&) = delete;
  const KvGiSubEntityTraitsData& byBlockTraits() const { return block_; }

 private:
  KvGiBaseVectorizer& v_;
  KvGiSubEntityTraitsData savedSet_, savedEffective_;
  const KvGiSubEntityTraitsData* savedByBlock_;
  KvGiMapper savedMapper_;
  KvGiDgLinetypeModifiers savedModifiers_;
  KvSmartPtr<KvGiFill> savedFill_;
  KvGiSubEntityTraitsData block_;
  KvGiMapper blockMapper_;
};

#endif  // KV_GI_BASE_VECTORIZER_H
