// The plane geometry of radial and diametric dimensions: whether text and arrowheads go inside
// the circle, where the text goes (on the line, at the end of a leader length, or where the user
// put it), the pieces of the dimension line inside and outside the circle, the short pieces
// beside flipped arrowheads and the extension arc towards a chord point beyond the measured arc.
// extOrigin1 is the centre (radial) or the far chord point (diametric), extOrigin2 the chord
// point; the layout moves both to the ends of the pieces it lays, and arrowTip1/arrowTip2 keep
// the chord point and definition point 1.
#ifndef KV_RADIAL_RECOMPUTOR_ENGINE_H
#define KV_RADIAL_RECOMPUTOR_ENGINE_H

#include "KvRecomputorEngine.h"

class KvRadialRecomputorEngine : public KvRecomputorEngine {
 public:
  void moveTextWithDimLine(double arrowLen) override;
  void moveTextFree(double extension) override;
  // Replaces the base dispatch by the radial layout of a moved text.
  void placeMovedText(int16_t mode, double arrowLen, double extension) override;

  void computeCenter();
  void computeTextDirection();
  bool isFlatterThan(double limit) const;
  void computeArrowDirections();
  bool isDimLineOutside() const { return !arrowsInside; }
  void decideFit(int16_t mode, int16_t atfit, bool textInsideForced, bool textOutsideForced);
  void placeTextByLeaderLength();
  void placeDefaultText(int16_t mode, double offset);
  bool needsVerticalMove() const;
  double horizontalTextOffset();
  void applyVerticalMove();
  int textFrameCrossings(KvGePoint3d& p1, KvGePoint3d& p2, bool useArrowTips, bool withGap) const;
  double textLengthAlongChord();
  bool decideArrowsByTextCrossing();
  void computeDimLineSegments();
  void completeDefaultLayout(bool textOutsideForced);
  void addFlippedArrowLines();
  bool computeExtensionArc(double start, double end, double extension, double offset);

  void classifyUserText(int16_t mode);
  void placeUserText(int16_t mode);
  void finishUserLayout();
  void extendLinesForFlippedArrows();
  void fitExtensionArc(bool textOutsideForced, bool arcSuppressed, double start, double end);

  KvGePoint3d centre;
  double radius = 0.0;
  KvGePoint3d landingPoint;
  bool isRadial = true;
  KvGePoint3d flipLineAStart, flipLineAEnd;
  bool hasFlipLineA = false, outerPieceAllowed = false;
  double leaderLength = 0.0;
  KvGePoint3d flipLineBStart, flipLineBEnd;
  bool hasFlipLineB = false;
  KvGePoint3d flipLineCStart, flipLineCEnd;
  bool hasFlipLineC = false;
  KvGeVector3d chordDirection{0, 0, 0};
  bool textMovedOffLine = false;
  bool drawSecondArrow = false;
  bool textNearOrigin1 = false;
  int16_t fitMode = 3;
  bool forceTextInside = false;
  int16_t moveModeInput = 0;
  double extArcStart = 0.0, extArcEnd = 0.0;
  bool chordCrossed = false;

 private:
  bool noText() const { return !textExtents.isValidExtents(); }
  // v of the layout: the chord direction in the frame of the horizontal axes.
  KvGeVector3d chordInAxes() const;
  double sideSign() const;
  void layFirstPieceTo(const KvGePoint3d& q);
  void layPieceA(const KvGePoint3d& from, double length);
};

// The engine of the jogged radius dimension: the jog between the line from the displayed centre
// and the line to the chord point, the text along the chord-side piece and its cut.
class KvRadialLargeRecomputorEngine : public KvRecomputorEngine {
 public:
  void transformToPlane(const KvGeMatrix3d& matrix) override;
  void computeJog();
  void orientTextAlongLine();
  void placeDefaultText(int16_t mode);
  void offsetTextForDimtad(int16_t mode);
  void cutLineAtText();
  bool computeExtensionArc(double start, double end, double extension, double offset);

  KvGePoint3d centre, chordPoint, overrideCentre, jogPoint;
  double jogAngle = 1.5707963267948966;
  KvGeVector3d lineDirection{1, 0, 0};
  KvGePoint3d arrowSideStart, jogEndOnChordLine, jogEndOnOverrideLine;
  bool cut = false;
  KvGePoint3d farCut, nearCut;
  int cutCount = 0;
  double extArcStart = 0.0, extArcEnd = 0.0;
};

#endif  // KV_RADIAL_RECOMPUTOR_ENGINE_H
