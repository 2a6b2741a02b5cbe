// A data link (DXF "DATALINK"): the connection of a drawing to an outside data source from which
// table content is filled. Links live in the "ACAD_DATALINK" dictionary of the named objects
// dictionary under their names. This system has no data adapters: an update records that none
// was found.
#ifndef KV_DB_DATA_LINK_H
#define KV_DB_DATA_LINK_H

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvRxObject.h"
#include "KvString.h"
#include "KvValue.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

// The protocol extension that performs updates; a link's class carries one only when a host
// attaches an adapter (none is attached here).
class KvDbDataLinkUpdatePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDataLinkUpdatePE)

 public:
  virtual KvResult updateDataLink(class KvDbDataLink* link, int32_t direction, int32_t option) = 0;
};

// A counted object bound to a database (null when created); it has no operations of its own.
class KvDbDataLinkManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDataLinkManager)

 public:
  static KvRxObjectPtr pseudoConstructor();
  KvDbDatabase* database() const { return database_; }
  void setDatabase(KvDbDatabase* database) { database_ = database; }

 private:
  KvDbDatabase* database_ = nullptr;
};

// One named value of a link's custom data.
struct KvDbDataLinkEntry {
  KvString key;
  KvValue value;
};

class KvDbDataLink : public KvDbObject {
 public:
  // Registered as "AcDbDataLink" (DXF "DATALINK"); the values come from the entities module's
  // class table.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDataLink> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDataLink>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDataLink> createInstance();

  // Option bit kept in memory only: set exactly while the link holds custom data.
  static constexpr int32_t kHasCustomData = 0x8;
  // The status text of an update that found no adapter.
  static constexpr const KvChar* kAdapterNotFoundText = u"DataLink adapter not found";

  KvDbDataLink();
  ~KvDbDataLink() override;

  // The key under which the owner dictionary holds the link (empty when absent), or the stored
  // name when the link has no owner.
  KvString name() const;
  void setName(const KvString& name);
  KvString dataAdapterId() const;
  void setDataAdapterId(const KvString& id);
  KvString description() const;
  void setDescription(const KvString& text);
  KvString toolTip() const;
  void setToolTip(const KvString& text);
  KvString connectionString() const;
  void setConnectionString(const KvString& text);
  int32_t option() const;
  void setOption(int32_t option);
  int32_t updateOption() const;
  void setUpdateOption(int32_t option);
  int32_t updateDirection() const;
  int32_t lastUpdateStatus() const;
  KvString updateStatusText() const;
  int16_t pathOption() const;
  void setPathOption(int16_t option);
  // Year, month, day, hour, minute, second, millisecond.
  std::array<int16_t, 7> lastUpdateTime() const;
  void setLastUpdateTime(const std::array<int16_t, 7>& time);

  const KvArray<KvDbObjectId>& dependentIds() const;
  // Appends the id unless it is listed already.
  void addDependent(KvDbObjectId id);
  // The table content that holds the link's data. A null id in a database gets a new content
  // object, owned by the link (eNotInitializedYet while its class is not registered).
  KvDbObjectId contentId();
  void setContentId(KvDbObjectId id);

  int32_t customDataCount() const;
  const KvDbDataLinkEntry& customDataAt(int32_t index) const;
  // Null when the key is absent.
  const KvValue* customData(const KvString& key) const;
  // The entry of the key (exact comparison) takes the value, or goes when no value is given;
  // an absent key gets a new entry for a value, and nothing for no value.
  void setCustomData(const KvString& key, const std::optional<KvValue>& value);

  // Through the class's update extension when one is attached; stores direction and option,
  // stamps the local time and the "ACEXCEL_" custom data. Without extension the status becomes
  // eDataLinkAdapterNotFound with its text.
  KvResult update(int32_t direction, int32_t option);

  // The copy goes into the destination's "ACAD_DATALINK" under its name; a link of that name and
  // source there stands for it as the map's duplicate policy says. A link of the same name with
  // another connection string makes the copy's name "<name>_<entry count>", the count taken with
  // the copy stored and raised past keys that are taken.
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;

  // DWG: four strings, option (bit 0x8 when custom data follow), update option and direction,
  // seven time values, path option, status, status text, dependents, content, custom data.
  // DXF: 100 "AcDbDataLink", 1, 300-302, 90-92, 170-177, 93, 304, 94 and 330s, 360, then 305
  // "CUSTOMDATA" and the data map. Counts read size nothing beyond the data read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
using KvDbDataLinkPtr = KvSmartPtr<KvDbDataLink>;

// The map of named values as DWG files carry it: a 32-bit count, then per entry the key and the
// value. Reading replaces entries; a count the data cannot hold raises the filer's error.
void kvdbWriteDwgDataMap(KvDbDwgFiler& filer, const KvArray<KvDbDataLinkEntry>& entries);
void kvdbReadDwgDataMap(KvDbDwgFiler& filer, KvArray<KvDbDataLinkEntry>& entries);
// As DXF files carry it: 1 "DATAMAP_BEGIN", 90 count, per entry 300 key, 301 "DATAMAP_VALUE"
// and the value, 309 "DATAMAP_END". Reading expects exactly that order: eBadDxfSequence
// otherwise, with entries left as they were.
void kvdbWriteDxfDataMap(KvDbDxfFiler& filer, const KvArray<KvDbDataLinkEntry>& entries);
KvResult kvdbReadDxfDataMap(KvDbDxfFiler& filer, KvArray<KvDbDataLinkEntry>& entries);

#endif  // KV_DB_DATA_LINK_H
