// The leader's graphics: the path (straight segments or the fit spline), the arrowhead, the hook
// line and the underline, with their selection markers; its explode, which keeps a spline path
// a SPLINE; and how the leader follows its annotation when that moves or changes.
#include <cmath>
#include <numbers>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbFcf.h"
#include "KvDbLeader.h"
#include "KvDbLeaderImpl.h"
#include "KvDbLeaderObjectContextData.h"
#include "KvDbMText.h"
#include "KvDbSpline.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kQuarterTurn = std::numbers::pi / 4;
// The closed filled arrow: tip at the first vertex, one arrow size long, a third of it wide.
constexpr double kArrowHalfWidth = 0.16666666666666666;
constexpr intptr_t kArrowMarker = 3;
constexpr intptr_t kFirstSegmentMarker = 4;
constexpr intptr_t kSplineMarker = 4;
constexpr intptr_t kSplineHookMarker = 5;

double arrowSize(const KvDbLeader& leader) {
  double scale = leader.dimscale();
  if (std::fabs(scale) <= kZero) scale = 1.0;
  return leader.dimasz() * scale;
}

// The arrows that keep the line's full length: no trim at the tip.
bool keepsLineLength(const KvString& blockName) {
  std::u16string name(blockName.view());
  for (const char16_t mark : {u'|', u'$'}) {
    const size_t at = name.rfind(mark);
    if (at != std::u16string::npos) name = name.substr(at + 1);
  }
  if (!name.empty() && name.front() == u'_') name.erase(0, 1);
  const KvString bare(name.data(), int32_t(name.size()));
  for (const KvChar* kept : {u"None", u"Oblique", u"ArchTick", u"DotSmall", u"Integral", u"Small"})
    if (bare.compareIgnoringCase(kept) == 0) return true;
  return false;
}

// The frame a negative gap draws around an MText annotation: the text's bounding points moved
// out by the gap in both directions of the box, closed.
void drawTextFrame(const KvDbLeader& leader, const KvDbLeaderImpl& impl,
                   const KvDbLeaderGeometry& geometry, KvGiGeometry& out) {
  double scale = leader.dimscale();
  if (std::fabs(scale) <= kZero) scale = 1.0;
  const double gap = leader.dimgap() * scale;
  if (!(gap < 0.0) || impl.annotationType_ != KvDbLeader::kMText) return;
  KvDbObjectPtr object;
  if (impl.annotationId_.isNull() || impl.annotationId_.openCore(object, KvDb::openForReading) != eOk)
    return;
  const KvSmartPtr<KvDbMText> text = KvDbMText::query(object.get());
  if (!text) return;
  KvArray<KvGePoint3d> box;
  text->fetchBoundingPoints(box);
  if (box.length() < 4) return;
  const KvGeVector3d& normal = impl.normal_;
  const KvGeVector3d along = geometry.xDirection * (std::fabs(gap) / std::cos(kQuarterTurn));
  const KvGeVector3d a =
      KvGeMatrix3d::transformVector(KvGeMatrix3d::rotationMatrix(kQuarterTurn, normal), along);
  const KvGeVector3d b =
      KvGeMatrix3d::transformVector(KvGeMatrix3d::rotationMatrix(-kQuarterTurn, normal), along);
  // Top left, top right, bottom right, bottom left, and back to the start.
  const KvGePoint3d frame[5] = {box[0] - b, box[1] + a, box[3] + b, box[2] - a, box[0] - b};
  out.emitPolyline(5, frame, &normal, 0);
}

// Whether the leader draws the piece of the marker; eInvalidInput for a marker of no piece. A
// straight leader's segments are counted as drawn, hook and underline included: a marker past
// them is no error, only nothing. Counted by what is drawn rather than by the vertex count
// alone, so that no marker names a hook segment or a spline's hook part the leader lacks.
KvResult checkDrawnMarker(const KvDbLeader& leader, intptr_t marker, bool& drawn) {
  const KvDbLeaderImpl& impl = *KvDbLeaderImpl::of(&leader);
  drawn = false;
  // Markers below the arrowhead's name no piece.
  if (marker < kArrowMarker) return eInvalidInput;
  if (marker == kArrowMarker) {
    if (!impl.arrowhead_) return eInvalidInput;
    drawn = true;
    return eOk;
  }
  const size_t vertices = impl.currentGeometry().vertices.size();
  const size_t points = kvdbLeaderDrawnPoints(leader, arrowSize(leader)).size();
  if (impl.splined_) {
    // The straight hook part only where the hook or the underline adds points.
    if (marker != kSplineMarker && !(marker == kSplineHookMarker && points > vertices))
      return eInvalidInput;
    drawn = true;
    return eOk;
  }
  drawn = points >= 2 && marker <= kFirstSegmentMarker + intptr_t(points) - 2;
  return eOk;
}

}  // namespace

KvResult KvDbLeader::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                                const KvGeMatrix3d&,
                                                KvArray<KvDbFullSubentPath>& paths,
                                                const KvArray<KvDbObjectId>* insertStack) const {
  requireOpenForRead();
  if (type != kDrawnSubentity) return eWrongSubentityType;
  bool drawn = false;
  const KvResult result = checkDrawnMarker(*this, marker, drawn);
  if (result != eOk || !drawn) return result;
  KvDbFullSubentPath path;
  if (insertStack)
    for (const KvDbObjectId& id : *insertStack) path.objectIds.append(id);
  path.objectIds.append(id());
  path.subentId.type = kDrawnSubentity;
  path.subentId.index = marker;
  paths.append(path);
  return eOk;
}

KvResult KvDbLeader::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  if (path.subentId.type != kDrawnSubentity) return eInvalidInput;
  bool drawn = false;
  const KvResult result = checkDrawnMarker(*this, path.subentId.index, drawn);
  if (result == eOk && drawn) markers.append(path.subentId.index);
  return result;
}

namespace {

// The drawn points of a geometry record (the leader's own or a representation's): the text width
// w and the gap's scale r as the view sees them.
std::vector<KvGePoint3d> drawnPointsOf(const KvDbLeader& leader, const KvDbLeaderGeometry& geometry,
                                       double size, double width, double r) {
  const KvDbLeaderImpl& impl = *KvDbLeaderImpl::of(&leader);
  std::vector<KvGePoint3d> points(geometry.vertices.begin(), geometry.vertices.end());
  const bool underline = leader.dimtad() != 0 && impl.annotationType_ == KvDbLeader::kMText;
  if (points.size() < 2 || (!impl.hasHookLine_ && !underline)) return points;
  double k = leader.dimscale();
  if (std::fabs(k) <= kZero) k = 1.0;
  const KvGePoint3d last = points.back();
  points.push_back(last);
  const size_t m = points.size();
  const double side = geometry.hookLineOnXDirection ? size : -size;
  if (impl.hasHookLine_) points[m - 2] = last + geometry.xDirection * side;
  if (underline && leader.dimgap() >= 0.0) {
    double u = std::fabs(leader.dimgap()) * k * r + width;
    if (!geometry.hookLineOnXDirection) u = -u;
    points[m - 1] = last - geometry.xDirection * u;
  }
  return points;
}

// The MText annotation, open for read; null for another or no annotation.
KvSmartPtr<KvDbMText> mtextAnnotation(const KvDbLeaderImpl& impl) {
  if (impl.annotationType_ != KvDbLeader::kMText || impl.annotationId_.isNull()) return {};
  KvDbObjectPtr object;
  if (impl.annotationId_.openCore(object, KvDb::openForReading) != eOk) return {};
  return KvDbMText::query(object.get());
}

}  // namespace

std::vector<KvGePoint3d> kvdbLeaderDrawnPoints(const KvDbLeader& leader, double size) {
  const KvDbLeaderImpl& impl = *KvDbLeaderImpl::of(&leader);
  return drawnPointsOf(leader, impl.currentGeometry(), size, impl.textWidth_, 1.0);
}

void KvDbLeader::drawLeader(KvGiCommonDraw& draw, KvGiGeometry& out,
                            const KvDbLeaderGeometry& geometry, double ratio, bool annotative,
                            const KvGiViewportDraw* view) const {
  const KvDbLeaderImpl* impl = leaderImpl();
  if (geometry.vertices.size() < 2) return;
  KvGiSubEntityTraits& traits = draw.traits();
  KvCmColor color = dimclrd();
  if (color.followsBlock()) {
    if (impl->byBlockColor_ != -1) {
      KvCmColor byBlock;
      byBlock.setIndexColor(impl->byBlockColor_);
      traits.assignTrueColor(byBlock.entityColor());
    }
    color = colorValue();
  } else {
    traits.assignTrueColor(color.entityColor());
  }
  // A representation's arrow is sized for its scale.
  const double size = annotative ? dimasz() / ratio : arrowSize(*this);
  // The text width the underline runs under: the MText's as laid out when the leader keeps none,
  // and for a view at the size the text has at the view's scale.
  double width = impl->textWidth_;
  double r = 1.0;
  const bool underline = dimtad() != 0 && impl->annotationType_ == kMText;
  if ((impl->hasHookLine_ || underline) && (std::fabs(width) <= kZero || view)) {
    if (const KvSmartPtr<KvDbMText> text = mtextAnnotation(*impl)) {
      width = text->fetchActualWidth();
      KvDbObjectContextDataPtr data;
      double q = 1.0;
      if (view && kvdbAnnotativeViewportSelect(text.get(), view, data, q)) {
        width *= q;
        r = q;
      }
    }
  }
  std::vector<KvGePoint3d> points = drawnPointsOf(*this, geometry, size, width, r);
  const KvGeVector3d tip = points[0] - points[1];
  const bool arrow = impl->arrowhead_ && std::fabs(size) > kZero && tip.length() >= 2.0 * size;
  const KvDbObjectId arrowBlock = dimldrblk();
  if (arrow) {
    KvGeVector3d normal = impl->normal_;
    // A normal not perpendicular to the first segment is turned into its plane.
    if (std::fabs(normal.unitCopy().dotProduct(tip.unitCopy())) > kZero)
      normal = tip.cross(normal.cross(tip)).unitCopy();
    const KvGeVector3d along = tip.unitCopy();
    const KvGeVector3d xAxis = KvGeMatrix3d::ocsToWcsMatrix(normal).axisX();
    const double angle = xAxis.angleAroundReference(along, normal);
    traits.assignSelectionMarker(kArrowMarker);
    const KvDbObjectPtr opened = arrowBlock.isNull() ? KvDbObjectPtr() : arrowBlock.open();
    if (KvDbBlockTableRecord::query(opened.get())) {
      const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
      reference->copyPropertiesFrom(this, true);
      reference->setColorValue(color);
      reference->putBlockRecordId(arrowBlock);
      reference->putNormal(normal);
      reference->putPosition(points[0]);
      reference->putScaleFactors(size, size, size);
      reference->putRotation(angle);
      out.drawNested(reference.get());
    } else {
      const KvGeVector3d side = normal.cross(along) * (size * kArrowHalfWidth);
      const KvGePoint3d back = points[0] - along * size;
      const KvGePoint3d triangle[3] = {back + side, points[0], back - side};
      const KvDbDatabase* database = impl->database_;
      traits.assignFillType(!database || database->fetchFILLMODE() ? 1 : 2);
      const KvGiDrawFlagsRestorer restore(&traits);
      traits.assignDrawFlags(traits.getDrawFlags() | 0x100010u);
      out.emitPolygon(3, triangle);
    }
    if (arrowBlock.isNull() || !keepsLineLength(kvdbArrowBlockName(arrowBlock)))
      points[0] = points[0] - along * size;
  }
  if (dimlwd() != -2) traits.assignLineWeight(dimlwd());
  const size_t n = geometry.vertices.size();
  if (impl->splined_) {
    if (points.size() > n) {
      const std::vector<KvGePoint3d> hook(points.begin() + std::ptrdiff_t(n - 1), points.end());
      traits.assignSelectionMarker(kSplineHookMarker);
      out.emitPolyline(int32_t(hook.size()), hook.data(), &impl->normal_, kSplineHookMarker);
      points.resize(n);
    }
    KvGeNurbCurve3d curve;
    if (kvdbLeaderSpline(*this, geometry, points, curve)) {
      traits.assignSelectionMarker(kSplineMarker);
      out.emitNurbs(curve);
      // A leader outside any drawing shows its frame by the drawing it is drawn for.
      const KvDbDatabase* database = impl->database_;
      if (!database && draw.drawContext()) database = draw.drawContext()->database();
      if (draw.regenKind() != KvGiDrawObjectForExplode::kExplodeKind && database &&
          database->fetchSPLFRAME()) {
        std::vector<KvGePoint3d> frame;
        for (int32_t i = 0; i < curve.numControlPoints(); ++i) frame.push_back(curve.controlPointAt(i));
        const KvDbObjectId continuous = database->continuousLinetypeId();
        if (!continuous.isNull()) traits.assignLineType(continuous.stub());
        out.emitPolyline(int32_t(frame.size()), frame.data(), nullptr, kSplineMarker);
      }
    }
    drawTextFrame(*this, *impl, geometry, out);
    return;
  }
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const intptr_t marker = kFirstSegmentMarker + intptr_t(i);
    traits.assignSelectionMarker(marker);
    const KvGePoint3d segment[2] = {points[i], points[i + 1]};
    out.emitPolyline(2, segment, &impl->normal_, marker);
  }
  drawTextFrame(*this, *impl, geometry, out);
}

namespace {

// The representation a drawing of the leader uses and the scale factor it stands for (1 for the
// leader's own geometry).
const KvDbLeaderGeometry& geometryOf(const KvDbLeaderImpl& impl,
                                     const KvDbObjectContextData* found, double& ratio) {
  ratio = 1.0;
  const KvDbLeaderObjectContextDataPtr data = KvDbLeaderObjectContextData::query(found);
  if (!data) return impl.currentGeometry();
  double factor = 0.0;
  if (data->getScale(factor) == eOk && std::fabs(factor) > kZero) ratio = factor;
  return data->leaderDataImpl()->geometry;
}

}  // namespace

bool KvDbLeader::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvDbLeaderImpl* impl = leaderImpl();
  KvGiWorldGeometry& out = worldDraw->worldGeometry();
  if (worldDraw->regenKind() == 7) {
    const KvDbLeaderGeometry& geometry = impl->currentGeometry();
    if (geometry.vertices.empty()) return true;
    KvGeExtents3d box;
    for (const KvGePoint3d& v : geometry.vertices) box.include(v);
    const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
    out.declareExtents(corners);
    return true;
  }
  const bool annotative = kvdbIsAnnotativeByContextData(this);
  // Representations per scale are drawn per viewport; passes that explode take the current
  // scale's, so a Release 12 explode is not left without the leader.
  if (annotative && worldDraw->regenKind() < KvGiDrawObjectForExplode::kExplodeKind) return false;
  double ratio = 1.0;
  const KvDbObjectContextDataPtr current =
      annotative ? const_cast<KvDbLeaderImpl*>(impl)->currentContextData() : KvDbObjectContextDataPtr();
  const KvDbLeaderGeometry& geometry = geometryOf(*impl, current.get(), ratio);
  drawLeader(*worldDraw, out, geometry, ratio, annotative, nullptr);
  return true;
}

void KvDbLeader::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  KvDbObjectContextDataPtr found;
  if (!kvdbViewportAnnotationContext(this, viewportDraw, found)) return;
  double ratio = 1.0;
  const KvDbLeaderGeometry& geometry = geometryOf(*leaderImpl(), found.get(), ratio);
  drawLeader(*viewportDraw, viewportDraw->viewportGeometry(), geometry, ratio, true, viewportDraw);
}

KvResult KvDbLeader::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  KvGiDrawObjectForExplodeLeader drawer;
  return drawer.collectEntities(this, pieces);
}

// --- following the annotation --------------------------------------------------------------------

namespace {

bool inPlane(const KvDbLeaderImpl& impl, const KvGeVector3d& normal, const KvGePoint3d& location) {
  const KvGeVector3d n = impl.normal_.unitCopy();
  const KvGeVector3d m = normal.unitCopy();
  if (n.cross(m).length() > kvgeDefaultTolerance.equalVector) return false;
  return std::fabs((location - impl.planeOrigin_).dotProduct(n)) <= kvgeDefaultTolerance.equalPoint;
}

void replaceLastVertex(KvDbLeaderGeometry& geometry, const KvGePoint3d& q) {
  if (!geometry.vertices.empty()) geometry.vertices.pop_back();
  geometry.vertices.push_back(q);
}

// The annotation's location in the frame at the second-to-last vertex with x along d.
KvGePoint3d localOf(const KvDbLeaderGeometry& geometry, const KvGeVector3d& normal,
                    const KvGeVector3d& d, const KvGePoint3d& location) {
  const KvGePoint3d p = geometry.vertices[geometry.vertices.size() - 2];
  const KvGeVector3d x = d.unitCopy();
  const KvGeVector3d z = normal.unitCopy();
  const KvGeVector3d y = z.cross(x);
  const KvGeVector3d v = location - p;
  return KvGePoint3d(v.dotProduct(x), v.dotProduct(y), v.dotProduct(z));
}

KvResult followMText(KvDbLeader& leader, KvDbLeaderImpl& impl, KvDbMText& text) {
  KvDbLeaderGeometry& geometry = impl.currentGeometry();
  if (!inPlane(impl, text.fetchNormal(), text.fetchLocation())) return eNotApplicable;
  double k = leader.dimscale();
  if (std::fabs(k) <= kZero) k = 1.0;
  const double gap = std::fabs(leader.dimgap()) * k;
  if (geometry.vertices.size() < 2) return eDegenerateGeometry;
  const KvGeVector3d d = text.fetchDirection().unitCopy();
  geometry.xDirection = d;
  KvGePoint3d local = localOf(geometry, impl.normal_, d, text.fetchLocation());
  const double actualWidth = text.fetchActualWidth();
  double w = std::max(text.fetchWidth(), actualWidth);
  impl.textHeight_ = text.fetchActualHeight();
  impl.textWidth_ = actualWidth;
  if (impl.textHeight_ == 0.0 && impl.textWidth_ == 0.0) return eNotApplicable;
  const bool above = leader.dimtad() != 0;
  bool& f = geometry.hookLineOnXDirection;
  const int32_t a = text.fetchAttachment();
  const int32_t row = (a - 1) / 3;
  auto attach = [&](int32_t column) { text.putAttachmentKeepingPosition(row * 3 + column); };
  if (a >= 1 && a <= 9) {
    switch ((a - 1) % 3) {
      case 0:  // left
        local.x += w / 2.0;
        if (local.x >= 0.0) {
          w = 0.0;
          f = false;
        } else if (f) {
          w = above ? w : 0.0;
        } else {
          attach(3);
          w = 0.0;
          f = true;
        }
        break;
      case 2:  // right
        local.x -= w / 2.0;
        if (local.x > 0.0) {
          if (f) {
            attach(1);
            w = 0.0;
          } else {
            w = above ? w : 0.0;
          }
          f = false;
        } else {
          w = 0.0;
          f = true;
        }
        break;
      default:  // centre
        w /= 2.0;
        if (local.x > 0.0) {
          if (f) attach(1);
          else w = above ? w : 0.0;
          f = false;
        } else {
          if (f) w = above ? w : 0.0;
          else attach(3);
          f = true;
        }
        break;
    }
  }
  KvGePoint3d q = text.fetchLocation() + geometry.annotationOffset;
  w += gap;
  q = local.x >= 0.0 ? q - d * w : q + d * w;
  if (above) {
    const int32_t now = text.fetchAttachment();
    const double h = now >= 4 && now <= 6   ? impl.textHeight_ / 2.0
                     : now >= 7 && now <= 9 ? 0.0
                                            : impl.textHeight_;
    q = q + d.cross(text.fetchNormal()).unitCopy() * (h + gap);
  }
  replaceLastVertex(geometry, q);
  return eOk;
}

KvResult followFrame(KvDbLeaderImpl& impl, const KvDbFcf& frame) {
  KvDbLeaderGeometry& geometry = impl.currentGeometry();
  if (geometry.vertices.size() < 2) return eDegenerateGeometry;
  if (!inPlane(impl, frame.normal(), frame.location())) return eNotApplicable;
  KvArray<KvGePoint3d> c;
  frame.boundingPoints(c);
  // A frame whose text gives no rows has no corners: nothing to follow.
  if (c.length() < 4) return eNotApplicable;
  const KvGeVector3d d = frame.direction().unitCopy();
  geometry.xDirection = d;
  KvGePoint3d local = localOf(geometry, impl.normal_, d, frame.location());
  const double h = c[1].distanceTo(c[0]);
  local.x += h / 2.0;
  impl.textHeight_ = h;
  impl.textWidth_ = c[3].distanceTo(c[0]);
  KvGePoint3d q = frame.location() + geometry.annotationOffset;
  geometry.hookLineOnXDirection = !(local.x > 0.0);
  if (geometry.hookLineOnXDirection) q = q + d * h;
  replaceLastVertex(geometry, q);
  return eOk;
}

}  // namespace

KvResult kvdbLeaderFollowAnnotation(KvDbLeader& leader, KvDbObject* annotation) {
  leader.requireOpenForWrite();
  KvDbLeaderImpl& impl = *KvDbLeaderImpl::of(&leader);
  KvResult result = eOk;
  switch (impl.annotationType_) {
    case KvDbLeader::kMText: {
      const KvSmartPtr<KvDbMText> text = KvDbMText::query(annotation);
      result = text ? followMText(leader, impl, *text) : eNotApplicable;
      break;
    }
    case KvDbLeader::kFcf: {
      const KvSmartPtr<KvDbFcf> frame = KvDbFcf::query(annotation);
      result = frame ? followFrame(impl, *frame) : eNotApplicable;
      break;
    }
    case KvDbLeader::kBlockReference: {
      const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(annotation);
      if (!reference) return eNotApplicable;
      impl.textHeight_ = impl.textWidth_ = 0.0;
      KvDbLeaderGeometry& geometry = impl.currentGeometry();
      replaceLastVertex(geometry, reference->fetchPosition() + geometry.blockOffset +
                                      geometry.annotationOffset);
      break;
    }
    default:
      break;
  }
  if (result == eOk) impl.updateHookLineFlag(impl.currentGeometry());
  return result;
}

KvResult KvDbLeader::followAnnotationNow() {
  const KvDbLeaderImpl* impl = leaderImpl();
  if (impl->annotationType_ == kNone || impl->annotationId_.isNull()) return eNotApplicable;
  KvDbObjectPtr annotation;
  if (impl->annotationId_.openCore(annotation, KvDb::openForWriting) != eOk) annotation = nullptr;
  return kvdbLeaderFollowAnnotation(*this, annotation.get());
}
