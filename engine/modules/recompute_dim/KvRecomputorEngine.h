// The plane geometry of a dimension block: a working record that a block builder fills with the
// dimension's points and effective style values, with the operations that measure the text,
// decide whether text and arrowheads fit and place the text. Everything is in the dimension's
// plane (z = 0 after transformToPlane); one engine lives on the builder's stack for one rebuild.
#ifndef KV_RECOMPUTOR_ENGINE_H
#define KV_RECOMPUTOR_ENGINE_H

#include <cstdint>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxObject.h"

class KvDbMText;
using KvDbMTextRef = KvSmartPtr<KvDbMText>;

// The empty extents (minimum 1e20, maximum -1e20 on each axis).
inline KvGeExtents3d kvEmptyExtents() { return KvGeExtents3d(); }

class KvRecomputorEngine {
 public:
  KvRecomputorEngine() = default;

  virtual void transformToPlane(const KvGeMatrix3d& matrix);
  virtual void setArrowParams(double trim1, double trim2, double length, bool flipped1,
                              bool flipped2);
  // Unless force, nothing when the extents are already well-formed.
  virtual void measureText(KvDbMText* text, bool force, bool keepSplitSize);
  virtual void measureInspectionTexts(KvDbMText* label, KvDbMText* rate, bool force);
  virtual void computeTextFrame(bool unused = false);
  virtual double rotatedFrameWidth() const;
  virtual double textHeight(bool withGap) const;
  virtual double textWidth(bool withGap) const;
  // Stores the mode and hands over to the mode's placement (0, 1, 2); other modes do nothing
  // else.
  virtual void placeMovedText(int16_t mode, double arrowLength, double extension);
  virtual void moveTextWithDimLine(double) {}
  virtual void moveTextWithLeader(double, double) {}
  virtual void moveTextFree(double) {}
  // Positions the lower text below the main text; with a frame, the four corners around both.
  virtual void placeLowerText(KvDbMText* lower, std::vector<KvGePoint3d>& frameCorners);

  // gap becomes |gap|; a negative gap asks for a frame.
  void setTextParams(int16_t justify, int16_t vertical, double gapValue);
  void setInspectionParams(bool label, bool rate, bool shaped);
  void applyFitRule(int32_t fitMode);
  double totalTextWidth() const;
  double maxTextHeight() const;
  // Splits the text at its last "\X": a new lower text, or null when it is not split into two
  // entities.
  KvDbMTextRef splitTextAtX(KvDbMText* text, int16_t moveMode, bool userPositioned,
                            double rotation, bool forceLineBreak);
  static double chordAngle(double chord, double radius);

  int16_t justification = 0;
  int16_t verticalPosition = 0;
  int16_t moveMode = 0;
  double gap = 0.0;
  bool framed = false;
  double arrowTrim1 = 0.0, arrowTrim2 = 0.0, arrowLength = 0.0;
  bool arrowFlipped1 = false, arrowFlipped2 = false;
  bool arrowInward1 = true, arrowInward2 = true;
  bool inspectionLabel = false, inspectionRate = false, inspectionShaped = false;
  KvGePoint3d extOrigin1, extOrigin2;
  KvGePoint3d dimLineEnd1, dimLineEnd2;
  KvGeVector3d extLineDir1{1, 0, 0}, extLineDir2{1, 0, 0};
  KvGeVector3d arrowDir1{1, 0, 0}, arrowDir2{1, 0, 0};
  KvGePoint3d arrowTip1, arrowTip2;
  bool arrowsInside = true, textInside = true;
  bool bothFit = false, textFits = false, preferTextInside = true, arrowsFit = false;
  KvGePoint3d textPosition, textMiddle;
  KvGeVector3d textDirection{1, 0, 0};
  double textRotation = 0.0;
  bool textRotated = false;
  KvGeVector3d offsetDirection{0, 1, 0};
  KvGePoint3d labelPosition, ratePosition;
  bool textOnLine = true;
  KvGeExtents3d textExtents, textFrame, labelExtents, rateExtents;
  bool userPositioned = false;
  KvGePoint3d outsideLineStart, outsideLineEnd;
  bool hasOutsideLine = false;
  int16_t dimLineLayout = 2;
  KvGePoint3d leaderTextEnd, leaderElbow, leaderAnchor;
  bool hasLeader = false;
  KvGeVector3d horizontalAxis{1, 0, 0}, verticalAxis{0, 1, 0};
  bool textInsideHorizontal = false, textOutsideHorizontal = false;
  double textVerticalOffset = 0.0;
  bool textHorizontal = false;
  bool textSplit = false, hasLowerText = false;
  double lowerTextHeight = 0.0, mainTextHeight = 0.0, mainTextWidth = 0.0;
};

// --- plane helpers shared by the engines and the builders -----------------------------------------

// The direction turned 90 degrees counterclockwise about +Z.
inline KvGeVector3d kvPerp(const KvGeVector3d& v) { return {-v.y, v.x, 0.0}; }
KvGeVector3d kvTurned(const KvGeVector3d& v, double angle);
// The direction angle about +Z in [0, 2pi).
double kvDirectionAngle(const KvGeVector3d& v);
// A unit copy; the zero vector stays zero.
KvGeVector3d kvUnit(const KvGeVector3d& v);
// Same or opposite direction within the kernel tolerance.
bool kvParallel(const KvGeVector3d& a, const KvGeVector3d& b, double tol = 1e-10);
bool kvSameDirection(const KvGeVector3d& a, const KvGeVector3d& b, double tol = 1e-10);
// The meeting point of the lines through a along u and through b along v in the XY plane;
// false (out untouched) for parallel lines.
bool kvIntersectLines2d(const KvGePoint3d& a, const KvGeVector3d& u, const KvGePoint3d& b,
                        const KvGeVector3d& v, KvGePoint3d& out, double tol = 1e-10);
// The line through a along u meets the line through b along v:
// k = (b.y - a.y) v.x - (b.x - a.x) v.y, m = v.x u.y - v.y u.x, a + u k / m. With |m| <= 1e-10
// (parallel lines) a is answered unchanged instead of a point at infinity.
KvGePoint3d kvIntersectPlaneLines(const KvGePoint3d& a, const KvGePoint3d& b, const KvGeVector3d& u,
                                  const KvGeVector3d& v);

#endif  // KV_RECOMPUTOR_ENGINE_H
