#include "ExClipLogger.h"

#include <cstring>

#include "ExClipChainGeometry.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbCurve3d.h"
#include "KvStreamBuf.h"

namespace ExClip {

ClipLogger::~ClipLogger() {
  try {
    detachStream();
  } catch (const KvError&) {
    // A destructor cannot report the stream's failure; the log simply ends short.
  }
}

void ClipLogger::attachStream(KvStreamBuf* stream) {
  if (!stream || stream_) return;
  stream_ = stream;
  bytes(ClipLogFormat::kMagic, 4);
  const uint32_t marker = ClipLogFormat::kByteOrderMarker;
  bytes(&marker, 4);
  int32(ClipLogFormat::kVersion);
}

void ClipLogger::detachStream() {
  if (!stream_) return;
  int32(ClipLogFormat::kEnd);
  stream_ = nullptr;
}

void ClipLogger::bytes(const void* data, uint32_t count) {
  if (stream_) stream_->writeBytes(data, count);
}

void ClipLogger::int32(int32_t v) { bytes(&v, 4); }
void ClipLogger::int16(int16_t v) { bytes(&v, 2); }
void ClipLogger::boolean(bool v) {
  const uint8_t b = v ? 1 : 0;
  bytes(&b, 1);
}
void ClipLogger::real(double v) { bytes(&v, 8); }

void ClipLogger::identity(const void* object) {
  const int64_t id = static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
  bytes(&id, 8);
}

void ClipLogger::point(const KvGePoint3d& p) {
  real(p.x);
  real(p.y);
  real(p.z);
}

void ClipLogger::vector(const KvGeVector3d& v) {
  real(v.x);
  real(v.y);
  real(v.z);
}

void ClipLogger::tolerance(const ToleranceSetting* setting) {
  const ToleranceSetting s = setting ? *setting : ToleranceSetting{};
  int32(s.mode);
  real(s.value);
}

void ClipLogger::intervals(const ClipIntervalList& list) {
  auto param = [&](const ClipParam* p) {
    boolean(p != nullptr);
    if (!p) return;
    real(p->parameter);
    int32(p->segment);
    boolean(p->entering);
  };
  for (const ClipInterval* i = list.first; i; i = i->next) {
    boolean(true);
    param(i->start);
    param(i->end);
  }
  boolean(false);
}

void ClipLogger::chain(const ClipChain& c) {
  for (const ClipVertex* v = c.first; v; v = v->next) {
    boolean(true);
    real(v->x);
    real(v->y);
    real(v->z);
    boolean(v->data != nullptr);
    if (v->data) {
      const ClipVertexData& d = *v->data;
      for (int32_t i : d.index)
        int32(i);
      int32(static_cast<int32_t>(d.flags));
      bytes(d.color, 16);
      for (double n : d.normal)
        real(n);
      for (double t : d.texture)
        real(t);
    }
    boolean(v->crossing != nullptr);
  }
  boolean(false);
}

void ClipLogger::chains(const ClipChainList& list) {
  for (const ClipChain* c = list.first; c; c = c->next) {
    boolean(true);
    chain(*c);
  }
  boolean(false);
}

void ClipLogger::curve(const KvGeCurve3d& c) {
  const int32_t kind = c.kind();
  int32(kind);
  if (kind == kNurbCurve3d) {
    const KvGeNurbCurve3d& n = static_cast<const KvGeNurbCurve3d&>(c);
    int32(n.degree());
    int32(n.numKnots());
    for (int32_t i = 0; i < n.numKnots(); ++i)
      real(n.knotAt(i));
    int32(n.numControlPoints());
    for (int32_t i = 0; i < n.numControlPoints(); ++i)
      point(n.controlPointAt(i));
    const int32_t weights = n.isRational() ? n.numControlPoints() : 0;
    int32(weights);
    for (int32_t i = 0; i < weights; ++i)
      real(n.weightAt(i));
    double period = 0.0;
    boolean(n.isPeriodic(period));
    return;
  }
  // Arcs and lines are written from their own evaluation, which gives the values they were
  // made from: for arcs p(t) = centre + cos t · major + sin t · minor.
  ClipCurveRef ref;
  if (!prepareCurveRef(ref, c)) return;
  const double a = ref.major.length(), b = ref.minor.length();
  switch (kind) {
    case kCircArc3d:
      point(ref.centre);
      vector(ref.major.cross(ref.minor) * (1.0 / (a * b)));
      real(a);
      vector(ref.major * (1.0 / a));
      real(ref.lower);
      real(ref.upper);
      break;
    case kEllipArc3d:
      point(ref.centre);
      vector(ref.major * (1.0 / a));
      real(a);
      vector(ref.minor * (1.0 / b));
      real(b);
      real(ref.lower);
      real(ref.upper);
      break;
    case kLine3d:
    case kRay3d:
      point(curvePointAt(ref, 0.0));
      vector(ref.major * (1.0 / a));
      break;
    case kLineSeg3d:
      point(curvePointAt(ref, ref.lower));
      point(curvePointAt(ref, ref.upper));
      break;
    default:
      break;
  }
}

}  // namespace ExClip
