#include "ExClipContext.h"

#include <cfloat>
#include <cmath>

#include "ExClipPolyClip.h"
#include "ExClipTolerance.h"
#include "KvGePlane.h"

namespace ExClip {

void ChainBody::clearVertices() {
  ClipVertex* v = first;
  first = last = nullptr;
  while (v) {
    ClipVertex* n = v->next;
    v->next = v->prev = nullptr;
    releaseRef(v);
    v = n;
  }
}

void ChainBody::resetBody() {
  clearVertices();
  tag = 0;
  flags = 0;
  normal[0] = normal[1] = 0.0;
  normal[2] = 1.0;
  for (int k = 0; k < 3; ++k)
    extentsMin[k] = extentsMax[k] = interior[k] = 0.0;
  area = 0.0;
  ClipSourceChain* source = sourceChain;
  sourceChain = nullptr;
  releaseRef(source);
}

void ChainBody::copyAttributes(const ChainBody& from, uint32_t flagMask) {
  tag = from.tag;
  flags = from.flags & ~flagMask;
  for (int k = 0; k < 3; ++k) {
    normal[k] = from.normal[k];
    extentsMin[k] = from.extentsMin[k];
    extentsMax[k] = from.extentsMax[k];
    interior[k] = from.interior[k];
  }
  area = from.area;
  assignRef(sourceChain, from.sourceChain);
}

void ClipSectionChain::resetRecord() {
  resetBody();
  intervals.clear();
  next = prev = nullptr;
}

ClipCurveRef::ClipCurveRef() = default;
ClipCurveRef::~ClipCurveRef() = default;

ClipContext::ClipContext() : scanline_(std::make_unique<ScanlineStorage>()) {}

ClipContext::~ClipContext() {
  // The clipper's records hold counted attributes, so they go before the attribute pools.
  scanline_->clear();
  scanline_.reset();
  runCrossingPool_.clear();
  chainPool_.clear();
  sectionChainPool_.clear();
  sourceChainPool_.clear();
  curveRefPool_.clear();
  intervalPool_.clear();
  paramPool_.clear();
  crossingPool_.clear();
  vertexDataPool_.clear();
  vertexPool_.clear();
}

void ClipContext::resetPools() {
  ++poolGeneration_;
  scanline_->clear();
  runCrossingPool_.clear();
  chainPool_.clear();
  sectionChainPool_.clear();
  sourceChainPool_.clear();
  vertexPool_.clear();
  vertexDataPool_.clear();
  crossingPool_.clear();
  intervalPool_.clear();
  paramPool_.clear();
  curveRefPool_.clear();
}

ClipVertex* ClipContext::newVertex(double x, double y, double z) {
  ClipVertex* v = vertexPool_.acquire();
  v->x = x;
  v->y = y;
  v->z = z;
  return v;
}

ClipChain* ClipContext::newChain() { return chainPool_.acquire(); }

ClipChain* ClipContext::appendChain(ClipChainList& list, const double* c, int32_t count,
                                    int32_t stride, uint32_t flags) {
  ClipChain* chain = newChain();
  chain->flags = flags;
  for (int32_t i = 0; i < count; ++i) {
    const double* p = c + static_cast<size_t>(i) * stride;
    chain->appendVertex(newVertex(p[0], p[1], stride >= 3 ? p[2] : 0.0));
  }
  list.append(chain);
  return chain;
}

ClipChain* ClipContext::copyChain(const ClipChain& source, uint32_t flagMask) {
  ClipChain* chain = newChain();
  chain->copyAttributes(source, flagMask);
  for (const ClipVertex* v = source.first; v; v = v->next) {
    ClipVertex* copy = newVertex(v->x, v->y, v->z);
    assignRef(copy->data, v->data);
    assignRef(copy->crossing, v->crossing);
    chain->appendVertex(copy);
  }
  return chain;
}

void ClipContext::interpolateVertex(ClipVertex& target, const ClipVertex& a, const ClipVertex& b,
                                    double t, bool position, bool height, bool data) {
  if (position) {
    target.x = a.x + t * (b.x - a.x);
    target.y = a.y + t * (b.y - a.y);
  }
  if (height) target.z = a.z + t * (b.z - a.z);
  if (!data || !a.data) return;
  const ClipVertexData& da = *a.data;
  // A vertex with data is only ever interpolated towards another with data; without it the
  // attributes of a are taken as they are.
  const ClipVertexData& db = b.data ? *b.data : da;
  ClipVertexData* d = vertexDataPool_.acquire();
  for (int k = 1; k <= 2; ++k) {
    if (da.index[k] != -1 && (da.index[k] == db.index[1] || da.index[k] == db.index[2])) {
      d->index[1] = da.index[k];
      break;
    }
  }
  if (da.flags & ClipVertexData::kHasColor) {
    for (int k = 0; k < 4; ++k)
      d->color[k] = static_cast<float>(da.color[k] + t * (db.color[k] - da.color[k]));
    d->flags |= ClipVertexData::kHasColor;
  }
  if (da.flags & ClipVertexData::kHasNormal) {
    double n[3];
    for (int k = 0; k < 3; ++k)
      n[k] = da.normal[k] + t * (db.normal[k] - da.normal[k]);
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k)
      d->normal[k] = len > 1e-300 ? n[k] / len : n[k];
    d->flags |= ClipVertexData::kHasNormal;
  }
  if (da.flags & ClipVertexData::kHasTexture) {
    for (int k = 0; k < 3; ++k)
      d->texture[k] = da.texture[k] + t * (db.texture[k] - da.texture[k]);
    d->flags |= ClipVertexData::kHasTexture;
  }
  assignRef(target.data, d);
}

double epsilonOf(double x) {
  // An infinite or undefined magnitude has no spacing; the largest double keeps a tolerance
  // made from it from ever passing for a fine one.
  if (x == 0.0 || !std::isfinite(x)) return x == 0.0 ? DBL_MIN : DBL_MAX;
  int k = 0;
  std::frexp(x, &k);
  return std::ldexp(1.0, k - 52);
}

KvString ClipException::ClipExceptionCtx::messageText() const { return KvString(message_); }

void ClipException::raise(const char* message) {
  throw KvError(
      KvSmartPtr<KvErrorContext>(KvRxObjectImpl<ClipExceptionCtx>::createObject(message)));
}

void computeToleranceBlock(ToleranceBlock& block, double a, const ToleranceSetting* setting,
                           double factor) {
  const ToleranceSetting s = setting ? *setting : ToleranceSetting{};
  a = std::fabs(a);
  if (s.mode == 1) {
    block.base = s.value;
  } else {
    block.base = epsilonOf(a) * factor;
    if (s.mode == 2) block.base *= s.value;
    if (s.mode == 3) block.base += s.value;
  }
  block.twice = 2.0 * block.base;
  block.fourTimes = 4.0 * block.base;
  if (a >= 1e17 || s.mode == 1) {
    block.squared = block.base > 1e17 ? 8.0 * block.base : block.base * block.base;
  } else {
    block.squared = epsilonOf(a * a) * factor;
    if (s.mode == 2) block.squared *= s.value;
    if (s.mode == 3) block.squared += s.value;
  }
  block.clamped = std::fmin(std::fmax(block.base, 1e-10), 0.001);
  if (block.target) *block.target = block.base;
}

}  // namespace ExClip
