#include "KvDimRecomputor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "KvDbArc.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBreakData.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDefpointsLayer.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDimRecomputeUtils.h"
#include "KvError.h"
#include "KvRecomputorEngine.h"
#include "KvResBuf.h"

namespace {

constexpr double kPi = std::numbers::pi;
const KvChar kIndexApp[] = u"Index";

const KvDbDimVarSet& varsOf(const KvDbDimStyleTableRecord& style) { return style.storedDimVars(); }

template <class T>
KvSmartPtr<KvDbEntity> asEntity(const KvSmartPtr<T>& p) {
  return KvSmartPtr<KvDbEntity>(p.get());
}

}  // namespace

KvDimRecomputor::KvDimRecomputor() = default;
KvDimRecomputor::~KvDimRecomputor() = default;

void KvDimRecomputor::getDimParams(const KvDbDimension* dimension,
                                   const KvDbDimensionObjectContextData* contextData) {
  linetypeId = dimension->fetchLinetypeId();
  linetypeScale = dimension->fetchLinetypeScale();
  lineWeight = int16_t(dimension->fetchLineWeight());
  transparency = dimension->fetchTransparency();
  database = dimension->owningDatabase();

  const double lfac = dimension->fetchDimlfac();
  bool modelSpace = false;
  const KvDbObjectId owner = dimension->ownerObjectId();
  if (!owner.isNull() && database) {
    const KvSmartPtr<KvDbObject> opened = owner.open();
    if (opened && !KvDbBlockTableRecord::query(opened.get()))
      throw KvError_NotThatKindOfClass(opened->dynamicClass(), KvDbBlockTableRecord::staticClass());
    modelSpace = opened && owner == database->modelSpaceBlockId();
  }
  linearScale = modelSpace ? (lfac < 0 ? 1.0 : lfac) : std::fabs(lfac);

  toleranceAlignDecimal = dimension->isTextAligned();
  normal = dimension->fetchNormal();
  textUserPositioned = !dimension->isUsingDefaultTextPosition();
  textOverride = dimension->fetchDimensionText();
  // The dimension's own stored place rather than its current representation's: a dimension with
  // representations has each one's block built from that one's place, and its own from its own.
  textPosition = KvDbDimensionImpl::of(dimension)->textPosition_;
  textPositionFromContext = false;
  horizontalDirection = dimension->fetchHorizontalRotation();
  textRotation = dimension->fetchTextRotation();
  if (textRotation >= 2.0 * kPi) textRotation = std::fmod(textRotation, 2.0 * kPi);
  if (std::fabs(textRotation) <= 1e-5) textRotation = 0.0;
  lineSpacingStyle = dimension->fetchLineSpacingStyle();
  lineSpacingFactor = dimension->fetchLineSpacingFactor();
  textAttachment = dimension->fetchAttachmentPoint();
  textFill = dimension->fetchDimtfill();
  textFillColor = dimension->fetchDimtfillclr();
  fixedExtLineOn = dimension->fetchDimfxlon() != 0;
  fixedExtLineLength = dimension->fetchDimfxl() * dimension->fetchDimscale();
  if (contextData) takeContextParams(*contextData, dimension->fetchDimfxl());
  dimLinetypeId = dimension->fetchDimltype();
  extLine1LinetypeId = dimension->fetchDimltex1();
  extLine2LinetypeId = dimension->fetchDimltex2();
  if (dimLinetypeId.isNull()) dimLinetypeId = linetypeId;
  if (extLine1LinetypeId.isNull()) extLine1LinetypeId = linetypeId;
  if (extLine2LinetypeId.isNull()) extLine2LinetypeId = linetypeId;
  flipArrow1 = dimension->isArrowFirstFlipped();
  flipArrow2 = dimension->isArrowSecondFlipped();
  isInspection = dimension->isInspection();
  inspectionFlags = dimension->fetchInspectionFlags();
  inspectionLabel = dimension->fetchInspectionText1();
  inspectionRate = dimension->fetchInspectionText2();
}

// An annotation-scale representation places the text and flips the arrowheads for its own
// scale; the fixed extension lines take the length at that scale, the dimension's own DIMSCALE
// playing no part.
void KvDimRecomputor::takeContextParams(const KvDbDimensionObjectContextData& contextData,
                                        double dimfxl) {
  textUserPositioned = !contextData.fetchDefaultTextPosition();
  const KvGePoint2d at = contextData.fetchTextPosition();
  textPosition = KvGePoint3d(at.x, at.y, textPosition.z);
  textPositionFromContext = true;
  textRotation = contextData.fetchTextRotation();
  if (textRotation >= 2.0 * kPi) textRotation = std::fmod(textRotation, 2.0 * kPi);
  if (std::fabs(textRotation) <= 1e-5) textRotation = 0.0;
  double scale = 0.0;
  bool known = false;
  try {
    known = contextData.getScale(scale) == eOk;
  } catch (const KvError&) {
    // A scale id naming another kind of object: no scale either.
  }
  if (known && std::isfinite(scale) && std::fabs(scale) > 1e-10) fixedExtLineLength = dimfxl / scale;
  flipArrow1 = contextData.fetchFirstArrowFlipped();
  flipArrow2 = contextData.fetchSecondArrowFlipped();
}

void KvDimRecomputor::setDimParams(KvDbDimension* dimension,
                                   KvDbDimensionObjectContextData* contextData) {
  if (!dimension) return;
  if (contextData) {
    contextData->putTextPosition(KvGePoint2d(textPosition.x, textPosition.y));
    return;
  }
  KvGePoint3d world = textPosition;
  world.applyMatrix(kvdbDimPlaneToWorld(normal));
  dimension->putTextPosition(world);
}

// --- texts ------------------------------------------------------------------------------------------

void KvDimRecomputor::setupDimensionText(KvSmartPtr<KvDbMText>& out,
                                         const KvDbDimStyleTableRecord& style) const {
  const KvDbDimVarSet& v = varsOf(style);
  const double s = v.dimscale;
  out = KvDbMText::createInstance();
  out->applyDatabaseDefaults(database);
  KvDbObjectId textStyle = v.dimtxsty;
  if (textStyle.isNull() && database) textStyle = KvDbMTextImpl::firstTextStyleOf(database);
  double fixedHeight = 0.0;
  if (!textStyle.isNull()) {
    KvSmartPtr<KvDbObject> opened = textStyle.openOrThrow();
    KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::query(opened.get());
    if (!record && database) {
      textStyle = KvDbMTextImpl::firstTextStyleOf(database);
      opened = textStyle.openOrThrow();
      record = KvDbTextStyleTableRecord::query(opened.get());
    }
    if (record) {
      fixedHeight = record->fetchTextSize();
      out->putTextStyle(textStyle);
    }
  }
  // The text takes the width it needs. The dimension's text size is what an earlier block
  // measured: given to the text as its width, a rebuild at a larger height or in a wider font
  // would wrap it at its blanks.
  out->putWidth(0.0);
  KvCmColor color = v.dimclrt;
  out->setColorValue(color);
  out->putTransparency(transparency);
  double h = fixedHeight;
  if (std::fabs(h) > 1e-10)
    h = textPositionFromContext ? h * s : h;
  else
    h = v.dimtxt * s;
  if (h > 0) out->putTextHeight(h);
  out->putAttachment(KvDbMText::kMiddleCenter);
  out->putLineSpacingStyle(lineSpacingStyle == 2 ? 2 : 1);
  out->putLineSpacingFactor(lineSpacingFactor < 0.25 || lineSpacingFactor > 4.0 ? 1.0
                                                                                : lineSpacingFactor);
  out->putLineWeight(lineWeight);
  if (textFill != 0) {
    out->putBackgroundFill(true);
    if (textFill & 1) out->putUseBackgroundColor(true);
    out->putBackgroundScaleFactor(database && database->fetchMEASUREMENT() == 1 ? 1.1 : 1.25);
    if (textFill & 2) out->putBackgroundFillColor(textFillColor);
  }
}

void KvDimRecomputor::createDimensionText(KvSmartPtr<KvDbMText>& out,
                                          const KvDbDimStyleTableRecord& style) const {
  if (textOverride == u" ") return;
  setupDimensionText(out, style);
  out->putLocation(KvGePoint3d(textPosition.x, textPosition.y, 0.0));
  KvString contents;
  composeDimensionText(contents, style);
  if (!textOverride.isEmpty()) contents = kvConvertControlCodes(contents);
  out->putContents(contents);
}

void KvDimRecomputor::createInspectionTexts(KvSmartPtr<KvDbMText>& label,
                                            KvSmartPtr<KvDbMText>& rate,
                                            const KvDbDimStyleTableRecord& style) const {
  if (!isInspection) return;
  if (inspectionFlags & 0x10) {
    setupDimensionText(label, style);
    label->putContents(inspectionLabel);
  }
  if (inspectionFlags & 0x20) {
    setupDimensionText(rate, style);
    rate->putContents(inspectionRate);
  }
}

// --- part-index tags -------------------------------------------------------------------------------

void KvDimRecomputor::tagWithIndex(KvDbEntity* entity, int16_t index) const {
  if (!tagEntities || !entity) return;
  if (database) database->ensureRegApp(KvString(kIndexApp));
  const KvResBufPtr head = KvResBuf::createWithString(1001, kIndexApp);
  head->linkNext(KvResBuf::createWithInt16(1070, index).get());
  entity->setXData(head.get());
}

void KvDimRecomputor::removeIndexTag(KvDbEntity* entity) {
  if (!entity || !entity->xDataFor(KvString(kIndexApp))) return;
  const KvResBufPtr head = KvResBuf::createWithString(1001, kIndexApp);
  entity->setXData(head.get());
}

int16_t KvDimRecomputor::readIndexTag(const KvDbEntity* entity) {
  const KvResBufPtr data = entity ? entity->xDataFor(KvString(kIndexApp)) : KvResBufPtr();
  if (!data || !data->nextInChain()) return -1;
  return data->nextInChain()->int16Value();
}

bool KvDimRecomputor::needsEntityIndices(const KvDbDimension* dimension) {
  tagEntities = false;
  if (!dimension || !kvdbDimBreakDataEnabled()) return false;
  // Static breaks read the tags back; the break data of a dimension lives under
  // "ACAD_BREAKDATA" in its extension dictionary.
  const KvDbObjectId dictionaryId = dimension->extensionDictionaryId();
  if (dictionaryId.isNull()) return false;
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvSmartPtr<KvDbDictionary>::queryFrom(dictionaryId.open().get());
  if (!dictionary) return false;
  const KvDbObjectId dataId = dictionary->idFor(KvString(u"ACAD_BREAKDATA"));
  if (dataId.isNull()) return false;
  const KvDbBreakDataPtr data = KvDbBreakData::query(dataId.open().get());
  if (!data) return false;
  // Only a static break (reference type 2) names the part it cuts by its index.
  for (const KvDbBreakPointRefPtr& ref : data->fetchPointRefs())
    if (ref && ref->fetchRefType() == 2) tagEntities = true;
  return tagEntities;
}

// --- lines and arrowheads --------------------------------------------------------------------------

bool KvDimRecomputor::buildExtensionLine(const KvGePoint3d& from, const KvGePoint3d& to,
                                         KvDbEntityArray& entities,
                                         const KvDbDimStyleTableRecord& style, double extra,
                                         const KvGeVector3d& fallback, double oblique) const {
  const KvDbDimVarSet& v = varsOf(style);
  const double s = v.dimscale;
  double exe = v.dimexe * s, exo = v.dimexo * s;
  if (std::fabs(oblique) > 1e-10) {
    const double a = oblique > kPi ? std::fabs(kPi - oblique) : std::fabs(oblique);
    const double k = std::fabs(std::sin(a));
    // An angle at a multiple of pi has no sine to divide by: the offsets stay as they are.
    if (k > 1e-10) {
      exe /= k;
      exo /= k;
    }
  }
  const KvGeVector3d d = to - from;
  const double len = d.length();
  KvGePoint3d start, end;
  if (len > 1e-10) {
    const KvGeVector3d u = d * (1.0 / len);
    if (fixedExtLineOn && v.dimexo * s + fixedExtLineLength < len)
      start = to - u * fixedExtLineLength;
    else
      start = from + u * exo;
    end = to + u * exe;
    if (std::fabs(extra) > 1e-10) end += u * (2.0 * v.dimgap * s + extra);
  } else {
    start = from + fallback * exo;
    end = to + fallback * exe;
  }
  if (start.distanceTo(end) <= 1e-10) return false;
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(start);
  line->putEndPoint(end);
  line->setColorValue(v.dimclre);
  line->putLineWeight(v.dimlwe);
  line->putLinetypeScale(linetypeScale);
  line->putTransparency(transparency);
  entities.push_back(asEntity(line));
  return true;
}

bool KvDimRecomputor::addExtensionLine1(const KvGePoint3d& from, const KvGePoint3d& to,
                                        KvDbEntityArray& entities,
                                        const KvDbDimStyleTableRecord& style, double extra,
                                        const KvGeVector3d& fallback) const {
  const KvDbDimVarSet& v = varsOf(style);
  if (v.dimse1) return false;
  if (!buildExtensionLine(from, to, entities, style,
                          v.dimjust == 3 && v.dimtad == 1 ? extra : 0.0, fallback, 0.0))
    return false;
  // Without a linetype of its own (a null id) the line keeps the one it was made with.
  if (!extLine1LinetypeId.isNull()) entities.back()->putLinetypeId(extLine1LinetypeId);
  return true;
}

bool KvDimRecomputor::addExtensionLine2(const KvGePoint3d& from, const KvGePoint3d& to,
                                        KvDbEntityArray& entities,
                                        const KvDbDimStyleTableRecord& style, double extra,
                                        const KvGeVector3d& fallback) const {
  const KvDbDimVarSet& v = varsOf(style);
  if (v.dimse2) return false;
  if (!buildExtensionLine(from, to, entities, style,
                          v.dimjust == 4 && v.dimtad == 1 ? extra : 0.0, fallback, 0.0))
    return false;
  if (!extLine2LinetypeId.isNull()) entities.back()->putLinetypeId(extLine2LinetypeId);
  return true;
}

void KvDimRecomputor::addArrowhead(const KvGePoint3d& tip, const KvGeVector3d& direction,
                                   KvDbEntityArray& entities, const KvDbDimStyleTableRecord& style,
                                   KvDbObjectId blockId) const {
  const KvDbDimVarSet& v = varsOf(style);
  const double size = v.dimasz * v.dimscale;
  if (std::fabs(size) <= 1e-10) return;
  if (!blockId.isNull()) {
    KvString name = kvdbArrowNameOfBlock(blockId);
    name.toUpper();
    if (name == u"NONE") return;
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putLineWeight(v.dimlwd);
    reference->setColorValue(v.dimclrd);
    reference->putBlockRecordId(blockId);
    if (kvAllComponentsOutsideTol(KvGeVector3d(size, size, size)))
      reference->putScaleFactors(size, size, size);
    reference->putPosition(tip);
    double rotation = std::atan2(-direction.y, -direction.x);
    if (rotation < 0) rotation += 2.0 * kPi;
    reference->putRotation(rotation);
    entities.push_back(asEntity(reference));
    return;
  }
  KvGeVector3d p = KvGeVector3d(0.0, 0.0, 1.0).cross(direction);
  const double plen = p.length();
  if (plen <= 1e-10) throw KvError(eDegenerateGeometry);
  p = p * (1.0 / plen);
  const KvGePoint3d base = tip + direction * size;
  const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
  solid->setColorValue(v.dimclrd);
  solid->putTransparency(transparency);
  solid->putPointAt(0, base + p * (size / 6.0));
  solid->putPointAt(1, base - p * (size / 6.0));
  solid->putPointAt(2, tip);
  solid->putPointAt(3, tip);
  entities.push_back(asEntity(solid));
}

void KvDimRecomputor::addArrowhead1(const KvGePoint3d& tip, const KvGeVector3d& direction,
                                    KvDbEntityArray& entities,
                                    const KvDbDimStyleTableRecord* style) const {
  if (!style || varsOf(*style).dimsd1) return;
  const KvDbDimVarSet& v = varsOf(*style);
  const KvDbObjectId block = v.dimsah && !v.dimblk1.isNull() ? v.dimblk1 : v.dimblk;
  addArrowhead(tip, direction, entities, *style, block);
}

void KvDimRecomputor::addArrowhead2(const KvGePoint3d& tip, const KvGeVector3d& direction,
                                    KvDbEntityArray& entities,
                                    const KvDbDimStyleTableRecord* style) const {
  if (!style || varsOf(*style).dimsd2) return;
  const KvDbDimVarSet& v = varsOf(*style);
  const KvDbObjectId block = v.dimsah && !v.dimblk2.isNull() ? v.dimblk2 : v.dimblk;
  addArrowhead(tip, direction, entities, *style, block);
}

// --- frames -------------------------------------------------------------------------------------------

void KvDimRecomputor::addTextFrame(const KvDbDimStyleTableRecord& style, const KvDbMText* text,
                                   KvDbEntityArray& entities) const {
  if (!text) return;
  const KvDbDimVarSet& v = varsOf(style);
  const double g = v.dimgap * v.dimscale;
  if (!(g < 0)) return;
  KvDbMText* writable = const_cast<KvDbMText*>(text);
  const KvGeVector3d saved = writable->fetchDirection();
  writable->putDirection(KvGeVector3d(1.0, 0.0, 0.0));
  KvGeExtents3d e;
  const bool measured = writable->geometricExtents(e) == eOk;
  writable->putDirection(saved);
  if (!measured) return;
  e.minPoint.x += g;
  e.minPoint.y += g;
  e.maxPoint.x -= g;
  e.maxPoint.y -= g;
  const double angle = kvDirectionAngle(saved);
  const KvGePoint3d origin = writable->fetchLocation();
  auto turn = [&](double x, double y) {
    const KvGeVector3d r = kvTurned(KvGeVector3d(x - origin.x, y - origin.y, 0.0), angle);
    return KvGePoint3d(origin.x + r.x, origin.y + r.y, 0.0);
  };
  const KvGePoint3d c[4] = {turn(e.minPoint.x, e.minPoint.y), turn(e.maxPoint.x, e.minPoint.y),
                            turn(e.maxPoint.x, e.maxPoint.y), turn(e.minPoint.x, e.maxPoint.y)};
  for (int i = 0; i < 4; ++i) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(c[i]);
    line->putEndPoint(c[(i + 1) % 4]);
    line->setColorValue(v.dimclrd);
    line->putLineWeight(v.dimlwd);
    if (!linetypeId.isNull()) line->putLinetypeId(linetypeId);
    line->putLinetypeScale(linetypeScale);
    entities.push_back(asEntity(line));
  }
}

void KvDimRecomputor::addInspectionTexts(const KvDbDimStyleTableRecord& style,
                                         KvRecomputorEngine& engine, KvDbMText* text,
                                         KvDbMText* label, KvDbMText* rate,
                                         const KvGeVector3d* textDirection,
                                         const KvGeVector3d& labelDirection,
                                         KvDbEntityArray& entities) const {
  addInspectionFrame(style, engine, entities);
  text->putLocation(engine.textMiddle);
  if (textDirection) text->putDirection(*textDirection);
  entities.push_back(KvSmartPtr<KvDbEntity>(text));
  if (label) {
    label->putLocation(engine.labelPosition);
    label->putDirection(labelDirection);
    entities.push_back(KvSmartPtr<KvDbEntity>(label));
  }
  if (rate) {
    rate->putLocation(engine.ratePosition);
    rate->putDirection(labelDirection);
    entities.push_back(KvSmartPtr<KvDbEntity>(rate));
  }
}

void KvDimRecomputor::addInspectionFrame(const KvDbDimStyleTableRecord& style,
                                         KvRecomputorEngine& engine,
                                         KvDbEntityArray& entities) const {
  if (!isInspection) return;
  const KvDbDimVarSet& v = varsOf(style);
  const KvGePoint3d m = engine.textMiddle;
  const double angle = kvDirectionAngle(engine.textDirection);
  auto r = [&](double x, double y) {
    const KvGeVector3d t = kvTurned(KvGeVector3d(x - m.x, y - m.y, 0.0), angle);
    return KvGePoint3d(m.x + t.x, m.y + t.y, m.z);
  };
  auto width = [](const KvGeExtents3d& e) {
    return e.isValidExtents() ? e.maxPoint.x - e.minPoint.x : 0.0;
  };
  const double wm = width(engine.textExtents), wl = width(engine.labelExtents),
               wr = width(engine.rateExtents);
  const double t = engine.totalTextWidth();
  const double g2 = 2.0 * std::fabs(v.dimgap * v.dimscale);
  const double h = engine.textHeight(true);
  const double x0 = m.x - t / 2.0;
  const bool label = inspectionFlags & 0x10, rate = inspectionFlags & 0x20;
  double x = x0;
  if (label) {
    engine.labelPosition = r(x + wl / 2.0, m.y);
    x += wl + g2;
  }
  engine.textMiddle = r(x + wm / 2.0, m.y);
  if (rate) {
    x += wm + g2;
    engine.ratePosition = r(x + wr / 2.0, m.y);
  }
  auto addLine = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(a);
    line->putEndPoint(b);
    line->setColorValue(v.dimclrd);
    line->putLineWeight(v.dimlwd);
    if (!linetypeId.isNull()) line->putLinetypeId(linetypeId);
    line->putLinetypeScale(linetypeScale);
    entities.push_back(asEntity(line));
  };
  const double top = m.y + h / 2.0, bottom = m.y - h / 2.0;
  if (inspectionFlags & 3) {
    addLine(r(x0, top), r(x0 + t, top));
    addLine(r(x0, bottom), r(x0 + t, bottom));
    double cursor = x0;
    if (label) {
      const double sx = x0 + wl + g2 / 2.0;
      addLine(r(sx, top), r(sx, top - h));
      cursor = x0 + wl + g2;
    }
    if (rate) {
      const double sx = cursor + g2 / 2.0 + wm;
      addLine(r(sx, top), r(sx, top - h));
    }
    if (inspectionFlags & 1) {
      auto addArc = [&](double cx, double start, double end) {
        const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
        arc->putCenter(r(cx, m.y));
        arc->putRadius(h / 2.0);
        double a0 = start + engine.textRotation, a1 = end + engine.textRotation;
        if (a0 > 2.0 * kPi) a0 -= 2.0 * kPi;
        if (a1 > 2.0 * kPi) a1 -= 2.0 * kPi;
        arc->putStartAngle(a0);
        arc->putEndAngle(a1);
        arc->setColorValue(v.dimclrd);
        arc->putLineWeight(v.dimlwd);
        if (!dimLinetypeId.isNull()) arc->putLinetypeId(dimLinetypeId);
        arc->putLinetypeScale(linetypeScale);
        entities.push_back(asEntity(arc));
      };
      addArc(x0, kPi / 2.0, 3.0 * kPi / 2.0);
      addArc(x0 + t, 3.0 * kPi / 2.0, 5.0 * kPi / 2.0);
    } else {
      addLine(r(x0 - h / 2.0, m.y), r(x0, top));
      addLine(r(x0 - h / 2.0, m.y), r(x0, bottom));
      addLine(r(x0 + t + h / 2.0, m.y), r(x0 + t, top));
      addLine(r(x0 + t + h / 2.0, m.y), r(x0 + t, bottom));
    }
    return;
  }
  const double g = v.dimgap * v.dimscale;
  if (!(g < 0)) return;
  const double left = x0 + g, right = x0 + t - g;
  addLine(r(left, top), r(right, top));
  addLine(r(left, bottom), r(right, bottom));
  addLine(r(left, top), r(left, bottom));
  addLine(r(right, top), r(right, bottom));
}

void KvDimRecomputor::clipSegmentToBox(const KvGePoint3d& a, const KvGePoint3d& b,
                                       const KvGeExtents3d& box, std::vector<KvGePoint3d>& out,
                                       bool cornerOncePerEdge) {
  // The crossing of the segment with the line where coordinate `along` equals c, the other
  // coordinate within [lo, hi]; false when the segment does not reach it or runs along it.
  auto cross = [&](int along, double c, double lo, double hi, KvGePoint3d& at) {
    const int other = 1 - along;
    KvGePoint3d p1 = a, p2 = b;
    if (p1[along] > p2[along]) std::swap(p1, p2);
    if (!(p2[along] - p1[along] > 1e-10) || c < p1[along] || c > p2[along]) return false;
    const double t = p1[other] + (p2[other] - p1[other]) * (c - p1[along]) / (p2[along] - p1[along]);
    if (t < lo || t > hi) return false;
    at = along == 0 ? KvGePoint3d(c, t, 0.0) : KvGePoint3d(t, c, 0.0);
    return true;
  };
  KvGePoint3d at;
  for (const double x : {box.minPoint.x, box.maxPoint.x})
    if (cross(0, x, box.minPoint.y, box.maxPoint.y, at)) out.push_back(at);
  for (const double y : {box.minPoint.y, box.maxPoint.y}) {
    if (!cross(1, y, box.minPoint.x, box.maxPoint.x, at)) continue;
    if (cornerOncePerEdge ||
        std::none_of(out.begin(), out.end(), [&](const KvGePoint3d& q) { return q == at; }))
      out.push_back(at);
  }
}

KvDbObjectId KvDimRecomputor::defpointsLayerId() const { return kvdbDefpointsLayerId(database); }

void KvDimRecomputor::horizontalAxes(KvGeVector3d& xAxis, KvGeVector3d& yAxis) const {
  xAxis = kvTurned(KvGeVector3d(1.0, 0.0, 0.0), -horizontalDirection);
  yAxis = kvTurned(KvGeVector3d(0.0, 1.0, 0.0), -horizontalDirection);
}

// --- pieces shared by the builders of every kind -----------------------------------------------------

void KvDimRecomputor::addDimLine(KvDbEntityArray& entities, const KvDbDimStyleTableRecord& style,
                                 const KvGePoint3d& from, const KvGePoint3d& to,
                                 int16_t tag) const {
  const KvDbDimVarSet& v = varsOf(style);
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(KvGePoint3d(from.x, from.y, 0.0));
  line->putEndPoint(KvGePoint3d(to.x, to.y, 0.0));
  line->setColorValue(v.dimclrd);
  line->putLineWeight(v.dimlwd);
  if (!dimLinetypeId.isNull()) line->putLinetypeId(dimLinetypeId);
  line->putLinetypeScale(linetypeScale);
  line->putTransparency(transparency);
  if (tag >= 0) tagWithIndex(line.get(), tag);
  entities.push_back(asEntity(line));
}

KvSmartPtr<KvDbEntity> KvDimRecomputor::addDimArc(KvDbEntityArray& entities,
                                                  const KvDbDimStyleTableRecord& style,
                                                  const KvGePoint3d& centre, double radius,
                                                  double start, double end, int16_t tag) const {
  if (!(radius > 1e-10)) return KvSmartPtr<KvDbEntity>();
  const KvDbDimVarSet& v = varsOf(style);
  if (start > 2.0 * kPi) start -= 2.0 * kPi;
  if (end > 2.0 * kPi) end -= 2.0 * kPi;
  // An outside arc before an arc that starts at 0 comes out below 0.
  if (start < 0.0) start += 2.0 * kPi;
  if (end < 0.0) end += 2.0 * kPi;
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putCenter(KvGePoint3d(centre.x, centre.y, 0.0));
  arc->putRadius(radius);
  arc->putStartAngle(start);
  arc->putEndAngle(end);
  arc->setColorValue(v.dimclrd);
  arc->putLineWeight(v.dimlwd);
  if (!dimLinetypeId.isNull()) arc->putLinetypeId(dimLinetypeId);
  arc->putLinetypeScale(linetypeScale);
  arc->putTransparency(transparency);
  if (tag >= 0) tagWithIndex(arc.get(), tag);
  entities.push_back(asEntity(arc));
  return entities.back();
}

void KvDimRecomputor::addDefinitionPoint(KvDbEntityArray& entities, const KvGePoint3d& p,
                                         const KvDbObjectId& layer) const {
  const KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
  point->putPosition(KvGePoint3d(p.x, p.y, 0.0));
  point->putColorIndex(0);
  if (!layer.isNull()) point->putLayerId(layer, true, true);
  point->putTransparency(transparency);
  entities.push_back(asEntity(point));
}

void KvDimRecomputor::arrowBlocks(const KvDbDimStyleTableRecord& style, KvDbObjectId& block1,
                                  KvDbObjectId& block2) {
  const KvDbDimVarSet& v = varsOf(style);
  block1 = v.dimsah ? v.dimblk1 : v.dimblk;
  block2 = v.dimsah ? v.dimblk2 : v.dimblk;
}

bool kvIsNoSpaceArrowhead(const KvDbObjectId& block) {
  return !block.isNull() && kvdbArrowKeepsLineLength(kvdbArrowNameOfBlock(block));
}

KvGePoint3d KvDimRecomputor::planeToWorld(const KvGePoint3d& p) const {
  KvGePoint3d q = p;
  return q.applyMatrix(kvdbDimPlaneToWorld(normal));
}

KvGePoint3d KvDimRecomputor::worldToPlane(const KvGePoint3d& p) const {
  KvGePoint3d q = p;
  return q.applyMatrix(kvdbDimWorldToPlane(normal));
}

KvGePoint3d kvContextPoint(const KvDbDimensionObjectContextData* context, int32_t index,
                           const KvGePoint3d& fallback) {
  if (!context || index < 0 || index >= context->pointCount()) return fallback;
  return context->fetchPoint(index);
}

bool kvPutContextPoint(KvDbDimensionObjectContextData* context, int32_t index,
                       const KvGePoint3d& point) {
  if (!context || index < 0 || index >= context->pointCount()) return false;
  context->putPoint(index, point);
  return true;
}
