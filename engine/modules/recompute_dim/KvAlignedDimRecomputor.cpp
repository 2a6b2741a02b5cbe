#include "KvAlignedDimRecomputor.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "KvAlignedRecomputorEngine.h"
#include "KvDbArrowheads.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionXData.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDimRecomputeUtils.h"
#include "KvError.h"

namespace {

constexpr double kPi = std::numbers::pi;

KvGePoint3d toPlane(const KvGePoint3d& p, const KvGeVector3d& normal) {
  KvGePoint3d q = p;
  return q.applyMatrix(kvdbDimWorldToPlane(normal));
}

KvGePoint3d toWorld(const KvGePoint3d& p, const KvGeVector3d& normal) {
  KvGePoint3d q = p;
  return q.applyMatrix(kvdbDimPlaneToWorld(normal));
}

// The two definition points of either kind.
void definitionPoints(const KvDbDimension* dimension, KvGePoint3d& p1, KvGePoint3d& p2,
                      KvGePoint3d& line, double& oblique) {
  if (const auto aligned = KvSmartPtr<KvDbAlignedDimension>::queryFrom(dimension)) {
    p1 = aligned->fetchXLine1Point();
    p2 = aligned->fetchXLine2Point();
    line = aligned->fetchDimLinePoint();
    oblique = aligned->fetchOblique();
    return;
  }
  if (const auto rotatedDim = KvSmartPtr<KvDbRotatedDimension>::queryFrom(dimension)) {
    p1 = rotatedDim->fetchXLine1Point();
    p2 = rotatedDim->fetchXLine2Point();
    line = rotatedDim->fetchDimLinePoint();
    oblique = rotatedDim->fetchOblique();
    return;
  }
  throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                   KvDbAlignedDimension::staticClass());
}

}  // namespace

// --- reading and writing the dimension --------------------------------------------------------------

void KvAlignedDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                          const KvDbDimensionObjectContextData* contextData) {
  KvDimRecomputor::getDimParams(dimension, contextData);
  if (!KvSmartPtr<KvDbAlignedDimension>::queryFrom(dimension))
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbAlignedDimension::staticClass());
  definitionPoints(dimension, xLine1Point, xLine2Point, dimLinePoint, obliqueAngle);
  if (contextData && contextData->pointCount() > 0) dimLinePoint = contextData->fetchPoint(0);
  if (std::fabs(obliqueAngle) > obliqueLimit()) obliqueAngle = 0.0;
  jogSymbolOn = kvdbDstyleXdataJogSymbolOn(*dimension);
  jogSymbolPosition = kvdbDstyleXdataJogPosition(*dimension);
  jogSymbolHeight = kvdbJogSymbolHeight(*dimension);
}

void KvRotatedDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                          const KvDbDimensionObjectContextData* contextData) {
  KvDimRecomputor::getDimParams(dimension, contextData);
  const auto rotatedDim = KvSmartPtr<KvDbRotatedDimension>::queryFrom(dimension);
  if (!rotatedDim)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbRotatedDimension::staticClass());
  rotation = rotatedDim->fetchRotation();
  definitionPoints(dimension, xLine1Point, xLine2Point, dimLinePoint, obliqueAngle);
  if (contextData && contextData->pointCount() > 0) dimLinePoint = contextData->fetchPoint(0);
  if (std::fabs(obliqueAngle) > obliqueLimit()) obliqueAngle = 0.0;
  jogSymbolOn = kvdbDstyleXdataJogSymbolOn(*dimension);
  jogSymbolPosition = kvdbDstyleXdataJogPosition(*dimension);
  jogSymbolHeight = kvdbJogSymbolHeight(*dimension);
}

void KvAlignedDimRecomputor::setDimParams(KvDbDimension* dimension,
                                          KvDbDimensionObjectContextData* contextData) {
  KvDimRecomputor::setDimParams(dimension, contextData);
  if (!dimension) return;
  // Each kind writes back only to a dimension of its own kind, as it reads only from one.
  const auto aligned = rotated() ? KvSmartPtr<KvDbAlignedDimension>()
                                 : KvSmartPtr<KvDbAlignedDimension>::queryFrom(dimension);
  const auto rotatedDim = rotated() ? KvSmartPtr<KvDbRotatedDimension>::queryFrom(dimension)
                                    : KvSmartPtr<KvDbRotatedDimension>();
  if (!aligned && !rotatedDim)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     rotated() ? KvDbRotatedDimension::staticClass()
                                               : KvDbAlignedDimension::staticClass());
  // A representation keeps the dimension line where its scale puts it.
  if (contextData && contextData->pointCount() > 0)
    contextData->putPoint(0, dimLinePoint);
  else if (aligned)
    aligned->putDimLinePoint(dimLinePoint);
  else
    rotatedDim->putDimLinePoint(dimLinePoint);
  if (jogSymbolOn) kvdbPutDstyleXdataJogPosition(*dimension, jogSymbolPosition);
}

// --- measuring -------------------------------------------------------------------------------------

void KvAlignedDimRecomputor::preprocessDimPoints(const KvDbDimStyleTableRecord& style) {
  const KvGePoint3d p1 = toPlane(xLine1Point, normal), p2 = toPlane(xLine2Point, normal);
  const KvGePoint3d d = toPlane(dimLinePoint, normal);
  if (textUserPositioned && style.storedDimVars().dimtmove == 0) return;
  if (p1 == p2) return;
  const KvGeVector3d v = p1 - p2;
  KvGeVector3d n = KvGeVector3d(0.0, 0.0, 1.0).cross(v);
  if (n.length() <= 1e-10) return;
  if (std::fabs(obliqueAngle) > 1e-10) {
    const double a = obliqueAngle - kPi / 2.0;
    const double c = std::cos(a), s = std::sin(a);
    n = KvGeVector3d(n.x * c - n.y * s, n.x * s + n.y * c, n.z);
  }
  // An oblique angle at a multiple of pi makes n parallel to v: kvIntersectPlaneLines then
  // keeps the point where it is.
  const KvGePoint3d k = kvIntersectPlaneLines(p2, d, n, v);
  dimLinePoint = toWorld(k, normal);
}

void KvRotatedDimRecomputor::preprocessDimPoints(const KvDbDimStyleTableRecord&) {
  KvGePoint3d p2 = toPlane(xLine2Point, normal), d = toPlane(dimLinePoint, normal);
  const double e = d.z;
  d.z = p2.z = 0.0;
  const KvGeVector3d x = std::fabs(obliqueAngle) > 1e-10
                             ? kvTurned(KvGeVector3d(0, 1, 0), rotation - (kPi / 2.0 - obliqueAngle))
                             : kvTurned(KvGeVector3d(0, 1, 0), rotation);
  const KvGeVector3d u = kvTurned(KvGeVector3d(1, 0, 0), rotation);
  KvGePoint3d k = d;
  // Parallel lines (extension lines along the dimension line) leave the point as it is.
  if (!kvIntersectLines2d(d, u, p2, x, k)) k = d;
  k.z = e;
  dimLinePoint = toWorld(k, normal);
}

void KvAlignedDimRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  const KvGePoint3d p1 = toPlane(xLine1Point, normal), p2 = toPlane(xLine2Point, normal);
  measurement = std::sqrt((p1.x - p2.x) * (p1.x - p2.x) + (p1.y - p2.y) * (p1.y - p2.y)) *
                linearScale;
}

void KvRotatedDimRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  const KvGePoint3d p1 = toPlane(xLine1Point, normal), p2 = toPlane(xLine2Point, normal);
  measurement = std::fabs((p1.x - p2.x) * std::cos(rotation) + (p1.y - p2.y) * std::sin(rotation)) *
                linearScale;
}

void KvAlignedDimRecomputor::fourthCorner(KvGePoint3d& p, KvGePoint3d& corner, KvGePoint3d& q,
                                          KvGePoint3d& r, const KvGePoint3d& a,
                                          const KvGePoint3d& b, const KvGePoint3d& c) const {
  p = b;
  q = c;
  r = a;
  corner = a + (b - c);
}

void KvRotatedDimRecomputor::fourthCorner(KvGePoint3d& p, KvGePoint3d& corner, KvGePoint3d& q,
                                          KvGePoint3d& r, const KvGePoint3d& a,
                                          const KvGePoint3d& b, const KvGePoint3d& c) const {
  p = b;
  q = c;
  r = a;
  const KvGeVector3d d = c - a;
  if (d.length() > 1e-10) {
    const KvGeVector3d g = std::fabs(obliqueAngle) > 1e-10 ? kvTurned(d, -obliqueAngle)
                                                          : kvTurned(d, kPi / 2.0);
    const double den = d.x * g.y - d.y * g.x;
    const double t = kvgeZero(den) ? 0.0 : (d.x * (b.y - a.y) - d.y * (b.x - a.x)) / den;
    corner = a + g * t;
    return;
  }
  KvGePoint3d meet = corner;
  const double turn = std::fabs(obliqueAngle) > 1e-10 ? obliqueAngle - kPi / 2.0 : 0.0;
  if (kvIntersectLines2d(a, kvTurned(KvGeVector3d(1, 0, 0), rotation), b,
                         kvTurned(KvGeVector3d(0, 1, 0), rotation + turn), meet)) {
    corner.x = meet.x;
    corner.y = meet.y;
  }
}

// --- the block -------------------------------------------------------------------------------------

void KvAlignedDimRecomputor::buildDimBlock(KvDbEntityArray& entities,
                                           KvDbDimStyleTableRecord& style) {
  KvDbDimVarSet v = style.storedDimVars();
  const double s = v.dimscale;
  const KvGeMatrix3d toPlaneMatrix = kvdbDimWorldToPlane(normal);

  // 1. Set up.
  KvAlignedRecomputorEngine engine;
  engine.dimLinePoint = dimLinePoint;
  engine.extOrigin1 = xLine1Point;
  engine.extOrigin2 = xLine2Point;
  engine.transformToPlane(toPlaneMatrix);
  horizontalAxes(engine.horizontalAxis, engine.verticalAxis);
  const int16_t just = v.dimjust;
  int16_t tad = v.dimtad;

  // 2. Main text, possibly split at "\X".
  KvSmartPtr<KvDbMText> text;
  createDimensionText(text, style);
  KvSmartPtr<KvDbMText> lower;
  if (text) lower = engine.splitTextAtX(text.get(), v.dimtmove, textUserPositioned, textRotation,
                                        false);

  // 3. Text parameters.
  double gap = v.dimgap * s;
  if (lower) gap = std::fabs(gap);
  const int16_t engineTad = engine.textSplit && v.dimtmove == 1 ? int16_t(0) : tad;
  engine.setTextParams(just, engineTad, gap);
  if (isInspection)
    engine.setInspectionParams((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                               (inspectionFlags & 3) != 0);

  // 4. Arrowheads or ticks.
  const KvDbObjectId block1 = v.dimsah ? v.dimblk1 : v.dimblk;
  const KvDbObjectId block2 = v.dimsah ? v.dimblk2 : v.dimblk;
  const double a = v.dimasz * s, t = v.dimtsz * s;
  double trim1 = a, trim2 = a, arrowLen = a;
  const bool ticks = std::fabs(t) > 1e-10;
  if (ticks) {
    trim1 = trim2 = 0.0;
    arrowLen = 2.0 * t;
  } else {
    if (kvIsNoSpaceArrowhead(block1)) trim1 = 0.0;
    if (kvIsNoSpaceArrowhead(block2)) trim2 = 0.0;
  }
  const double tickHalf = t / std::cos(kPi / 4.0);
  engine.setArrowParams(trim1, trim2, arrowLen, flipArrow1, flipArrow2);

  // 5. Suppression of one half.
  if ((v.dimsd1 != 0) != (v.dimsd2 != 0)) engine.oneHalfSuppressed = true;

  // 6. Layout.
  engine.computeDimLineGeometry(obliqueAngle, rotated(), rotationAngle());
  engine.textInsideHorizontal = v.dimtih != 0;
  engine.textOutsideHorizontal = v.dimtoh != 0;
  engine.textVerticalOffset = v.dimtvp;
  KvSmartPtr<KvDbMText> label, rate;
  createInspectionTexts(label, rate, style);
  const double extension = v.dimexe * s;

  if (textUserPositioned) {
    // 7. Text where the user put it.
    engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.userPositioned = true;
    if (std::fabs(textRotation) > 1e-10) {
      engine.textDirection = kvTurned(engine.horizontalAxis, textRotation);
      if (text) text->putDirection(engine.textDirection);
      engine.textRotation = textRotation;
      engine.textRotated = true;
    }
    if (text) {
      engine.measureText(text.get(), false, true);
      if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    }
    engine.fitMode = v.dimatfit;
    engine.placeMovedText(v.dimtmove, arrowLen, extension);
    if (v.dimtmove == 0) {
      textPosition.x = engine.textPosition.x;
      textPosition.y = engine.textPosition.y;
    }
    if (text) {
      text->putDirection(std::fabs(textRotation) > 1e-10
                             ? kvTurned(engine.horizontalAxis, textRotation)
                             : engine.textDirection);
      text->putLocation(engine.textMiddle);
    }
  } else if (text) {
    // 8. Text at its default position.
    engine.textMiddle = engine.dimLineMiddle;
    text->putLocation(engine.textMiddle);
    engine.textRotation = text->fetchRotation();
    engine.measureText(text.get(), false, false);
    if (lower) {
      const KvGeVector3d saved = lower->fetchDirection();
      lower->putDirection(KvGeVector3d(1, 0, 0));
      KvGeExtents3d le;
      const bool measured = lower->geometricExtents(le) == eOk;
      lower->putDirection(saved);
      const double lw = measured ? le.maxPoint.x - le.minPoint.x : 0.0;
      engine.lowerTextHeight = measured ? le.maxPoint.y - le.minPoint.y : 0.0;
      const KvGeExtents3d& me = engine.textExtents;
      const bool mainMeasured = me.isValidExtents();
      engine.mainTextHeight = mainMeasured ? me.maxPoint.y - me.minPoint.y : 0.0;
      engine.mainTextWidth = std::max(mainMeasured ? me.maxPoint.x - me.minPoint.x : 0.0, lw);
    }
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    if (std::fabs(textRotation) > 1e-10) {
      engine.textDirection = kvTurned(engine.horizontalAxis, textRotation);
      text->putDirection(engine.textDirection);
      engine.textRotation = textRotation;
      engine.textRotated = true;
    }
    engine.decideFit(v.dimatfit, v.dimtix != 0);
    if (lower && tad == 0) engine.setTextParams(just, 1, gap);
    if (v.dimsd2 && just == 0 && !engine.textInside) engine.textOnFirstSide = true;
    engine.placeDefaultText(v.dimtmove, extension);
    if (engine.textOnFirstSide) engine.hasOutsideLine = false;
    text->putDirection(engine.textDirection);
    text->putLocation(engine.textMiddle);
    textPosition.x = engine.textPosition.x;
    textPosition.y = engine.textPosition.y;
  } else {
    // 9. No text.
    engine.computeFit(false, true, false);
    engine.textInside = true;
    engine.arrowsInside = engine.arrowsFit;
    engine.textOnLine = false;
  }

  // 10. Where the dimension line lies.
  dimLinePoint = toWorld(KvGePoint3d(engine.arrowTip2.x, engine.arrowTip2.y, engine.elevation),
                         normal);

  auto dimLineProps = [&](KvDbEntity* e) {
    e->setColorValue(v.dimclrd);
    e->putLineWeight(v.dimlwd);
    if (!dimLinetypeId.isNull()) e->putLinetypeId(dimLinetypeId);
    e->putLinetypeScale(linetypeScale);
    e->putTransparency(transparency);
  };
  auto addLine = [&](const KvGePoint3d& from, const KvGePoint3d& to, int16_t tag) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(from);
    line->putEndPoint(to);
    dimLineProps(line.get());
    if (tag >= 0) tagWithIndex(line.get(), tag);
    entities.push_back(KvSmartPtr<KvDbEntity>(line.get()));
  };

  // 11. Leader to the moved text.
  if (engine.hasLeader) {
    addLine(engine.leaderTextEnd, engine.leaderElbow, -1);
    addLine(engine.leaderElbow, engine.leaderAnchor, -1);
  }

  // 12. Extension lines.
  if (!v.dimse1 && buildExtensionLine(engine.extOrigin1, engine.dimLineEnd1, entities,
                                        style, 0.0, engine.extLineDir, obliqueAngle)) {
    if (!extLine1LinetypeId.isNull()) entities.back()->putLinetypeId(extLine1LinetypeId);
    tagWithIndex(entities.back().get(), 0);
  }
  if (!v.dimse2 && buildExtensionLine(engine.extOrigin2, engine.dimLineEnd2, entities,
                                        style, 0.0, engine.extLineDir, obliqueAngle)) {
    if (!extLine2LinetypeId.isNull()) entities.back()->putLinetypeId(extLine2LinetypeId);
    tagWithIndex(entities.back().get(), 1);
  }

  // 13. Break at the text.
  if (text) {
    if (lower) engine.textOnLine = tad == 0 && engine.textInside;
    engine.measureText(text.get(), true, false);
    engine.textRotation = text->fetchRotation();
  } else {
    engine.textOnLine = false;
  }
  if (engine.dimLineLayout != 0) engine.breakDimLineAtText();

  // 14. Whether the dimension line is drawn.
  bool drawn = true;
  if (v.dimsd1 && v.dimsd2 && !engine.textInside && just < 3) {
    drawn = false;
    engine.dimLineLayout = 0;
  } else if (!engine.arrowsInside) {
    if (!v.dimtofl || v.dimsd1) {
      drawn = false;
      engine.dimLineLayout = 0;
    }
  }
  if (v.dimtmove == 1 && (engine.hasLeader || engine.detachedText)) {
    drawn = true;
    engine.dimLineLayout = 1;
  }

  // 15. The line under outside text.
  if (engine.hasOutsideLine && !v.dimsd1 && !engine.textOnFirstSide)
    addLine(engine.outsideLineStart, engine.outsideLineEnd, -1);

  // 16. Arrowheads that do not fit.
  bool arrowsCancelled = false;
  if (!v.dimsd1 && !v.dimsd2 && textUserPositioned && !engine.arrowsFit) {
    if (v.dimtmove == 2 && v.dimsoxd) {
      engine.hasOutsideStub1 = engine.hasOutsideStub2 = false;
      engine.setArrowParams(0, 0, 0, false, false);
      arrowsCancelled = true;
      engine.dimLineLayout = v.dimtofl ? 1 : 0;
    } else if (!engine.arrowsInside && engine.dimLineLayout == 0 && v.dimtofl) {
      engine.dimLineLayout = 1;
    }
  } else if (!engine.arrowsInside && engine.dimLineLayout == 0 && v.dimtofl) {
    engine.dimLineLayout = 1;
  }

  // 17.
  engine.computeArrowDirections();
  engine.computeDimLineSegments();
  engine.computeOutsideStubs(v.dimsoxd != 0, v.dimdle * s);

  // 18. The dimension line.
  const bool sd1 = v.dimsd1 != 0, sd2 = v.dimsd2 != 0;
  if (drawn) {
    std::vector<KvGePoint3d> jog;
    KvGePoint3d jogPoint = toPlane(jogSymbolPosition, normal);
    jogPoint.z = 0.0;
    const bool oneOrBoth = sd1 || sd2;
    auto makeJog = [&]() {
      if (!jogSymbolOn) return false;
      engine.mainTextHeight = v.dimtxt * s;
      const bool made = engine.computeJogSymbol(jogPoint, jogSymbolHeight, jog, lower.get(), sd1, sd2);
      if (made)
        jogSymbolPosition =
            toWorld(KvGePoint3d(jogPoint.x, jogPoint.y, engine.elevation), normal);
      return made;
    };
    auto jogLines = [&]() {
      for (size_t i = 0; i + 1 < jog.size(); ++i) addLine(jog[i], jog[i + 1], -1);
    };
    if (oneOrBoth && engine.textInside) {
      engine.cutDimLineAtText();
      const bool made = makeJog();
      if (sd1 && !sd2)
        addLine(engine.dimLineEnd, engine.dimLineLayout == 2 ? engine.breakEnd : engine.breakStart, 3);
      else if (sd2 && !sd1)
        addLine(engine.dimLineStart, engine.dimLineLayout == 2 ? engine.breakStart : engine.breakEnd, 3);
      if (made) {
        if (engine.hasJogPiece) addLine(engine.jogPieceEnd, engine.jogPieceStart, 3);
        jogLines();
      }
    } else if (!oneOrBoth || !textUserPositioned) {
      if (makeJog()) {
        if (engine.dimLineLayout == 1 || engine.dimLineLayout == 2) {
          addLine(engine.dimLineStart, engine.breakStart, 3);
          addLine(engine.dimLineEnd, engine.breakEnd, 3);
          if (engine.dimLineLayout == 2 && engine.hasJogPiece)
            addLine(engine.jogPieceEnd, engine.jogPieceStart, 3);
        }
        jogLines();
      } else if (engine.dimLineLayout == 1) {
        addLine(engine.dimLineStart, engine.dimLineEnd, 3);
      } else if (engine.dimLineLayout == 2) {
        addLine(engine.dimLineStart, engine.breakStart, 3);
        addLine(engine.dimLineEnd, engine.breakEnd, 3);
      }
    } else {
      const KvGeVector3d dir = engine.dimLineDir;
      if (v.dimtmove == 1) {
        addLine(engine.arrowTip1, engine.arrowTip2, 3);
      } else if (v.dimtmove == 2) {
        if (sd1)
          addLine(engine.arrowTip2, engine.arrowTip2 - dir * (2.0 * arrowLen), 3);
        else
          addLine(engine.arrowTip1, engine.arrowTip1 + dir * (2.0 * arrowLen), 3);
      } else {
        const bool nearer1 = engine.textMiddle.distanceTo(engine.arrowTip1) <
                             engine.textMiddle.distanceTo(engine.arrowTip2);
        if (nearer1 && sd2)
          addLine(engine.arrowTip1, engine.arrowTip1 + dir * (2.0 * arrowLen), 3);
        else if (!nearer1 && sd1)
          addLine(engine.arrowTip2, engine.arrowTip2 - dir * (2.0 * arrowLen), 3);
        else
          addLine(engine.arrowTip1, engine.arrowTip2, 3);
      }
      engine.dimLineLayout = 0;
    }
  }

  // 19. Outside stubs.
  if (engine.hasOutsideStub1 && !sd1) addLine(engine.outsideStub1Start, engine.outsideStub1End, 3);
  if (engine.hasOutsideStub2 && !sd2) addLine(engine.outsideStub2Start, engine.outsideStub2End, 3);
  bool skipReset = false;
  if (!engine.arrowsInside) {
    if (v.dimtofl)
      engine.dimLineLayout = 1;
    else
      skipReset = true;
  }
  if (!skipReset && drawn && !engine.textInside && engine.dimLineLayout == 1) {
    v.dimsd1 = 0;
    v.dimsd2 = 0;
    style.storeDimVars(v);
  }

  // 20. Arrowheads and ticks.
  const bool noArrows = !textUserPositioned && engine.textInside && !engine.arrowsInside &&
                        v.dimsoxd;
  if (!noArrows) {
    auto tick = [&](const KvGePoint3d& tip, const KvGeVector3d& dir) {
      const KvGeVector3d d = kvTurned(dir, kPi / 4.0);
      addLine(tip + d * tickHalf, tip - d * tickHalf, -1);
    };
    if (ticks) {
      // A tick goes with its half of the line as an arrowhead does: a suppressed half that
      // draws no line keeps no tick either.
      if (!sd1 || engine.dimLineLayout != 0) tick(engine.arrowTip1, engine.arrowDir1);
      if (!sd2 || engine.dimLineLayout != 0) tick(engine.arrowTip2, engine.arrowDir2);
    } else if (!arrowsCancelled) {
      // The arrowhead step itself leaves out the arrowhead of a suppressed half (DIMSD1 and
      // DIMSD2 suppress line and arrowhead together), so both halves suppressed with the text
      // inside draw no arrowhead, whatever the line's layout.
      if (!v.dimsd1 || engine.dimLineLayout != 0)
        addArrowhead1(engine.arrowTip1, engine.arrowDir1, entities, &style);
      if (!v.dimsd2 || engine.dimLineLayout != 0)
        addArrowhead2(engine.arrowTip2, engine.arrowDir2, entities, &style);
    }
  }

  // 21. Texts.
  if (isInspection && text) {
    addInspectionTexts(style, engine, text.get(), label.get(), rate.get(), nullptr,
                       engine.textDirection, entities);
  } else if (text) {
    entities.push_back(KvSmartPtr<KvDbEntity>(text.get()));
    if (lower) {
      engine.setTextParams(just, tad, v.dimgap * s);
      std::vector<KvGePoint3d> corners;
      engine.placeLowerText(lower.get(), corners);
      if (v.dimtolj != 0) {
        KvString prefixed;
        prefixed.setFormatted(u"\\A%i;", int(v.dimtolj));
        lower->putContents(prefixed + lower->fetchContents());
      }
      entities.push_back(KvSmartPtr<KvDbEntity>(lower.get()));
      if (v.dimgap * s < 0 && corners.size() == 4)
        for (int i = 0; i < 4; ++i) addLine(corners[i], corners[(i + 1) % 4], -1);
    } else {
      addTextFrame(style, text.get(), entities);
    }
  }

  // 22.
  // An attachment outside 1 to 9 (from a damaged file) would fail the setter and the whole
  // block: the text keeps its middle-centre attachment instead.
  if (text && textAttachment >= 1 && textAttachment <= 9)
    text->putAttachmentKeepingPosition(textAttachment);

  // 23. Definition points.
  const KvDbObjectId defpoints = defpointsLayerId();
  for (const KvGePoint3d& p : {toPlane(xLine1Point, normal), toPlane(xLine2Point, normal),
                               toPlane(dimLinePoint, normal)}) {
    const KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
    point->putPosition(KvGePoint3d(p.x, p.y, 0.0));
    point->putColorIndex(0);
    if (!defpoints.isNull()) point->putLayerId(defpoints, true, true);
    point->putTransparency(transparency);
    entities.push_back(KvSmartPtr<KvDbEntity>(point.get()));
  }
}
