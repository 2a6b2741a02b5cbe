// The plot generator node: the plot style's dash patterns cut every line and outline, its
// patterned fills hatch filled areas, and wide lines become filled outlines with the style's end
// caps and joins (wide circles and arcs filled rings); what needs none of it passes to the
// destination unchanged.
#ifndef KV_GI_PLOT_GENERATOR_IMPL_H
#define KV_GI_PLOT_GENERATOR_IMPL_H

#include <cstdint>
#include <vector>

#include "KvGiConveyorPrimitives.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiLinetypeApplierImpl.h"
#include "KvGiPlotGenerator.h"
#include "KvGiPolylinePieces.h"
#include "KvHatchPatternLine.h"
#include "KvPsFillPatterns.h"
#include "KvResult.h"

class KvPsLinetypes;

class KvGiPlotGeneratorImpl : public KvGiConveyorNodeImpl<KvGiPlotGenerator>,
                              public KvGiGeometrySimplifier {
 public:
  // Widths up to this many device units are thin: never outlined.
  static constexpr double kThinWidth = 1.25;

  // The plot-style linetype table must give its records: KvError eNotInitializedYet otherwise.
  KvGiPlotGeneratorImpl();
  ~KvGiPlotGeneratorImpl() override;

  void setDeviation(const KvGiDeviation* deviation) override { setDeviationSource(deviation); }
  void setDeviationValues(const KvArray<double>& values) override {
    KvGiGeometrySimplifier::setDeviationValues(values);
  }
  void setDrawContext(KvGiConveyorContext* context) override;
  void enable(bool on) override;
  bool isEnabled() const override { return enabled_; }
  double resolution() const override { return resolution_; }
  void setResolution(double dotsPerInch) override;
  void setPlotStyle(const KvPsPlotStyleData& style) override;
  void setLineweightClient(KvPsLineweightClient* client) override { lineweightClient_ = client; }
  KvPsLineweightClient* lineweightClient() const override { return lineweightClient_; }
  void setPolylineClient(KvPsPolylineClient* client) override { polylineClient_ = client; }
  KvPsPolylineClient* polylineClient() const override { return polylineClient_; }

  const KvPsPlotStyleData& plotStyle() const { return style_; }
  double deviceLineweight() const { return deviceWidth_; }
  bool adaptiveInForce() const { return adaptive_; }
  bool isHiddenLineView() const { return hiddenLine_; }
  // Styles 65 to 72 at resolution / 100.
  const KvArray<KvHatchPatternLine>& fillPattern(int16_t fillStyle) const;

  // --- geometry ------------------------------------------------------------------------------
  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void facePolygonOut(int32_t count, const KvGePoint3d* points,
                      const KvGeVector3d* normal) override;
  // The faces of a simplified mesh, then its edges without edge data, so that the edges take
  // the plot style too.
  void meshFacesOut(int32_t rows, int32_t columns, const KvGiFaceData* faceData) override;
  // Only a polyline client, and only for solid fills (style 64), draws the polyline itself.
  bool takeConstantWidthPolyline(const KvGiPolyline& polyline, double width) override;

  // --- wide lines in device space: filled polygons in the XY plane ---------------------------
  // The smooth outline of a tessellated curve at half width h: one polygon, the right side, the
  // left side back and the first point again, with round joints where the sides open up.
  // eInvalidInput for fewer than two points, eTooFewVertices when every segment is degenerate.
  KvResult drawCurveOutline(int32_t count, const KvGePoint3d* points, double h, bool closed);
  // A cap at a point with its outward direction given (null: only the full disc, cap 4).
  void drawArcEndCap(const KvGePoint3d& at, const KvGeVector3d* direction, int16_t cap,
                     double h);
  // Beyond this many half widths a mitre becomes a bevel.
  static constexpr double kMiterLimit = 10.0;

 protected:
  KvGiConveyorGeometry& target() override {
    return enabled_ ? static_cast<KvGiConveyorGeometry&>(*this) : *destination_;
  }

 private:
  class KvPsSegTaker;
  class KvPsSegTakerLW;
  class KvPsSegTakerLWC;
  friend class KvPsSegTakerLW;
  friend class KvPsSegTakerLWC;

  bool dashed() const { return style_.linetype != 0 && style_.linetype != 31; }
  bool thin() const { return deviceWidth_ <= kThinWidth; }
  bool curvesPass() const { return !dashed() && thin(); }
  // Circles, arcs and ellipses pass as curves only where the context keeps them whole (its
  // wide-segment bit); no context keeps nothing.
  bool analyticCurvesPass() const;
  bool filling() const;
  bool patternedFill() const {
    return style_.fillStyle >= kKvPsFillFirstPattern && style_.fillStyle <= kKvPsFillLastPattern;
  }
  // Cuts the points as one polyline with the plot-style pattern; false when nothing was cut.
  // Wide dashes become filled runs, the first and last with the end style when asked; those of
  // a closed outline take no caps.
  bool cut(int32_t count, const KvGePoint3d* points, int32_t fitMode, bool startCap, bool endCap,
           bool outline);
  void thinOut(int32_t count, const KvGePoint3d* points);
  void adaptiveOut(int32_t count, const KvGePoint3d* points);
  void hatch(int32_t count, const KvGePoint3d* points);
  // The filled outline in fill type 1 with the face-in-wireframe draw flag, both set back.
  void filledOut(std::vector<KvGePoint3d>& outline, const KvGeVector3d& normal,
                 const KvGeVector3d* extrusion);
  bool faceDecisionSimplifies(const KvGiVertexData* vertexData) const;
  // Wide lines in device space: filled polygons in the XY plane.
  void drawWidePolyline(int32_t count, const KvGePoint3d* points, bool closed, int16_t startCap,
                        int16_t endCap, int16_t join);
  void drawEndCap(int32_t count, const KvGePoint3d* points, int32_t index, int16_t cap);
  void drawJoin(const KvGePoint3d& at, const KvGeVector3d& previous, const KvGeVector3d& current,
                const KvGePoint3d& next, int16_t join);
  void drawDot(const KvGePoint3d& at, int16_t cap, int16_t join);
  void drawSegmentQuads(int32_t count, const KvGePoint3d* points, bool closed, int16_t join);
  void sendPolygon(std::vector<KvGePoint3d>& polygon);
  // A negative deviation asks the simplifier for the one at the centre.
  void sampleCircle(const KvGePoint3d& center, const KvGeVector3d& reference, double radius,
                    double from, double sweep, std::vector<KvGePoint3d>& out,
                    double deviation = -1.0) const;
  // Tessellates through the simplifier with the curve flags set, and sets them back.
  template <typename Tessellate>
  void tessellateCurve(bool closed, Tessellate&& tessellate);
  double halfWidth() const { return deviceWidth_ / 2.0; }

  bool enabled_ = true;
  KvPsLineweightClient* lineweightClient_ = nullptr;
  KvPsPolylineClient* polylineClient_ = nullptr;
  double resolution_ = 48.0;
  KvPsPlotStyleData style_;
  double deviceWidth_ = 0.0;
  bool adaptive_ = false;
  bool hiddenLine_ = false;
  // Set while the simplifier tessellates an ellipse or NURBS curve for the node: its runs get
  // smooth outlines, closed when the curve is.
  bool curveInProgress_ = false;
  bool curveClosed_ = false;
  std::vector<KvGePoint3d> closed_, outline_, piece_;
  KvArray<KvHatchPatternLine> fills_[kKvPsFillPatternCount];
  KvPsLinetypes* linetypes_ = nullptr;
  KvStaticRxObject<KvGiLinetypeApplierImpl> applier_;
  // The plot-style pattern as the applier repaired it, for the adaptive rescaling.
  KvGiLinetype pattern_;
};

#endif  // KV_GI_PLOT_GENERATOR_IMPL_H
