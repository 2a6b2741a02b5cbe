// The data of a multiline.
#ifndef KV_DB_MLINE_IMPL_H
#define KV_DB_MLINE_IMPL_H

#include <cstdint>
#include <limits>
#include <vector>

#include "KvDbEntityImpl.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDwgFiler;
class KvDbMline;
class KvDbMlineStyle;

struct KvDbMlineLine {
  // Breaks of the area fill, counted like the segment parameters; filed and scaled, not drawn.
  std::vector<double> areaFillParameters;
  // The distance along the miter from the vertex to the element's point, then distances from
  // that point along the direction that alternately start and stop the element's dashes.
  std::vector<double> segmentParameters;
};

struct KvDbMlineVertex {
  KvGePoint3d position;
  KvGeVector3d direction;
  KvGeVector3d miter;
  // One per element of the style, in the style's order.
  std::vector<KvDbMlineLine> lines;
};

class KvDbMlineImpl : public KvDbEntityImpl {
 public:
  static constexpr double kNotComputed = std::numeric_limits<double>::max();

  static KvDbMlineImpl* of(const KvDbMline* mline);

  // The style's offset of the element on the vertex chain, cached.
  double justificationOffset();
  // The "Standard" style of the database, else the first of its multiline style dictionary.
  void applyDefaultStyle();
  // The number of lines becomes the style's element count.
  void syncLineCount();
  void recompute();
  // A style that opens as a multiline style; null when it does not open, KvError for an object
  // of another class.
  KvSmartPtr<KvDbMlineStyle> openStyle() const;

  void readDwgData(KvDbDwgFiler& filer);
  void writeDwgData(KvDbDwgFiler& filer) const;

  void audit(KvDbObject* self, KvAuditInfo& info) override;

  double justificationOffset_ = kNotComputed;
  double scale_ = 1.0;
  KvGePoint3d basePoint_;
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  uint16_t flags_ = 0;
  uint8_t justification_ = 1;
  uint8_t lineCount_ = 0;
  std::vector<KvDbMlineVertex> vertices_;
  KvDbObjectId style_;

 private:
  // False when there is no vertex to update.
  bool updateDirectionsAndMiters(const KvDbMlineStyle& style);
  void fillDefaultParameters(const KvDbMlineStyle& style);
};

#endif  // KV_DB_MLINE_IMPL_H
