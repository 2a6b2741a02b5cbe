// A B-rep face made here for the mesh tests: its identifier, display flags, colour and fill values
// are what the test sets; it has no loops and no surface of its own.
#ifndef WR_FAKE_FACE_H
#define WR_FAKE_FACE_H

#include <cstdint>

#include "KvBrEntity.h"
#include "KvIBrEntity.h"

namespace wrtest {

class FakeFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return false; }
  KvGeSurface* createSurface() const override { return nullptr; }
  bool getSurfaceKind(KvGeEntityKind& kind) const override {
    kind = kPlane;
    return true;
  }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& current) const override { return current = nullptr; }
  uint32_t entityFlags() const override { return displayFlags; }
  bool getTrueColor(uint32_t& c) const override {
    if (!color) return false;
    c = color;
    return true;
  }
  bool reservedFaceQuery(void* first, void* second) const override {
    if (!hasFillValues) return false;
    static_cast<double*>(first)[0] = fillValues[0];
    static_cast<double*>(first)[1] = fillValues[1];
    static_cast<double*>(second)[0] = fillValues[2];
    static_cast<double*>(second)[1] = fillValues[3];
    return true;
  }

  KvBrFace handle() {
    KvBrFace face;
    face.setImplementation(this);
    return face;
  }

  uint32_t displayFlags = 0;
  uint32_t color = 0;
  bool hasFillValues = false;
  double fillValues[4] = {0, 0, 0, 0};
};

}  // namespace wrtest

#endif  // WR_FAKE_FACE_H
