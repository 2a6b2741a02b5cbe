// The clip log: a binary record of the operations a clip space performs, with their inputs, so
// that a run of clipping calls can be replayed or inspected outside the drawing pipeline. Values
// are written in the host's byte order, which the header's marker reveals; shapes are named by
// their memory identity. Results are not recorded.
#ifndef EX_CLIP_LOGGER_H
#define EX_CLIP_LOGGER_H

#include <cstdint>

#include "ExClipContext.h"
#include "ExClipTolerance.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvStreamBuf;

class KvGeCurve3d;

namespace ExClip {

// Opcodes of the records and the header.
namespace ClipLogFormat {
inline constexpr uint8_t kMagic[4] = {0x45, 0x43, 0x4C, 0x30};  // "ECL0"
inline constexpr uint32_t kByteOrderMarker = 0xAABBCCDD;
inline constexpr int32_t kVersion = 41;
enum Opcode : int32_t {
  kReset = 1,
  kAttachShape = 2,
  kDetachShape = 3,
  kEnableShape = 5,
  kDisableShape = 6,
  kSetShapeTolerance = 7,
  kSetShapeSectioning = 8,
  kSetShapeCutting = 9,
  kCreatePlane = 10,
  kSetPlane = 11,
  kCreatePoly = 12,
  kSetPoly = 14,
  kClipXline = 16,
  kClipRay = 18,
  kClipPolyline = 20,
  kClipCurve = 22,
  kClipPolygons = 24,  // each of the five clip records is one more with a cut list
  kCheckPoint = 26,
  kCheckPoints = 27,
  kCheckExtents = 28,
  kCheckOrientedBox = 29,
  kCheckSphere = 30,
  kCheckPrism = 31,
  kBridgeHoles = 32,
  kSplitAtBridges = 33,
  kNormalizePolygons = 34,
  kSetSectioning = 37,
  kSetCutting = 38,
  kCollectSections = 39,
  kEnd = 40,
};
}  // namespace ClipLogFormat

class ClipLogBase {
 public:
  virtual ~ClipLogBase() = default;
};

class ClipLogger : public ClipLogBase {
 public:
  ClipLogger() = default;
  ClipLogger(const ClipLogger&) = delete;
  ClipLogger& operator=(const ClipLogger&) = delete;
  // Writes the end record when a stream is still attached.
  ~ClipLogger() override;

  // The stream is not owned and must outlive the attachment. Write errors are the stream's and
  // pass to the caller of the clip-space operation.
  void attachStream(KvStreamBuf* stream);
  void detachStream();
  bool isAttached() const { return stream_ != nullptr; }

  // Record builders: an opcode, then the payload pieces in order.
  void opcode(int32_t code) { int32(code); }
  void int32(int32_t v);
  void int16(int16_t v);
  void boolean(bool v);
  void real(double v);
  void identity(const void* object);
  void point(const KvGePoint3d& p);
  void vector(const KvGeVector3d& v);
  void tolerance(const ToleranceSetting* setting);
  void intervals(const ClipIntervalList& list);
  void chain(const ClipChain& chain);
  void chains(const ClipChainList& list);
  // The curve's own kind, then its defining values.
  void curve(const KvGeCurve3d& curve);

 private:
  void bytes(const void* data, uint32_t count);
  KvStreamBuf* stream_ = nullptr;
};

}  // namespace ExClip

#endif  // EX_CLIP_LOGGER_H
