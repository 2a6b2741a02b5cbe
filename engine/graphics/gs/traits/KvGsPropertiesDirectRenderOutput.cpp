#include "KvGsPropertiesDirectRenderOutput.h"

void KvGsPropertiesDirectRenderOutput::outputPoint(const KvGePoint3d&, KvCmEntityColor) {}
void KvGsPropertiesDirectRenderOutput::outputLine(const KvGePoint3d&, const KvGePoint3d&,
                                                  KvCmEntityColor) {}
void KvGsPropertiesDirectRenderOutput::outputShadedLine(const KvGePoint3d&, const KvGePoint3d&,
                                                        KvCmEntityColor, KvCmEntityColor) {}
void KvGsPropertiesDirectRenderOutput::outputTriangle(const KvGePoint3d*, KvCmEntityColor) {}
void KvGsPropertiesDirectRenderOutput::outputShadedTriangle(const KvGePoint3d*,
                                                            const KvCmEntityColor*) {}
void KvGsPropertiesDirectRenderOutput::outputPolygon(uint32_t, const KvGePoint3d*,
                                                     KvCmEntityColor) {}
void KvGsPropertiesDirectRenderOutput::outputShadedPolygon(uint32_t, const KvGePoint3d*,
                                                           const KvCmEntityColor*) {}
void KvGsPropertiesDirectRenderOutput::outputImage(const KvGePoint3d*, const KvGiRasterImage*,
                                                   const KvGePoint2d*) {}

bool kvgsDirectOutputSupports(const KvGsPropertiesDirectRenderOutput* output, uint32_t bits) {
  return output && bits != 0 && (output->supportedOutputs() & bits) == bits;
}
