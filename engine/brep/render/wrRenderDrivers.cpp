#include "wrRenderDrivers.h"

#include "KvGiCommonDraw.h"
#include "wrDrawBrep.h"
#include "wrEdgeDrawing.h"
#include "wrRenderBrep.h"

namespace {

// The edge modes draw into world draws only.
KvGiWorldDraw* worldDrawOf(KvGiCommonDraw& draw) { return dynamic_cast<KvGiWorldDraw*>(&draw); }

// The drivers the renderer's modes reach.
class StandardDrivers : public wrRenderDrivers {
 public:
  void renderShaded(const wrShadedRequest& request) override {
    wrRenderBrep driver(*request.context, request.materialSource, request.cacheSlot,
                        request.faceFilter);
    driver.option = request.driverOption;
    driver.renderer = request.renderer;
    driver.render(*request.brep, request.draw, request.edgeColors);
  }
  void drawIsolines(const KvBrBrep& brep, KvGiCommonDraw& draw,
                    const wrIsolineRequest& request) override {
    wrDrawBrep driver(int32_t(request.first), int32_t(request.second), request.explicitCounts,
                      request.exactParams);
    if (request.setsRenderMode) driver.driverOption = uint32_t(request.renderMode);
    driver.drawIsolines(brep, worldDrawOf(draw));
  }
  void drawFreeEdges(const KvBrBrep& brep, KvGiCommonDraw& draw) override {
    wrDrawFreeEdges(brep, worldDrawOf(draw));
  }
  void drawLoopEdges(const KvBrBrep& brep, KvGiCommonDraw& draw) override {
    wrDrawLoopEdges(brep, worldDrawOf(draw));
  }
  void drawAllEdges(const KvBrBrep& brep, KvGiCommonDraw& draw) override {
    wrDrawAllEdges(brep, worldDrawOf(draw));
  }
};

}  // namespace

wrRenderDrivers& wrStandardDrivers() {
  static StandardDrivers drivers;
  return drivers;
}
