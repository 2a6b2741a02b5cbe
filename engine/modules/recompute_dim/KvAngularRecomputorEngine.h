// The plane geometry of angular dimensions (three-point and two-line) and of arc-length
// dimensions: the measured angle, the dimension arc, arrowhead directions, the fit of text and
// arrowheads between the extension lines, the short arcs beyond outside arrowheads, the gap the
// text cuts out of the arc, and where the text goes. Angles are radians about +Z; an angle
// "between" two arc ends is always tested relative to the sweep, since an arc that crosses +X
// has its start angle above its end angle.
#ifndef KV_ANGULAR_RECOMPUTOR_ENGINE_H
#define KV_ANGULAR_RECOMPUTOR_ENGINE_H

#include <vector>

#include "KvGeTolerance.h"
#include "KvRecomputorEngine.h"

// An arc of the plane: centre, radius and the counter-clockwise sweep from start to end.
struct KvDimPlaneArc {
  KvGePoint3d centre;
  double radius = 0.0;
  double start = 0.0;
  double end = 0.0;
};

// The counter-clockwise angle from a to b about +Z in [0, 2 pi); 0 when either is null.
double kvCcwAngle(const KvGeVector3d& a, const KvGeVector3d& b);
// The unsigned angle between a and b in [0, pi]; 0 when either is null.
double kvAngleBetween(const KvGeVector3d& a, const KvGeVector3d& b);
// p turned by angle about centre (in the plane).
KvGePoint3d kvTurnedAbout(const KvGePoint3d& p, const KvGePoint3d& centre, double angle);
// The angle a lies on the counter-clockwise sweep from start to end (ends included).
bool kvAngleInSweep(double a, double start, double end);
// The crossings of the segment a-b with the arc (circle part within the sweep), appended.
void kvSegmentArcCrossings(const KvGePoint3d& a, const KvGePoint3d& b, const KvDimPlaneArc& arc,
                           std::vector<KvGePoint3d>& out);
// The crossing of two segments; false when they do not meet (parallel segments never do).
bool kvSegmentsCross(const KvGePoint3d& a1, const KvGePoint3d& a2, const KvGePoint3d& b1,
                     const KvGePoint3d& b2, KvGePoint3d* at = nullptr);
// The four edges (left, top, right, bottom) of a rectangle of the given extents turned by
// angle about pivot, as start/end pairs.
void kvFrameEdges(double minX, double minY, double maxX, double maxY, const KvGePoint3d& pivot,
                  double angle, KvGePoint3d (&edges)[4][2]);
// The tolerance of the arc-length layout's line and circle crossings for a measured arc about
// centre: the default one, or 1e-8 for points and vectors once centre lies beyond 1e6 in x or y.
KvGeTolerance kvArcLenIntersectionTolerance(const KvGePoint3d& centre);
// The crossing of the line through p along d with the circle (c, r) nearer to `near` (z 0),
// found within tol (a line that misses the circle by no more than tol touches it); false when
// there is none, the direction is null or the radius is not positive.
bool kvLineCircleNearest(const KvGePoint3d& p, const KvGeVector3d& d, const KvGePoint3d& c,
                         double r, const KvGePoint3d& near, const KvGeTolerance& tol,
                         KvGePoint3d& out);

class KvAngularRecomputorEngine : public KvRecomputorEngine {
 public:
  KvAngularRecomputorEngine();
  void transformToPlane(const KvGeMatrix3d& matrix) override;
  // The base parameters, then the angles the trims take up on the arc.
  void setArrowParams(double trim1, double trim2, double length, bool flipped1,
                      bool flipped2) override;
  void moveTextWithDimLine(double arrowLen) override;
  void moveTextWithLeader(double arrowLen, double extension) override;
  void moveTextFree(double extension) override;

  virtual KvGeVector3d midDirection() const { return middleDirection; }
  virtual double computeMeasurement() { return 0.0; }
  virtual void computeDimensionArc() {}
  virtual void computeExtensionDirections() {}
  virtual void placeTextAtDefault(double extension);
  virtual void applyVerticalPlacement();

  void orientExtensionLines();
  void resolveArrowInward();
  void computeArrowDirections();
  double chordAngleOnArc(double chord) const { return chordAngle(chord, radius); }
  void computeArcAngles();
  void arcPointFromMovedText();
  void computeDrawnArcAngles();
  void computeOutsideArcs(double arrowLen, bool suppressOutside);
  void computeTextGapAngles();
  void computeFit(bool testText, bool testArrows, bool withGap);
  bool textFitsBetween(const KvGePoint3d& point1, const KvGePoint3d& point2) const;
  void decideFit(int32_t atfit, bool textInsideForced);
  void computeTextGap(bool includeSymbol);
  void intersectTextWithOuterArc(std::vector<KvGePoint3d>& points);
  bool extendArcToMovedText(int16_t mode);
  void storeArcPointAwayFromText();
  bool arrowChordCrossesText() const;
  void flipArrowsOverText();

  void placeDefaultText(int16_t mode, double extension);
  void lengthenForAlignedText();
  void placeTextBesideArrows();
  void placeTextBesideOutsideArrows();
  void placeTextBeyondExtensionLine(double offset, double extraAngle);
  void placeTextOutsideArc(int16_t mode);
  void orientTextForReading();
  // The text frame's edges turned about textMiddle by textRotation.
  void frameEdges(KvGePoint3d (&edges)[4][2]) const;
  // The text rectangle of textWidth(true) by textHeight(true) around textMiddle, turned by
  // textRotation unless the text reads horizontally inside.
  void textRectangleEdges(KvGePoint3d (&edges)[4][2], bool turn) const;

  KvGePoint3d centre, arcCentre, arcPoint, arcMiddle;
  KvGeVector3d middleDirection{0, 1, 0};
  double startAngle = 0.0, endAngle = 0.0;
  double textGapStart = 0.0, textGapEnd = 0.0;
  double drawnStart = 0.0, drawnEnd = 0.0;
  double totalAngle = 0.0;
  double radius = 0.0;
  double originDistance = 0.0;
  double textBreakEnd = 0.0, textBreakStart = 0.0;
  double arrowAngle1 = 0.0, arrowAngle2 = 0.0;
  double gapAngle = 0.0;
  KvDimPlaneArc outsideArc1, outsideArc2;
  bool outsideArc1Valid = false, outsideArc2Valid = false;
  double movedTextArcStart = 0.0, movedTextArcEnd = 0.0;
};

class Kv3PointAngularRecomputorEngine : public KvAngularRecomputorEngine {
 public:
  double computeMeasurement() override;
  void computeDimensionArc() override;
  void computeExtensionDirections() override;
  void placeTextAtDefault(double extension) override;
};

class Kv2LineAngularRecomputorEngine : public Kv3PointAngularRecomputorEngine {
 public:
  void computeExtensionDirections() override;
  void placeTextAtDefault(double extension) override;

  bool drawExtLine1 = true, drawExtLine2 = true;
  bool linesExchanged = false;
};

// The arc-length engine: the dimension arc concentric with the measured arc (a sweep of a quarter
// turn or more) or moved along the bisector with parallel extension lines, and the arc symbol.
class KvArcLenRecomputorEngine : public KvAngularRecomputorEngine {
 public:
  void measureInspectionTexts(KvDbMText* label, KvDbMText* rate, bool force) override;
  void computeTextFrame(bool includeSymbol) override;
  KvGeVector3d midDirection() const override;
  double computeMeasurement() override;
  void computeDimensionArc() override;
  void computeExtensionDirections() override;
  void placeTextAtDefault(double extension) override;
  virtual void measureTextWithSymbol(KvDbMText* text, bool force);
  void buildArcSymbol();
  void placeArcSymbol(const KvDbMText* text);

  int16_t arcSymbolKind = 2;
  KvDimPlaneArc symbolArc;
  bool symbolArcValid = false;
};

#endif  // KV_ANGULAR_RECOMPUTOR_ENGINE_H
