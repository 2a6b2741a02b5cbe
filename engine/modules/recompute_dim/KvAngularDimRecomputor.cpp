#include "KvAngularDimRecomputor.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "KvAngularRecomputorEngine.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionXData.h"
#include "KvDbMText.h"
#include "KvDimRecomputeUtils.h"
#include "KvError.h"
#include "KvUnitsFormatter.h"

namespace {

constexpr double kPi = std::numbers::pi;

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

bool holds(const KvString& text, const char16_t* what) { return text.indexOf(what) >= 0; }

KvString replaceAll(const KvString& text, const char16_t* what, const KvString& by) {
  std::u16string s(text.view());
  const std::u16string w(what), b(by.view());
  for (size_t at = 0; (at = s.find(w, at)) != std::u16string::npos; at += b.size())
    s.replace(at, w.size(), b);
  return KvString(s);
}

// V unless a or b is strictly nearer to e; of a and b the nearer, b on a tie.
KvGePoint3d nearestOfThree(const KvGePoint3d& e, const KvGePoint3d& v, const KvGePoint3d& a,
                           const KvGePoint3d& b) {
  const double dv = e.distanceTo(v), da = e.distanceTo(a), db = e.distanceTo(b);
  if (da >= dv && db >= dv) return v;
  return da < db ? a : b;
}

bool onSegment(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  return std::fabs(a.distanceTo(p) + p.distanceTo(b) - a.distanceTo(b)) < 1e-6;
}

}  // namespace

// --- reading and writing -------------------------------------------------------------------------

void Kv3PointAngularDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                                const KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::getDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDb3PointAngularDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDb3PointAngularDimension::staticClass());
  sidePoint1 = d->fetchXLine1Point();
  sidePoint2 = d->fetchXLine2Point();
  vertexPoint = d->fetchCenterPoint();
  dimLinePoint = kvContextPoint(context, 0, d->fetchArcPoint());
  arcExtensionOn = kvdbDstyleXdataAngularExtensionOn(*dimension);
}

void Kv3PointAngularDimRecomputor::setDimParams(KvDbDimension* dimension,
                                                KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::setDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDb3PointAngularDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDb3PointAngularDimension::staticClass());
  if (!kvPutContextPoint(context, 0, dimLinePoint)) d->putArcPoint(dimLinePoint);
}

void Kv2LineAngularDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                               const KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::getDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDb2LineAngularDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDb2LineAngularDimension::staticClass());
  arcPoint = kvContextPoint(context, 0, d->fetchArcPoint());
  sidePoint1 = d->fetchXLine1Start();
  sidePoint2 = d->fetchXLine1End();
  vertexPoint = d->fetchXLine2Start();
  dimLinePoint = d->fetchXLine2End();
  arcExtensionOn2 = kvdbDstyleXdataAngularExtensionOn(*dimension);
}

void Kv2LineAngularDimRecomputor::setDimParams(KvDbDimension* dimension,
                                               KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::setDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDb2LineAngularDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDb2LineAngularDimension::staticClass());
  if (!kvPutContextPoint(context, 0, arcPoint)) d->putArcPoint(arcPoint);
}

// --- measuring -------------------------------------------------------------------------------------

void Kv3PointAngularDimRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  Kv3PointAngularRecomputorEngine engine;
  engine.centre = vertexPoint;
  engine.arcPoint = dimLinePoint;
  engine.extOrigin1 = sidePoint1;
  engine.extOrigin2 = sidePoint2;
  engine.transformToPlane(kvdbDimWorldToPlane(normal));
  measurement = engine.computeMeasurement();
}

void Kv2LineAngularDimRecomputor::findVertexAndSides(KvGePoint3d& vertex, KvGeVector3d& a,
                                                     KvGeVector3d& b, double& arcRadius,
                                                     int& swaps) const {
  const KvGePoint3d p10 = flat(worldToPlane(dimLinePoint)), p13 = flat(worldToPlane(sidePoint1)),
                    p14 = flat(worldToPlane(sidePoint2)), p15 = flat(worldToPlane(vertexPoint)),
                    p16 = flat(worldToPlane(arcPoint));
  a = p15 - p10;
  b = p14 - p13;
  if (!kvIntersectLines2d(p10, a, p13, b, vertex)) {
    const bool onP14 = p10.distanceTo(p14) <= 1e-10 || p15.distanceTo(p14) <= 1e-10;
    vertex = onP14 ? p14 : p13;
  }
  vertex.z = 0.0;
  arcRadius = vertex.distanceTo(p16);
  swaps = 0;
  if (kvCcwAngle(a, b) > kPi) {
    std::swap(a, b);
    ++swaps;
  }
  if (kvCcwAngle(a, b) > kPi / 2.0) {
    a = -a;
    std::swap(a, b);
    ++swaps;
  }
  KvGeVector3d h = p16 - vertex;
  if (kvParallel(h, a))
    h = kvTurned(h, -0.01);
  else if (kvParallel(h, b))
    h = kvTurned(h, 0.01);
  auto inside = [&](const KvGeVector3d& u, const KvGeVector3d& v) {
    return u.x * h.y - u.y * h.x >= 0.0 && h.x * v.y - h.y * v.x >= 0.0;
  };
  if (inside(a, b)) return;
  a = -a;
  b = -b;
  if (inside(a, b)) return;
  a = -a;
  b = -b;
  // (-B, A): restore A, exchange the pair.
  KvGeVector3d u = -b, v = a;
  a = u;
  b = v;
  ++swaps;
  if (inside(a, b)) return;
  a = -a;
  b = -b;
}

void Kv2LineAngularDimRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  KvGePoint3d vertex;
  KvGeVector3d a, b;
  double r;
  int swaps;
  findVertexAndSides(vertex, a, b, r, swaps);
  measurement = kvAngleBetween(a, b);
}

// --- the text ------------------------------------------------------------------------------------

void Kv3PointAngularDimRecomputor::formatMeasurement(KvString& out, double value, int16_t unitMode,
                                                     int16_t precision, double,
                                                     uint8_t zeroSuppression, KvChar separator,
                                                     int16_t, bool, bool, double) const {
  const bool leading = zeroSuppression & 1, trailing = (zeroSuppression & 2) != 0;
  KvString number;
  switch (unitMode) {
    case 0:
    case 4:
      kvFormatDecimal(number, leading, trailing, precision, value / kPi * 180.0, 0.0, separator);
      out = number + u"%%d";
      break;
    case 1:
      out = replaceAll(KvUnitsFormatter::angleToText(value, 1, precision), u"d", KvString(u"%%d"));
      break;
    case 2:
      kvFormatDecimal(number, leading, trailing, precision, value * 200.0 / kPi, 0.0, separator);
      out = number + u"g";
      break;
    case 3:
      kvFormatDecimal(number, leading, trailing, precision, value, 0.0, separator);
      out = number + u"r";
      break;
    default:
      break;
  }
}

void Kv3PointAngularDimRecomputor::composeDimensionText(KvString& out,
                                                        const KvDbDimVarSet& v) const {
  const int16_t precision = v.dimadec == -1 ? v.dimdec : v.dimadec;
  double tm = v.dimtm, tp = v.dimtp;
  if (v.dimaunit == 0 || v.dimaunit == 1) {
    tm = tm * kPi / 180.0;
    tp = tp * kPi / 180.0;
  } else if (v.dimaunit == 2) {
    tm = tm * kPi / 200.0;
    tp = tp * kPi / 200.0;
  }
  if (!textOverride.isEmpty() && !holds(textOverride, u"<>")) {
    out = textOverride;
    return;
  }
  KvString text;
  buildMeasurementText(text, v.dimlim != 0, v.dimtol != 0, measurement, v.dimaunit, tm, tp,
                       uint8_t(v.dimazin), v.dimtfac, precision, 0.0, KvChar(v.dimdsep), 0,
                       v.dimtxt * v.dimscale, uint8_t(v.dimazin), precision, v.dimpost, true,
                       v.dimalt != 0);
  if (v.dimtolj != 0) {
    KvString prefix;
    prefix.setFormatted(u"\\A%i;", int(v.dimtolj));
    text = prefix + text;
  }
  out = holds(textOverride, u"<>") ? replaceAll(textOverride, u"<>", text) : text;
}

// --- the block -------------------------------------------------------------------------------------

void Kv3PointAngularDimRecomputor::buildDimBlock(KvDbEntityArray& entities,
                                                 KvDbDimStyleTableRecord& style) {
  Kv3PointAngularRecomputorEngine engine;
  engine.centre = vertexPoint;
  engine.arcPoint = dimLinePoint;
  engine.extOrigin1 = sidePoint1;
  engine.extOrigin2 = sidePoint2;
  engine.transformToPlane(kvdbDimWorldToPlane(normal));
  horizontalAxes(engine.horizontalAxis, engine.verticalAxis);
  buildCommon(engine, nullptr, entities, style, dimLinePoint, arcExtensionOn);
}

void Kv2LineAngularDimRecomputor::buildDimBlock(KvDbEntityArray& entities,
                                                KvDbDimStyleTableRecord& style) {
  const KvDbObjectId defpoints = defpointsLayerId();
  const KvGePoint3d p10 = flat(worldToPlane(dimLinePoint)), p13 = flat(worldToPlane(sidePoint1)),
                    p14 = flat(worldToPlane(sidePoint2)), p15 = flat(worldToPlane(vertexPoint)),
                    p16 = flat(worldToPlane(arcPoint));
  Kv2LineAngularRecomputorEngine engine;
  KvGePoint3d vertex;
  KvGeVector3d a, b;
  double r;
  int swaps;
  findVertexAndSides(vertex, a, b, r, swaps);
  if (a.length() <= 1e-10 || b.length() <= 1e-10) {
    for (const KvGePoint3d& p : {p16, p15, p13, p14, p10}) addDefinitionPoint(entities, p, defpoints);
    return;
  }
  const KvDbDimVarSet& v = style.storedDimVars();
  if (textUserPositioned && v.dimtmove == 0)
    r = vertex.distanceTo(KvGePoint3d(textPosition.x, textPosition.y, 0.0));
  if (swaps % 2 == 1) std::swap(a, b);
  engine.startAngle = kvDirectionAngle(a);
  engine.endAngle = kvDirectionAngle(b);
  a = kvUnit(a);
  b = kvUnit(b);
  const KvGePoint3d e1 = flat(vertex + a * r), e2 = flat(vertex + b * r);
  engine.centre = vertex;
  engine.arcPoint = p16;
  engine.dimLineEnd1 = e1;
  engine.dimLineEnd2 = e2;
  engine.radius = engine.originDistance = r;
  if (onSegment(e1, p10, p15)) {
    engine.drawExtLine1 = false;
    engine.extOrigin1 = kvSameDirection(e1 - vertex, p10 - vertex) ? p10 : p15;
  } else {
    engine.extOrigin1 = nearestOfThree(e1, vertex, p10, p15);
  }
  if (onSegment(e2, p13, p14)) {
    engine.drawExtLine2 = false;
    engine.extOrigin2 = kvSameDirection(e2 - vertex, p13 - vertex) ? p13 : p14;
  } else {
    engine.extOrigin2 = nearestOfThree(e2, vertex, p13, p14);
  }
  horizontalAxes(engine.horizontalAxis, engine.verticalAxis);
  KvGePoint3d settled = arcPoint;
  buildCommon(engine, &engine, entities, style, settled, arcExtensionOn2);
  arcPoint = settled;
  for (const KvGePoint3d& p : {flat(worldToPlane(arcPoint)), p15, p13, p14, p10})
    addDefinitionPoint(entities, p, defpoints);
}

void Kv3PointAngularDimRecomputor::buildCommon(KvAngularRecomputorEngine& engine,
                                               Kv2LineAngularRecomputorEngine* twoLine,
                                               KvDbEntityArray& entities,
                                               KvDbDimStyleTableRecord& style,
                                               KvGePoint3d& arcPointOut, bool arcExtension) {
  KvDbDimVarSet v = style.storedDimVars();
  const double s = v.dimscale;
  const double elevation = textPosition.z;
  const KvDbObjectId defpoints = defpointsLayerId();

  // 3. Text.
  engine.setTextParams(v.dimjust, v.dimtad, v.dimgap * s);
  KvSmartPtr<KvDbMText> text;
  createDimensionText(text, style);
  if (text) engine.splitTextAtX(text.get(), v.dimtmove, textUserPositioned, textRotation, true);
  // 4. Inspection.
  KvSmartPtr<KvDbMText> label, rate;
  if (isInspection) {
    engine.setInspectionParams((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                               (inspectionFlags & 3) != 0);
    createInspectionTexts(label, rate, style);
  }
  const bool userMoves0 = textUserPositioned && v.dimtmove == 0;
  // 5. The arc follows the text.
  if (userMoves0) {
    engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.arcPointFromMovedText();
    arcPointOut = planeToWorld(KvGePoint3d(engine.arcPoint.x, engine.arcPoint.y, elevation));
  }
  // 6. The arc.
  if (!twoLine) {
    engine.computeDimensionArc();
    engine.computeArcAngles();
  } else if (!userMoves0) {
    twoLine->computeExtensionDirections();
  }
  // 7. Arrowheads.
  KvDbObjectId block1, block2;
  arrowBlocks(style, block1, block2);
  const double arrowLen = v.dimasz * s;
  engine.setArrowParams(kvIsNoSpaceArrowhead(block1) ? 0.0 : arrowLen,
                        kvIsNoSpaceArrowhead(block2) ? 0.0 : arrowLen, arrowLen, flipArrow1,
                        flipArrow2);
  // 8.
  engine.textInsideHorizontal = v.dimtih != 0;
  engine.textOutsideHorizontal = v.dimtoh != 0;
  engine.textVerticalOffset = v.dimtvp;
  const double extension = v.dimexe * s;
  const bool rotated = std::fabs(textRotation) > 1e-10;

  if (textUserPositioned) {
    // 9.
    engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.userPositioned = true;
    engine.textInside = false;
    engine.textRotated = rotated;
    if (text) {
      text->putLocation(engine.textMiddle);
      text->putDirection(kvTurned(engine.horizontalAxis, textRotation));
      engine.textRotation = text->fetchRotation();
      engine.measureText(text.get(), false, true);
    }
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    engine.placeMovedText(v.dimtmove, arrowLen, extension);
    engine.computeFit(false, true, false);
    engine.arrowsInside = engine.arrowsFit;
    if (!engine.arrowsFit) engine.textOnLine = false;
    if (text) {
      text->putDirection(rotated ? kvTurned(engine.textDirection, textRotation)
                                 : engine.textDirection);
      text->putLocation(engine.textMiddle);
    }
  } else if (text) {
    // 10.
    engine.textMiddle = engine.arcMiddle;
    text->putDirection(kvUnit(kvPerp(engine.middleDirection)));
    text->putLocation(engine.arcMiddle);
    engine.textRotation = text->fetchRotation();
    engine.measureText(text.get(), false, true);
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    if (rotated) {
      text->putDirection(kvTurned(engine.horizontalAxis, textRotation));
      engine.textRotation = text->fetchRotation();
      engine.textRotated = true;
    }
    engine.decideFit(v.dimatfit, v.dimtix != 0);
    engine.placeDefaultText(v.dimtmove, extension);
    text->putDirection(rotated ? kvTurned(engine.textDirection, textRotation)
                               : engine.textDirection);
    text->putLocation(engine.textMiddle);
    textPosition = KvGePoint3d(engine.textMiddle.x, engine.textMiddle.y, elevation);
  } else {
    engine.computeFit(false, true, false);
    engine.textInside = true;
    engine.arrowsInside = engine.arrowsFit;
    engine.textOnLine = false;
  }

  // 11. Leader and outside line.
  if (engine.hasLeader) {
    addDimLine(entities, style, engine.leaderTextEnd, engine.leaderElbow, 3);
    addDimLine(entities, style, engine.leaderElbow, engine.arcMiddle, 3);
  }
  if (engine.hasOutsideLine)
    addDimLine(entities, style, engine.outsideLineStart, engine.outsideLineEnd, 3);

  // 12. The gap the text cuts.
  if (text) {
    engine.measureText(text.get(), true, true);
    engine.textRotation = text->fetchRotation();
  } else {
    engine.textOnLine = false;
  }
  engine.computeTextGap(true);

  // 13. Extension lines.
  auto extLine = [&](bool first, const KvGePoint3d& from, const KvGePoint3d& to,
                     const KvGeVector3d& dir) {
    const bool added = first ? addExtensionLine1(from, to, entities, style, 0.0, dir)
                             : addExtensionLine2(from, to, entities, style, 0.0, dir);
    if (added) tagWithIndex(entities.back().get(), first ? 0 : 1);
  };
  const bool exchanged = twoLine && twoLine->linesExchanged;
  if (!twoLine || twoLine->drawExtLine1)
    extLine(!exchanged, engine.extOrigin1, engine.dimLineEnd1, engine.extLineDir1);
  if (!twoLine || twoLine->drawExtLine2)
    extLine(exchanged, engine.extOrigin2, engine.dimLineEnd2, engine.extLineDir2);

  // 14-16. Which arc.
  const bool sd1 = v.dimsd1 != 0, sd2 = v.dimsd2 != 0;
  bool noArc = sd1 && sd2 && !engine.textInside;
  engine.resolveArrowInward();
  engine.computeArrowDirections();
  engine.computeOutsideArcs(arrowLen, v.dimsoxd != 0);
  if (!engine.arrowsInside && !(textUserPositioned && v.dimtmove == 2)) {
    if (v.dimtofl)
      engine.dimLineLayout = 1;
    else
      noArc = true;
  }
  if (v.dimtmove == 1 && (engine.hasOutsideLine || engine.hasLeader)) {
    noArc = false;
    engine.dimLineLayout = 1;
  }
  engine.computeDrawnArcAngles();

  // 17. Outside arcs.
  const KvGePoint3d c = engine.arcCentre;
  const double r = engine.radius;
  if (engine.outsideArc1Valid && !sd1)
    addDimArc(entities, style, c, r, engine.outsideArc1.start, engine.outsideArc1.end, 3);
  if (engine.outsideArc2Valid && !sd2)
    addDimArc(entities, style, c, r, engine.outsideArc2.start, engine.outsideArc2.end, 3);

  // 18. The dimension arc.
  if (!noArc) {
    const bool layout2 = engine.dimLineLayout == 2;
    if (engine.textInside && sd1 && !sd2) {
      engine.computeTextGapAngles();
      addDimArc(entities, style, c, r, layout2 ? engine.textBreakEnd : engine.textBreakStart,
                engine.drawnEnd, 3);
    } else if (engine.textInside && sd2 && !sd1) {
      engine.computeTextGapAngles();
      addDimArc(entities, style, c, r, engine.drawnStart,
                layout2 ? engine.textBreakStart : engine.textBreakEnd, 3);
    } else if (engine.textInside && sd1 && sd2) {
      engine.computeTextGapAngles();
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
  // 19. Text outside with a whole arc: both arrowheads are drawn.
  if (!noArc && !engine.textInside && engine.dimLineLayout == 1 && !textUserPositioned) {
    v.dimsd1 = 0;
    v.dimsd2 = 0;
    style.storeDimVars(v);
  }
  // 20. Arrowheads.
  if (engine.arrowsInside || !v.dimsoxd) {
    addArrowhead1(engine.arrowTip1, engine.arrowDir1, entities, &style);
    addArrowhead2(engine.arrowTip2, engine.arrowDir2, entities, &style);
  }
  // 21. Texts.
  if (isInspection && text) {
    addInspectionTexts(style, engine, text.get(), label.get(), rate.get(), nullptr,
                       text->fetchDirection(), entities);
  } else if (text) {
    entities.push_back(KvSmartPtr<KvDbEntity>(text.get()));
    addTextFrame(style, text.get(), entities);
  }
  // 22. Arc to moved text.
  if (textUserPositioned && arcExtension) {
    engine.textPosition = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    if (engine.extendArcToMovedText(v.dimtmove)) {
      const KvSmartPtr<KvDbEntity> arc = addDimArc(entities, style, c, r, engine.movedTextArcStart,
                                                   engine.movedTextArcEnd, -1);
      (void)arc;
    }
  }
  // 23. The arc point away from the text.
  engine.storeArcPointAwayFromText();
  arcPointOut = planeToWorld(KvGePoint3d(engine.arcPoint.x, engine.arcPoint.y, elevation));
  // 24. An attachment outside 1 to 9 (a damaged file) would fail the setter and the block; the
  // text keeps its middle-centre attachment.
  if (text && textAttachment >= 1 && textAttachment <= 9)
    text->putAttachmentKeepingPosition(textAttachment);
  // 25. Definition points (the two-line builder adds its own five).
  if (!twoLine)
    for (const KvGePoint3d& p : {engine.centre, engine.extOrigin1, engine.extOrigin2,
                                 engine.arcPoint})
      addDefinitionPoint(entities, p, defpoints);
}
