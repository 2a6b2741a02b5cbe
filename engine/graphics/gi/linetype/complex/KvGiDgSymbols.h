#ifndef KV_GI_DG_SYMBOLS_H
#define KV_GI_DG_SYMBOLS_H

#include <cstdint>
#include <functional>
#include <memory>

#include "KvGeExtents3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiConveyorNodes.h"
#include "KvGiDgLinetypeRecord.h"
#include "KvGiDrawable.h"
#include "KvGiGeometryRecorderTraits.h"
#include "KvResult.h"

class KvGiConveyorContext;
class KvGiConveyorGeometry;

// The recording of one complex linetype symbol: every primitive and trait change the symbol's
// drawable makes, except shapes, raster images and metafiles, which a symbol does not carry.
class KvGiDgSymContainer : public KvGiGeometryRecorderTraits {
 public:
  // The traits a symbol may bring along: colour, fill type, lineweight, draw flags, secondary
  // colour and lock flags, in the bits of the changed-traits set.
  static constexpr uint32_t kSymbolTraits = 0x1 | 0x8 | 0x10 | 0x1000 | 0x20000 | 0x200000;

  KvGiDgSymContainer() : KvGiGeometryRecorderTraits(nullptr) {}

  // The symbol traits set while the symbol was drawn: those a recorder noted, and those set on
  // the recording's own traits face since it was last bound.
  uint32_t traitMask() const { return noted_ | (changedTraits() & kSymbolTraits); }
  void noteTraits(uint32_t bits) { noted_ |= bits & kSymbolTraits; }
  KvStreamBuf* recording() { return this; }

  void shapeProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, int32_t,
                 const KvGiTextStyle*, const KvGeVector3d*) override {}
  void rasterImageProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t, const KvGePoint2d*, bool, double, double,
                       double) override {}
  void metafileProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                    const KvGiMetafile*, bool, bool) override {}

  uint32_t reserved[2] = {0, 0};

 private:
  uint32_t noted_ = 0;
};

// One recorded symbol. It is drawn only by replay: its own drawing operations draw nothing.
class KvGiDgSymDrawable : public KvGiDrawable {
 public:
  // A new symbol with an empty recording, counted from 1.
  static KvSmartPtr<KvGiDgSymDrawable> create();

  // eOk with the extents of the recorded geometry, eNotApplicable while there are none.
  KvResult getGeomExtents(KvGeExtents3d& extents) const;
  void setExtents(const KvGeExtents3d& extents) { extents_ = extents; }
  KvGiDgSymContainer& container() const { return *container_; }
  // Draws drawable once into the recording and the extents; true when what it drew has extents.
  // A drawable that raises while drawing leaves no recording worth keeping: false.
  bool record(const KvGiDrawable* drawable, KvGiContext* context);

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { gsNode_ = node; }
  KvGsCache* attachedGsNode() const override { return gsNode_; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
  uint32_t onViewportDrawFlags(KvGiViewportDraw*) const override { return 0; }

 protected:
  KvGiDgSymDrawable() : container_(std::make_unique<KvGiDgSymContainer>()) {}

 private:
  KvGsCache* gsNode_ = nullptr;
  KvGeExtents3d extents_;
  std::unique_ptr<KvGiDgSymContainer> container_;
};

// The vectorizer a symbol is drawn through once: its output reaches the symbol's recording and an
// extents accumulator. The symbol traits in force at every primitive are written into the
// recording ahead of it, so the replay sets them in the same order. A symbol trait counts as the
// symbol's own once its setter is called, even with the value already in force: the replay then
// shows that value instead of the node's.
class KvGiDgSymRecorder : public KvGiBaseVectorizer {
 public:
  // Raises eNotInitializedYet when the accumulator's or the branch's class is not registered,
  // NotThatKindOfClass when it makes something else.
  KvGiDgSymRecorder();
  ~KvGiDgSymRecorder() override;

  void attach(KvGiContext* context, KvGiDgSymContainer* target);
  void flushTraits() override;
  // False while nothing with extents was drawn.
  bool getExtents(KvGeExtents3d& extents) const;

 protected:
  void onTraitAssigned(uint32_t bit) override;

 private:
  KvGiDgSymContainer* target_ = nullptr;
  KvSmartPtr<KvGiExtAccum> accumulator_;
  KvSmartPtr<KvGiConveyorEmbranchment> branch_;
  KvGiSubEntityTraitsData synced_;
  // Symbol traits set since the last flush: written at the flush whether they changed or not.
  uint32_t assigned_ = 0;
};

// The traits sink of a symbol replay: lets through to the node's traits only the symbol
// settings the stroke asks to keep, and puts back afterwards what the symbol changed.
class KvGiDgSymReader : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  KvGiDgSymReader(KvGiConveyorContext& context, const KvGiDgSymContainer& container, bool keepColor,
                  bool keepLineweight)
      : context_(context),
        container_(container),
        keepColor_(keepColor),
        keepLineweight_(keepLineweight) {}

  void saveTargetTraits();
  // Writes back what saveTargetTraits read and flushes when a kept trait was touched.
  void restoreTargetTraits();

  void assignColorIndex(int16_t index) override;
  void assignTrueColor(const KvCmEntityColor& color) override;
  void assignFillType(int32_t fillType) override;
  void assignLineWeight(int32_t lineWeight) override;
  void assignDrawFlags(uint32_t flags) override;
  void assignLockFlags(uint32_t flags) override;
  void assignSecondaryTrueColor(const KvCmEntityColor& color) override;

  // Every other trait of a symbol stays out of the node's output.
  void assignLayer(KvGiObjectId) override {}
  void assignLineType(KvGiObjectId) override {}
  void assignSelectionMarker(intptr_t) override {}
  void assignLineTypeScale(double) override {}
  void assignThickness(double) override {}
  void assignPlotStyle(int32_t, KvGiObjectId) override {}
  void assignMaterial(KvGiObjectId) override {}
  void assignMapper(const KvGiMapper*) override {}
  int16_t getColorIndex() const override { return saved_.trueColor.indexValue(); }
  KvCmEntityColor getTrueColor() const override { return saved_.trueColor; }
  KvGiObjectId getLayer() const override { return nullptr; }
  KvGiObjectId getLineType() const override { return nullptr; }
  int32_t getFillType() const override { return saved_.fillType; }
  int32_t getLineWeight() const override { return saved_.lineWeight; }
  double getLineTypeScale() const override { return 1.0; }
  double getThickness() const override { return 0.0; }
  int32_t getPlotStyleType() const override { return 0; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }

 private:
  KvGiConveyorContext& context_;
  const KvGiDgSymContainer& container_;
  bool keepColor_;
  bool keepLineweight_;
  KvGiSubEntityTraitsData saved_;
};

// Opens the drawable that defines a symbol id; null when there is none.
using KvGiDgSymbolOpener = std::function<KvSmartPtr<KvGiDrawable>(uint64_t symbolId)>;

// Records every symbol of the record, in key order, drawn in context. A symbol whose drawable
// cannot be opened, raises while drawing or draws nothing keeps its previous entry (null for a
// fresh one); the others are still recorded.
void kvgiDgRecordSymbols(KvGiDgLinetypeRecord& record, KvGiContext* context,
                         const KvGiDgSymbolOpener& open);

// Replays a recorded symbol into destination with the node's context receiving the symbol's
// kept traits; the context's traits are as before afterwards. A null destination does nothing.
void kvgiDgReplaySymbol(const KvGiDgSymDrawable& symbol, KvGiConveyorGeometry* destination,
                        KvGiConveyorContext& context, bool keepColor, bool keepLineweight);

#endif  // KV_GI_DG_SYMBOLS_H
