// DWG and DXF fields of the subdivision mesh, and the round trip of its per-vertex data through
// extension-dictionary xrecords.
#include <algorithm>
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDbHostAppServices.h"
#include "KvDbSubDMesh.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbSubDMeshImpl.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvTableFormat.h"

namespace {

constexpr KvChar kSubclass[] = u"AcDbSubDMesh";
// The layout number the record starts with; readers pass over it.
constexpr int16_t kRecordVersion = 2;
// Arrays read from a file get room for at most this many entries ahead of the data actually
// read, so that a count that overstates the record ends in the filer's error, not a huge
// allocation.
constexpr int32_t kReadBatch = 4096;
constexpr uint32_t kTrueColorBits = 0xC2000000;

using Property = KvDbSubDMeshOverrideProperty;

// The kind a property is filed with: a kind of 0 to 2 without its value goes out as a kind without
// value, so that no reader takes the next field for the missing one.
int32_t filedKind(const Property& p) {
  switch (p.kind) {
    case Property::kColor:
      return std::holds_alternative<KvCmColor>(p.value) ? p.kind : int32_t(Property::kNoValue);
    case Property::kMaterial:
      return std::holds_alternative<KvDbObjectId>(p.value) ? p.kind : int32_t(Property::kNoValue);
    case Property::kTransparency:
      return std::holds_alternative<uint32_t>(p.value) ? p.kind : int32_t(Property::kNoValue);
    default:
      return p.kind;
  }
}

// A count of records each at least minimumBits long, checked against what the stream holds.
int32_t readDwgCount(KvDbDwgFiler& filer, int64_t minimumBits) {
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, minimumBits);
  return count;
}

// The fewest bits the records take: a bit-coded 32-bit value or double 2, a point 6.
constexpr int64_t kValueBits = 2;
constexpr int64_t kPointBits = 6;

template <class T, class ReadOne>
void readDwgArray(KvArray<T>& array, int32_t count, ReadOne&& readOne) {
  array.clear();
  array.reserve(std::min(count, kReadBatch));
  for (int32_t i = 0; i < count; ++i)
    array.pushBack(readOne());
}

template <class T>
void reserveFor(KvArray<T>& array, int32_t announced) {
  if (announced > 0) array.reserve(std::min(announced, kReadBatch));
}

// Takes the consecutive groups of the code, at most limit of them, with take; the group that ends
// the run is left for the next read.
template <class Take>
void readDxfRun(KvDbDxfFiler& filer, int32_t code, int64_t limit, Take&& take) {
  for (int64_t n = 0; n < limit; ++n) {
    if (filer.nextGroupCode() != code) {
      filer.pushBackItem();
      return;
    }
    take();
  }
}

bool holdsReal(const KvResBuf* item) {
  if (!item) return false;
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(item->groupCode());
  return kind == KvDb::kReal || kind == KvDb::kAngle;
}

bool holdsInteger(const KvResBuf* item) {
  if (!item) return false;
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(item->groupCode());
  return kind == KvDb::kInt8 || kind == KvDb::kInt16 || kind == KvDb::kInt32 || kind == KvDb::kBool;
}

// The value of the item after item when it holds a real, which then becomes the current item;
// else 0.
double takeNextReal(KvResBufPtr& item) {
  const KvResBufPtr next = item->nextInChain();
  if (!holdsReal(next.get())) return 0.0;
  item = next;
  return next->doubleValue();
}

uint32_t takeNextByte(KvResBufPtr& item) {
  const KvResBufPtr next = item->nextInChain();
  if (!holdsInteger(next.get())) return 0;
  item = next;
  return uint32_t(next->int16Value()) & 0xFF;
}

// Each triple that starts with a group of the code, in the xrecord's order; other groups are
// passed over.
template <class Take>
void readTriples(const KvResBufPtr& chain, int32_t firstCode, Take&& take) {
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    if (item->groupCode() == firstCode) take(item);
}

KvSmartPtr<KvDbDictionary> openExtensionDictionary(const KvDbObject* self, KvDb::OpenMode mode) {
  const KvDbObjectId id = self->extensionDictionaryId();
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk) return KvSmartPtr<KvDbDictionary>();
  return KvDbDictionary::castByBuiltinClass(object.get());
}

// The xrecord under the key, open for reading; null when the dictionary has none there.
KvSmartPtr<KvDbXrecord> xrecordAt(const KvDbDictionary& dictionary, const KvChar* key) {
  const KvDbObjectId id = dictionary.idFor(KvString(key));
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  return KvSmartPtr<KvDbXrecord>::queryFrom(object.get());
}

}  // namespace

void KvDbSubDMeshImpl::reportDroppedFaces(int32_t dropped) const {
  if (dropped == 0) return;
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!host) return;
  KvString count;
  count.setFormatted(u"%i", int(dropped));
  host->reportWarningText(KvString(u"MESH ") + id_.handleValue().toHexText() + u": " + count +
                          u" faces or edges naming no vertex left out");
}

// --- DWG ----------------------------------------------------------------------------------------

void KvDbSubDMeshImpl::writeDwgData(KvDbDwgFiler& filer) const {
  filer.writeInt16(kRecordVersion);
  filer.writeBool(blendCrease_);
  filer.writeInt32(subdivisionLevel_);
  filer.writeInt32(vertices_.length());
  for (const KvGePoint3d& p : vertices_)
    filer.writePoint3d(p);
  filer.writeInt32(faceList_.length());
  for (const int32_t entry : faceList_)
    filer.writeInt32(entry);
  // A dangling entry of an odd list makes no edge; written, it would be read as the crease count.
  const int32_t edgeCount = edges_.length() / 2;
  filer.writeInt32(edgeCount);
  for (int32_t i = 0; i < 2 * edgeCount; ++i)
    filer.writeInt32(edges_[i]);
  filer.writeInt32(creases_.length());
  for (const double crease : creases_)
    filer.writeDouble(crease);
  filer.writeInt32(overrides_.length());
  for (const SubentityOverride& o : overrides_) {
    filer.writeInt32(o.marker);
    filer.writeInt32(o.properties.length());
    for (const OverrideProperty& p : o.properties) {
      const int32_t kind = filedKind(p);
      filer.writeInt32(kind);
      if (kind == Property::kColor)
        std::get<KvCmColor>(p.value).writeDwg(filer);
      else if (kind == Property::kMaterial)
        filer.writeSoftPointerRef(std::get<KvDbObjectId>(p.value));
      else if (kind == Property::kTransparency)
        filer.writeInt32(int32_t(std::get<uint32_t>(p.value)));
    }
  }
  // Files carry the per-vertex data in xrecords (downgradeForSave); copies and undo keep it here.
  if (filer.filerKind() == KvDb::kFileFiler) return;
  filer.writeInt32(vertexTexCoords_.length());
  for (const KvGePoint3d& t : vertexTexCoords_)
    filer.writePoint3d(t);
  filer.writeInt32(vertexNormals_.length());
  for (const KvGeVector3d& n : vertexNormals_)
    filer.writeVector3d(n);
  filer.writeInt32(vertexColors_.length());
  for (const uint32_t c : vertexColors_)
    filer.writeInt32(int32_t(c));
}

void KvDbSubDMeshImpl::readDwgData(KvDbDwgFiler& filer) {
  clear();
  filer.readInt16();
  blendCrease_ = filer.readBool();
  subdivisionLevel_ = uint8_t(filer.readInt32());
  readDwgArray(vertices_, readDwgCount(filer, kPointBits), [&] { return filer.readPoint3d(); });
  readDwgArray(faceList_, readDwgCount(filer, kValueBits), [&] { return filer.readInt32(); });
  const int32_t edgeCount = readDwgCount(filer, 2 * kValueBits);
  if (edgeCount > INT32_MAX / 2) kvThrowError(eDwgObjectImproperlyRead);
  readDwgArray(edges_, 2 * edgeCount, [&] { return filer.readInt32(); });
  readDwgArray(creases_, readDwgCount(filer, kValueBits), [&] { return filer.readDouble(); });
  readDwgArray(overrides_, readDwgCount(filer, 2 * kValueBits), [&] {
    SubentityOverride o;
    o.marker = filer.readInt32();
    readDwgArray(o.properties, readDwgCount(filer, kValueBits), [&] {
      const int32_t kind = filer.readInt32();
      switch (kind) {
        case Property::kColor: {
          KvCmColor color;
          color.readDwg(filer);
          return Property::color(color);
        }
        case Property::kMaterial: {
          // Written as a soft pointer: read as one, so that the reference keeps its kind.
          KvDbObjectId material;
          filer.readSoftPointerRef(material);
          return Property::material(material);
        }
        case Property::kTransparency:
          return Property::transparency(uint32_t(filer.readInt32()));
        default:
          return Property::withoutValue(kind);
      }
    });
    return o;
  });
  if (filer.filerKind() != KvDb::kFileFiler) {
    readDwgArray(vertexTexCoords_, readDwgCount(filer, kPointBits), [&] { return filer.readPoint3d(); });
    readDwgArray(vertexNormals_, readDwgCount(filer, kPointBits), [&] { return filer.readVector3d(); });
    readDwgArray(vertexColors_, readDwgCount(filer, kValueBits), [&] {
      // The packed-colour check refuses a method byte no colour has (eInvalidInput).
      KvCmEntityColor color;
      color.assignColor(uint32_t(filer.readInt32()));
      return color.color();
    });
  }
  reportDroppedFaces(dropInvalidFaces());
  buildMissingEdges();
}

void KvDbSubDMesh::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  meshImpl()->writeDwgData(filer);
}

void KvDbSubDMesh::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  meshImpl()->readDwgData(filer);
}

// --- DXF ----------------------------------------------------------------------------------------

void KvDbSubDMeshImpl::writeDxfData(KvDbDxfFiler& filer) const {
  filer.writeInt16(71, kRecordVersion);
  filer.writeInt16(72, blendCrease_ ? 1 : 0);
  filer.writeInt32(91, subdivisionLevel_);
  filer.writeInt32(92, vertices_.length());
  for (const KvGePoint3d& p : vertices_)
    filer.writePoint3d(10, p);
  filer.writeInt32(93, faceList_.length());
  for (const int32_t entry : faceList_)
    filer.writeInt32(90, entry);
  // As in DWG: a dangling entry would be read as the override count.
  const int32_t edgeCount = edges_.length() / 2;
  filer.writeInt32(94, edgeCount);
  for (int32_t i = 0; i < 2 * edgeCount; ++i)
    filer.writeInt32(90, edges_[i]);
  filer.writeInt32(95, creases_.length());
  for (const double crease : creases_)
    filer.writeDouble(140, crease);
  filer.writeInt32(90, overrides_.length());
  for (const SubentityOverride& o : overrides_) {
    filer.writeInt32(91, o.marker);
    filer.writeInt32(92, o.properties.length());
    for (const OverrideProperty& p : o.properties) {
      const int32_t kind = filedKind(p);
      filer.writeInt32(90, kind);
      if (kind == Property::kColor)
        std::get<KvCmColor>(p.value).writeDxfGroups(filer, 1);
      else if (kind == Property::kMaterial)
        filer.writeObjectId(330, std::get<KvDbObjectId>(p.value));
      else if (kind == Property::kTransparency)
        filer.writeInt32(90, int32_t(std::get<uint32_t>(p.value)));
    }
  }
}

KvResult KvDbSubDMeshImpl::readDxfData(KvDbDxfFiler& filer) {
  clear();
  KvResult result = eOk;
  // Each step takes at least one group, and the filer raises at the end of its data.
  while (result == eOk && !filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 71:
        filer.readInt16();
        break;
      case 72:
        blendCrease_ = filer.readInt16() != 0;
        break;
      case 91:
        subdivisionLevel_ = uint8_t(filer.readInt32());
        break;
      case 92: {
        // The counts reserve room only: the groups that follow are what the mesh holds.
        const int32_t count = filer.readInt32();
        reserveFor(vertices_, count);
        if (count != 0)
          readDxfRun(filer, 10, INT64_MAX, [&] {
            KvGePoint3d p;
            filer.readPoint3d(p);
            vertices_.pushBack(p);
          });
        break;
      }
      case 93: {
        const int32_t count = filer.readInt32();
        reserveFor(faceList_, count);
        readDxfRun(filer, 90, count, [&] { faceList_.pushBack(filer.readInt32()); });
        break;
      }
      case 94: {
        const int32_t count = filer.readInt32();
        reserveFor(edges_, count);
        readDxfRun(filer, 90, 2 * int64_t(count), [&] { edges_.pushBack(filer.readInt32()); });
        break;
      }
      case 95: {
        const int32_t count = filer.readInt32();
        reserveFor(creases_, count);
        if (count != 0)
          readDxfRun(filer, 140, INT64_MAX, [&] { creases_.pushBack(filer.readDouble()); });
        break;
      }
      case 90:
        result = readDxfOverrides(filer, filer.readInt32());
        break;
      default:
        result = eBadDxfSequence;
        break;
    }
  }
  // An edge list cut short by the file keeps its whole edges only.
  if (edges_.length() % 2 != 0) edges_.removeAt(edges_.length() - 1);
  for (auto* trim : {&faceList_, &edges_})
    trim->setCapacity(trim->length());
  vertices_.setCapacity(vertices_.length());
  creases_.setCapacity(creases_.length());
  overrides_.setCapacity(overrides_.length());
  reportDroppedFaces(dropInvalidFaces());
  buildMissingEdges();
  return result;
}

KvResult KvDbSubDMeshImpl::readDxfOverrides(KvDbDxfFiler& filer, int32_t count) {
  if (count == 0) return eOk;
  reserveFor(overrides_, count);
  while (filer.nextGroupCode() == 91) {
    SubentityOverride o;
    o.marker = filer.readInt32();
    // What was read stays in the mesh, also when the override turns out to be incomplete.
    const auto incomplete = [&] {
      filer.pushBackItem();
      overrides_.pushBack(o);
      return eBadDxfSequence;
    };
    if (filer.nextGroupCode() != 92) return incomplete();
    reserveFor(o.properties, filer.readInt32());
    while (filer.nextGroupCode() == 90) {
      const int32_t kind = filer.readInt32();
      switch (kind) {
        case Property::kColor: {
          KvCmColor color;
          color.readDxfGroups(filer, 1);
          o.properties.pushBack(Property::color(color));
          break;
        }
        case Property::kMaterial: {
          if (filer.nextGroupCode() != 330) return incomplete();
          KvDbObjectId material;
          filer.readObjectId(material);
          o.properties.pushBack(Property::material(material));
          break;
        }
        case Property::kTransparency:
          if (filer.nextGroupCode() != 90) return incomplete();
          o.properties.pushBack(Property::transparency(uint32_t(filer.readInt32())));
          break;
        default:
          o.properties.pushBack(Property::withoutValue(kind));
          break;
      }
    }
    filer.pushBackItem();
    overrides_.pushBack(o);
  }
  filer.pushBackItem();
  return eOk;
}

void KvDbSubDMesh::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclass));
  meshImpl()->writeDxfData(filer);
}

KvResult KvDbSubDMesh::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eBadDxfSequence;
  return meshImpl()->readDxfData(filer);
}

// --- version conversion -------------------------------------------------------------------------

void KvDbSubDMeshImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (id_.isNull()) return;
  // Release 12 has no mesh: its explode, a polyface mesh of the faces it draws, takes its place
  // (a failure keeps it, with a warning, and the writer leaves it out).
  if (version <= KvDb::kDwgAC1009) {
    KvResult result = eOk;
    kvdbExplodeToBlockForSave(&result, static_cast<KvDbEntity*>(self), version, true);
    return;
  }
  const auto store = [&](const KvChar* key, auto&& writeAll, bool empty) {
    // An emptied array takes its xrecord away rather than leaving it as it is: a record left
    // from an earlier load would bring the data back at the next load.
    if (empty) {
      const KvSmartPtr<KvDbDictionary> dictionary =
          openExtensionDictionary(self, KvDb::openForReading);
      if (!dictionary || !dictionary->hasKey(KvString(key))) return;
      dictionary->upgradeToWrite();
      const KvDbObjectId stale = dictionary->removeKey(KvString(key));
      KvDbObjectPtr record;
      if (!stale.isNull() && stale.openCore(record, KvDb::openForWriting) == eOk)
        record->setErased(true);
      return;
    }
    const KvSmartPtr<KvDbXrecDxfFiler> filer = KvDbXrecDxfFiler::createForWrite(database_, version);
    writeAll(*filer);
    const KvResBufPtr chain = filer->takeChain();
    self->openExtensionXrecord(KvString(key), 1)->storeResBufChain(chain.get(), database_);
  };
  store(
      kvdbSubDVertexTexCoordsKey,
      [&](KvDbDxfFiler& filer) {
        for (const KvGePoint3d& t : vertexTexCoords_) {
          filer.writeDouble(43, t.x);
          filer.writeDouble(44, t.y);
          filer.writeDouble(45, t.z);
        }
      },
      vertexTexCoords_.isEmpty());
  store(
      kvdbSubDVertexNormalsKey,
      [&](KvDbDxfFiler& filer) {
        for (const KvGeVector3d& n : vertexNormals_) {
          filer.writeDouble(40, n.x);
          filer.writeDouble(41, n.y);
          filer.writeDouble(42, n.z);
        }
      },
      vertexNormals_.isEmpty());
  store(
      kvdbSubDVertexColorsKey,
      [&](KvDbDxfFiler& filer) {
        for (const uint32_t c : vertexColors_) {
          filer.writeInt16(70, int16_t((c >> 16) & 0xFF));
          filer.writeInt16(71, int16_t((c >> 8) & 0xFF));
          filer.writeInt16(72, int16_t(c & 0xFF));
        }
      },
      vertexColors_.isEmpty());
}

void KvDbSubDMeshImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  const KvSmartPtr<KvDbDictionary> dictionary = openExtensionDictionary(self, KvDb::openForReading);
  if (!dictionary) return;
  const int32_t vertexCount = vertices_.length();
  // A record that does not decode to its end gives what decoded.
  KvResult status = eOk;
  if (const KvSmartPtr<KvDbXrecord> x = xrecordAt(*dictionary, kvdbSubDVertexTexCoordsKey)) {
    vertexTexCoords_ = {};
    vertexTexCoords_.reserve(vertexCount);
    readTriples(x->dataChain(database_, &status), 43, [&](KvResBufPtr& item) {
      const double u = item->doubleValue();
      const double v = takeNextReal(item);
      const double w = takeNextReal(item);
      vertexTexCoords_.pushBack(KvGePoint3d(u, v, w));
    });
  }
  if (const KvSmartPtr<KvDbXrecord> x = xrecordAt(*dictionary, kvdbSubDVertexNormalsKey)) {
    vertexNormals_ = {};
    vertexNormals_.reserve(vertexCount);
    readTriples(x->dataChain(database_, &status), 40, [&](KvResBufPtr& item) {
      const double nx = item->doubleValue();
      const double ny = takeNextReal(item);
      const double nz = takeNextReal(item);
      vertexNormals_.pushBack(KvGeVector3d(nx, ny, nz));
    });
  }
  if (const KvSmartPtr<KvDbXrecord> x = xrecordAt(*dictionary, kvdbSubDVertexColorsKey)) {
    vertexColors_ = {};
    vertexColors_.reserve(vertexCount);
    readTriples(x->dataChain(database_, &status), 70, [&](KvResBufPtr& item) {
      const uint32_t red = uint32_t(item->int16Value()) & 0xFF;
      const uint32_t green = takeNextByte(item);
      const uint32_t blue = takeNextByte(item);
      vertexColors_.pushBack(kTrueColorBits | red << 16 | green << 8 | blue);
    });
  }
  // The data belongs to the vertices one for one: a list of another length cannot say which
  // vertex an entry is for, so it is left out, with a word.
  const auto keepWhole = [&](auto& list, const char16_t* what) {
    if (list.isEmpty() || list.length() == vertexCount) return;
    if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr) {
      KvString counts;
      counts.setFormatted(u"%i for %i vertices", int(list.length()), int(vertexCount));
      host->reportWarningText(KvString(u"MESH ") + id_.handleValue().toHexText() + u": " + what +
                              u" " + counts + u": left out");
    }
    list = {};
  };
  keepWhole(vertexTexCoords_, u"texture coordinates");
  keepWhole(vertexNormals_, u"normals");
  keepWhole(vertexColors_, u"colours");
}
