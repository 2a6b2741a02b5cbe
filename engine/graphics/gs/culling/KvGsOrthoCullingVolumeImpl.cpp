#include "KvGsOrthoCullingVolumeImpl.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeMatrix2d.h"
#include "KvGeTolerance.h"
#include "KvGsCullingPlaneMath.h"
#include "KvResult.h"

namespace {

constexpr double kTol = 1e-10;

bool parallel(const KvGeVector3d& v, const KvGeVector3d& axis) {
  KvGe::ErrorCondition status;
  return v.parallelWithin(axis, kvgeDefaultTolerance, status);
}

bool sameDirection(const KvGeVector3d& v, const KvGeVector3d& axis) {
  KvGe::ErrorCondition status;
  return v.sameDirectionWithin(axis, kvgeDefaultTolerance, status);
}

bool keepsAxes(const KvGeMatrix3d& m) {
  const auto near = [](double value, double wanted) { return std::fabs(value - wanted) <= kTol; };
  return parallel(m.axisX(), KvGeVector3d::kXAxis) && parallel(m.axisY(), KvGeVector3d::kYAxis) &&
         near(m.entry[0][2], 0.0) && near(m.entry[1][2], 0.0) && near(m.entry[2][2], 1.0) &&
         near(m.entry[3][0], 0.0) && near(m.entry[3][1], 0.0) && near(m.entry[3][2], 0.0) &&
         near(m.entry[3][3], 1.0);
}

// The unit vector of an edge; a zero-width or zero-height view has a zero edge, whose prism
// planes still face across it, so its direction comes from the fallback instead of raising.
KvGeVector3d edgeDirection(const KvGeVector3d& edge, const KvGeVector3d& fallback) {
  if (edge.length() > kTol) return edge.unitCopy();
  if (fallback.length() > kTol) return fallback.unitCopy();
  return KvGeVector3d::kXAxis;
}

// The prism's cross-section: a base, the two bounding edges and their unit directions.
struct Prism {
  KvGePoint3d base;
  KvGeVector3d d1, d2, u1, u2;

  KvGsCullingPlane plane(int i) const {
    switch (i) {
      case 0:
        return KvGsCullingPlane::through(base, u1);
      case 1:
        return KvGsCullingPlane::through(base, u2);
      case 2:
        return KvGsCullingPlane::through(base + d1, -u1);
      default:
        return KvGsCullingPlane::through(base + d2, -u2);
    }
  }
};

Prism rectanglePrism(const KvGeExtents2d& r) {
  Prism p;
  p.base = KvGePoint3d(r.minPoint.x, r.minPoint.y, 0.0);
  p.d1 = KvGeVector3d(r.maxPoint.x - r.minPoint.x, 0.0, 0.0);
  p.d2 = KvGeVector3d(0.0, r.maxPoint.y - r.minPoint.y, 0.0);
  p.u1 = edgeDirection(p.d1, KvGeVector3d::kXAxis);
  p.u2 = edgeDirection(p.d2, KvGeVector3d::kYAxis);
  return p;
}

Prism blockPrism(const KvGeBoundBlock3d& block) {
  Prism p;
  KvGeVector3d d3;
  block.getBaseAndSides(p.base, p.d1, p.d2, d3);
  KvGeVector3d f1 = p.d2.cross(d3), f2 = d3.cross(p.d1);
  if (f1.length() <= kTol && f2.length() <= kTol && d3.length() > kTol) {
    f1 = d3.anyPerpendicular();
    f2 = d3.cross(f1);
  }
  p.u1 = edgeDirection(p.d1, f1);
  p.u2 = edgeDirection(p.d2, f2.length() > kTol ? f2 : d3.cross(p.u1));
  return p;
}

// 0 when some plane has it outside, 2 when all four have it inside, else 1.
int32_t prismAgainstBox(const Prism& prism, const KvGePoint3d& min, const KvGePoint3d& max) {
  bool allInside = true;
  for (int i = 0; i < 4; ++i) {
    const KvGsBoxAgainstPlane r = kvgsBoxAgainstPlane(min, max, prism.plane(i));
    if (r.outside) return 0;
    allInside = allInside && r.inside;
  }
  return allInside ? 2 : 1;
}

int32_t prismAgainstBlock(const Prism& prism, const KvGeBoundBlock3d& block) {
  const KvGsCullingBlockFrame frame(block);
  bool crossing = false;
  for (int i = 0; i < 4; ++i) {
    const int32_t r = frame.against(prism.plane(i));
    if (r == 0) return 0;
    crossing = crossing || r == 1;
  }
  return crossing ? 1 : 2;
}

// A point (u, v) and radius against [x0, x1] x [y0, y1].
int32_t sphereAgainstRectangle(double u, double v, double r, double x0, double x1, double y0,
                               double y1) {
  const double dx = std::max({x0 - u, 0.0, u - x1});
  const double dy = std::max({y0 - v, 0.0, v - y1});
  if (dx * dx + dy * dy > r * r) return 0;
  const double toX = std::min(std::fabs(u - x0), std::fabs(u - x1));
  const double toY = std::min(std::fabs(v - y0), std::fabs(v - y1));
  return (toX < r || toY < r) ? 1 : 2;
}

}  // namespace

int32_t KvGsOrthoCullingVolumeImpl::test(const KvGsCullingPrimitive& primitive,
                                         bool wantClassify) const {
  switch (primitive.primitiveKind()) {
    case KvGsCullingPrimitive::kBox: {
      const auto* box = dynamic_cast<const KvGsCullingBox*>(&primitive);
      if (!box) return 0;
      const KvGePoint3d min = box->minPoint(), max = box->maxPoint();
      if (mode_ == kBlock) return prismAgainstBox(blockPrism(block_), min, max);
      const KvGeExtents2d& r = rectangle_;
      const bool apart = min.x - r.maxPoint.x > kTol || r.minPoint.x - max.x > kTol ||
                         min.y - r.maxPoint.y > kTol || r.minPoint.y - max.y > kTol;
      if (apart) return 0;
      if (!wantClassify) return 1;
      const KvGeExtents2d range({min.x, min.y}, {max.x, max.y});
      return r.containsWithin(range) ? 2 : 1;
    }
    case KvGsCullingPrimitive::kSphere: {
      const auto* sphere = dynamic_cast<const KvGsCullingSphere*>(&primitive);
      if (!sphere) return 0;
      const KvGePoint3d c = sphere->sphere().center();
      const double radius = sphere->sphere().radius();
      if (mode_ == kRectangle) {
        const KvGeExtents2d& r = rectangle_;
        return sphereAgainstRectangle(c.x, c.y, radius, r.minPoint.x, r.maxPoint.x, r.minPoint.y,
                                      r.maxPoint.y);
      }
      const Prism prism = blockPrism(block_);
      const KvGeVector3d offset = c - block_.center();
      const double h1 = prism.d1.length() / 2, h2 = prism.d2.length() / 2;
      return sphereAgainstRectangle(offset.dotProduct(prism.u1), offset.dotProduct(prism.u2),
                                    radius, -h1, h1, -h2, h2);
    }
    case KvGsCullingPrimitive::kOrientedBox: {
      const auto* oriented = dynamic_cast<const KvGsCullingOrientedBox*>(&primitive);
      if (!oriented) return 0;
      const Prism prism = mode_ == kBlock ? blockPrism(block_) : rectanglePrism(rectangle_);
      return prismAgainstBlock(prism, oriented->block());
    }
    default:
      return 0;
  }
}

bool KvGsOrthoCullingVolumeImpl::intersects(const KvGsCullingPrimitive& primitive) const {
  return test(primitive, false) != 0;
}

int32_t KvGsOrthoCullingVolumeImpl::classify(const KvGsCullingPrimitive& primitive) const {
  return test(primitive, true);
}

void KvGsOrthoCullingVolumeImpl::setViewRectangle(const KvGePoint3d& target,
                                                  const KvGeVector3d& viewDirection,
                                                  const KvGeVector3d& upVector, double fieldWidth,
                                                  double fieldHeight) {
  const double w = fieldWidth, h = fieldHeight;
  if (parallel(viewDirection, KvGeVector3d::kZAxis) && parallel(upVector, KvGeVector3d::kYAxis)) {
    mode_ = kRectangle;
    rectangle_ =
        KvGeExtents2d({target.x - w / 2, target.y - h / 2}, {target.x + w / 2, target.y + h / 2});
    depth_ = target.z;
    return;
  }
  // Everything that can raise comes before the first change.
  const KvGeVector3d x = viewDirection.unitCopy();
  const KvGeVector3d y = upVector.unitCopy();
  const KvGeVector3d s = x.cross(y).unitCopy();
  KvGeBoundBlock3d block;
  block.setParallelepiped(target - s * (w / 2) - y * (h / 2) - x * 0.5, s * w, y * h, x);
  block_ = block;
  mode_ = kBlock;
}

void KvGsOrthoCullingVolumeImpl::transformBy(const KvGeMatrix3d& m) {
  if (mode_ == kRectangle) {
    if (keepsAxes(m)) {
      const KvGeMatrix2d plane = KvGeMatrix2d().makeFromOriginAndAxes(
          {m.entry[0][3], m.entry[1][3]}, {m.entry[0][0], 0.0}, {0.0, m.entry[1][1]});
      rectangle_.applyMatrix(plane);
      depth_ += m.entry[2][3];
      return;
    }
    // An empty rectangle shows nothing under any matrix; as a block it would span its sentinel
    // corners and show everything.
    if (!rectangle_.isValidExtents()) return;
  }
  KvGeBoundBlock3d block = block_;
  if (mode_ == kRectangle)
    block.set({rectangle_.minPoint.x, rectangle_.minPoint.y, depth_ - 0.5},
              {rectangle_.maxPoint.x, rectangle_.maxPoint.y, depth_ + 0.5});
  KvGePoint3d base;
  KvGeVector3d e1, e2, e3;
  block.getBaseAndSides(base, e1, e2, e3);
  e1 = KvGeMatrix3d::transformVector(m, e1);
  e2 = KvGeMatrix3d::transformVector(m, e2);
  e3 = KvGeMatrix3d::transformVector(m, e3);
  // A matrix that folds the edges together raises here, with the volume as it was.
  block.setParallelepiped(m * base, e1, e2, e3);
  if (sameDirection(e1, KvGeVector3d::kXAxis) && sameDirection(e2, KvGeVector3d::kYAxis) &&
      sameDirection(e3, KvGeVector3d::kZAxis))
    block.setBoxMode(true);
  block_ = block;
  mode_ = kBlock;
}

void KvGsOrthoCullingVolumeImpl::assignFrom(const KvRxObject* source) {
  const auto* other = dynamic_cast<const KvGsOrthoCullingVolumeImpl*>(source);
  if (!other) throw KvError(eNotApplicable);
  if (other == this) return;
  mode_ = other->mode_;
  if (mode_ == kRectangle) {
    rectangle_ = other->rectangle_;
    depth_ = other->depth_;
    return;
  }
  block_ = other->block_;
  block_.setBoxMode(false);
}
