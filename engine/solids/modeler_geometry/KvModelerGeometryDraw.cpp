// The drawing side of the ACIS modeller: its renderer, the facet resolution turned into the
// module's deviation angle, world and silhouette draws, and meshes collected from a shaded draw.
#include <cmath>
#include <new>

#include "KvBrBrep.h"
#include "KvBrepRendererImpl.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiFaceData.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "ModelerGeometryMeshCollector.h"
#include "ModelerGeometrySilhouetteContext.h"

namespace {

// The drawing's facet resolution, 1.0 when the draw reaches no drawing.
double facetResolutionOf(const KvGiCommonDraw& draw) {
  const KvGiContext* context = draw.drawContext();
  const KvDbDatabase* database = context ? context->database() : nullptr;
  return database ? database->fetchFACETRES() : 1.0;
}

}  // namespace

KvModelerGeometryImpl::KvModelerGeometryImpl()
    : renderer_(new (std::nothrow) KvBrepRendererImpl()), brep_(new KvBrBrep()) {
  if (renderer_) renderer_->setDrawContext(KvModelerGeometryModule::drawSettingsRecord());
}

KvModelerGeometryImpl::~KvModelerGeometryImpl() {
  // The renderer points at the handle: it goes first.
  renderer_.reset();
  brep_.reset();
}

KvBrepRendererImpl* KvModelerGeometryImpl::syncRendererBrep() {
  if (!renderer_) {
    *brep_ = KvBrBrep();
    return nullptr;
  }
  // No owner path goes with the handle: an empty one describes no subentity, as none does.
  if (brep_->isEmptyHandle() && attachBrep(*brep_)) renderer_->setBrep(brep_.get());
  if (!renderer_->brep()) renderer_->setBrep(brep_.get());
  return renderer_.get();
}

bool KvModelerGeometryImpl::setDrawDeviation(double facetResolution) {
  KvModelerGeometryDrawSettings& settings = KvModelerGeometryModule::drawSettingsRecord();
  if (!renderer_ || !settings.useFacetRes || settings.viewDependent) return false;
  if (!(facetResolution >= 0.01 && facetResolution <= 10.0)) return false;
  const double angle = 12.342 - 8.8289 * std::log10(facetResolution);
  if (std::fabs(angle - settings.maxAngle) > 1e-10) {
    settings.maxAngle = angle;
    invalidateDrawCache();
  }
  return true;
}

bool KvModelerGeometryImpl::drawWithRenderer(KvGiCommonDraw* draw, int32_t mode,
                                             const int32_t* isolinePair) {
  if (!renderer_) return true;
  if (!draw) return false;
  try {
    KvBrepRendererImpl* renderer = syncRendererBrep();
    renderer->enableCache();
    const KvGiContext* context = draw->drawContext();
    renderer->setMaterialSource(context ? context->database() : nullptr);
    const uint32_t flags = uint32_t(mode);
    if (isolinePair) {
      // A copy in the caller's order, as this operation's own rule gives it; the renderer's
      // notes on this call say swapped, and of the two the modeller's rule is kept, so a
      // caller's first count stays the renderer's first.
      const uint32_t counts[2] = {uint32_t(isolinePair[0]), uint32_t(isolinePair[1])};
      return renderer->draw(*draw, flags, counts);
    }
    const KvModelerGeometryDrawSettings& module = KvModelerGeometryModule::drawSettingsRecord();
    if (module.viewDependent) {
      const KvModelerGeometryDrawSettings copy = module;
      const bool shaded = flags & (KvBrepRenderer::kShadedWithWires | KvBrepRenderer::kShaded);
      renderer->setFacetResolution(copy.useFacetRes && shaded ? facetResolutionOf(*draw) : 0.0);
      renderer->setDrawContext(copy);
    } else {
      // The renderer keeps the record by value: a deviation angle the module took since the last
      // draw reaches it only this way.
      renderer->setDrawContext(module);
    }
    return renderer->draw(*draw, flags, nullptr);
  } catch (...) {
    return false;
  }
}

void KvModelerGeometryImpl::applyFacetScale(KvGiCommonDraw& draw,
                                            KvModelerGeometryDrawSettings& settings,
                                            bool fromExtents) {
  const double resolution = facetResolutionOf(draw);
  KvGePoint3d at;
  if (fromExtents && renderer_) renderer_->samplePoint(at);
  const double deviation = draw.deviationFor(4, at);
  if (std::fabs(deviation) > 1e-10 && resolution > 0.0) settings.deviation = deviation / resolution;
}

bool KvModelerGeometryImpl::drawSilhouettes(KvGiViewportDraw* draw) {
  if (!draw) return false;
  // The host chooses how silhouettes are made. A draw that reaches no drawing has no host to
  // ask: it takes the default, the renderer's outline. The context gives its drawing typed as a
  // KvDbDatabase, so no class check is left that could fail.
  const KvGiContext* context = draw->drawContext();
  const KvDbDatabase* database = context ? context->database() : nullptr;
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  const int16_t mode = host ? host->silhouetteMode() : int16_t(0);
  if (mode == 0) return drawRendererSilhouettes(*draw);
  if (mode == 1) return drawExactSilhouettes(*draw, *host);
  return false;
}

bool KvModelerGeometryImpl::drawRendererSilhouettes(KvGiViewportDraw& draw) {
  try {
    KvBrepRendererImpl* renderer = syncRendererBrep();
    if (!renderer) return false;
    renderer->enableCache();
    const KvModelerGeometryDrawSettings& module = KvModelerGeometryModule::drawSettingsRecord();
    if (module.viewDependent) {
      KvModelerGeometryDrawSettings copy = module;
      if (copy.useFacetRes) applyFacetScale(draw, copy, draw.viewportInfo().isPerspective());
      renderer->setDrawContext(copy);
    } else {
      // Handed over outside the view-dependent mode too: an angle the module took since the last
      // draw reaches the renderer's own copy only this way.
      renderer->setDrawContext(module);
    }
    return renderer->drawSilhouettes(draw);
  } catch (...) {
    return false;
  }
}

bool KvModelerGeometryImpl::drawExactSilhouettes(KvGiViewportDraw& draw,
                                                 const KvDbHostAppServices& host) {
  const int32_t kind = getBodyKind();
  if (kind != 2 && kind != 4) return false;
  // A pass that raises draws nothing more and keeps nothing: the viewport's drawing goes on
  // with the other entities.
  try {
    ModelerGeometryUtilsVZ::SilhouetteContext pass(*this, &host);
    if (pass.prepare(draw) != eOk) return false;
    if (pass.traceAndDraw() != eOk) return false;
    silhouetteCurves_ = std::move(pass.nurbs);
    return true;
  } catch (...) {
    return false;
  }
}

KvResult KvModelerGeometryImpl::copySilhouetteCurves(
    KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const {
  for (int32_t i = 0; i < silhouetteCurves_.length(); ++i)
    curves.pushBack(std::shared_ptr<KvGeCurve3d>(
        static_cast<KvGeCurve3d*>(silhouetteCurves_[i].copy().release())));
  return eOk;
}

bool KvModelerGeometryImpl::transform(const KvGeMatrix3d& matrix) {
  const bool moved = KvModelerGeometryNRImpl::transform(matrix);
  if (moved && renderer_) {
    try {
      renderer_->transformCache(matrix);
    } catch (...) {
    }
  }
  return moved;
}

// The renderer resolves face materials in a drawing (its material source), which each draw sets
// from its own context; the map's default entry is no drawing, so it is kept here only.
KvResult KvModelerGeometryImpl::setMaterialMap(const KvModelerMaterialMap* map) {
  return KvModelerGeometryNRImpl::setMaterialMap(map);
}

KvResult KvModelerGeometryImpl::generateMesh(const KvModelerMeshParameters* parameters,
                                             KvArray<KvGePoint3d>& vertices,
                                             KvArray<int32_t>& faces, KvGiFaceData*& faceData) {
  KvModelerGeometryDrawSettings& module = KvModelerGeometryModule::drawSettingsRecord();
  const KvModelerGeometryDrawSettings saved = module;
  if (parameters) {
    KvModelerGeometryDrawSettings local = wrDrawContext::modelerDefaults();
    local.countLimit = parameters->count;
    local.maxEdgeLength = parameters->p3;
    local.maxAngle = parameters->p1;
    local.deviation = parameters->p0;
    local.reservedValue = parameters->p2;
    local.useFacetRes = 0;
    local.viewDependent = 1;
    module = local;
  }
  // The module settings come back however the draw ends.
  struct Restore {
    KvModelerGeometryDrawSettings& target;
    const KvModelerGeometryDrawSettings& value;
    bool active;
    ~Restore() {
      if (active) target = value;
    }
  } restore{module, saved, parameters != nullptr};

  ModelerGeometryUtilsVZ::MeshCollector_Dummy collector(0);
  KvArray<ModelerGeometryUtilsVZ::CollectedShell> shells;
  KvShellGrabber grabber(collector.worldDraw(), shells, 0);
  const bool drawn = renderer_ && drawWithRenderer(&grabber.worldDraw(),
                                                   KvBrepRenderer::kShadedWithWires, nullptr);
  if (!drawn) return eDegenerateGeometry;
  collector.buildMesh(vertices, faces, faceData);
  return eOk;
}

bool KvModelerGeometryImpl::rendererMarkerQuery(void*, void*, void*) {
  // The renderer here has no per-marker query (nothing says what its three values are), so
  // after the synchronisation the answer is the one without renderer.
  syncRendererBrep();
  return false;
}

KvResult KvModelerGeometryImpl::invalidateDrawCache() {
  if (brep_) {
    *brep_ = KvBrBrep();
    if (renderer_) renderer_->setBrep(nullptr);
  }
  return KvModelerGeometryNRImpl::invalidateDrawCache();
}

void KvModelerGeometryImpl::enableRendererCache() {
  if (!renderer_) return;
  try {
    renderer_->enableCache();
  } catch (...) {
  }
}

void KvModelerGeometryImpl::disableRendererCache(bool deleteData) {
  if (!renderer_) return;
  try {
    renderer_->disableCache(deleteData);
  } catch (...) {
  }
}

bool KvModelerGeometryImpl::isRendererCacheEnabled() const {
  if (!renderer_) return false;
  try {
    return renderer_->isCacheEnabled();
  } catch (...) {
    return false;
  }
}
