// Moving, rotating, uniformly scaling and mirroring a multileader: every point, direction and
// size of each of its geometry records (the embedded one and every per-scale one) follows the
// matrix. A mirror keeps a text readable unless the drawing's MIRRTEXT says otherwise: the text
// keeps its direction and plane, swaps its left and right alignment and hangs again on its
// first leader on the other side. A block turns over within its plane and its leaders meet its
// outline again.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbBlockReference.h"
#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr double kTiny = 1e-10;

KvGePoint3d moved(const KvGeMatrix3d& m, const KvGePoint3d& p) { return m * p; }

KvGeVector3d turned(const KvGeMatrix3d& m, const KvGeVector3d& v) {
  return KvGeMatrix3d::transformVector(m, v);
}

// The arrays hand out writable elements one at a time.
template <class T, class F>
void eachWritable(KvArray<T>& items, F f) {
  for (int32_t i = 0; i < items.length(); ++i)
    f(items.writableAt(i));
}

// A direction after the matrix, unit; a zero direction stays zero.
KvGeVector3d turnedUnit(const KvGeMatrix3d& m, const KvGeVector3d& v) {
  const KvGeVector3d t = turned(m, v);
  return t.isNotLongerThan(kTiny) ? t : t.unitCopy();
}

// The largest axis scale of the matrix.
double scaleOf(const KvGeMatrix3d& m) {
  double s = 0.0;
  for (const KvGeVector3d& axis : {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1)})
    s = std::max(s, turned(m, axis).length());
  return s;
}

// Swaps left and right alignment (centred text stays); false when nothing switched.
bool swapAlignment(KvDbMLeaderAnnotContextImpl& c, MLContent_Text& text) {
  if (c.textAlignmentType == 0) {
    c.textAlignmentType = 2;
    if ((text.alignment - 1) % 3 == 0) text.alignment += 2;
    return true;
  }
  if (c.textAlignmentType == 2) {
    c.textAlignmentType = 0;
    if ((text.alignment - 1) % 3 == 2) text.alignment -= 2;
    return true;
  }
  return false;
}

void transformContext(KvDbMLeaderAnnotContextImpl& c, const KvGeMatrix3d& m, double s,
                      bool mirrorText) {
  const bool mirror = m.determinant3x3() < 0.0;
  const KvGeVector3d oldX = c.planeXAxis;
  const KvGeVector3d oldY = c.planeYAxis;
  eachWritable(c.leaderRoots, [&](MLeaderRoot& root) {
    root.connectionPoint = moved(m, root.connectionPoint);
    if (std::fabs(root.doglegLength) > kTiny) {
      const KvGeVector3d dogleg = turned(m, root.doglegDirection * root.doglegLength);
      root.doglegLength = dogleg.length();
      root.doglegDirection = dogleg.unitCopy();
    } else {
      root.doglegDirection = turnedUnit(m, root.doglegDirection);
    }
    // The gaps cut into the dogleg and the lines are points on them: they move with them.
    const auto move = [&](KvGePoint3d& p) { p = moved(m, p); };
    eachWritable(root.breakStarts, move);
    eachWritable(root.breakEnds, move);
    eachWritable(root.lines, [&](MLeaderLine& line) {
      eachWritable(line.vertices, move);
      eachWritable(line.breaks, [&](MLeaderLineBreak& b) {
        eachWritable(b.starts, move);
        eachWritable(b.ends, move);
      });
      line.arrowheadSize *= s;
      line.workingValue *= s;
    });
  });
  c.contentBasePoint = moved(m, c.contentBasePoint);
  c.planeOrigin = moved(m, c.planeOrigin);
  c.planeXAxis = turnedUnit(m, c.planeXAxis);
  c.planeYAxis = turnedUnit(m, c.planeYAxis);
  // A text that stays readable keeps the plane it reads in; its origin follows the matrix.
  // Only a mirror within the text's plane can leave it reading forwards.
  const bool readable = mirror && !mirrorText && c.textContent() &&
                        turnedUnit(m, c.textContent()->normal).equalsComponentwise(c.textContent()->normal, kTiny);
  if (readable) {
    c.planeXAxis = oldX;
    c.planeYAxis = oldY;
  }
  c.rebuildPlane();
  c.textHeight *= s;
  c.arrowheadSize *= s;
  c.landingGap *= s;

  if (MLContent_Text* text = c.textContent()) {
    text->location = moved(m, text->location);
    if (readable) {
      // A mirror that turns the reading direction back puts the text's start where it now
      // ends; one along the text leaves its start where it was.
      if (turned(m, text->direction).dotProduct(text->direction) < 0.0) swapAlignment(c, *text);
    } else {
      text->normal = turnedUnit(m, text->normal);
      text->direction = turnedUnit(m, text->direction);
    }
    // The text box scales with its text, so that the lines break where they did.
    text->boundaryWidth *= s;
    text->boundaryHeight *= s;
    text->columnWidth *= s;
    text->columnGutter *= s;
    for (int32_t i = 0; i < text->columnSizes.length(); ++i)
      text->columnSizes.writableAt(i) *= s;
  }
  if (MLContent_Block* block = c.blockContent()) {
    const KvGeMatrix3d oldFrame = KvGeMatrix3d::ocsToWcsMatrix(block->normal) *
                                  KvGeMatrix3d::rotationMatrix(block->rotation, KvGeVector3d(0, 0, 1));
    const KvGeVector3d oldX = turned(oldFrame, KvGeVector3d(1, 0, 0));
    block->location = moved(m, block->location);
    const KvGeVector3d normal = turnedUnit(m, block->normal);
    if (mirror) {
      // A mirror within the block's plane: the block turns over (x scale negated) and its
      // rotation takes the mirrored x axis back to the x axis of the turned-over block.
      const bool wasTurned = block->scale.sx < 0.0 || block->scale.sz < 0.0;
      const KvGeVector3d x = turned(KvGeMatrix3d::wcsToOcsMatrix(block->normal), -turned(m, oldX));
      double rotation = std::atan2(x.y, x.x);
      if (rotation < 0.0) rotation += 2.0 * std::numbers::pi;
      if (std::fabs(rotation - 2.0 * std::numbers::pi) <= kTiny) rotation = 0.0;
      block->rotation = rotation;
      block->scale = KvGeScale3d(-block->scale.sx * s, block->scale.sy * s, block->scale.sz * s);
      const bool turnedNow = block->scale.sx < 0.0 || block->scale.sz < 0.0;
      if (wasTurned != turnedNow && c.textAlignmentType != 1)
        c.textAlignmentType = int16_t(2 - c.textAlignmentType);
      block->transform = KvGeMatrix3d::translationMatrix(block->location.asVector()) *
                         KvGeMatrix3d::scaleMatrix(block->scale) *
                         KvGeMatrix3d::ocsToWcsMatrix(block->normal) *
                         KvGeMatrix3d::rotationMatrix(block->rotation, KvGeVector3d(0, 0, 1));
      return;
    }
    if (!normal.isNotLongerThan(kTiny)) {
      const KvGeVector3d x = turned(KvGeMatrix3d::wcsToOcsMatrix(normal), turned(m, oldX));
      double rotation = std::atan2(x.y, x.x);
      if (rotation < 0.0) rotation += 2.0 * std::numbers::pi;
      block->normal = normal;
      block->rotation = rotation;
    }
    block->scale = KvGeScale3d(block->scale.sx * s, block->scale.sy * s, block->scale.sz * s);
    block->transform = m * block->transform;
  }
}

}  // namespace

KvResult KvDbMLeader::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  KvDbMLeaderImpl* impl = mleaderImpl();
  const bool mirror = matrix.determinant3x3() < 0.0;
  const KvArray<KvDbMLeaderAnnotContextImpl*> contexts = impl->allContexts();
  // A block mirrored out of its plane would have to turn its normal over: not yet.
  if (mirror)
    for (const KvDbMLeaderAnnotContextImpl* c : contexts)
      if (const MLContent_Block* block = c->blockContent())
        if (!turnedUnit(matrix, block->normal).equalsComponentwise(block->normal, kTiny))
          return eNotImplementedYet;
  const KvDbDatabase* db = owningDatabase();
  const bool mirrorText = !db || db->fetchMIRRTEXT();
  const double s = scaleOf(matrix);
  if (std::fabs(s - 1.0) > kTiny) impl->overrideFlags |= KvDbMLeaderImpl::kScaleOverride;
  impl->doglegLength *= s;
  bool flipText = false;
  for (KvDbMLeaderAnnotContextImpl* c : contexts) {
    const bool x0 = c->planeXAxis.x < 0.0;
    const int16_t alignment = c->textAlignmentType;
    transformContext(*c, matrix, s, mirrorText);
    if (mirror && c->blockContent()) {
      if (alignment != c->textAlignmentType) {
        impl->textAlignmentType = c->textAlignmentType;
        impl->overrideFlags |= KvDbMLeaderImpl::kTextAlignmentOverride;
      }
      // The block finds its outline again where it now lies; the leaders meet it anew.
      MLContent_Block* block = c->blockContent();
      block->location = c->plane.closestPointTo(block->location);
      KvDbMLeaderStylePtr style;
      KvDbObjectPtr object;
      if (!impl->styleId.isNull() && impl->styleId.openCore(object, KvDb::openForReading) == eOk)
        style = KvDbMLeaderStyle::query(object.get());
      const KvSmartPtr<KvDbBlockReference> reference = impl->blockContentReference(*c, style.get());
      impl->layoutBlockContent(this, *c, reference.get(), true, true);
      // Turned-over axes are turned back so that the plane keeps reading the world's way.
      const bool x1 = c->planeXAxis.x < 0.0;
      const bool y1 = c->planeYAxis.y < 0.0;
      if (x1 != y1) {
        if (x0 == x1) {
          c->planeYAxis = -c->planeYAxis;
        } else {
          c->planeXAxis = -c->planeXAxis;
          flipText = !flipText;
        }
        c->rebuildPlane();
      }
    }
    if (mirror && !mirrorText && c->textContent() && !c->leaderRoots.isEmpty()) {
      // The text hangs again on its first leader, now on its other side.
      const MLeaderRoot root = c->leaderRoots[0];
      impl->placeContentAtConnection(this, *c, root.connectionPoint, root.doglegDirection, &root);
    }
  }
  if (mirror && mirrorText) impl->textDirectionNegative = !impl->textDirectionNegative;
  if (flipText) impl->textDirectionNegative = !impl->textDirectionNegative;
  if (mirror && !mirrorText) impl->overrideFlags |= KvDbMLeaderImpl::kTextAlignmentOverride;
  transformXData(matrix);
  return eOk;
}

KvResult KvDbMLeader::copyTransformed(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const {
  requireOpenForRead();
  if (!matrix.isUniformOrthogonal()) return eExplodeBeforeTransform;
  return KvDbEntity::copyTransformed(matrix, copy);
}
