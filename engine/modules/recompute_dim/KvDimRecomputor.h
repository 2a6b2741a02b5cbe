// The base of the recomputors: a short-lived object that copies what it needs of one dimension,
// computes its measurement, turns it into the text of the block (the measurement text) and offers
// the entity-building steps that every kind's block builder shares. The dimension variables are
// never kept here: every operation reads them from the working style record it is handed.
#ifndef KV_DIM_RECOMPUTOR_H
#define KV_DIM_RECOMPUTOR_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvCmColor.h"
#include "KvDbObjectId.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDimStyleTableRecord;
class KvDbDimVarSet;
class KvDbDimension;
class KvDbDimensionObjectContextData;
class KvDbEntity;
class KvDbMText;
class KvRecomputorEngine;

using KvDbEntityArray = std::vector<KvSmartPtr<KvDbEntity>>;

class KvDimRecomputor {
 public:
  KvDimRecomputor();
  virtual ~KvDimRecomputor();
  KvDimRecomputor(const KvDimRecomputor&) = delete;
  KvDimRecomputor& operator=(const KvDimRecomputor&) = delete;

  // Reads the dimension's common values (contextData: the annotation-scale representation whose
  // block is being built, or null).
  virtual void getDimParams(const KvDbDimension* dimension,
                            const KvDbDimensionObjectContextData* contextData);
  // Writes the text position back: to the representation when one is given (its plane x, y),
  // else to the dimension.
  virtual void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData);
  // What a representation holds for its own scale: text position and rotation, whether the text
  // is user-placed, the arrowhead flips, and the fixed extension-line length DIMFXL / scale (the
  // DIMFXL * DIMSCALE already set stays when the scale cannot be had or is 0).
  void takeContextParams(const KvDbDimensionObjectContextData& contextData, double dimfxl);
  virtual void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) = 0;
  virtual void preprocessDimPoints(const KvDbDimStyleTableRecord& style) = 0;
  virtual void computeMeasurement(const KvDbDimStyleTableRecord& style) = 0;
  // The whole text of the dimension for `measurement` and `textOverride`.
  virtual void composeDimensionText(KvString& out, const KvDbDimVarSet& vars) const;
  void composeDimensionText(KvString& out, const KvDbDimStyleTableRecord& style) const;
  // rotated 0, aligned 1, 2-line angular 2, diametric 3, radial 4, 3-point angular 5,
  // ordinate 6, arc length 8, large radial 9.
  virtual int16_t dimensionTypeCode() const = 0;
  // One number in one unit mode (1 scientific, 2 decimal, 3 engineering, 4 architectural,
  // 5 fractional, 6 decimal with the user's separators, 7 unstacked fractional); out is left
  // as it was for any other mode.
  virtual void formatMeasurement(KvString& out, double value, int16_t unitMode, int16_t precision,
                                 double roundoff, uint8_t zeroSuppression, KvChar decimalSeparator,
                                 int16_t fractionFormat, bool escapedInlineFractions,
                                 bool inlineFractions, double stackHeightFactor) const;
  // The text of one system of units: the value with prefix and suffix, or the limits, and the
  // tolerance.
  virtual void buildMeasurementText(KvString& out, bool limits, bool tolerance, double value,
                                    int16_t unitMode, double minusTolerance, double plusTolerance,
                                    uint8_t toleranceZeroSuppression,
                                    double toleranceHeightFactor, int16_t tolerancePrecision,
                                    double roundoff, KvChar decimalSeparator,
                                    int16_t fractionFormat, double textHeight,
                                    uint8_t zeroSuppression, int16_t precision,
                                    const KvString& postfix, bool isPrimary,
                                    bool alternateOn) const;

  // --- shared block building ----------------------------------------------------------------------

  // The dimension's text entity; stays null when the text override is exactly one space.
  void createDimensionText(KvSmartPtr<KvDbMText>& out, const KvDbDimStyleTableRecord& style) const;
  // A new MText with the dimension's text settings and no contents.
  void setupDimensionText(KvSmartPtr<KvDbMText>& out, const KvDbDimStyleTableRecord& style) const;
  void createInspectionTexts(KvSmartPtr<KvDbMText>& label, KvSmartPtr<KvDbMText>& rate,
                             const KvDbDimStyleTableRecord& style) const;
  void tagWithIndex(KvDbEntity* entity, int16_t index) const;
  static void removeIndexTag(KvDbEntity* entity);
  static int16_t readIndexTag(const KvDbEntity* entity);
  bool needsEntityIndices(const KvDbDimension* dimension);
  // Answers false, adding nothing, when the line would have no length (an origin on the
  // dimension line with no offset and no extension): such a line draws only a dot.
  bool buildExtensionLine(const KvGePoint3d& from, const KvGePoint3d& to,
                          KvDbEntityArray& entities, const KvDbDimStyleTableRecord& style,
                          double extra, const KvGeVector3d& fallbackDirection,
                          double obliqueAngle) const;
  // False when the line is suppressed or has no length; the linetype goes to the new line only.
  bool addExtensionLine1(const KvGePoint3d& from, const KvGePoint3d& to, KvDbEntityArray& entities,
                         const KvDbDimStyleTableRecord& style, double extra,
                         const KvGeVector3d& fallbackDirection) const;
  bool addExtensionLine2(const KvGePoint3d& from, const KvGePoint3d& to, KvDbEntityArray& entities,
                         const KvDbDimStyleTableRecord& style, double extra,
                         const KvGeVector3d& fallbackDirection) const;
  void addArrowhead(const KvGePoint3d& tip, const KvGeVector3d& direction,
                    KvDbEntityArray& entities, const KvDbDimStyleTableRecord& style,
                    KvDbObjectId blockId) const;
  void addArrowhead1(const KvGePoint3d& tip, const KvGeVector3d& direction,
                     KvDbEntityArray& entities, const KvDbDimStyleTableRecord* style) const;
  void addArrowhead2(const KvGePoint3d& tip, const KvGeVector3d& direction,
                     KvDbEntityArray& entities, const KvDbDimStyleTableRecord* style) const;
  void addTextFrame(const KvDbDimStyleTableRecord& style, const KvDbMText* text,
                    KvDbEntityArray& entities) const;
  void addInspectionFrame(const KvDbDimStyleTableRecord& style, KvRecomputorEngine& engine,
                          KvDbEntityArray& entities) const;
  // The inspection frame, then the text at the frame's middle (turned to textDirection when
  // one is given) and the label and rate at their places along labelDirection.
  void addInspectionTexts(const KvDbDimStyleTableRecord& style, KvRecomputorEngine& engine,
                          KvDbMText* text, KvDbMText* label, KvDbMText* rate,
                          const KvGeVector3d* textDirection, const KvGeVector3d& labelDirection,
                          KvDbEntityArray& entities) const;
  // The crossings of the segment a-b with the edges x = min.x, x = max.x, y = min.y and
  // y = max.y of the box, in that order (2D, z 0); a crossing of a horizontal edge already found
  // on a vertical one (a corner) is not added again unless each edge is to count its own.
  static void clipSegmentToBox(const KvGePoint3d& a, const KvGePoint3d& b,
                               const KvGeExtents3d& box, std::vector<KvGePoint3d>& out,
                               bool cornerOncePerEdge = false);
  KvDbObjectId defpointsLayerId() const;
  void horizontalAxes(KvGeVector3d& xAxis, KvGeVector3d& yAxis) const;

  // Block pieces with the dimension-line properties (DIMCLRD, DIMLWD, the dimension-line
  // linetype, the linetype scale and the transparency); tag < 0 leaves the piece untagged.
  void addDimLine(KvDbEntityArray& entities, const KvDbDimStyleTableRecord& style,
                  const KvGePoint3d& from, const KvGePoint3d& to, int16_t tag) const;
  // Angles above 2 pi are reduced once; a radius within 1e-10 of zero makes no arc.
  KvSmartPtr<KvDbEntity> addDimArc(KvDbEntityArray& entities, const KvDbDimStyleTableRecord& style,
                                   const KvGePoint3d& centre, double radius, double start,
                                   double end, int16_t tag) const;
  // A definition point: colour by block, layer "Defpoints", the dimension's transparency.
  void addDefinitionPoint(KvDbEntityArray& entities, const KvGePoint3d& planePoint,
                          const KvDbObjectId& layer) const;
  // The arrow blocks of the two ends (DIMBLK1/DIMBLK2 with DIMSAH, else DIMBLK).
  static void arrowBlocks(const KvDbDimStyleTableRecord& style, KvDbObjectId& block1,
                          KvDbObjectId& block2);
  KvGePoint3d planeToWorld(const KvGePoint3d& planePoint) const;
  KvGePoint3d worldToPlane(const KvGePoint3d& worldPoint) const;

  // --- fields -------------------------------------------------------------------------------------

  double measurement = 0.0;
  KvString textOverride;
  KvDbObjectId linetypeId;
  double linetypeScale = 0.0;
  int16_t lineWeight = 0;
  uint32_t transparency = 0;
  KvGeVector3d normal{0.0, 0.0, 0.0};
  KvGePoint3d dimLinePoint;
  bool textUserPositioned = false;
  KvGePoint3d textPosition;
  double horizontalDirection = 0.0;
  double textRotation = 0.0;
  KvDbDatabase* database = nullptr;
  double linearScale = 0.0;
  bool toleranceAlignDecimal = false;
  int32_t lineSpacingStyle = 0;
  double lineSpacingFactor = 0.0;
  int32_t textAttachment = 0;
  int16_t textFill = 0;
  KvCmColor textFillColor;
  bool fixedExtLineOn = false;
  double fixedExtLineLength = 0.0;
  KvDbObjectId dimLinetypeId, extLine1LinetypeId, extLine2LinetypeId;
  bool flipArrow1 = false, flipArrow2 = false;
  bool isInspection = false;
  int32_t inspectionFlags = 0;
  KvString inspectionLabel, inspectionRate;
  bool textPositionFromContext = false;
  bool tagEntities = false;
};

// An arrowhead block that leaves the dimension line its full length (no trim): a null block
// (the default closed arrow) does not.
bool kvIsNoSpaceArrowhead(const KvDbObjectId& block);
// A representation at another annotation scale places the dimension by its own kind points:
// the point at index from the context data when one is given and holds it, else fallback.
KvGePoint3d kvContextPoint(const KvDbDimensionObjectContextData* context, int32_t index,
                           const KvGePoint3d& fallback);
// Writes the point into the context data when one is given and holds that index; false when the
// dimension itself takes it.
bool kvPutContextPoint(KvDbDimensionObjectContextData* context, int32_t index,
                       const KvGePoint3d& point);

// --- the number writers of the unit modes (free of any recomputor state) ---------------------------

// The value on the rounding increment (ties to the even multiple), then on the precision's step.
// Precisions outside 0..8 (files carry any number) count as the nearest end.
double kvRoundToIncrement(double value, double roundoff, int16_t precision);
void kvFormatDecimal(KvString& out, bool suppressLeading, bool suppressTrailing, int16_t precision,
                     double value, double roundoff, KvChar separator);
void kvFormatScientific(KvString& out, int16_t precision, double value, double roundoff);
void kvFormatArchitectural(KvString& out, int16_t precision, double value, double roundoff,
                           int16_t fractionFormat, bool escaped, bool inlineFractions,
                           bool suppressZeroFeet, bool suppressZeroInches,
                           double stackHeightFactor);
void kvFormatFractional(KvString& out, int16_t precision, double value, double roundoff,
                        int16_t fractionFormat, bool escaped, bool inlineFractions,
                        double stackHeightFactor);
// "%%U"/"%%u" alternating "\L" and "\l", "%%O"/"%%o" alternating "\O" and "\o"; every other
// "%%" sequence is copied.
KvString kvConvertControlCodes(const KvString& text);
// The digits before the separator grouped in threes with the group mark (none for 0).
KvString kvGroupThousands(const KvString& number, KvChar separator, KvChar group);

#endif  // KV_DIM_RECOMPUTOR_H
