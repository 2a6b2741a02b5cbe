#include "KvDbMline.h"

#include <cmath>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbMlineImpl.h"
#include "KvDbMlineStyle.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

constexpr double kTol = 1e-10;
// The miter distance of an element at a vertex whose direction and miter are parallel.
constexpr double kFlatMiter = 0.001;

const KvDbMlineImpl* mlineOf(const KvDbMline* mline) {
  mline->requireOpenForRead();
  return KvDbMlineImpl::of(mline);
}

KvDbMlineImpl* writableMlineOf(KvDbMline* mline) {
  mline->requireOpenForWrite();
  return KvDbMlineImpl::of(mline);
}

bool isZero(const KvGeVector3d& v) { return v.isNotLongerThan(kTol); }

KvGeVector3d unit(KvGeVector3d v) {
  if (!isZero(v)) v.makeUnit();
  return v;
}

const KvDbMlineVertex& vertexOf(const KvDbMlineImpl* impl, int32_t index) {
  if (index < 0 || size_t(index) >= impl->vertices_.size()) kvThrowError(eInvalidIndex);
  return impl->vertices_[size_t(index)];
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbMline, KvDbBuiltinType::kMline, KvDbEntity)

KvDbMlineImpl* KvDbMlineImpl::of(const KvDbMline* mline) {
  return static_cast<KvDbMlineImpl*>(KvDbEntityImpl::of(mline));
}

KvDbMlineImpl* KvDbMline::mlineImpl() const { return KvDbMlineImpl::of(this); }

KvGeVector3d kvdbMlineMiterVector(const KvGeVector3d& incoming, const KvGeVector3d& normal,
                                  const KvGeVector3d& outgoing) {
  KvGeVector3d m = incoming - outgoing;
  if (isZero(m)) {
    m = normal.cross(outgoing);
  } else {
    const KvGeVector3d c = outgoing.cross(m);
    const bool passes = isZero(c) ? m.dotProduct(outgoing) < 0.0 : normal.dotProduct(c) > 0.0;
    if (!passes) m = -m;
  }
  return unit(m);
}

// --- the implementation ----------------------------------------------------------------------------

KvSmartPtr<KvDbMlineStyle> KvDbMlineImpl::openStyle() const {
  if (style_.isNull()) return nullptr;
  const KvDbObjectPtr object = style_.open();
  if (!object) return nullptr;
  const KvSmartPtr<KvDbMlineStyle> style = KvDbMlineStyle::query(object.get());
  if (!style) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbMlineStyle::staticClass());
  return style;
}

void KvDbMlineImpl::applyDefaultStyle() {
  if (!database_) kvThrowError(eNoDatabase);
  const KvDbObjectId dictionaryId = database_->mlineStyleDictionaryId(false);
  const KvDbObjectPtr object = dictionaryId.isNull() ? KvDbObjectPtr() : dictionaryId.open();
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) {
    if (object) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
    kvThrowError(eInvalidDrawing);
  }
  if (dictionary->entryCount() == 0) kvThrowError(eInvalidDrawing);
  KvDbObjectId standard = dictionary->idFor(KvString(u"Standard"));
  if (standard.isNull()) {
    const KvSmartPtr<KvDbDictionaryIterator> it = dictionary->createIterator();
    if (!it->atEnd()) standard = it->id();
  }
  style_ = standard;
  justificationOffset_ = kNotComputed;
}

void KvDbMlineImpl::syncLineCount() {
  const KvDbObjectPtr object = style_.openOrThrow();
  const KvSmartPtr<KvDbMlineStyle> style = KvDbMlineStyle::query(object.get());
  if (!style) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbMlineStyle::staticClass());
  lineCount_ = uint8_t(style->elementCount());
  justificationOffset_ = kNotComputed;
}

double KvDbMlineImpl::justificationOffset() {
  if (justificationOffset_ != kNotComputed) return justificationOffset_;
  if (style_.isNull()) applyDefaultStyle();
  const KvDbObjectPtr object = style_.openOrThrow();
  const KvSmartPtr<KvDbMlineStyle> style = KvDbMlineStyle::query(object.get());
  if (!style) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbMlineStyle::staticClass());
  double value = 0.0;
  // A style without elements leaves every justification on the chain itself.
  if (justification_ != KvDbMline::kZero && style->elementCount() > 0) {
    for (int32_t i = 0; i < style->elementCount(); ++i) {
      double offset = 0.0;
      KvCmColor color;
      KvDbObjectId linetype;
      style->fetchElement(i, offset, color, linetype);
      if (i == 0 || (justification_ == KvDbMline::kTop ? offset > value : offset < value))
        value = offset;
    }
  }
  justificationOffset_ = value;
  return value;
}

bool KvDbMlineImpl::updateDirectionsAndMiters(const KvDbMlineStyle& style) {
  if (vertices_.empty()) return false;
  const bool closed = (flags_ & KvDbMline::kClosed) != 0;
  auto setMiter = [](KvDbMlineVertex& vertex, const KvGeVector3d& miter) {
    if (!vertex.lines.empty() && !miter.equalsComponentwise(vertex.miter, kTol))
      vertex.lines.clear();
    vertex.miter = miter;
  };
  if (vertices_.size() == 1) {
    vertices_[0].direction = KvGeVector3d(0.0, 1.0, 0.0);
    setMiter(vertices_[0], KvGeVector3d(0.0, -1.0, 0.0));
    return true;
  }
  const size_t n = vertices_.size();
  basePoint_ = vertices_[0].position;
  for (size_t i = 0; i + 1 < n; ++i)
    vertices_[i].direction = unit(vertices_[i + 1].position - vertices_[i].position);
  vertices_[n - 1].direction =
      closed ? unit(vertices_[0].position - vertices_[n - 1].position) : vertices_[n - 2].direction;
  KvGeVector3d reference = vertices_[n - 1].direction;
  if (isZero(reference)) {
    reference = KvGeVector3d();
    for (const KvDbMlineVertex& vertex : vertices_) {
      if (!isZero(vertex.direction)) {
        reference = unit(vertex.direction);
        break;
      }
    }
  }
  if (reference.equalsComponentwise(KvGeVector3d(), kTol)) {
    for (KvDbMlineVertex& vertex : vertices_)
      vertex.direction = KvGeVector3d(1.0, 0.0, 0.0);
  } else {
    for (size_t i = n; i-- > 0;) {
      if (isZero(vertices_[i].direction))
        vertices_[i].direction = reference;
      else
        reference = vertices_[i].direction;
    }
  }
  KvGeVector3d first = vertices_[0].direction;
  setMiter(vertices_[0], closed ? kvdbMlineMiterVector(vertices_[n - 1].direction, normal_, first)
                                : unit(first.turnBy(style.fetchStartAngle(), normal_)));
  for (size_t i = 1; i + 1 < n; ++i)
    setMiter(vertices_[i],
             kvdbMlineMiterVector(vertices_[i - 1].direction, normal_, vertices_[i].direction));
  KvGeVector3d last = vertices_[n - 1].direction;
  setMiter(vertices_[n - 1],
           closed ? kvdbMlineMiterVector(vertices_[n - 2].direction, normal_, last)
                  : unit(last.turnBy(style.fetchEndAngle(), normal_)));
  return true;
}

void KvDbMlineImpl::fillDefaultParameters(const KvDbMlineStyle& style) {
  const int32_t elements = style.elementCount();
  const double justification = justificationOffset();
  for (KvDbMlineVertex& vertex : vertices_) {
    if (!vertex.lines.empty() && vertex.lines.size() == size_t(elements)) continue;
    vertex.lines.assign(size_t(elements), KvDbMlineLine());
    double t = vertex.direction.cross(vertex.miter).length();
    if (!(t > kTol)) t = t > 0.0 ? kFlatMiter : -kFlatMiter;
    for (int32_t i = 0; i < elements; ++i) {
      double offset = 0.0;
      KvCmColor color;
      KvDbObjectId linetype;
      style.fetchElement(i, offset, color, linetype);
      vertex.lines[size_t(i)].segmentParameters = {scale_ * (offset - justification) / t, 0.0};
    }
  }
}

void KvDbMlineImpl::recompute() {
  if (style_.isNull()) {
    applyDefaultStyle();
    syncLineCount();
  }
  const KvDbObjectPtr object = style_.openOrThrow();
  const KvSmartPtr<KvDbMlineStyle> style = KvDbMlineStyle::query(object.get());
  if (!style) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbMlineStyle::staticClass());
  if (updateDirectionsAndMiters(*style)) fillDefaultParameters(*style);
}

// --- public operations -----------------------------------------------------------------------------

KvDbMline::KvDbMline() : KvDbEntity(new KvDbMlineImpl()) {}

KvDbObjectId KvDbMline::fetchStyle() const { return mlineOf(this)->style_; }

void KvDbMline::putStyle(KvDbObjectId style) {
  KvDbMlineImpl* impl = writableMlineOf(this);
  impl->style_ = style;
  impl->syncLineCount();
}

KvDbMline::Justification KvDbMline::fetchJustification() const {
  return Justification(mlineOf(this)->justification_);
}

void KvDbMline::putJustification(Justification justification) {
  KvDbMlineImpl* impl = writableMlineOf(this);
  impl->justification_ = justification;
  impl->justificationOffset_ = KvDbMlineImpl::kNotComputed;
}

double KvDbMline::fetchScale() const { return mlineOf(this)->scale_; }
void KvDbMline::putScale(double scale) { writableMlineOf(this)->scale_ = scale; }
KvGeVector3d KvDbMline::fetchNormal() const { return mlineOf(this)->normal_; }
void KvDbMline::putNormal(const KvGeVector3d& normal) {
  if (normal.isNotLongerThan(kTol)) kvThrowError(eInvalidInput);
  writableMlineOf(this)->normal_ = normal.unitCopy();
}
uint16_t KvDbMline::fetchFlags() const { return mlineOf(this)->flags_; }
bool KvDbMline::isClosed() const { return (mlineOf(this)->flags_ & kClosed) != 0; }

namespace {

void setFlag(uint16_t& flags, uint16_t bit, bool on) {
  flags = on ? uint16_t(flags | bit) : uint16_t(flags & ~bit);
}

}  // namespace

void KvDbMline::putClosed(bool closed) { setFlag(writableMlineOf(this)->flags_, kClosed, closed); }
void KvDbMline::putSuppressStartCaps(bool suppress) {
  setFlag(writableMlineOf(this)->flags_, kSuppressStartCaps, suppress);
}
void KvDbMline::putSuppressEndCaps(bool suppress) {
  setFlag(writableMlineOf(this)->flags_, kSuppressEndCaps, suppress);
}
KvGePoint3d KvDbMline::fetchBasePoint() const { return mlineOf(this)->basePoint_; }
int32_t KvDbMline::numberOfLines() const { return mlineOf(this)->lineCount_; }

int32_t KvDbMline::vertexCount() const { return int32_t(mlineOf(this)->vertices_.size()); }
KvGePoint3d KvDbMline::vertexAt(int32_t index) const {
  return vertexOf(mlineOf(this), index).position;
}
KvGeVector3d KvDbMline::directionAt(int32_t index) const {
  return vertexOf(mlineOf(this), index).direction;
}
KvGeVector3d KvDbMline::miterAt(int32_t index) const {
  return vertexOf(mlineOf(this), index).miter;
}
int32_t KvDbMline::lineRecordCount(int32_t index) const {
  return int32_t(vertexOf(mlineOf(this), index).lines.size());
}

std::vector<double> KvDbMline::segmentParametersAt(int32_t index, int32_t line) const {
  const KvDbMlineVertex& vertex = vertexOf(mlineOf(this), index);
  if (line < 0 || size_t(line) >= vertex.lines.size()) kvThrowError(eInvalidIndex);
  return vertex.lines[size_t(line)].segmentParameters;
}

std::vector<double> KvDbMline::areaFillParametersAt(int32_t index, int32_t line) const {
  const KvDbMlineVertex& vertex = vertexOf(mlineOf(this), index);
  if (line < 0 || size_t(line) >= vertex.lines.size()) kvThrowError(eInvalidIndex);
  return vertex.lines[size_t(line)].areaFillParameters;
}

void KvDbMline::appendVertex(const KvGePoint3d& point) {
  KvDbMlineImpl* impl = writableMlineOf(this);
  KvDbMlineVertex vertex;
  vertex.position = point;
  impl->vertices_.push_back(vertex);
}

void KvDbMline::moveVertexAt(int32_t index, const KvGePoint3d& point) {
  KvDbMlineImpl* impl = writableMlineOf(this);
  if (index < 0 || size_t(index) >= impl->vertices_.size()) kvThrowError(eInvalidIndex);
  impl->vertices_[size_t(index)].position = point;
}

void KvDbMline::removeLastVertex() {
  KvDbMlineImpl* impl = writableMlineOf(this);
  if (!impl->vertices_.empty()) impl->vertices_.pop_back();
}

void KvDbMline::recompute() { writableMlineOf(this)->recompute(); }

namespace {

// The condition under which a changed multiline brings its geometry up to date.
bool wantsRecompute(const KvDbMline& mline, const KvDbMlineImpl& impl) {
  using namespace KvDbObjectState;
  return impl.hasState(kModified | kGraphicsModified | kNew) && !impl.id_.objectErased() && !mline.isUndoRecordingOff() &&
         !mline.isBeingUndone() && impl.database_ && !impl.database_->isLoading();
}

}  // namespace

void KvDbMline::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbMlineImpl* impl = mlineImpl();
  if (!impl->hasState(KvDbObjectState::kOpenForWrite) || impl->id_.isNull()) return;
  if (wantsRecompute(*this, *impl)) impl->recompute();
}

KvResult KvDbMline::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForRead();
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  KvDbMlineImpl* impl = mlineImpl();
  if (!impl->id_.isNull() && wantsRecompute(*this, *impl)) impl->recompute();
  requireOpenForWrite();
  impl->basePoint_.applyMatrix(matrix);
  impl->normal_.applyMatrix(matrix);
  impl->normal_ = unit(impl->normal_);
  double factor = matrix.largestAxisScale();
  if (matrix.determinant3x3() < 0.0) factor = -factor;
  impl->scale_ *= factor;
  for (KvDbMlineVertex& vertex : impl->vertices_) {
    vertex.position.applyMatrix(matrix);
    vertex.direction = unit(vertex.direction.applyMatrix(matrix));
    vertex.miter = unit(vertex.miter.applyMatrix(matrix));
    for (KvDbMlineLine& line : vertex.lines) {
      for (double& p : line.segmentParameters)
        p *= factor;
      for (double& p : line.areaFillParameters)
        p *= factor;
    }
  }
  transformXData(matrix);
  return eOk;
}

KvResult KvDbMline::copyTransformedBy(const KvGeMatrix3d& matrix,
                                      KvSmartPtr<KvDbEntity>& copy) const {
  const KvDbMlineImpl* impl = mlineOf(this);
  if (!matrix.isUniformOrthogonal()) return eExplodeBeforeTransform;
  const KvSmartPtr<KvDbMline> twin = KvDbMline::createInstance();
  twin->copyPropertiesFrom(this);
  KvDbMlineImpl* twinImpl = twin->mlineImpl();
  twinImpl->scale_ = impl->scale_;
  twinImpl->basePoint_ = impl->basePoint_;
  twinImpl->normal_ = impl->normal_;
  twinImpl->flags_ = impl->flags_;
  twinImpl->justification_ = impl->justification_;
  twinImpl->lineCount_ = impl->lineCount_;
  twinImpl->vertices_ = impl->vertices_;
  twinImpl->style_ = impl->style_;
  if (const KvSmartPtr<KvResBuf> data = xDataFor()) twin->setXData(data.get());
  const KvResult result = twin->transformBy(matrix);
  if (result == eOk) copy = KvSmartPtr<KvDbEntity>(twin.get());
  return result;
}

KvResult KvDbMline::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult result = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (!database) return result;
  KvDbMlineImpl* impl = mlineImpl();
  if (impl->style_.isNull()) {
    impl->style_ = database->fetchCMLSTYLE();
    impl->justificationOffset_ = KvDbMlineImpl::kNotComputed;
  }
  if (impl->justification_ == kZero) impl->justification_ = uint8_t(database->fetchCMLJUST());
  if (impl->scale_ == 1.0) impl->scale_ = database->fetchCMLSCALE();
  return result;
}
