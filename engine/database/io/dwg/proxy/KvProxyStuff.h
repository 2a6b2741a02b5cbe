// The data every proxy object and proxy entity carries: which class it stands for, the file
// version whose layout its data follows, the data itself and the objects it refers to, so that
// an object of a class this program does not implement is written back unchanged.
#ifndef KV_PROXY_STUFF_H
#define KV_PROXY_STUFF_H

#include <cstdint>
#include <vector>

#include "KvBitData.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvDbProxyData.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbFiler;
class KvDbIdMapping;

// Kinds of a proxy's references, in the order of the owning bit (0x2).
enum KvProxyRefKind : uint8_t {
  kProxySoftPointer = 0,
  kProxyHardPointer = 1,
  kProxySoftOwner = 2,
  kProxyHardOwner = 3,
};

struct KvProxyReference {
  KvDbObjectId id;
  uint8_t kind = kProxySoftPointer;
};

// DWG record numbers of the two proxy kinds, also written as DXF group 90.
inline constexpr int32_t kvProxyEntityClassNumber = 498;
inline constexpr int32_t kvProxyObjectClassNumber = 499;

class KvProxyStuff : public KvDbProxyData {
 public:
  // entity: whether the holder is a proxy entity, which chooses the subclass markers and the
  // graphics groups of the proxy form.
  explicit KvProxyStuff(bool entity);
  virtual ~KvProxyStuff();

  KvRxClass* originalClass() const override { return original_.get(); }
  void setOriginalClass(KvRxClass* c) override { original_ = KvSmartPtr<KvRxClass>(c); }
  bool holderIsEntity() const { return entity_; }

  // 498 when the original class derives from the entity class, else 499.
  int32_t proxyClassNumber() const;
  // The class whose number the record gets: the original class while a write as the original
  // is pending, else the caller's.
  KvRxClass* fileClass(KvRxClass* defaultClass) const;

  // Whether the next write puts the object in its original class's form: a file filer, of the
  // data's own kind (DXF items or DWG bits), of the data's version or, for Release 14 and older
  // targets, of a newer version. Sets or clears the one-write flag accordingly.
  bool canWriteAsOriginal(const KvDbFiler& filer);

  // DWG: the proxy part of a record after the common fields. File filers write the proxy header
  // (unless writing the original), the data bits and the references. Strings kept apart go to
  // the record's string part from 2007 on, and behind the data (as a string part) in older files;
  // DXF items are written afresh when their strings must move. Other filers write the copy form,
  // which readDwgData takes back whole.
  void writeDwgData(KvDbDwgFiler& filer);
  // File filers must be split object streams (else KvError_NotThatKindOfClass): the data is the
  // rest of the data part, the strings the rest of the string part (or, in a file before 2007,
  // the string part behind the data of a later record), the references the rest of the handle
  // part; a proxy made for a listed class keeps the file's layout, any other reads the proxy
  // header first (eNoClassId when its class number names no listed class). Copy forms are read
  // back whole.
  KvResult readDwgData(KvDbDwgFiler& filer);

  // DXF: the proxy form, or the original items while a write as the original is pending.
  // graphics: the proxy entity's stored graphics (null or empty: the empty graphics record).
  void writeDxfData(KvDbDxfFiler& filer, const KvArray<uint8_t>* graphics);
  // Reads the proxy form up to the end of the subclass data, then the original items that
  // follow it. Graphics bytes go to graphicsOut when given. A class number of no listed class is
  // reported against holder (the proxy being read) to the load's audit information.
  KvResult readDxfData(KvDbDxfFiler& filer, KvArray<uint8_t>* graphicsOut,
                       const KvDbObject* holder = nullptr);
  // Stores the items of a record written in its original class's form, up to the end of the
  // object or its extended data. The data takes the filer's version unless keepVersion.
  KvResult readOriginalDxf(KvDbDxfFiler& filer, bool keepVersion = false);

  // The wrapper mark of proxies of the round-trip wrapper classes, and the zombie mark of
  // proxies read from DXF under a zombie class.
  void makeWrapper();
  void markZombie() { fromDxfZombie_ = true; }

  // Whether the data can go into a file of the format (0 DWG) and version: Release 13 and 14
  // DWG readers take a proxy's data for DXF items, so the bits of a later record go there only
  // with the round-trip record that says what they are (downgradeForSave adds it).
  bool writableTo(int32_t format, KvDb::DwgVersion version) const;
  // The warning that names a proxy a save leaves out, by class and handle, and why.
  void reportLeftOut(const KvDbObject& holder) const;
  // Whether the proxy may change its erase state: when its class allows erasing, and when an
  // undo (the save's rollback among them) takes a change back.
  bool mayErase(const KvDbObject& holder) const;
  // Whether the class lets its proxies be copied.
  bool mayCopy() const;
  // Whether a copy into another database takes a proxy whose class does not let it be copied:
  // binding, attaching or inserting an external reference, copying a whole database and moving
  // objects take every proxy with them, as does a copy from or into a drawing with a long
  // transaction under way.
  static bool copiedToOtherDatabaseAnyway(const KvDbIdMapping& map);
  // The refusal of a copy: KvError_WithId with eNotAllowedForThisProxy, naming the holder and
  // its class as 'application - "class"'.
  [[noreturn]] void refuseCopy(const KvDbObject& holder) const;

  // The conversions of the holder's implementation (file type 0 DWG, 1 ASCII DXF, 2 binary DXF),
  // run after the implementation's own. Before a save to Release 14 or older of data of a later
  // version: the round-trip record (1000 "AcadProxyRoundTripData", 1071 class number, 1071
  // maintenance << 16 | format, 1070 data-is-DXF) goes at the end of the holder's "ACAD"
  // extended data, the proxy takes the wrapper class (listed in the drawing for the file), and
  // the objects the proxy owns are converted too. The holder must be open for write; the save's
  // rollback takes all of it back.
  void downgradeForSave(KvDbObject* holder, int32_t fileType, KvDb::DwgVersion version);
  // After a load: a wrapped or zombie proxy takes its class, version and data format back from
  // the round-trip record, which leaves the extended data (a record of another shape stays as
  // it is); the strings of later data carried by a Release 14 or older file go apart again (a
  // failure is reported, message 838, and the data kept); outside a load the owned objects are
  // converted; a proxy whose record was restored is restored to its class where it is
  // registered, and whatever then holds the id finishes its load.
  void upgradeAfterLoad(KvDbObject* holder, int32_t fileType, KvDb::DwgVersion version);
  // The bits of a later record that a Release 14 or older file carried as items of their own
  // (the marker "AcDbProxyRecordBits", group 90 with the bit count, group 310 chunks) become the
  // data again; data of any other shape stays as it is.
  void unwrapRecordBits(KvDbDatabase* database);

  bool writeAsOriginal() const { return writeAsOriginal_; }
  void clearWriteAsOriginal() { writeAsOriginal_ = false; }
  bool dataIsDxf() const { return dataIsDxf_; }
  void setDataIsDxf(bool dxf) { dataIsDxf_ = dxf; }
  bool roundTripWrapped() const { return roundTripWrapped_; }
  void setRoundTripWrapped(bool wrapped) { roundTripWrapped_ = wrapped; }
  bool fromDxfZombie() const { return fromDxfZombie_; }
  KvDb::DwgVersion dataVersion() const override { return formatVersion_; }
  KvDb::DwgVersion formatVersion(int32_t* maintenance = nullptr) const {
    if (maintenance) *maintenance = maintenanceVersion_;
    return formatVersion_;
  }
  void setFormatVersion(KvDb::DwgVersion version, int32_t maintenance) {
    formatVersion_ = version;
    maintenanceVersion_ = maintenance;
  }
  const KvBitData& data() const { return data_; }
  KvBitData& data() { return data_; }
  const KvBitData& stringData() const { return stringData_; }
  KvBitData& stringData() { return stringData_; }
  const std::vector<KvProxyReference>& references() const { return references_; }
  std::vector<KvProxyReference>& references() { return references_; }

 private:
  // Takes the class, version and data format back from the round-trip record of the holder's
  // extended data and removes the record; false (nothing changed) without a record of that shape
  // naming a class of the drawing's list.
  bool takeRoundTripRecord(KvDbObject& holder);
  void writeCopyForm(KvDbDwgFiler& filer) const;
  KvResult readCopyForm(KvDbDwgFiler& filer);

  bool entity_;
  bool writeAsOriginal_ = false;
  bool dataIsDxf_ = false;
  bool roundTripWrapped_ = false;
  bool fromDxfZombie_ = false;
  KvSmartPtr<KvRxClass> original_;
  KvDb::DwgVersion formatVersion_ = KvDb::DwgVersion(0);
  int32_t maintenanceVersion_ = 0;
  KvBitData data_;
  KvBitData stringData_;
  std::vector<KvProxyReference> references_;
};

// Whether a proxy whose class forbids copying is copied into another database all the same:
// binding, attaching and inserting external references, copies of a whole database and moves of
// objects carry it over unchanged, and so does any copy while the source (the proxy's database,
// or the map's) or the destination has a long transaction under way. Shared by the proxy object
// and the proxy entity.
bool kvdbProxyCopiedAcrossDatabases(const KvDbIdMapping& map, const KvDbDatabase* source);

// Copies items from source to target by their value kinds until the source is at the end of its
// object (next group code 0), or one item only. Codes of no known value kind travel as text.
void kvdbCopyDxfItems(KvDbDxfFiler& source, KvDbDxfFiler& target, bool oneItem = false);

#endif  // KV_PROXY_STUFF_H
