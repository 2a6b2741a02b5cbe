// The geometry engine of aligned and rotated dimensions: the dimension line from the three
// definition points, the fit of text and arrowheads between the extension lines, the text at its
// default position or where the user moved it (with the dimension line, with a leader, or
// alone), and the pieces of the dimension line, its outside stubs and its jog symbol.
#ifndef KV_ALIGNED_RECOMPUTOR_ENGINE_H
#define KV_ALIGNED_RECOMPUTOR_ENGINE_H

#include <vector>

#include "KvRecomputorEngine.h"

class KvAlignedRecomputorEngine : public KvRecomputorEngine {
 public:
  // Also carries the dimension-line point into the plane; the elevation of extOrigin1 is kept.
  void transformToPlane(const KvGeMatrix3d& matrix) override;
  void moveTextWithDimLine(double arrowLen) override;
  void moveTextWithLeader(double arrowLen, double extension) override;
  void moveTextFree(double extension) override;
  virtual void placeTextAtDefault(double extension);
  virtual void applyVerticalPlacement();

  void computeDimLineGeometry(double obliqueAngle, bool isRotated, double rotation);
  void computeFit(bool withText, bool withArrows, bool withGap);
  void decideFit(int32_t fitMode, bool textInsideForced);
  void placeDefaultText(int16_t mode, double extension);
  void placeTextBeyondExtLine();
  void placeTextOutside(double trim);
  void placeTextOutsideHorizontal();
  void placeTextOverDimLine(int16_t mode, double extension);
  double frameChordAlongDimLine();
  double frameChordHorizontal();
  int intersectTextFrame(KvGePoint3d& first, KvGePoint3d& second, bool alongDimLine) const;
  void makeTextReadable();
  void computeOffsetDirection();
  double verticalOffset() const;
  double frameExtentAlongOffset() const;
  void extendExtLineForText();
  void classifyMovedText();
  void moveDimLineThroughText(const KvGePoint3d& textPoint);
  bool classifyLeaderText();
  void attachLeader(const KvGePoint3d& attach, const KvGeVector3d& landing, bool centred);
  void attachLeaderHorizontal(const KvGePoint3d& anchor, const KvGePoint3d& elbow);
  void drawOutsideLineToText(const KvGePoint3d& start, double length);
  void classifyFreeText();
  void breakDimLineAtText();
  void computeArrowDirections();
  void computeDimLineSegments();
  void cutDimLineAtText();
  void computeOutsideStubs(bool suppressOutsideLines, double lineExtension);
  bool computeJogSymbol(KvGePoint3d& jogPoint, double heightFactor,
                        std::vector<KvGePoint3d>& points, const KvDbMText* lowerText,
                        bool suppressed1, bool suppressed2);

  // The dimension-line frame: x along dimLineDir from dimLineMiddle, y 90 degrees to the left.
  double localX(const KvGePoint3d& p) const;
  double localY(const KvGePoint3d& p) const;
  // The arrowheads fit on the line (after computeTextFrame).
  void arrowFitRule();

  double frameChord = 0.0;
  bool frameChordValid = false;
  KvGeVector3d landingDirection{1, 0, 0};
  bool dimLineHorizontal = false;
  KvGePoint3d dimLinePoint, dimLineMiddle, dimLineStart, dimLineEnd, breakStart, breakEnd;
  KvGeVector3d dimLineDir{1, 0, 0}, extLineDir{0, 1, 0};
  KvGePoint3d outsideStub1Start, outsideStub1End;
  bool hasOutsideStub1 = false;
  KvGePoint3d outsideStub2Start, outsideStub2End;
  bool hasOutsideStub2 = false;
  bool oneHalfSuppressed = false;
  bool justifiedTextFits = true;
  double elevation = 0.0;
  bool hasJogPiece = false;
  KvGePoint3d jogPieceStart, jogPieceEnd;
  bool detachedText = false;
  bool textAwayFromLine = false;
  int32_t fitMode = 0;
  bool textOnFirstSide = false;
};

#endif  // KV_ALIGNED_RECOMPUTOR_ENGINE_H
