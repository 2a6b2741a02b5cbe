#include "KvOrdinateDimRecomputor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvAngularRecomputorEngine.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDimRecomputeUtils.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvRecomputorEngine.h"

namespace {

KvGePoint3d flat(const KvGePoint3d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

// The crossings of the segment a-b with the text box of half sizes halfW, halfH about centre,
// turned by angle: clipped in the box's own frame and taken back to the plane. A corner counts
// once for each of its two edges, so a leader through a corner of the default box meets it
// twice and leaves the text where it is.
std::vector<KvGePoint3d> boxCrossings(const KvGePoint3d& a, const KvGePoint3d& b,
                                      const KvGePoint3d& centre, double halfW, double halfH,
                                      double angle) {
  const KvGePoint3d c = flat(centre);
  const KvGeExtents3d box(KvGePoint3d(c.x - halfW, c.y - halfH, 0.0),
                          KvGePoint3d(c.x + halfW, c.y + halfH, 0.0));
  std::vector<KvGePoint3d> out;
  KvDimRecomputor::clipSegmentToBox(kvTurnedAbout(flat(a), c, -angle),
                                    kvTurnedAbout(flat(b), c, -angle), box, out, true);
  for (KvGePoint3d& p : out) p = flat(kvTurnedAbout(p, c, angle));
  return out;
}

}  // namespace

void KvOrdinateDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                           const KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::getDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbOrdinateDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbOrdinateDimension::staticClass());
  featureLocation = d->fetchDefiningPoint();
  leaderEndPoint = kvContextPoint(context, 1, d->fetchLeaderEndPoint());
  useXAxis = d->isUsingXAxis();
  dimLinePoint = kvContextPoint(context, 0, d->fetchOrigin());
}

void KvOrdinateDimRecomputor::setDimParams(KvDbDimension* dimension,
                                           KvDbDimensionObjectContextData* context) {
  KvDimRecomputor::setDimParams(dimension, context);
  const auto d = KvSmartPtr<KvDbOrdinateDimension>::queryFrom(dimension);
  if (!d)
    throw KvError_NotThatKindOfClass(dimension->dynamicClass(),
                                     KvDbOrdinateDimension::staticClass());
  d->putDefiningPoint(featureLocation);
  if (!kvPutContextPoint(context, 1, leaderEndPoint)) d->putLeaderEndPoint(leaderEndPoint);
  if (!kvPutContextPoint(context, 0, dimLinePoint)) d->putOrigin(dimLinePoint);
  if (useXAxis)
    d->useXAxis();
  else
    d->useYAxis();
}

void KvOrdinateDimRecomputor::computeMeasurement(const KvDbDimStyleTableRecord&) {
  KvGePoint3d f = worldToPlane(featureLocation), o = worldToPlane(dimLinePoint);
  const KvGeVector3d tf = kvTurned(KvGeVector3d(f.x, f.y, 0.0), horizontalDirection);
  const KvGeVector3d to = kvTurned(KvGeVector3d(o.x, o.y, 0.0), horizontalDirection);
  const double d = useXAxis ? tf.x - to.x : tf.y - to.y;
  measurement = std::fabs(d) * linearScale;
}

void KvOrdinateDimRecomputor::buildDimBlock(KvDbEntityArray& entities,
                                            KvDbDimStyleTableRecord& style) {
  const KvDbDimVarSet v = style.storedDimVars();
  const double s = v.dimscale;
  // 1.
  double gap = v.dimgap * s;
  KvGePoint3d l = worldToPlane(leaderEndPoint);
  const double elevation = l.z;
  l = flat(l);
  const KvGePoint3d f = flat(worldToPlane(featureLocation));
  const KvGePoint3d o = flat(worldToPlane(dimLinePoint));
  KvGeVector3d h, vAxis;
  horizontalAxes(h, vAxis);
  const double fxl = fixedExtLineLength;
  const double exo = v.dimexo * s;
  // 2. The leader's direction, from the text side towards the feature.
  const KvGeVector3d axis = useXAxis ? vAxis : h;
  KvGePoint3d ref = l;
  if (textUserPositioned && v.dimtmove != 2) ref = KvGePoint3d(textPosition.x, textPosition.y, 0);
  const double side = (ref - f).dotProduct(axis);
  const KvGeVector3d d = side > 0 || (textUserPositioned && std::fabs(side) <= 1e-10) ? -axis : axis;
  // 3. The leader frame: d along +x through the leader end.
  const double alpha = kvCcwAngle(KvGeVector3d(1, 0, 0), d);
  KvGePoint3d pivot = l;
  auto toFrame = [&](const KvGePoint3d& p) { return kvTurnedAbout(p, pivot, -alpha); };
  auto fromFrame = [&](const KvGePoint3d& p) { return kvTurnedAbout(p, pivot, alpha); };
  KvGePoint3d lf = toFrame(l);
  const KvGePoint3d ff = toFrame(f);
  // 4.
  const double arrowSize = v.dimasz * s;
  const bool textAbove = v.dimtad > 0 && std::fabs(textRotation) <= 1e-10;
  // 5.
  KvGePoint3d j1 = lf + KvGeVector3d(2.0 * arrowSize, 0, 0);
  KvGePoint3d j2(j1.x, ff.y, 0.0);
  // 6.
  KvRecomputorEngine engine;
  engine.setTextParams(v.dimjust, v.dimtad, gap);
  gap = std::fabs(gap);
  // 7.
  KvSmartPtr<KvDbMText> text, lower, label, rate;
  createDimensionText(text, style);
  if (text) {
    lower = engine.splitTextAtX(text.get(), v.dimtmove, textUserPositioned, textRotation, false);
    engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.measureText(text.get(), false, false);
  }
  if (isInspection) {
    engine.setInspectionParams((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0,
                               (inspectionFlags & 3) != 0);
    if (text) {
      createInspectionTexts(label, rate, style);
      engine.measureInspectionTexts(label.get(), rate.get(), true);
    }
  }
  // 8.
  KvGeVector3d t = useXAxis && std::fabs(textRotation) <= 1e-10 ? vAxis : h;
  t = kvTurned(t, textRotation);
  double w = 0.0;
  auto measureLower = [&] {
    if (!lower) return;
    lower->putDirection(KvGeVector3d(1, 0, 0));
    KvGeExtents3d le;
    if (lower->geometricExtents(le) != eOk) le = KvGeExtents3d();
    const KvGeExtents3d& me = engine.textExtents;
    engine.lowerTextHeight = le.isValidExtents() ? le.maxPoint.y - le.minPoint.y : 0.0;
    engine.mainTextHeight = me.isValidExtents() ? me.maxPoint.y - me.minPoint.y : 0.0;
    engine.mainTextWidth =
        std::max(me.isValidExtents() ? me.maxPoint.x - me.minPoint.x : 0.0,
                 le.isValidExtents() ? le.maxPoint.x - le.minPoint.x : 0.0);
  };
  const double tAngle = kvDirectionAngle(t);
  if (text && !textUserPositioned) {
    // 9. Text at its default place: its box edge passes through the leader end.
    const double hh = engine.textHeight(true);
    measureLower();
    text->putLocation(l);
    w = engine.textWidth(false);
    const double halfW = w / 2.0 + gap, halfH = hh / 2.0;
    const double diagonal = std::sqrt(4.0 * halfW * halfW + 4.0 * halfH * halfH);
    const std::vector<KvGePoint3d> hits =
        boxCrossings(l, flat(l + d * (1.1 * diagonal)), l, halfW, halfH, tAngle);
    if (hits.size() == 1) {
      KvGePoint3d position(2.0 * l.x - hits[0].x, 2.0 * l.y - hits[0].y, 0.0);
      if (textAbove) {
        KvGeVector3d u = kvPerp(t);
        if (v.dimtad == 4) u = -u;
        position = position + u * (halfH + (engine.framed ? gap : 0.0));
      }
      textPosition = KvGePoint3d(position.x, position.y, textPosition.z);
    }
  }
  if (text) {
    text->putLocation(KvGePoint3d(textPosition.x, textPosition.y, 0.0));
    text->putDirection(t);
    engine.textMiddle = KvGePoint3d(textPosition.x, textPosition.y, 0.0);
    engine.textDirection = t;
  }
  // 10. Text placed by the user: the leader ends at its box.
  if (textUserPositioned) {
    if (v.dimtmove != 2 && text) {
      const double hh = engine.textHeight(true);
      const KvGePoint3d c = flat(text->fetchLocation());
      bool skipAbove = false;
      measureLower();
      if (!lower && engine.textSplit) {
        skipAbove = true;
        engine.textSplit = false;
      }
      const KvGeVector3d tt = text->fetchDirection();
      w = engine.textWidth(false);
      const double halfW = w / 2.0 + gap, halfH = hh / 2.0;
      const double m = 1.1 * std::sqrt(4.0 * halfW * halfW + 4.0 * halfH * halfH);
      const std::vector<KvGePoint3d> hits =
          boxCrossings(flat(c - d * m), flat(c + d * m), c, halfW, halfH, kvDirectionAngle(tt));
      if (hits.empty()) throw KvError(eInvalidIndex);
      KvGePoint3d best = hits[0];
      for (size_t i = 1; i < hits.size(); ++i)
        if (hits[i].distanceTo(f) <= best.distanceTo(f)) best = hits[i];
      l = best;
      if (textAbove && !skipAbove) {
        const KvGeVector3d u = kvPerp(t);
        l = flat(l - u * (hh / 2.0 + (engine.framed ? gap : 0.0)));
      }
      engine.textDirection = tt;
    }
    // Without a text entity the stored leader end stays: there is no box to end at.
    leaderEndPoint = planeToWorld(KvGePoint3d(l.x, l.y, elevation));
    lf = toFrame(l);
    j1 = lf + KvGeVector3d(2.0 * arrowSize, 0, 0);
    j2 = KvGePoint3d(j1.x, ff.y, 0.0);
  }
  // 11.
  j2.x = std::min(j1.x + 2.0 * arrowSize, ff.x - 2.0 * arrowSize);
  if (textAbove) lf.x -= w + gap;
  const double featureLength = std::fabs(ff.x - j2.x);
  // 12. Leader lines.
  auto leaderLine = [&](const KvGePoint3d& a, const KvGePoint3d& b, int16_t tag) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->setColorValue(v.dimclre);
    line->putLineWeight(v.dimlwe);
    line->putStartPoint(flat(fromFrame(a)));
    line->putEndPoint(flat(fromFrame(b)));
    if (!extLine2LinetypeId.isNull()) line->putLinetypeId(extLine2LinetypeId);
    line->putLinetypeScale(linetypeScale);
    line->putTransparency(transparency);
    tagWithIndex(line.get(), tag);
    entities.push_back(KvSmartPtr<KvDbEntity>(line.get()));
  };
  if (!(v.dimse1 && v.dimse2)) {
    const bool fixed = fixedExtLineOn && exo + fxl < featureLength;
    if (std::fabs(j1.y - j2.y) <= 1e-10 && std::fabs(j1.y - lf.y) <= 1e-10) {
      if (fixed)
        leaderLine(lf + KvGeVector3d(fxl, 0, 0), lf, 2);
      else
        leaderLine(KvGePoint3d(ff.x - exo, ff.y, 0), lf, 2);
    } else {
      if (fixed)
        leaderLine(KvGePoint3d(j2.x + fxl, j2.y, 0), j2, 0);
      else
        leaderLine(KvGePoint3d(ff.x - exo, ff.y, 0), j2, 0);
      leaderLine(j2, j1, 1);
      leaderLine(j1, lf, 2);
    }
  }
  // 13. Texts.
  if (isInspection && text) {
    engine.textRotation = text->fetchRotation();
    const KvGePoint3d saved = engine.textMiddle;
    addInspectionTexts(style, engine, text.get(), label.get(), rate.get(), &engine.textDirection,
                       engine.textDirection, entities);
    engine.textMiddle = saved;
  } else if (text) {
    entities.push_back(KvSmartPtr<KvDbEntity>(text.get()));
    if (lower) {
      const double half = engine.textHeight(v.dimtad == 0) / 2.0;
      engine.textMiddle = flat(engine.textMiddle + kvPerp(t) * half);
      text->putLocation(engine.textMiddle);
      engine.setTextParams(v.dimjust, v.dimtad, gap);
      std::vector<KvGePoint3d> corners;
      engine.placeLowerText(lower.get(), corners);
      if (v.dimtolj != 0) {
        KvString prefixed;
        prefixed.setFormatted(u"\\A%i;", int(v.dimtolj));
        lower->putContents(prefixed + lower->fetchContents());
      }
      entities.push_back(KvSmartPtr<KvDbEntity>(lower.get()));
      if (v.dimgap * s < 0 && corners.size() == 4)
        for (int i = 0; i < 4; ++i) {
          const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
          line->setColorValue(v.dimclre);
          line->putLineWeight(v.dimlwe);
          line->putStartPoint(flat(corners[i]));
          line->putEndPoint(flat(corners[(i + 1) % 4]));
          if (!extLine2LinetypeId.isNull()) line->putLinetypeId(extLine2LinetypeId);
          line->putLinetypeScale(linetypeScale);
          line->putTransparency(transparency);
          entities.push_back(KvSmartPtr<KvDbEntity>(line.get()));
        }
    } else {
      addTextFrame(style, text.get(), entities);
    }
  }
  // The text takes the dimension's attachment as the texts of every other kind do, so that it
  // survives a rebuild; one outside 1 to 9 (a damaged file) would fail the setter and the block.
  if (text && textAttachment >= 1 && textAttachment <= 9)
    text->putAttachmentKeepingPosition(textAttachment);
  // 14.
  const KvDbObjectId defpoints = defpointsLayerId();
  for (const KvGePoint3d& p : {f, l, o}) addDefinitionPoint(entities, p, defpoints);
}
