// A hatch at one annotation scale: its pattern lines scaled for that scale, the pattern
// direction, the boundary loops and a cache of the strokes evaluated for it; the view data adds
// the view it was evaluated for.
#ifndef KV_DB_HATCH_SCALE_CONTEXT_DATA_H
#define KV_DB_HATCH_SCALE_CONTEXT_DATA_H

#include <vector>

#include "KvDbContextDataClass.h"
#include "KvDbHatch.h"
#include "KvGePoint2d.h"
#include "KvGeVector3d.h"
#include "KvHatchPatternLine.h"

class KvGeMatrix2d;

class KvDbHatchScaleContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  KvArray<KvHatchPatternLine> patternLines;
  double inverseScale = 1.0;
  KvGeVector3d patternDirection{1.0, 0.0, 0.0};
  std::vector<KvDbHatchLoop> loops;
  // Never filed.
  KvArray<KvGePoint2d> strokeStarts;
  KvArray<KvGePoint2d> strokeEnds;
  bool strokesValid = false;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbHatchScaleContextData : public KvDbAnnotScaleObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbHatchScaleContextData)

  KvDbHatchScaleContextData();

  const KvArray<KvHatchPatternLine>& patternLines() const;
  void putPatternLines(const KvArray<KvHatchPatternLine>& lines);
  KvGeVector3d fetchPatternDirection() const;
  void putPatternDirection(const KvGeVector3d& direction);
  int32_t numLoops() const;
  int32_t numStrokes() const;
  // eInvalidIndex outside either stroke array.
  void fetchStroke(int32_t index, KvGePoint2d& start, KvGePoint2d& end) const;
  // Both arrays, shared with this representation (copy-on-write).
  void fetchStrokes(KvArray<KvGePoint2d>& starts, KvArray<KvGePoint2d>& ends) const;
  void putStrokes(const KvArray<KvGePoint2d>& starts, const KvArray<KvGePoint2d>& ends);
  bool strokesValid() const;
  void invalidateStrokes(bool invalidate);
  // Strokes as points, pattern lines (base as a point, offset as a vector, angle turned and
  // dashes scaled by the image of the line's unit direction) and loops.
  void transformBy(const KvGeMatrix2d& matrix);

  // Also from a hatch: its pattern lines, the inverse of this scale's factor and the pattern
  // direction turned by the pattern angle about the normal; loops and strokes stay.
  void assignFrom(const KvRxObject* source) override;
  // The loop count comes from files: loops are read one by one, so a count the record cannot
  // back ends the read with the stream's error.
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // "AcDbHatchObjectContextData": 78 pattern, 40, 10, 90 count, per loop 90, 290 and its
  // geometry. An edge of no kind the format knows is left out and the count says so.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbHatchScaleContextDataImpl* hatchDataImpl() const {
    return static_cast<KvDbHatchScaleContextDataImpl*>(impl());
  }

 protected:
  explicit KvDbHatchScaleContextData(KvDbHatchScaleContextDataImpl* impl);
};

class KvDbHatchViewContextDataImpl : public KvDbHatchScaleContextDataImpl {
 public:
  KvDbObjectId viewId;
  KvGeVector3d viewDirection;
  double viewAngle = 0.0;
  bool viewFlag = false;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
  const KvChar* loadCollectionName() const override;
};

class KvDbHatchViewContextData : public KvDbHatchScaleContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbHatchViewContextData)

  KvDbHatchViewContextData();
  // Only from an object of its own class.
  void assignFrom(const KvRxObject* source) override;
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbHatchViewContextDataImpl* viewDataImpl() const {
    return static_cast<KvDbHatchViewContextDataImpl*>(impl());
  }
};
using KvDbHatchScaleContextDataPtr = KvSmartPtr<KvDbHatchScaleContextData>;
using KvDbHatchViewContextDataPtr = KvSmartPtr<KvDbHatchViewContextData>;

#endif  // KV_DB_HATCH_SCALE_CONTEXT_DATA_H
