// The graphics system's vectorizer as its selection and collision conveyors drive it: the
// drawables of a view drawn into a selection node (each drawable offered by its extents first,
// committed at every marker change and at its end, the whole selection stopped when a reactor
// asks) or into a collision node in its two passes. Views are not kept here yet: the drawables
// of "the view" are the list the caller gives, in selection space (x and y the selection plane).
#ifndef KV_GS_BASE_VECTORIZER_H
#define KV_GS_BASE_VECTORIZER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGiBaseVectorizer.h"

class KvError;
class KvGsBlockRefRecorder;
class KvGsNode;
class KvGsMtContext;
class KvGiSelectProcImpl;
class KvGiVisualStyle;
class KvGsFiler;
class KvGsMaterialNode;
class KvGsPropertiesDirectRenderOutput;
class KvGsViewImpl;
struct KvPsPlotStyleData;
class KvGiSelectionReactor;
class KvGiCollideProcImpl;
class KvGiCollisionReactor;
struct KvGiCollisionSettings;

class KvGsBaseVectorizer : public KvGiBaseVectorizer {
 public:
  // Set while a reactor has stopped the selection: nothing more is drawn. (A bit the base
  // vectorizer's flags leave free.)
  static constexpr uint32_t kSelectionStopped = 0x4000;

  // Recorded geometry into and out of a graphics-cache file; this vectorizer records nothing it
  // could store, so it answers false and null.
  virtual bool saveMetafile(const KvRxObject* geometry, KvGsFiler* filer);
  virtual KvRxObjectPtr loadMetafile(KvGsFiler* filer);
  // What the vectorizer keeps of a material node, in the node's own section of a cache file;
  // this vectorizer keeps nothing of its own, so it answers false to both.
  virtual bool saveMaterialNodeData(const KvGsMaterialNode* node, KvGsFiler* filer);
  virtual bool loadMaterialNodeData(KvGsMaterialNode* node, KvGsFiler* filer);

  // The render mode of the vectorizer's view (0 without one); what is drawn from here on is
  // marked as depending on it (view dependency bit 0x4).
  int32_t readRenderMode();
  static constexpr uint32_t kDependsOnRenderMode = 0x4;
  // The corners of the field of the vectorizer's view in eye coordinates (both at the origin
  // without a view); what is drawn from here on depends on the view's extents (bit 0x8000).
  void fieldCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight);
  static constexpr uint32_t kDependsOnViewExtents = 0x8000;
  uint32_t viewDependencyFlags() const { return viewDependencyFlags_; }
  // The 0x00BBGGRR colour of an index in the palette override when one is set, else in the
  // logical palette of the view's device; an index outside the palette raises eInvalidIndex.
  uint32_t paletteColor(int32_t index) const;
  // Not copied: the colours must outlive the override; null ends it.
  void assignPaletteOverride(const uint32_t* colors, int32_t count);
  // The key under which the device's update manager knows what is drawn now; all ones while
  // none is set.
  uint64_t updateKey() const { return updateKey_; }
  void assignUpdateKey(uint64_t key) { updateKey_ = key; }
  // The self reference of the device of the vectorizer's view when that device keeps an update
  // manager, for the metafiles restored through the vectorizer to take part in it; null without
  // one. This vectorizer keeps no view, so null.
  virtual KvRxObjectPtr updateManagerDeviceReference() const;

  // Selects among the drawables with the points (one point: the unit square from it) in the
  // mode of the selection node; the reactor is told of every hit.
  void select(const std::vector<const KvGiDrawable*>& drawables, const KvGePoint2d* points,
              int32_t count, int32_t mode, KvGiSelectionReactor* reactor);
  // Every drawable against every other.
  void collideAll(const std::vector<const KvGiDrawable*>& drawables,
                  KvGiCollisionReactor* reactor, const KvGiCollisionSettings* settings);
  // The inputs against the checks, or, without checks, against the rest of the drawables (or
  // among themselves with the settings' flag 0x80).
  void collideLists(const std::vector<const KvGiDrawable*>& inputs,
                    const std::vector<const KvGiDrawable*>& checks,
                    const std::vector<const KvGiDrawable*>& drawables,
                    KvGiCollisionReactor* reactor, const KvGiCollisionSettings* settings);
  // The deviation of the tessellation the nodes are given.
  void setSelectionDeviation(double deviation) { deviation_ = deviation; }

  // The view the vectorizer draws; not held: the view outlives the drawing.
  void attachView(KvGsViewImpl* view) { view_ = view; }
  KvGsViewImpl* view() const { return view_; }
  const KvGsView* gsView() const override;
  // Lets the view's viewport properties display the kinds in flags through the output (null:
  // through this vectorizer's geometry); false when the view has no properties.
  bool displayViewportProperties(KvGsPropertiesDirectRenderOutput* output, uint32_t flags);
  // The view draws with the style from here on.
  void assignViewVisualStyle(const KvGiVisualStyle& style);

  // --- drawing a view ---------------------------------------------------------------------
  // Output suppression. While any bit is set, a view's drawing still visits its drawables and
  // resolves their traits, but nothing reaches the conveyor behind the vectorizer and the views
  // skip their own output set-up. Each bit is one caller's reason, so one caller ending its
  // suppression leaves another's in force; the bits are read when a view's drawing starts.
  uint32_t noOutputFlags() const { return noOutputFlags_; }
  void suppressOutput(uint32_t reasons, bool on) {
    noOutputFlags_ = on ? noOutputFlags_ | reasons : noOutputFlags_ & ~reasons;
  }
  bool outputSuppressed() const { return noOutputFlags_ != 0; }
  // How lineweights become pixel widths while a view is drawn: flag bit 0 takes the context's
  // lineweight scale instead of the view's; bit 1 makes the cap and join styles the defaults.
  struct LineweightConfig {
    uint32_t flags = 0;
    double scale = 1.0, plotScale = 1.0;
    int32_t capStyle = 2, joinStyle = 2;
  };
  virtual void applyLineweightConfig(const LineweightConfig& config);
  const LineweightConfig& lineweightConfig() const { return lineweightConfig_; }
  // A lineweight in hundredths of a millimetre as a width in pixels: through the view's table of
  // pixel widths when it has one, else by its lineweight scale; never below one pixel.
  double lineweightToPixels(double lineweight) const;
  // Regenerates and draws the view: clip preparation, start, contents, finish.
  virtual void displayView();
  virtual void prepareViewClip() {}
  virtual void startViewDrawing();
  // Draws every root drawable of the view; a root known only by its id is opened through the
  // drawing context.
  virtual void drawViewContents(bool update);
  virtual void finishViewDrawing();
  // The view's world-to-device matrix times the modelling transform of what is drawn now.
  KvGeMatrix3d geometryToScreenTransform() const;
  // The deviation of kind for the view's device, scaled by factor; 0 without a view.
  double deviationFor(int32_t kind, double factor) const;
  // The plot style the geometry drawn now plots with, while the drawing context plots through a
  // plot style table: the style of its colour's index (1 to 255, a true colour by its nearest
  // index) in a colour-dependent table, the style its traits name in a named one. False, data
  // untouched, when no style applies.
  bool currentPlotStyle(KvPsPlotStyleData& data) const;

  // --- regeneration of cached nodes -----------------------------------------------------
  // Draws the drawable of an entity node for what the node caches of it: the geometry the
  // vectorizer records (null when it records none) and its extents, left invalid when it has
  // none. This vectorizer records nothing and measures the drawable. Called on the thread that
  // regenerates the node; a vectorizer serves one thread at a time.
  virtual KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents);
  // The lineweight level of what the last regenerateDrawable drew: 0 here, where nothing keeps
  // lineweights.
  virtual uint8_t regenLineweightLevel() const { return 0; }
  // The regeneration thread the vectorizer works for; -1 while it works for none.
  int32_t regenThreadIndex() const { return regenThreadIndex_; }
  void assignRegenThreadIndex(int32_t index) { regenThreadIndex_ = index; }
  // The entry of a regeneration thread other than the first: prepares the drawing of the
  // context's model, runs the context's thread body under the recorded thread index and restores
  // what it prepared.
  virtual void runRegenThread(KvGsMtContext& context);
  // What a multithreaded regeneration reports at its end; source is null. Ignored here.
  virtual void onRegenDiagnostic(KvRxObject* source, const KvError& error);

  // --- recording a block reference's pieces -----------------------------------------------
  // What a block-reference node records its block through (see KvGsWorldDrawBlockRef.h): the
  // vectorizer's own geometry, its recording, extents accumulator and queries.
  virtual std::unique_ptr<KvGsBlockRefRecorder> createBlockRefRecorder();
  // A piece is recorded between begin and end; end answers what was recorded (null for nothing)
  // and the layer node it was recorded on. This vectorizer records nothing it could replay, so
  // end answers null; a vectorizer with a metafile conveyor records there.
  virtual void beginMetafileRecording();
  virtual KvRxObjectPtr endMetafileRecording(KvGsNode*& layer);
  bool isRecordingMetafile() const { return recording_; }
  // Recording is held off while the nodes of a block's rest are made under a state of their
  // own, and taken up again after.
  virtual void holdMetafileRecording(bool hold) { recordingHeld_ = hold; }
  bool isMetafileRecordingHeld() const { return recordingHeld_; }
  // A nested drawable drawn while a piece is recorded; this vectorizer measures it into the
  // accumulator under the current modelling transform, as regenerateDrawable measures. Not held
  // off recordings count nothing.
  virtual void noteRecordedDrawable(const KvGiDrawable* drawable);
  // The box and the widest lineweight level of what was drawn since the last reset.
  const KvGeExtents3d& accumulatedRegenExtents() const { return regenExtents_; }
  uint8_t accumulatedRegenLineweight() const { return regenLineweight_; }
  void resetAccumulatedRegenExtents() {
    regenExtents_ = KvGeExtents3d();
    regenLineweight_ = 0;
  }
  void accumulateRegenExtents(const KvGeExtents3d& box, uint8_t lineweight);
  // The least and greatest selection markers of what was recorded; both -1 while none is known.
  intptr_t lowestSelectionMarker() const { return markerLow_; }
  intptr_t highestSelectionMarker() const { return markerHigh_; }
  void assignSelectionMarkerLimits(intptr_t low, intptr_t high) {
    markerLow_ = low;
    markerHigh_ = high;
  }
  // A compound of a block drawn by the view as nested drawable number index of the reference
  // being recorded; here it is drawn at once.
  virtual void drawNestedOfReference(const KvGiDrawable* drawable, int32_t index);
  // Whether what is drawn now is shown apart from the rest of its reference.
  bool separateDisplay() const { return separateDisplay_; }
  void assignSeparateDisplay(bool on) { separateDisplay_ = on; }

  bool regenAborted() const override;
  bool drawDrawable(uint32_t attributeFlags, const KvGiDrawable* drawable) override;
  intptr_t swapSelectionMarker(intptr_t marker) override;

 protected:
  // The drawable's extents in its own model space; false when it has none.
  virtual bool drawableExtents(const KvGiDrawable* drawable, KvGeExtents3d& extents);

 private:
  void drawAll(const std::vector<const KvGiDrawable*>& drawables);
  // A reactor's stop, left on the current description by the selection node, becomes the
  // vectorizer's stopped flag.
  void takeStopRequest();
  // Both collision drivers: a node set up for the reactor and settings between the vectorizer
  // and its output while the passes draw, then its detection.
  void collide(KvGiCollisionReactor* reactor, const KvGiCollisionSettings* settings,
               bool allAgainstAll, const std::function<void(KvGiCollideProcImpl&)>& passes);

  uint32_t viewDependencyFlags_ = 0;
  const uint32_t* paletteOverride_ = nullptr;
  int32_t paletteOverrideCount_ = 0;
  KvGiSelectProcImpl* selection_ = nullptr;
  // The description of the drawable whose own drawing is under way: a marker put back when a
  // nested drawable ends is no boundary of it.
  const KvGiDrawableDesc* drawing_ = nullptr;
  double deviation_ = 0.01;
  uint64_t updateKey_ = ~uint64_t(0);
  KvGsViewImpl* view_ = nullptr;
  LineweightConfig lineweightConfig_;
  int32_t regenThreadIndex_ = -1;
  uint32_t noOutputFlags_ = 0;
  bool recording_ = false;
  // Where the output went before a recording sent it nowhere.
  KvGiConveyorGeometry* recordingDestination_ = nullptr;
  bool recordingHeld_ = false;
  bool separateDisplay_ = false;
  KvGeExtents3d regenExtents_;
  uint8_t regenLineweight_ = 0;
  intptr_t markerLow_ = -1;
  intptr_t markerHigh_ = -1;
  // Where the output went before a suppressed drawing sent it nowhere; null while it is not.
  KvGiConveyorGeometry* suppressedDestination_ = nullptr;
};

#endif  // KV_GS_BASE_VECTORIZER_H
