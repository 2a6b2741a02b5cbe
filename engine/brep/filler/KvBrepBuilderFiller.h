// The copier of a body read through the B-rep access handles into any B-rep builder. It walks the
// body into plain records (recognising shared edges and vertices by the identity of their source
// objects, taking the geometry over in a form every builder accepts and completing topology a
// builder cannot take), then writes the records into the builder in a fixed order of calls.
#ifndef KV_BREP_BUILDER_FILLER_H
#define KV_BREP_BUILDER_FILLER_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvBrBrep;
class KvBrepBuilderHandle;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;
class KvIMaterialAndColorHelper;
class KvString;

// What the source or the target of a fill is.
enum KvBrepFillerDbKind : int32_t {
  kDbKindNone = 0,
  kDbKindDesignFile = 1,
  kDbKindDrawing = 2,
  kDbKindBuildingModel = 3,
  kDbKindExchangeFile = 4,
  // The modeller's bodies: never detected, set by the solid operations.
  kDbKindModeler = 5,
  kDbKindDocumentFile = 6,
  kDbKindDrawingView = 8,
};

class KvBrepBuilderFillerParams {
 public:
  enum Flags : uint32_t {
    kSkipFacesWithoutSurface = 0x01,
    kIgnoreSourceParamCurves = 0x02,
    kSplitMultipleOuterLoops = 0x04,
    kCloseLoopLessFaces = 0x08,
    kNormalizeEllipses = 0x10,
    kFacesOnly = 0x20,
    kEdgesWithVertices = 0x40,
    kMatchParamCurveRanges = 0x80,
  };

  // Releases both databases, stores the kinds and derives the flags.
  void setKinds(int32_t sourceKind, int32_t targetKind);
  // Releases the source database; the target kind is detected from the target database.
  void setTargetDatabase(int32_t sourceKind, KvRxObject* targetDatabase);
  // Releases the target database; the source kind is detected from the source database, where
  // the design-file class counts as no kind.
  void setSourceDatabase(KvRxObject* sourceDatabase, int32_t targetKind);
  // The one rule all three setters apply: the bits the kinds call for. The bits for skipping
  // faces, splitting outer loops and closing loopless faces are never derived.
  static uint32_t flagsForKinds(int32_t sourceKind, int32_t targetKind);
  bool has(uint32_t flag) const { return (flags & flag) != 0; }

  KvRxObjectPtr sourceDatabase;
  KvRxObjectPtr targetDatabase;
  int32_t sourceKind = kDbKindNone;
  int32_t targetKind = kDbKindNone;
  uint32_t flags = 0;
};

// The detection code of the object's class (0 for null or no match), tested in a fixed order:
// 7 the visualisation variant of the drawing database, 1 KvDbDatabase, 2 to 6 classes of other
// toolkits. Raises KvError eNotInitializedYet without a class dictionary.
int32_t kvbrDetectDatabaseClass(const KvRxObject* object);
// The filler kind of a detection code; 0 for a code without one.
int32_t kvbrFillerKindOfDetected(int32_t code);
// Whether the object's class is, or derives from, the class registered under the name; a name
// not registered never matches. Raises KvError eNotInitializedYet without a class dictionary.
bool kvbrIsObjectOfClassNamed(const KvRxObject* object, const KvString& className);

// One filler serves one body. The builder keeps plain pointers to the geometry it receives and
// the filler's arrays keep that geometry alive: the filler must outlive the builder's build.
class KvBrepBuilderFiller {
 public:
  // Collects the body and emits it into the builder; does not build. 0 on success, else the
  // code of the first failure: the builder then holds whatever calls were already made and the
  // caller discards it. No exception leaves this call.
  KvResult fillBuilder(KvBrepBuilderHandle& builder, const KvBrBrep& brep,
                       KvIMaterialAndColorHelper* helper);

  KvArray<std::shared_ptr<KvGeCurve3d>> curves;
  KvArray<std::shared_ptr<KvGeCurve2d>> paramCurves;
  KvArray<std::shared_ptr<KvGeSurface>> surfaces;
  KvBrepBuilderFillerParams params;
};

#endif  // KV_BREP_BUILDER_FILLER_H
