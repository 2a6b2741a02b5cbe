// The viewport's orthographic UCS and the view state of a layout's overall viewport.
#include <cmath>

#include "KvAbstractViewPE.h"
#include "KvDbDatabase.h"
#include "KvDbOrthographicUcs.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvGeTolerance.h"

namespace {

KvDbDatabase* ucsDatabase(const KvDbViewportImpl* impl, KvDbDatabase* given) {
  return (!impl->id_.isNull() || !given) ? impl->database_ : given;
}

// The overall viewport (and a switched-off one) keeps its UCS over paper space's base UCS.
bool overPaperSpace(const KvDbViewport* viewport) {
  const int16_t number = viewport->viewportNumber();
  return number == -1 || number == 0 || number == 1 || viewport->isOff();
}

}  // namespace

void KvDbViewport::putOrthoUcs(int32_t type, KvDbDatabase* database) {
  requireOpenForRead();
  database = ucsDatabase(viewportImpl(), database);
  if (!database) throw KvError(eNoDatabase);
  KvGePoint3d origin;
  KvGeVector3d xAxis;
  KvGeVector3d yAxis;
  const KvDbObjectId baseId =
      kvdbOrthographicUcs(database, !isOverallPaperViewport(), type, origin, xAxis, yAxis);
  putUcs(origin, xAxis, yAxis);
  KvDbViewportImpl* impl = viewportImpl();
  impl->ucsOrthoType = type;
  impl->ucsBaseId = baseId;
}

bool KvDbViewport::isUcsOrthographic(int32_t& type, KvDbDatabase* database) const {
  requireOpenForRead();
  const KvDbViewportImpl* impl = viewportImpl();
  type = impl->ucsOrthoType;
  if (type < 1 || type > 6) return false;
  database = ucsDatabase(impl, database);
  if (!database) return false;
  const KvDbObjectId base =
      overPaperSpace(this) ? database->fetchPUCSBASE() : database->fetchUCSBASE();
  return impl->ucsBaseId == base;
}

uint32_t KvDbViewport::overallViewStateFlags() const {
  requireOpenForRead();
  if (!isOverallPaperViewport()) return 0;
  const KvDbViewportImpl* impl = viewportImpl();
  uint32_t flags = 0;
  KvGe::ErrorCondition status = KvGe::kOk;
  if (!fetchViewDirection().sameDirectionWithin(KvGeVector3d::kZAxis, kvgeDefaultTolerance,
                                                status) ||
      std::fabs(impl->twistAngle) > 1e-10)
    flags |= kNotPlanView;
  if (impl->renderMode != 0) flags |= kNotWireframe;
  if (impl->hasStatus(kPerspectiveView)) flags |= kPerspective;
  return flags;
}

void KvDbViewport::resetOverallViewState(uint32_t flags) {
  if (flags == 0) return;
  if (flags & kNotPlanView) {
    putViewDirection(KvGeVector3d::kZAxis);
    putTwistAngle(0.0);
  }
  if (flags & kNotWireframe) putRenderMode(0);
  if (flags & kPerspective) disablePerspective();
}

void KvDbViewport::applyPlanViewToGsView(KvRxObject* gsView, const KvDbViewport* viewport) {
  if (!gsView || !viewport) return;
  const uint32_t flags = viewport->overallViewStateFlags();
  if (flags == 0) return;
  const KvAbstractViewPEPtr view = KvAbstractViewPE::cast(gsView);
  const KvAbstractViewPEPtr own = KvAbstractViewPE::cast(viewport);
  if (flags & (kNotPlanView | kPerspective)) {
    const KvDbViewportImpl* impl = viewport->viewportImpl();
    const KvGePoint3d target =
        impl->target + KvGeVector3d(impl->viewCenter.x, impl->viewCenter.y, 0.0);
    view->putView(gsView, target, KvGeVector3d::kZAxis, KvGeVector3d::kYAxis,
                  own->fetchFieldWidth(viewport), own->fetchFieldHeight(viewport), false,
                  own->fetchViewOffset(viewport));
  }
  if (flags & kNotWireframe) view->putRenderMode(gsView, 0);
}
