// Plays a proxy graphics stream (KvGrDataFormat.h) into a world drawing: every record becomes the
// primitive, model transform, clip boundary or traits change it stands for. The player is
// lenient, because the bytes come from files: a damaged or unknown record is skipped by its size,
// a stream that cannot be walked any further ends the playback, and no error leaves play().
#ifndef KV_GR_DATA_DRAWER_H
#define KV_GR_DATA_DRAWER_H

#include <cstdint>
#include <vector>

#include "KvDbEntityExtensions.h"
#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvDbDatabase;
class KvGiGeometry;
class KvGiSubEntityTraits;
class KvGiWorldDraw;

class GrDataDrawer {
 public:
  // The bytes are borrowed and must outlive the drawer. The database resolves layer, linetype,
  // plot style and material references and gives the code page of narrow texts; null takes the
  // drawing context's.
  GrDataDrawer(const uint8_t* data, uint64_t length, KvDbDatabase* database);

  // Plays the whole stream; always true. When the stream was damaged (a record skipped, a size
  // that does not match what its record holds, a stream that ends inside a record), every model
  // transform that the stream pushed and did not pop is popped at the end. Traits stay as the
  // records left them; clip boundaries a damaged stream left pushed stay pushed.
  bool play(KvGiWorldDraw* worldDraw);

  // What the last play found.
  bool damaged() const { return damaged_; }
  // Model transforms pushed by records and not popped by records.
  int32_t openTransforms() const { return openTransforms_; }

 private:
  // Bounded reading: every read checks the bytes left in the data (eEndOfFile); counts are also
  // checked against the bytes left in the record before anything is sized from them.
  void need(uint64_t count) const;
  void needInRecord(uint64_t count) const;
  int32_t readInt32();
  int16_t readInt16();
  double readDouble();
  KvGePoint3d readPoint();
  KvGeVector3d readVector();
  KvGeMatrix3d readMatrix();
  // Reads up to the terminator and moves past the padded length.
  std::string readNarrow();
  std::u16string readWide();
  KvString narrowText(const std::string& bytes, int32_t count) const;
  // A count read from the stream: not negative, and count x itemSize bytes left in the record.
  int32_t readCount(uint64_t itemSize);

  void playRecord(int32_t type);
  void playPolyline(bool withNormal);
  void playMarkedPolyline();
  void playMeshOrShell(bool shell);
  void playText(bool wide);
  void playStyledText(bool wide);
  void playLwPolyline();
  void playImage();
  void playPolygonSet();
  void pushTransform(const KvGeMatrix3d& matrix);

  KvDbObjectId layerAt(int32_t index);
  KvDbObjectId linetypeAt(int32_t index);
  KvDbObjectId plotStyleAt(int32_t index);

  const uint8_t* data_;
  uint64_t length_;
  uint64_t position_ = 0;
  uint64_t recordEnd_ = 0;
  KvDbDatabase* database_;
  KvGiWorldDraw* draw_ = nullptr;
  KvGiGeometry* geometry_ = nullptr;
  KvGiSubEntityTraits* traits_ = nullptr;
  int32_t openTransforms_ = 0;
  bool damaged_ = false;
  // The tables in their own order, read once per play when a record first needs them.
  std::vector<KvDbObjectId> layers_;
  std::vector<KvDbObjectId> linetypes_;
  bool layersRead_ = false;
  bool linetypesRead_ = false;
};

// The extension through which entities that keep graphics bytes instead of geometry draw
// (proxy entities, and the classes "RText" and "AcDbSubDMesh" when they are registered). One
// static instance; the I/O module attaches it while it is loaded.
class KvDbEntityWithGrDataPEImpl : public KvStaticRxObject<KvDbEntityWithGrDataPE> {
 public:
  static KvDbEntityWithGrDataPEImpl& instance();

  // PROXYSHOW 1 (or no database) plays the bytes; 0 draws nothing and 2 the class-name box,
  // except for an explode, a recording or an extents calculation, which always play them.
  bool drawWorld(const KvDbEntity* entity, KvGiWorldDraw* worldDraw) override;
};

// Whether the stream's records follow one another to its end, each of a known type with a size
// that stays inside the stream. Graphics that fail it are not converted: they are kept as read.
bool kvdbGrDataFramesAreSound(const uint8_t* data, uint64_t length);

// Whether the stream provably draws nothing, so that a file can carry none in its place: no
// bytes, a header without a record after it, or records that only set traits or push and pop
// transforms and clip boundaries, for primitives that never come. An extents record (a reader's
// box of the entity), a type that is unknown or defined without a meaning, and a frame that
// does not lie inside the stream all count as drawing: their bytes are kept. Fewer bytes than a
// frame after the last record are no record.
bool kvdbGrDataDrawsNothing(const uint8_t* data, uint64_t length);

// Attaches the extension to the proxy entity's class and to "RText" and "AcDbSubDMesh" when they
// are registered; the detach takes it off every class it was attached to.
void kvdbAttachGrDataExtension();
void kvdbDetachGrDataExtension();

#endif  // KV_GR_DATA_DRAWER_H
