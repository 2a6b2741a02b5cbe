// The multileader drawn: its content (the MText or the block reference with its attributes),
// the text frame, and per leader root its leader lines with arrowheads and its landing. Drawing
// reads the geometry the context data holds; it never lays the leaders out again, and writes
// only a missing entity colour (ByLayer). Explode is the same drawing collected into entities.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvGeExtents3d.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderDrawing.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbMLeaderRayIntersection.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvMTextFragmentInfo.h"

namespace {

constexpr double kTiny = 1e-10;
constexpr uint8_t kColorNone = 0xC8;

bool isUnsetColor(const KvCmColor& c) {
  return c.followsLayer() || c.followsBlock() || c.methodCode() == kColorNone;
}

KvCmColor colorOf(const KvCmEntityColor& e) {
  KvCmColor c;
  c.setPackedColor(e.color());
  return c;
}

// The style the drawing reads: the entity's own, else (missing, or an object of another class)
// the substitute built from the database's current style and the entity's overrides. Another
// class is not raised here: explode and proxy graphics for older files draw before any repair,
// and a broken reference must not cost the multileader its graphics.
KvDbMLeaderStylePtr styleForDraw(const KvDbMLeader* leader, KvDbMLeaderImpl& impl) {
  KvDbObjectPtr object;
  if (!impl.styleId.isNull() && impl.styleId.openCore(object, KvDb::openForReading) == eOk)
    if (const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::query(object.get())) return style;
  try {
    return impl.buildSubstituteStyle(leader);
  } catch (const KvError&) {
    return {};
  }
}

// The arrowhead block's name without any xref prefix ("a|b" and "a$0$b" give "b") and without
// one leading "_".
KvString bareArrowName(const KvString& name) {
  std::u16string s(name.c_str());
  const size_t bar = s.rfind(u'|');
  if (bar != std::u16string::npos) s = s.substr(bar + 1);
  const size_t dollar = s.rfind(u'$');
  if (dollar != std::u16string::npos) s = s.substr(dollar + 1);
  if (!s.empty() && s[0] == u'_') s = s.substr(1);
  return KvString(s);
}

void drawPolyline(KvGiGeometry& geometry, const KvArray<KvGePoint3d>& points,
                  const KvGeVector3d& normal) {
  if (points.length() < 2) return;
  geometry.emitPolyline(points.length(), points.data(), &normal, 0);
}

void drawSegment(KvGiGeometry& geometry, const KvGePoint3d& a, const KvGePoint3d& b,
                 const KvGeVector3d& normal) {
  const KvGePoint3d points[2] = {a, b};
  geometry.emitPolyline(2, points, &normal, 0);
}

}  // namespace

bool kvdbIsFixedArrowheadName(const KvString& name) {
  static const KvChar* const kFixed[] = {u"None", u"Oblique", u"ArchTick",
                                         u"DotSmall", u"Integral", u"Small"};
  const KvString bare = bareArrowName(name);
  for (const KvChar* fixed : kFixed)
    if (bare.compareIgnoringCase(fixed) == 0) return true;
  return false;
}

KvDbObjectId KvDbMLeaderImpl::arrowheadBlockFor(const KvArray<MLeaderArrowheadEntry>& legacy,
                                                KvDbObjectId arrowhead, int32_t lineIndex) {
  const int32_t n = legacy.length();
  if (n == 0 || (lineIndex != 0 && lineIndex != 1)) return arrowhead;
  const MLeaderArrowheadEntry& first = legacy.checkedAt(0);
  const MLeaderArrowheadEntry& last = legacy.checkedAt(n - 1);
  if (lineIndex == 0) {
    if (n > 1) return first.isDefault ? first.arrowheadId : last.arrowheadId;
    return first.isDefault ? arrowhead : first.arrowheadId;
  }
  if (n > 1) return first.isDefault ? last.arrowheadId : first.arrowheadId;
  return first.isDefault ? first.arrowheadId : arrowhead;
}

bool KvDbMLeaderImpl::removeDuplicateVertices(KvArray<KvGePoint3d>& vertices) {
  KvArray<KvGePoint3d> kept;
  for (const KvGePoint3d& p : vertices)
    if (kept.isEmpty() || !kept.last().isEqualTo(p)) kept.pushBack(p);
  const bool none = kept.length() == vertices.length();
  vertices = kept;
  return none;
}

void KvDbMLeaderImpl::drawBrokenLeaderLine(const KvArray<KvGePoint3d>& vertices,
                                           const KvArray<MLeaderLineBreak>& breaks,
                                           KvGiGeometry& geometry, const KvGeVector3d& normal) {
  if (vertices.isEmpty()) return;
  KvArray<KvGePoint3d> run;
  run.pushBack(vertices.checkedAt(0));
  for (int32_t i = 0; i + 1 < vertices.length(); ++i) {
    for (const MLeaderLineBreak& b : breaks) {
      if (b.segmentIndex != i || b.starts.isEmpty()) continue;
      // Unequal counts are mended by the audit; only whole pairs cut the line.
      const int32_t pairs = std::min(b.starts.length(), b.ends.length());
      if (pairs == 0) continue;
      run.pushBack(b.starts.checkedAt(0));
      drawPolyline(geometry, run, normal);
      for (int32_t k = 0; k + 1 < pairs; ++k)
        drawSegment(geometry, b.ends.checkedAt(k), b.starts.checkedAt(k + 1), normal);
      run.clear();
      run.pushBack(b.ends.checkedAt(pairs - 1));
    }
    run.pushBack(vertices.checkedAt(i + 1));
  }
  drawPolyline(geometry, run, normal);
}

KvCmEntityColor KvDbMLeaderImpl::leaderLineColor(const KvDbMLeader* leader,
                                                 const MLeaderLine* line,
                                                 const KvCmEntityColor& drawColor,
                                                 const KvDbMLeaderStyle* style) const {
  KvCmColor c = line && (line->overrideFlags & MLeaderLine::kColorBit) ? line->color : leaderColor;
  if (c.followsLayer()) {
    // By layer follows the style's leader colour, and the entity's own when that is by layer
    // too; what still follows something is drawn in the drawing colour.
    if (style && !(overrideFlags & kLeaderColorOverride)) c = style->styleImpl()->leaderColor;
    if (c.followsLayer() && leader) c = leader->colorValue();
  }
  if (isUnsetColor(c)) return drawColor;
  return c.entityColor();
}

void KvDbMLeaderImpl::drawArrowhead(const KvDbMLeader* leader,
                                    const KvDbMLeaderAnnotContextImpl& context,
                                    KvGiGeometry& geometry, KvGiSubEntityTraits& traits,
                                    double size, KvArray<KvGePoint3d>& vertices,
                                    KvDbObjectId arrowhead, int32_t lineIndex) const {
  if (std::fabs(size) <= kTiny) return;
  // A line too short to carry an arrow gets none, rather than stopping the whole drawing.
  if (vertices.length() < 2) return;
  const KvGeVector3d d = vertices.checkedAt(0) - vertices.checkedAt(1);
  if (d.length() < 2.0 * size) return;
  const KvGeVector3d normal = context.plane.unitNormal();
  const KvGeMatrix3d ocs = KvGeMatrix3d::ocsToWcsMatrix(normal);
  const KvGeVector3d reference = normal.equalsComponentwiseByDefault(KvGeVector3d(0.0, 0.0, 1.0))
                                     ? KvGeVector3d(1.0, 0.0, 0.0)
                                     : KvGeMatrix3d::transformVector(ocs, KvGeVector3d(1.0, 0.0, 0.0));
  const double rotation = reference.angleAroundReference(d, normal);
  const KvGePoint3d tip = vertices.checkedAt(0);

  KvDbBlockTableRecordPtr block;
  const KvDbObjectId blockId = arrowheadBlockFor(legacyArrowheads, arrowhead, lineIndex);
  if (!blockId.isNull()) {
    KvDbObjectPtr object;
    if (blockId.openCore(object, KvDb::openForReading) == eOk)
      block = KvDbBlockTableRecord::query(object.get());
  }
  bool shorten = true;
  if (block) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    reference->copyPropertiesFrom(leader);
    reference->setColorValue(colorOf(traits.getTrueColor()));
    if (traits.getLineType()) reference->putLinetypeId(KvDbObjectId(traits.getLineType()));
    reference->putLineWeight(traits.getLineWeight());
    reference->putNormal(normal);
    reference->putPosition(tip);
    reference->putScaleFactors(size, size, size);
    reference->putRotation(rotation);
    geometry.drawNested(reference.get());
    shorten = !kvdbIsFixedArrowheadName(block->fetchName());
  } else {
    const KvGeMatrix3d place = KvGeMatrix3d::translationMatrix(tip.asVector()) *
                               KvGeMatrix3d::uniformScaleMatrix(size) * ocs *
                               KvGeMatrix3d::rotationMatrix(rotation, KvGeVector3d(0.0, 0.0, 1.0));
    KvGePoint3d triangle[3] = {{-1.0, 1.0 / 6.0, 0.0}, {0.0, 0.0, 0.0}, {-1.0, -1.0 / 6.0, 0.0}};
    for (KvGePoint3d& p : triangle)
      p = place * p;
    const KvDbDatabase* db = leader->owningDatabase();
    const int32_t fill = traits.getFillType();
    const uint32_t flags = traits.getDrawFlags();
    traits.assignFillType(!db || db->fetchFILLMODE() ? 1 : 2);
    traits.assignDrawFlags(0x100010);
    geometry.emitPolygon(3, triangle);
    traits.assignFillType(fill);
    traits.assignDrawFlags(flags);
  }
  if (shorten) vertices.writableAt(0) = tip - d.unitCopy() * size;
}

void KvDbMLeaderImpl::drawTextFrame(KvGiGeometry& geometry, int32_t sides, double gap,
                                    const KvDbMText* mtext) {
  if (!mtext) return;
  if (std::fabs(mtext->fetchActualWidth()) <= 1e-100 || std::fabs(mtext->fetchActualHeight()) <= 1e-100)
    return;
  KvArray<KvGePoint3d> c = kvdbMLeaderTextFrame(mtext);
  if (c.length() < 4) return;
  const KvGeVector3d normal = mtext->fetchNormal();
  KvGeVector3d u = mtext->fetchDirection().unitCopy();
  const double g = gap * std::numbers::sqrt2;
  const double quarter = std::numbers::pi / 4.0;
  KvGeVector3d tr = u, br = u, bl = -u, tl = -u;
  tr.turnBy(quarter, normal);
  br.turnBy(-quarter, normal);
  bl.turnBy(quarter, normal);
  tl.turnBy(-quarter, normal);
  c.writableAt(0) += tl * g;
  c.writableAt(1) += tr * g;
  c.writableAt(2) += br * g;
  c.writableAt(3) += bl * g;
  c.pushBack(c.checkedAt(0));
  if ((sides & 15) == 15) {
    geometry.emitPolyline(5, c.data(), &normal, 0);
    return;
  }
  if (sides & 2) drawSegment(geometry, c.checkedAt(0), c.checkedAt(1), normal);
  if (sides & 4) drawSegment(geometry, c.checkedAt(1), c.checkedAt(2), normal);
  if (sides & 8) drawSegment(geometry, c.checkedAt(2), c.checkedAt(3), normal);
  if (sides & 1) drawSegment(geometry, c.checkedAt(3), c.checkedAt(4), normal);
}

KvArray<KvGePoint3d> kvdbMLeaderTextFrame(const KvDbMText* mtext) {
  KvArray<KvGePoint3d> box;
  mtext->fetchBoxCorners(box);
  if (box.length() < 4) return {};
  // Laid out as top left, top right, bottom left, bottom right; the frame runs round.
  KvGePoint3d tl = box.checkedAt(0), tr = box.checkedAt(1), bl = box.checkedAt(2), br = box.checkedAt(3);
  const KvGeVector3d across = tr - tl;
  const double width = across.length();
  const double excess = width - mtext->fetchActualWidth();
  if (width > kTiny && excess > 0.0) {
    const KvGeVector3d u = across * (1.0 / width);
    const int32_t column = (mtext->fetchAttachment() - 1) % 3;
    const double left = column == 0 ? 0.0 : column == 1 ? excess / 2.0 : excess;
    const double right = excess - left;
    tl += u * left;
    bl += u * left;
    tr += u * -right;
    br += u * -right;
  }
  return {tl, tr, br, bl};
}

namespace {

struct LineWidthWalk {
  double sum = 0.0;
  int32_t kept = 0;
  double first = 0.0;
  double last = 0.0;
  void close() {
    if (std::fabs(sum) > kTiny) {
      if (kept++ == 0) first = sum;
      last = sum;
    }
    sum = 0.0;
  }
  static int onFragment(const MTextFragmentInfo& fragment, void* data) {
    auto* walk = static_cast<LineWidthWalk*>(data);
    walk->sum += fragment.extentsWidth;
    if (fragment.endsLine) walk->close();
    return 1;
  }
};

}  // namespace

bool KvDbMLeaderImpl::textLineWidths(const KvDbMText* mtext, double& first, double& last) {
  if (!mtext) return false;
  LineWidthWalk walk;
  mtext->explodeFragments(&LineWidthWalk::onFragment, &walk);
  walk.close();
  if (walk.kept == 0) return false;
  first = walk.first;
  last = walk.last;
  return true;
}

double KvDbMLeaderImpl::textBoxExtent(const KvArray<KvGePoint3d>& corners,
                                      const KvDbMLeaderAnnotContextImpl& context, bool third,
                                      int32_t kind) {
  if (corners.length() < (third ? 3 : 2)) throw KvError(eInvalidIndex);
  const KvGePoint3d& a = corners.checkedAt(0);
  const KvGePoint3d& r = corners.checkedAt(third ? 2 : 1);
  KvGe::ErrorCondition status;
  if (kind != 3 && context.planeXAxis.parallelWithin(KvGeVector3d(0.0, 1.0, 0.0),
                                                     kvgeDefaultTolerance, status))
    return a.y - r.y;
  return r.x - a.x;
}

double KvDbMLeaderImpl::landingExtension(const KvDbMLeaderAnnotContextImpl& context,
                                         const MLeaderRoot& root, const KvDbMText* mtext) const {
  const MLContent_Text* text = context.textContent();
  if (!leaderExtendedToText || !mtext || !text || textAttachmentDirection != 0) return 0.0;
  const bool left = text->direction.dotProduct(root.doglegDirection) >= 0.0;
  // Flush-left text leaves its short lines open on the right, flush-right text on the left.
  if ((context.textAlignmentType == 0 && left) || (context.textAlignmentType == 2 && !left))
    return 0.0;
  const int16_t type = left ? context.textLeftAttachment : context.textRightAttachment;
  bool firstLine;
  if (type == 0 || type == 1 || type == 7)
    firstLine = true;
  else if (type == 3 || type == 4)
    firstLine = false;
  else
    return 0.0;
  double first = 0.0, last = 0.0;
  if (!textLineWidths(mtext, first, last)) return 0.0;
  const KvArray<KvGePoint3d> frame = kvdbMLeaderTextFrame(mtext);
  if (frame.length() < 2) return 0.0;
  const double w = textBoxExtent(frame, context, false, 0);
  if (w < first - kTiny || w < last - kTiny) return 0.0;
  const double extension = w - (firstLine ? first : last);
  return context.textAlignmentType == 1 ? extension / 2.0 : extension;
}

bool KvDbMLeaderImpl::isLandingDrawn(const MLeaderRoot& root, const MLeaderLine* last,
                                     const KvDbMLeaderAnnotContextImpl& context) const {
  if (root.attachmentDirection == 1) return false;
  if (doglegEnabled && leaderType != 2 &&
      (context.contentType == 1 || std::fabs(root.doglegLength) > 1e-8))
    return true;
  if (!doglegEnabled || (last && !last->vertices.isEmpty())) return false;
  return (contentType == 2 && !context.hasTextContent) ||
         (contentType == 1 && !context.hasBlockContent);
}

const KvDbMLeaderAnnotContextImpl* KvDbMLeaderImpl::contextForDraw(const KvDbMLeader* leader,
                                                                    const KvGiCommonDraw& draw) {
  if (!annotationScaleEnabled) return &contextData;
  const KvGiContext* context = draw.drawContext();
  KvDbDatabase* db = context ? context->database() : leader->owningDatabase();
  if (!db || !db->currentAnnotationScale()) return nullptr;
  return &contextInUse();
}

void KvDbMLeaderImpl::drawMLeader(const KvDbMLeader* leader, KvGiCommonDraw& draw,
                                  KvGiGeometry& geometry,
                                  const KvDbMLeaderAnnotContextImpl* chosen) {
  const KvDbMLeaderStylePtr style = styleForDraw(leader, *this);
  const KvDbMLeaderStyleImpl* s = style ? style->styleImpl() : nullptr;
  const KvDbMLeaderAnnotContextImpl* found = chosen ? chosen : contextForDraw(leader, draw);
  if (!found) return;
  const KvDbMLeaderAnnotContextImpl& context = *found;
  // A multileader without a colour is given ByLayer for good, so that it draws (and is written)
  // as the layer says; the one change a drawing makes to the entity.
  if (color_.colorMethod() == KvCmEntityColor::kNone ||
      (color_.isByACI() && int32_t(color_.color() & 0xFFFF) == KvCmEntityColor::kIndexNone))
    putColorIndex(KvCmEntityColor::kIndexByLayer, false);
  const int32_t kind = draw.regenKind();
  const bool exploding = kind == KvGiDrawObjectForExplode::kExplodeKind;
  KvGiSubEntityTraits& traits = draw.traits();
  const KvCmEntityColor drawColor = traits.getTrueColor();
  KvDbDatabase* db = leader->owningDatabase();
  const KvGeVector3d normal = context.plane.unitNormal();

  KvSmartPtr<KvDbBlockReference> blockReference;
  if (context.contentType == 1 && context.blockContent()) {
    blockReference = blockContentReference(context, style.get());
    if (blockReference) {
      const bool byBlock = blockReference->colorValue().followsBlock();
      if (byBlock) blockReference->setColorValue(colorOf(drawColor));
      if (exploding) blockReference->putTransparency(leader->fetchTransparency());
      appendBlockAttributes(leader, *blockReference, byBlock, false, &context, exploding);
      traits.assignSelectionMarker(15004);
      geometry.drawNested(blockReference.get());
    }
  }

  KvSmartPtr<KvDbMText> mtext;
  if (context.contentType == 2 && context.textContent()) {
    const MLContent_Text* text = context.textContent();
    mtext = mtextContentEntity(exploding ? nullptr : leader, context, false);
    if (mtext) {
      mtext->putLinetypeId(leader->fetchLinetypeId());
      mtext->putLineWeight(leader->fetchLineWeight());
      mtext->putLinetypeScale(leader->fetchLinetypeScale());
      mtext->putTransparency(leader->fetchTransparency());
      const bool textOverride = overrideFlags & kTextColorOverride;
      const KvCmColor styleText = s ? s->textColor : text->color;
      const KvCmColor candidate = textOverride ? text->color : styleText;
      if (candidate.followsBlock() && mtext->colorValue().followsBlock())
        mtext->setColorValue(colorOf(drawColor));
      const KvCmColor own = mtext->colorValue();
      if (isUnsetColor(own)) {
        const bool takeText = textOverride || (!(overrideFlags & kLeaderColorOverride) &&
                                               styleText.followsBlock() && own.followsLayer());
        const KvCmColor replacement = takeText ? text->color : styleText;
        if (!replacement.followsBlock()) mtext->setColorValue(replacement);
      }
      traits.assignSelectionMarker(15001);
      geometry.drawNested(mtext.get());
      traits.assignTrueColor(leaderLineColor(leader, nullptr, drawColor, style.get()));
      if (!mtext->fetchContents().isEmpty() && std::fabs(mtext->fetchActualWidth()) > 1e-100 &&
          std::fabs(mtext->fetchActualHeight()) > 1e-100 && textFrameEnabled) {
        if (exploding) {
          traits.assignColorIndex(0);
          traits.assignLineWeight(-2);
        }
        traits.assignSelectionMarker(15002);
        drawTextFrame(geometry, 15, context.landingGap, mtext.get());
      } else if (!mtext->fetchContents().isEmpty() && std::fabs(mtext->fetchActualWidth()) > 1e-100 &&
                 std::fabs(mtext->fetchActualHeight()) > 1e-100 && leaderType != 0) {
        drawTextAttachmentLines(leader, geometry, draw, mtext.get(), context, *text, style.get());
      }
    }
  }

  if (leaderType == 0) return;

  // Landing points and flags, per root.
  const int32_t roots = context.leaderRoots.length();
  KvArray<KvGePoint3d> landing;
  KvArray<uint8_t> landingDrawn;
  for (const MLeaderRoot& root : context.leaderRoots) {
    if (root.attachmentDirection == 1) {
      landing.pushBack(root.connectionPoint);
      landing.pushBack(root.connectionPoint);
      landingDrawn.pushBack(0);
      continue;
    }
    const MLeaderLine* last = root.lines.isEmpty() ? nullptr : &root.lines.last();
    const bool drawn = isLandingDrawn(root, last, context);
    const KvGePoint3d far = root.connectionPoint + root.doglegDirection * root.doglegLength;
    const double extension = drawn ? landingExtension(context, root, mtext.get()) : 0.0;
    landing.pushBack(drawn ? root.connectionPoint : far);
    landing.pushBack(far + root.doglegDirection * extension);
    landingDrawn.pushBack(drawn ? 1 : 0);
  }

  traits.assignTransparency(KvCmTransparency(leader->fetchTransparency()));
  const KvDbObjectId byBlockLinetype = db ? db->byBlockLinetypeId() : KvDbObjectId();
  for (int32_t r = 0; r < roots; ++r) {
    const MLeaderRoot& root = context.leaderRoots.checkedAt(r);
    traits.assignSelectionMarker(root.rootIndex + 10001);
    for (const MLeaderLine& line : root.lines) {
      if (context.contentType == 1 && landingDrawn.checkedAt(r) &&
          line.vertices.length() + (root.connectionPointSet ? 1 : 0) < 2) {
        landingDrawn.writableAt(r) = 0;
        continue;
      }
      const KvCmEntityColor color = leaderLineColor(leader, &line, drawColor, style.get());
      traits.assignTrueColor(color);
      traits.assignSelectionMarker(line.lineIndex + 1);

      KvArray<KvGePoint3d> working = line.vertices;
      const int16_t type =
          (line.overrideFlags & MLeaderLine::kLeaderTypeBit) ? line.leaderType : leaderType;
      if (type == 1 || type == 2) {
        const KvGePoint3d start = landing.checkedAt(2 * r);
        if (landingDrawn.checkedAt(r) || context.contentType != 1 || !blockReference) {
          if (line.vertices.isEmpty()) working.pushBack(start);
          working.pushBack(start);
        } else if (!working.isEmpty()) {
          // A line without vertices leads from nowhere: no ray is cast for it, and the plane's
          // origin is no point of the leader to draw to.
          KvGePoint3d from;
          KvGeVector3d direction;
          if (context.blockConnectionType != 0) {
            from = blockReference->fetchPosition();
            direction = working.last() - from;
          } else {
            KvGeExtents3d box;
            if (blockReference->geometricExtents(box) == eOk)
              from = box.minPoint + (box.maxPoint - box.minPoint) * 0.5;
            else
              from = blockReference->fetchPosition();
            direction = -root.doglegDirection;
          }
          working.pushBack(kvdbFarthestRayIntersection(blockReference.get(), from, direction));
        }
        if (working.length() == 1) working.pushBack(context.planeOrigin);
      }

      KvDbObjectId linetype;
      int32_t lineweight = leader->fetchLineWeight();
      if (kind != 7) {
        if (line.overrideFlags & MLeaderLine::kLinetypeBit)
          linetype = line.linetypeId;
        else if (overrideFlags & kLeaderLinetypeOverride)
          linetype = leaderLinetypeId;
        else if (exploding && (!db || leader->fetchLinetypeId() != byBlockLinetype))
          linetype = leader->fetchLinetypeId();
        else if (s)
          linetype = s->leaderLinetypeId;
        if (!linetype.isNull() && linetype != byBlockLinetype) traits.assignLineType(linetype.stub());
        // The line's own weight wins, then the entity's override, then the style's (an explode
        // keeps a weight the multileader sets itself).
        if (line.overrideFlags & MLeaderLine::kLineweightBit)
          lineweight = line.lineweight;
        else if (overrideFlags & kLeaderLineweightOverride)
          lineweight = leaderLineweight;
        else if (!(exploding && lineweight != -2) && s)
          lineweight = s->leaderLineweight;
        if (lineweight != -2) traits.assignLineWeight(lineweight);
      }

      const double size = (line.overrideFlags & MLeaderLine::kArrowheadSizeBit)
                              ? line.arrowheadSize
                              : context.arrowheadSize;
      const KvDbObjectId arrowId =
          (line.overrideFlags & MLeaderLine::kArrowheadBit) ? line.arrowheadId : arrowheadId;
      drawArrowhead(leader, context, geometry, traits, size, working, arrowId, line.lineIndex);

      traits.assignSelectionMarker(line.lineIndex + 5001);
      traits.assignTrueColor(color);
      if (exploding) {
        if (!linetype.isNull()) traits.assignLineType(linetype.stub());
        traits.assignLineWeight(lineweight);
      }
      if (type == 1) {
        if (!line.breaks.isEmpty() && db)
          drawBrokenLeaderLine(working, line.breaks, geometry, normal);
        else
          drawPolyline(geometry, working, normal);
      } else if (type == 2 && removeDuplicateVertices(working) && working.length() >= 2) {
        const KvGeVector3d startTangent = (working.checkedAt(1) - working.checkedAt(0)).unitCopy();
        const KvGeVector3d endTangent =
            root.attachmentDirection == 0 && !root.doglegDirection.isNotLongerThan(kTiny)
                ? root.doglegDirection.unitCopy()
                : (working.last() - working.checkedAt(working.length() - 2)).unitCopy();
        KvGeNurbCurve3d curve;
        curve.setFitData(working, startTangent, endTangent, kvgeDefaultTolerance);
        geometry.emitNurbs(curve);
        const KvDbDatabase* frameDb = db ? db : (draw.drawContext() ? draw.drawContext()->database() : nullptr);
        if (!exploding && frameDb && frameDb->fetchSPLFRAME()) {
          KvArray<KvGePoint3d> polygon;
          for (int32_t i = 0; i < curve.numControlPoints(); ++i)
            polygon.pushBack(curve.controlPointAt(i));
          if (!frameDb->continuousLinetypeId().isNull())
            traits.assignLineType(frameDb->continuousLinetypeId().stub());
          drawPolyline(geometry, polygon, normal);
        }
      }
    }

    if (landingDrawn.checkedAt(r)) {
      traits.assignSelectionMarker(root.rootIndex + 10001);
      const KvGePoint3d& start = landing.checkedAt(2 * r);
      const KvGePoint3d& end = landing.checkedAt(2 * r + 1);
      const int32_t pairs = std::min(root.breakStarts.length(), root.breakEnds.length());
      if (pairs == 0 || !db) {
        drawSegment(geometry, start, end, normal);
      } else {
        drawSegment(geometry, start, root.breakStarts.checkedAt(0), normal);
        for (int32_t k = 0; k + 1 < pairs; ++k)
          drawSegment(geometry, root.breakEnds.checkedAt(k), root.breakStarts.checkedAt(k + 1), normal);
        drawSegment(geometry, root.breakEnds.checkedAt(pairs - 1), end, normal);
      }
    }
  }
}

bool KvDbMLeader::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  if (worldDraw->regenKind() == 7) {
    KvGeExtents3d box;
    if (geometricExtents(box) == eOk) {
      const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
      worldDraw->worldGeometry().declareExtents(corners);
    }
    return true;
  }
  // Annotative multileaders draw per viewport, with the representation of its scale.
  if (impl->annotationScaleEnabled && worldDraw->regenKind() < 6) return false;
  impl->drawMLeader(this, *worldDraw, worldDraw->worldGeometry());
  return true;
}

void KvDbMLeader::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl* chosen = nullptr;
  if (impl->annotationScaleEnabled && owningDatabase()) {
    // The record of the viewport's annotation scale; none for that scale while not every
    // annotation is shown draws nothing.
    KvDbObjectContextDataPtr data;
    if (!kvdbViewportAnnotationContext(this, viewportDraw, data)) return;
    if (const KvDbMLeaderObjectContextDataPtr record = KvDbMLeaderObjectContextData::query(data.get()))
      chosen = &record->mleaderDataImpl()->context;
  }
  impl->drawMLeader(this, *viewportDraw, viewportDraw->viewportGeometry(), chosen);
}

KvResult KvDbMLeader::explodeDefault(KvArray<KvDbObjectPtr>& parts) const {
  requireOpenForRead();
  // Spline leader lines stay splines.
  KvGiDrawObjectForExplodeLeader collector;
  const int32_t before = parts.length();
  const KvResult result = collector.collectEntities(this, parts);
  if (result != eOk) return result;
  for (int32_t i = before; i < parts.length(); ++i)
    if (KvDbMText* mtext = KvDbMText::query(parts.checkedAt(i).get()).get())
      KvDbMLeaderImpl::transferTextField(this, mtext, true);
  return eOk;
}
