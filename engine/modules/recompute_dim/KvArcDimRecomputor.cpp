#include "KvArcDimRecomputor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvAngularRecomputorEngine.h"
#include "KvDbArc.h"
#include "KvDbArcDimension.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbMText.h"
#include "KvDimRecomputeUtils.h"
#include "KvError.h"

namespace {

constexpr double kPi = std::numbers::pi;

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

}  // namespace

void KvArcDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                      const KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::getDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbArcDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(), KvDbArcDimension::staticClass());
  dimArcPoint = kvContextPoint(context, 0, d->fetchArcPoint());
  extOrigin1 = d->fetchXLine1Point();
  extOrigin2 = d->fetchXLine2Point();
  arcCentre = d->fetchCenter();
  leaderFlag = d->hasLeader();
  arcSymbolKind = d->arcSymbolType();
}

void KvArcDimRecomputor::setDimParams(KvDbDimension* dimension,
                                      KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::setDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbArcDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(), KvDbArcDimension::staticClass());
  if (!kvPutContextPoint(context, 0, dimArcPoint)) d->putArcPoint(dimArcPoint);
}

void KvArcDimRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  KvArcLenRecomputorEngine engine;
  engine.centre = arcCentre;
  engine.arcPoint = dimArcPoint;
  engine.extOrigin1 = extOrigin1;
  engine.extOrigin2 = extOrigin2;
  engine.transformToPlane(kvdbDimWorldToPlane(normal));
  measurement = engine.computeMeasurement() * linearScale;
}

void KvArcDimRecomputor::buildDimBlock(KvDbEntityArray& entities,
                                       KvDbDimStyleTableRecord& style) {
  KvDbDimVarSet v = style.storedDimVars();
  const double s = v.dimscale;
  const double elevation = textPosition.z;
  // 1.
  KvArcLenRecomputorEngine engine;
  engine.centre = arcCentre;
  engine.arcPoint = dimArcPoint;
  engine.extOrigin1 = extOrigin1;
  engine.extOrigin2 = extOrigin2;
  engine.transformToPlane(kvdbDimWorldToPlane(normal));
  horizontalAxes(engine.horizontalAxis, engine.verticalAxis);
  // 2-4.
  engine.setTextParams(v.dimjust, v.dimtad, v.dimgap * s);
  KvSmartPtr<KvDbMText> text, label, rate;
  createDimensionText(text, style);
  if (text) engine.splitTextAtX(text.get(), v.dimtmove, true, 0.1, false);
  // 5.
  if (isInspection) {
    engine.setInspectionParams((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                               (inspectionFlags & 3) != 0);
    createInspectionTexts(label, rate, style);
  }
  // 6.
  if (textUserPositioned && v.dimtmove == 0) {
    engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.userPositioned = true;
    engine.arcPointFromMovedText();
    dimArcPoint = planeToWorld(KvGePoint3d(engine.arcPoint.x, engine.arcPoint.y, elevation));
  }
  // 7.
  engine.arcSymbolKind = arcSymbolKind;
  engine.computeDimensionArc();
  engine.computeArcAngles();
  // 8.
  KvDbObjectId block1, block2;
  arrowBlocks(style, block1, block2);
  const double arrowLen = v.dimasz * s;
  engine.setArrowParams(kvIsNoSpaceArrowhead(block1) ? 0.0 : arrowLen,
                        kvIsNoSpaceArrowhead(block2) ? 0.0 : arrowLen, arrowLen, flipArrow1,
                        flipArrow2);
  // 9.
  engine.textInsideHorizontal = v.dimtih != 0;
  engine.textOutsideHorizontal = v.dimtoh != 0;
  engine.textVerticalOffset = v.dimtvp;
  const double extension = v.dimexe * s;
  const bool rotated = std::fabs(textRotation) > 1e-10;
  // 10.
  if (textUserPositioned) {
    engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.userPositioned = true;
    engine.textRotated = rotated;
    if (text) {
      text->putLocation(engine.textMiddle);
      text->putDirection(kvTurned(engine.horizontalAxis, textRotation));
      engine.textRotation = text->fetchRotation();
      engine.measureTextWithSymbol(text.get(), false);
    }
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    engine.placeMovedText(v.dimtmove, arrowLen, extension);
    if (text) {
      if (rotated) engine.textDirection = kvTurned(engine.horizontalAxis, textRotation);
      text->putDirection(engine.textDirection);
      text->putLocation(engine.textMiddle);
    }
    engine.flipArrowsOverText();
  } else if (text) {
    engine.textMiddle = engine.arcMiddle;
    text->putDirection(kvUnit(kvPerp(engine.middleDirection)));
    engine.textRotation = text->fetchRotation();
    text->putLocation(engine.arcMiddle);
    engine.measureTextWithSymbol(text.get(), false);
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    if (rotated) {
      text->putDirection(kvTurned(engine.horizontalAxis, textRotation));
      engine.textRotation = text->fetchRotation();
      engine.textRotated = true;
    }
    engine.decideFit(v.dimatfit, v.dimtix != 0);
    engine.placeDefaultText(v.dimtmove, extension);
    // A text rotation is absolute, from the horizontal axis, as for a text the user placed:
    // turning the laid-out direction (the arc's tangent) by it would make it relative to the arc.
    text->putDirection(rotated ? kvTurned(engine.horizontalAxis, textRotation)
                               : engine.textDirection);
    text->putLocation(engine.textMiddle);
    textPosition = KvGePoint3d(engine.textMiddle.x, engine.textMiddle.y, elevation);
  } else {
    engine.computeFit(false, true, false);
    engine.textInside = true;
    engine.arrowsInside = engine.arrowsFit;
    engine.textOnLine = false;
  }
  // 11.
  if (engine.hasLeader) {
    addDimLine(entities, style, engine.leaderTextEnd, engine.leaderElbow, 3);
    addDimLine(entities, style, engine.leaderElbow, engine.arcMiddle, 3);
  }
  if (engine.hasOutsideLine)
    addDimLine(entities, style, engine.outsideLineStart, engine.outsideLineEnd, 3);
  // 12.
  if (text) {
    engine.measureTextWithSymbol(text.get(), true);
    engine.textRotation = text->fetchRotation();
  } else {
    engine.textOnLine = false;
  }
  engine.computeTextGap(true);
  // 13. Extension lines, parallel below a quarter turn.
  KvGeVector3d dir1 = engine.extLineDir1, dir2 = engine.extLineDir2;
  if (engine.totalAngle < kPi / 2.0)
    dir1 = dir2 = kvUnit(engine.arcMiddle - engine.arcCentre);
  if (addExtensionLine1(engine.extOrigin1, engine.dimLineEnd1, entities, style, 0.0, dir1))
    tagWithIndex(entities.back().get(), 0);
  if (addExtensionLine2(engine.extOrigin2, engine.dimLineEnd2, entities, style, 0.0, dir2))
    tagWithIndex(entities.back().get(), 1);
  // 14. The dimension arc.
  const KvGePoint3d c = engine.arcCentre;
  const double r = engine.radius;
  const bool sd1 = v.dimsd1 != 0, sd2 = v.dimsd2 != 0;
  bool skip = sd1 && sd2 && !engine.textInside;
  engine.resolveArrowInward();
  engine.computeArrowDirections();
  engine.computeOutsideArcs(arrowLen, v.dimsoxd != 0);
  if (engine.outsideArc1Valid)
    addDimArc(entities, style, c, r, engine.outsideArc1.start, engine.outsideArc1.end, 3);
  if (engine.outsideArc2Valid)
    addDimArc(entities, style, c, r, engine.outsideArc2.start, engine.outsideArc2.end, 3);
  if (!engine.arrowsInside) {
    if (v.dimtofl)
      engine.dimLineLayout = 1;
    else
      skip = true;
  }
  if (v.dimtmove == 1 && (engine.hasOutsideLine || engine.hasLeader)) {
    skip = false;
    engine.dimLineLayout = 1;
  }
  engine.computeDrawnArcAngles();
  if (!skip) {
    const bool layout2 = engine.dimLineLayout == 2;
    if ((sd1 || sd2) && engine.textInside) {
      engine.computeTextGapAngles();
      if (sd1 && !sd2)
        addDimArc(entities, style, c, r, layout2 ? engine.textBreakEnd : engine.textBreakStart,
                  engine.drawnEnd, 3);
      else if (sd2 && !sd1)
        addDimArc(entities, style, c, r, engine.drawnStart,
                  layout2 ? engine.textBreakStart : engine.textBreakEnd, 3);
    } else if (engine.dimLineLayout == 1) {
      if (engine.arrowsInside)
        addDimArc(entities, style, c, r, engine.drawnStart, engine.drawnEnd, 3);
      else
        addDimArc(entities, style, c, r, engine.startAngle, engine.endAngle, 3);
    } else {
      addDimArc(entities, style, c, r, engine.drawnStart, engine.textGapStart, 3);
      addDimArc(entities, style, c, r, engine.textGapEnd, engine.drawnEnd, 3);
    }
  }
  if (!engine.textInside && engine.dimLineLayout == 1) {
    v.dimsd1 = 0;
    v.dimsd2 = 0;
    style.storeDimVars(v);
  }
  // 15.
  if (engine.arrowsInside || !v.dimsoxd) {
    addArrowhead1(engine.arrowTip1, engine.arrowDir1, entities, &style);
    addArrowhead2(engine.arrowTip2, engine.arrowDir2, entities, &style);
  }
  // 16. Texts.
  if (isInspection && text) {
    const KvGePoint3d saved = engine.textMiddle;
    addInspectionTexts(style, engine, text.get(), label.get(), rate.get(), nullptr,
                       engine.textDirection, entities);
    engine.textMiddle = saved;
  } else if (text) {
    if (textFill != 0 && (arcSymbolKind == 0 || arcSymbolKind == 1)) {
      const bool metric = database && database->fetchMEASUREMENT() == 1;
      text->putBackgroundScaleFactor(arcSymbolKind == 0 ? (metric ? -1.1 : -1.25)
                                                        : (metric ? -2.2 : -2.5));
    }
    entities.push_back(KvSmartPtr<KvDbEntity>(text.get()));
    addTextFrame(style, text.get(), entities);
  }
  // 17. The arc symbol.
  if ((arcSymbolKind == 0 || arcSymbolKind == 1) && text) {
    engine.placeArcSymbol(text.get());
    if (engine.symbolArcValid && engine.symbolArc.radius > 1e-10) {
      double a0 = engine.symbolArc.start, a1 = engine.symbolArc.end;
      if (a0 > 2.0 * kPi) a0 -= 2.0 * kPi;
      if (a1 > 2.0 * kPi) a1 -= 2.0 * kPi;
      const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
      arc->putCenter(flat(engine.symbolArc.centre));
      arc->putRadius(engine.symbolArc.radius);
      arc->putStartAngle(a0);
      arc->putEndAngle(a1);
      arc->putLineWeight(v.dimlwd);
      arc->setColorValue(text->colorValue());
      arc->putTransparency(transparency);
      entities.push_back(KvSmartPtr<KvDbEntity>(arc.get()));
    }
  }
  // 18. Leader to the measured arc.
  if (leaderFlag && engine.totalAngle > kPi / 2.0 && engine.originDistance < r && text) {
    engine.computeTextFrame(false);
    const KvGeExtents3d& e = engine.textFrame;
    if (e.isValidExtents()) {
      const double mx = (e.minPoint.x + e.maxPoint.x) / 2.0, my = (e.minPoint.y + e.maxPoint.y) / 2.0;
      const double angle = text->fetchRotation();
      const KvGePoint3d mids[4] = {KvGePoint3d(e.minPoint.x, my, 0), KvGePoint3d(mx, e.maxPoint.y, 0),
                                   KvGePoint3d(e.maxPoint.x, my, 0), KvGePoint3d(mx, e.minPoint.y, 0)};
      KvGePoint3d start = kvTurnedAbout(mids[0], engine.textMiddle, angle);
      for (int i = 1; i < 4; ++i) {
        const KvGePoint3d p = kvTurnedAbout(mids[i], engine.textMiddle, angle);
        if (p.distanceTo(c) < start.distanceTo(c)) start = p;
      }
      const KvGeVector3d d = kvUnit(c - engine.textMiddle);
      const double reach = r - engine.originDistance;
      KvGePoint3d end = flat(engine.textMiddle + d * reach);
      if (engine.dimLineLayout == 1 && engine.textInside && v.dimgap < -1e-10) {
        start = flat(start - d * (v.dimgap * s));
        end = flat(start + d * reach);
      }
      addDimLine(entities, style, start, end, -1);
      addArrowhead1(end, kvUnit(start - end), entities, &style);
    }
  }
  // 19.
  engine.storeArcPointAwayFromText();
  dimArcPoint = planeToWorld(KvGePoint3d(engine.arcPoint.x, engine.arcPoint.y, elevation));
  // An attachment outside 1 to 9 (a damaged file) would fail the setter and the block.
  if (text && textAttachment >= 1 && textAttachment <= 9)
    text->putAttachmentKeepingPosition(textAttachment);
  // 20.
  const KvDbObjectId defpoints = defpointsLayerId();
  for (const KvGePoint3d& p : {engine.centre, engine.extOrigin1, engine.extOrigin2, engine.arcPoint})
    addDefinitionPoint(entities, p, defpoints);
}
