#include "KvRadialDimRecomputor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbArcDimension.h"
#include "KvDbArc.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionXData.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDimRecomputeUtils.h"
#include "KvError.h"
#include "KvRadialRecomputorEngine.h"

namespace {

constexpr double kPi = std::numbers::pi;

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

// p projected onto the plane through origin with the normal.
KvGePoint3d projectOnPlane(const KvGePoint3d& p, const KvGePoint3d& origin,
                           const KvGeVector3d& normal) {
  const KvGeVector3d n = normal.length() > 1e-10 ? normal * (1.0 / normal.length())
                                                 : KvGeVector3d(0, 0, 1);
  const double d = (p - origin).dotProduct(n);
  return p - n * d;
}

// A text the rebuild moved off its default place: the representation being rebuilt holds that
// for its scale, the dimension for itself.
void placeTextByUser(KvDbDimension* dimension, KvDbDimensionObjectContextData* context) {
  if (context)
    context->putDefaultTextPosition(false);
  else
    dimension->useSetTextPosition();
}

}  // namespace

void kvPrefixRadialText(KvString& text, const KvString& postfix, bool isPrimary,
                        const char16_t* prefix) {
  if (postfix.indexOf(isPrimary ? u"<>" : u"[]") >= 0) return;
  text = KvString(prefix) + text;
}

// --- radius and diameter ---------------------------------------------------------------------------

void KvRadialDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                         const KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::getDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbRadialDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbRadialDimension::staticClass());
  chordPoint = kvContextPoint(context, 0, d->fetchChordPoint());
  dimLinePoint = d->fetchCenter();
  leaderLength = d->fetchLeaderLength();
  hasExtensionArc = kvdbDstyleXdataRadialExtensionOn(*dimension);
  extArcStartAngle = kvdbDstyleXdataRadialExtensionStart(*dimension);
  extArcEndAngle = kvdbDstyleXdataRadialExtensionEnd(*dimension);
}

void KvDiametricDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                            const KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::getDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbDiametricDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbDiametricDimension::staticClass());
  chordPoint = kvContextPoint(context, 0, d->fetchChordPoint());
  dimLinePoint = kvContextPoint(context, 1, d->fetchFarChordPoint());
  leaderLength = d->fetchLeaderLength();
  hasExtensionArc = kvdbDstyleXdataRadialExtensionOn(*dimension);
  extArcStartAngle = kvdbDstyleXdataRadialExtensionStart(*dimension);
  extArcEndAngle = kvdbDstyleXdataRadialExtensionEnd(*dimension);
}

void KvRadialDimRecomputor::setDimParams(KvDbDimension* dimension,
                                         KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::setDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbRadialDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbRadialDimension::staticClass());
  if (!kvPutContextPoint(context, 0, chordPoint)) d->putChordPoint(chordPoint);
  if (geometryModified) {
    placeTextByUser(dimension, context);
    d->putLeaderLength(leaderLength);
  }
}

void KvDiametricDimRecomputor::setDimParams(KvDbDimension* dimension,
                                            KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::setDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbDiametricDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbDiametricDimension::staticClass());
  if (geometryModified) {
    placeTextByUser(dimension, context);
    d->putLeaderLength(leaderLength);
  }
}

void KvRadialDimRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  const KvGePoint3d projected = projectOnPlane(chordPoint, dimLinePoint, normal);
  measurement = dimLinePoint.distanceTo(projected) * linearScale;
}

void KvRadialDimRecomputor::buildMeasurementText(
    KvString& out, bool limits, bool tolerance, double value, int16_t unitMode, double minusTol,
    double plusTol, uint8_t tolZero, double tolHeight, int16_t tolPrecision, double roundoff,
    KvChar separator, int16_t fractionFormat, double textHeight, uint8_t zero, int16_t precision,
    const KvString& postfix, bool isPrimary, bool alternateOn) const {
  KvDimRecomputor::buildMeasurementText(out, limits, tolerance, value, unitMode, minusTol,
                                        plusTol, tolZero, tolHeight, tolPrecision, roundoff,
                                        separator, fractionFormat, textHeight, zero, precision,
                                        postfix, isPrimary, alternateOn);
  kvPrefixRadialText(out, postfix, isPrimary, dimensionTypeCode() == 3 ? u"%%c" : u"R");
}

void KvRadialDimRecomputor::buildDimBlock(KvDbEntityArray& entities,
                                          KvDbDimStyleTableRecord& style) {
  KvDbDimVarSet v = style.storedDimVars();
  const double s = v.dimscale;
  const double elevation = textPosition.z;
  const bool radial = dimensionTypeCode() == 4;

  // 1-3.
  const KvGeMatrix3d toPlaneMatrix = kvdbDimWorldToPlane(normal);
  KvRadialRecomputorEngine engine;
  chordPoint = projectOnPlane(chordPoint, dimLinePoint, normal);
  engine.extOrigin1 = dimLinePoint;
  engine.extOrigin2 = chordPoint;
  engine.textPosition = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
  engine.textMiddle = engine.textPosition;
  engine.leaderLength = leaderLength;
  engine.transformToPlane(toPlaneMatrix);
  horizontalAxes(engine.horizontalAxis, engine.verticalAxis);
  // 4-5. Texts.
  KvSmartPtr<KvDbMText> text;
  createDimensionText(text, style);
  double gap = v.dimgap * s;
  KvSmartPtr<KvDbMText> label, rate;
  if (isInspection) {
    engine.setInspectionParams((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                               (inspectionFlags & 3) != 0);
    createInspectionTexts(label, rate, style);
  }
  engine.isRadial = radial;
  // 7. Arrowheads or ticks.
  KvDbObjectId block1, block2;
  arrowBlocks(style, block1, block2);
  const double arrowSize = v.dimasz * s, tickSize = v.dimtsz * s;
  const bool ticks = std::fabs(tickSize) > 1e-10;
  const double trim1 = (block1.isNull() && ticks) || kvIsNoSpaceArrowhead(block1) ? 0.0 : arrowSize;
  const double trim2 = (block2.isNull() && ticks) || kvIsNoSpaceArrowhead(block2) ? 0.0 : arrowSize;
  const double arrowLen = ticks && (block1.isNull() || block2.isNull()) ? 2.0 * tickSize
                                                                        : arrowSize;
  const double tickHalf = tickSize / std::cos(kPi / 4.0);
  engine.setArrowParams(trim1, trim2, arrowLen, flipArrow1, flipArrow2);
  // 8.
  engine.textInsideHorizontal = v.dimtih != 0;
  engine.textOutsideHorizontal = v.dimtoh != 0;
  engine.textVerticalOffset = v.dimtvp;
  engine.chordDirection = kvUnit(engine.extOrigin2 - engine.extOrigin1);
  if (engine.chordDirection.length() <= 1e-10) engine.chordDirection = engine.horizontalAxis;
  engine.fitMode = v.dimatfit;
  // 9.
  const bool rotated = std::fabs(textRotation) > 1e-10;
  if (rotated) {
    engine.textDirection = kvTurned(engine.horizontalAxis, textRotation);
    if (text) text->putDirection(engine.textDirection);
    engine.textRotated = true;
    engine.textRotation = textRotation;
  }
  // 10.
  KvSmartPtr<KvDbMText> lower;
  if (text) {
    lower = engine.splitTextAtX(text.get(), v.dimtmove, textUserPositioned, textRotation, false);
    text->putLocation(engine.textMiddle);
    engine.measureText(text.get(), false, true);
    if (engine.textExtents.isValidExtents())
      engine.mainTextWidth = engine.textExtents.maxPoint.x - engine.textExtents.minPoint.x;
    if (isInspection) engine.measureInspectionTexts(label.get(), rate.get(), true);
    if (lower) {
      lower->putDirection(KvGeVector3d(1, 0, 0));
      KvGeExtents3d le;
      if (lower->geometricExtents(le) != eOk) le = KvGeExtents3d();
      const KvGeExtents3d& me = engine.textExtents;
      engine.lowerTextHeight = le.isValidExtents() ? le.maxPoint.y - le.minPoint.y : 0.0;
      engine.mainTextHeight = me.isValidExtents() ? me.maxPoint.y - me.minPoint.y : 0.0;
      engine.mainTextWidth = std::max(engine.mainTextWidth,
                                      le.isValidExtents() ? le.maxPoint.x - le.minPoint.x : 0.0);
      gap = std::fabs(gap);
    }
  }
  // 11.
  engine.setTextParams(v.dimjust, v.dimtad, gap);
  engine.computeCenter();
  engine.moveModeInput = v.dimtmove;
  engine.forceTextInside = v.dimtix != 0;
  bool userPositioned = textUserPositioned;
  // 12. A leader length becomes a text position.
  if (!kvgeZero(leaderLength) && !userPositioned) {
    engine.placeTextByLeaderLength();
    textPosition = KvGePoint3d(engine.textPosition.x, engine.textPosition.y, elevation);
    leaderLength = 0.0;
    geometryModified = true;
    userPositioned = true;
  }
  if (!userPositioned) {
    // 13.
    engine.decideFit(v.dimtmove, v.dimatfit, v.dimtix != 0, v.dimtofl != 0);
    engine.placeDefaultText(v.dimtmove, 0.0);
    engine.completeDefaultLayout(v.dimtofl != 0);
    textPosition = KvGePoint3d(engine.textPosition.x, engine.textPosition.y, elevation);
  } else {
    // 14.
    engine.userPositioned = true;
    engine.textPosition = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.textMiddle = engine.textPosition;
    engine.classifyUserText(v.dimtmove);
    if (radial && v.dimtmove == 0 && v.dimatfit != 3 && !engine.textHorizontal &&
        !engine.textRotated) {
      KvGeVector3d dir = kvUnit(engine.textPosition - engine.centre);
      if (dir.length() > 0.0) {
        const double textX = (engine.textPosition - engine.centre).dotProduct(dir);
        const double chordX = (engine.extOrigin2 - engine.centre).dotProduct(dir);
        if (textX > 0 && chordX < 0) dir = -dir;
        engine.extOrigin2 = flat(engine.centre + dir * engine.radius);
        engine.chordDirection = kvUnit(engine.extOrigin2 - engine.centre);
        if (engine.chordDirection.length() <= 1e-10) engine.chordDirection = engine.horizontalAxis;
        const double z = worldToPlane(chordPoint).z;
        chordPoint = planeToWorld(KvGePoint3d(engine.extOrigin2.x, engine.extOrigin2.y, z));
      }
    }
    engine.placeUserText(v.dimtmove);
    if (v.dimtmove != 2) {
      engine.placeMovedText(v.dimtmove, arrowLen, v.dimexe * s);
      engine.fitExtensionArc(v.dimtofl != 0, hasExtensionArc && v.dimse1, extArcStartAngle,
                             extArcEndAngle);
      geometryModified = true;
      textPosition = KvGePoint3d(engine.textPosition.x, engine.textPosition.y, elevation);
    }
  }
  // 15.
  engine.addFlippedArrowLines();
  // 17. Dimension-line pieces.
  const bool suppressed = radial ? v.dimsd2 != 0 : (v.dimsd1 != 0 && v.dimsd2 != 0);
  if (!suppressed) {
    if (engine.hasOutsideLine)
      addDimLine(entities, style, engine.outsideLineEnd, engine.outsideLineStart, 3);
    if (engine.hasFlipLineA)
      addDimLine(entities, style, engine.flipLineAStart, engine.flipLineAEnd, 3);
    if (engine.hasFlipLineB)
      addDimLine(entities, style, engine.flipLineBStart, engine.flipLineBEnd, 3);
    if (engine.hasFlipLineC)
      addDimLine(entities, style, engine.flipLineCStart, engine.flipLineCEnd, 3);
    if (engine.dimLineLayout != 0)
      addDimLine(entities, style, engine.dimLineEnd1, engine.extOrigin1, 3);
    if (engine.dimLineLayout == 2)
      addDimLine(entities, style, engine.dimLineEnd2, engine.extOrigin2, 3);
  }
  // 18. Texts.
  if (isInspection && text) {
    addInspectionTexts(style, engine, text.get(), label.get(), rate.get(), &engine.textDirection,
                       engine.textDirection, entities);
  } else if (text) {
    if (rotated) engine.textDirection = kvTurned(engine.horizontalAxis, textRotation);
    text->putDirection(engine.textDirection);
    text->putLocation(engine.textMiddle);
    entities.push_back(KvSmartPtr<KvDbEntity>(text.get()));
    if (lower) {
      engine.setTextParams(v.dimjust, v.dimtad, v.dimgap * s);
      std::vector<KvGePoint3d> corners;
      engine.placeLowerText(lower.get(), corners);
      if (v.dimtolj != 0) {
        KvString prefixed;
        prefixed.setFormatted(u"\\A%i;", int(v.dimtolj));
        lower->putContents(prefixed + lower->fetchContents());
      }
      entities.push_back(KvSmartPtr<KvDbEntity>(lower.get()));
      if (v.dimgap * s < 0 && corners.size() == 4)
        for (int i = 0; i < 4; ++i) addDimLine(entities, style, corners[i], corners[(i + 1) % 4], -1);
    } else {
      addTextFrame(style, text.get(), entities);
    }
  }
  // 19. The inner line of text outside with DIMTOFL.
  if (v.dimtofl && !engine.textInside &&
      ((!v.dimsd1 && !engine.textNearOrigin1 && !engine.chordCrossed) ||
       (!radial && !suppressed && engine.dimLineLayout == 0)))
    addDimLine(entities, style, engine.arrowTip2, engine.arrowTip1, 3);
  // 20. Arrowheads or ticks.
  auto tick = [&](const KvGePoint3d& tip, const KvGeVector3d& dir) {
    const KvGeVector3d d = kvTurned(dir, kPi / 4.0);
    addDimLine(entities, style, tip + d * tickHalf, tip - d * tickHalf, 3);
  };
  if (engine.drawSecondArrow) {
    if (block1.isNull() && ticks)
      tick(engine.arrowTip2, engine.arrowDir2);
    else if (!(v.dimsd1 && v.dimsd2))
      addArrowhead(engine.arrowTip2, engine.arrowDir2, entities, style, block1);
  }
  if (block2.isNull() && ticks)
    tick(engine.arrowTip1, engine.arrowDir1);
  else if (!(radial ? v.dimsd2 != 0 : (v.dimsd1 && v.dimsd2)))
    addArrowhead(engine.arrowTip1, engine.arrowDir1, entities, style, block2);
  // 21. Centre mark and centre lines.
  if (!engine.arrowsInside && !v.dimtofl) {
    const double c = v.dimcen * s;
    const KvGeVector3d x = engine.horizontalAxis, y = engine.verticalAxis;
    const KvGePoint3d o = engine.centre;
    auto centreLine = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putStartPoint(flat(a));
      line->putEndPoint(flat(b));
      line->setColorValue(v.dimclre);
      line->putLineWeight(lineWeight);
      if (!dimLinetypeId.isNull()) line->putLinetypeId(dimLinetypeId);
      line->putLinetypeScale(linetypeScale);
      line->putTransparency(transparency);
      entities.push_back(KvSmartPtr<KvDbEntity>(line.get()));
    };
    const double e = std::fabs(c);
    if (e > 1e-10) {
      centreLine(o - x * e, o + x * e);
      centreLine(o - y * e, o + y * e);
    }
    if (c < -1e-10) {
      const double reach = engine.radius + e;
      centreLine(o - x * (2.0 * e), o - x * reach);
      centreLine(o + x * (2.0 * e), o + x * reach);
      centreLine(o - y * (2.0 * e), o - y * reach);
      centreLine(o + y * (2.0 * e), o + y * reach);
    }
  }
  // 22. Extension arc.
  if (hasExtensionArc && !v.dimse1 &&
      engine.computeExtensionArc(extArcStartAngle, extArcEndAngle, v.dimexe * s, v.dimexo * s)) {
    const KvSmartPtr<KvDbEntity> arc = addDimArc(entities, style, engine.centre, engine.radius,
                                                 engine.extArcStart, engine.extArcEnd, -1);
    if (arc) {
      arc->setColorValue(v.dimclre);
      arc->putLinetypeId(extLine1LinetypeId);
    }
  }
  // 23. An attachment outside 1 to 9 (a damaged file) would fail the setter and the block; the
  // text keeps its middle-centre attachment.
  if (text && textAttachment >= 1 && textAttachment <= 9)
    text->putAttachmentKeepingPosition(textAttachment);
  // 24. Definition points.
  const KvDbObjectId defpoints = defpointsLayerId();
  addDefinitionPoint(entities, engine.arrowTip1, defpoints);
  addDefinitionPoint(entities, engine.arrowTip2, defpoints);
}

// --- the jogged radius ----------------------------------------------------------------------------

void KvRadialDimLargeRecomputor::getDimParams(const KvDbDimension* dimension,
                                              const KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::getDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbRadialDimensionLarge>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbRadialDimensionLarge::staticClass());
  centre = d->fetchCenter();
  chordPoint = kvContextPoint(context, 0, d->fetchChordPoint());
  overrideCentre = kvContextPoint(context, 1, d->fetchOverrideCenter());
  jogLocation = kvContextPoint(context, 2, d->fetchJogPoint());
  jogAngle = d->jogAngle();
  hasExtensionArc = kvdbDstyleXdataRadialExtensionOn(*dimension);
  extArcStartAngle = kvdbDstyleXdataRadialExtensionStart(*dimension);
  extArcEndAngle = kvdbDstyleXdataRadialExtensionEnd(*dimension);
}

void KvRadialDimLargeRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  measurement = centre.distanceTo(chordPoint) * linearScale;
}

void KvRadialDimLargeRecomputor::buildMeasurementText(
    KvString& out, bool limits, bool tolerance, double value, int16_t unitMode, double minusTol,
    double plusTol, uint8_t tolZero, double tolHeight, int16_t tolPrecision, double roundoff,
    KvChar separator, int16_t fractionFormat, double textHeight, uint8_t zero, int16_t precision,
    const KvString& postfix, bool isPrimary, bool alternateOn) const {
  KvDimRecomputor::buildMeasurementText(out, limits, tolerance, value, unitMode, minusTol,
                                        plusTol, tolZero, tolHeight, tolPrecision, roundoff,
                                        separator, fractionFormat, textHeight, zero, precision,
                                        postfix, isPrimary, alternateOn);
  kvPrefixRadialText(out, postfix, isPrimary, u"R");
}

void KvRadialDimLargeRecomputor::buildDimBlock(KvDbEntityArray& entities,
                                               KvDbDimStyleTableRecord& style) {
  KvDbDimVarSet v = style.storedDimVars();
  const double s = v.dimscale;
  const double elevation = textPosition.z;
  // 1-2.
  KvRadialLargeRecomputorEngine engine;
  engine.centre = centre;
  engine.chordPoint = chordPoint;
  engine.overrideCentre = overrideCentre;
  engine.jogPoint = jogLocation;
  engine.transformToPlane(kvdbDimWorldToPlane(normal));
  horizontalAxes(engine.horizontalAxis, engine.verticalAxis);
  engine.jogAngle = jogAngle;
  engine.verticalPosition = v.dimtad;
  engine.gap = std::fabs(v.dimgap * s);
  engine.framed = v.dimgap < 0;
  // 3-4.
  KvSmartPtr<KvDbMText> text;
  createDimensionText(text, style);
  engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
  if (text) {
    engine.splitTextAtX(text.get(), v.dimtmove, textUserPositioned, textRotation, true);
    text->putLocation(engine.textMiddle);
    engine.measureText(text.get(), false, false);
  }
  // 5.
  KvSmartPtr<KvDbMText> label, rate;
  if (isInspection) {
    engine.setInspectionParams((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                               (inspectionFlags & 3) != 0);
    if (text) {
      createInspectionTexts(label, rate, style);
      engine.measureInspectionTexts(label.get(), rate.get(), true);
    }
  }
  // 6.
  const KvDbObjectId block = v.dimsah ? v.dimblk1 : v.dimblk;
  const double arrowSize = v.dimasz * s;
  engine.arrowTrim1 = kvIsNoSpaceArrowhead(block) ? 0.0 : arrowSize;
  // 7.
  engine.computeJog();
  // 8.
  if (text) {
    if (std::fabs(textRotation) > 1e-10 || v.dimtih) {
      engine.textRotation = textRotation;
      if (v.dimtih)
        engine.textHorizontal = true;
      else
        engine.textRotated = true;
    }
    engine.orientTextAlongLine();
    if (textUserPositioned) {
      if (v.dimtmove != 2) engine.offsetTextForDimtad(v.dimtmove);
    } else {
      engine.placeDefaultText(v.dimtmove);
      textPosition = KvGePoint3d(engine.textMiddle.x, engine.textMiddle.y, elevation);
    }
    text->putLocation(engine.textMiddle);
    if (std::fabs(textRotation) > 1e-10)
      text->putDirection(kvTurned(engine.horizontalAxis, textRotation));
    else if (v.dimtih)
      text->putDirection(engine.horizontalAxis);
    else
      text->putDirection(engine.textDirection);
    engine.textRotation = text->fetchRotation();
    engine.measureText(text.get(), true, false);
  }
  // 9.
  engine.cutLineAtText();
  // 10. The stub beyond a flipped arrowhead.
  KvGeVector3d d = engine.lineDirection;
  KvGePoint3d start = engine.arrowSideStart;
  const KvGePoint3d p = engine.chordPoint;
  if (flipArrow1 && arrowSize > 0 && !v.dimsd2) {
    d = -d;
    addDimLine(entities, style, p + d * arrowSize, p + d * (2.0 * arrowSize), -1);
    start = p;
  }
  // 11. The dimension line with its jog. Its pieces take the dimension's linetype scale as the
  // dimension lines of every other kind do, so that a dashed DIMLTYPE looks alike on all of them.
  if (!v.dimsd2) {
    addDimLine(entities, style, engine.overrideCentre, engine.jogEndOnOverrideLine, 3);
    addDimLine(entities, style, engine.jogEndOnChordLine, engine.jogEndOnOverrideLine, 3);
    if (!engine.cut) {
      addDimLine(entities, style, engine.jogEndOnChordLine, start, 3);
    } else if (engine.cutCount == 2) {
      addDimLine(entities, style, engine.jogEndOnChordLine, engine.farCut, 3);
      addDimLine(entities, style, engine.nearCut, start, 3);
    } else {
      addDimLine(entities, style, engine.farCut, engine.nearCut, 3);
    }
  }
  // 12.
  addArrowhead2(p, d, entities, &style);
  // 13.
  if (isInspection && text) {
    const KvGePoint3d saved = engine.textMiddle;
    addInspectionTexts(style, engine, text.get(), label.get(), rate.get(), &engine.textDirection,
                       engine.textDirection, entities);
    engine.textMiddle = saved;
  } else if (text) {
    entities.push_back(KvSmartPtr<KvDbEntity>(text.get()));
    addTextFrame(style, text.get(), entities);
  }
  // 14. Extension arc.
  if (hasExtensionArc && engine.computeExtensionArc(extArcStartAngle, extArcEndAngle,
                                                    v.dimexe * s, v.dimexo * s)) {
    const KvSmartPtr<KvDbEntity> arc =
        addDimArc(entities, style, engine.centre, p.distanceTo(engine.centre), engine.extArcStart,
                  engine.extArcEnd, -1);
    if (arc) {
      arc->setColorValue(v.dimclre);
      arc->putLineWeight(v.dimlwe);
    }
  }
  // 15. An attachment outside 1 to 9 (a damaged file) would fail the setter and the block; the
  // text keeps its middle-centre attachment.
  if (text && textAttachment >= 1 && textAttachment <= 9)
    text->putAttachmentKeepingPosition(textAttachment);
  // 16.
  const KvDbObjectId defpoints = defpointsLayerId();
  for (const KvGePoint3d& q : {engine.chordPoint, engine.overrideCentre, engine.jogPoint})
    addDefinitionPoint(entities, q, defpoints);
}
