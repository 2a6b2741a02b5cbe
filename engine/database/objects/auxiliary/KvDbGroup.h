// A named, ordered collection of entities (DXF "GROUP", built-in DWG class 72). A drawing keeps
// its groups in the dictionary "ACAD_GROUP"; the key is the group's name, unnamed groups get
// generated "*A" keys. The group is a persistent reactor of each member, so members know their
// groups; the audit repairs a member that lost that link.
#ifndef KV_DB_GROUP_H
#define KV_DB_GROUP_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbIdMapping;
struct KvDbCloneIdPair;
class KvDbDwgFiler;
class KvDbDxfFiler;

// Walks a group's members; an abstract class registered by name.
class KvDbGroupIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGroupIterator)
};

class KvDbGroup : public KvDbObject {
 public:
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kGroup;
  // Flag bits.
  static constexpr uint16_t kUnnamed = 0x1;
  // Set on a copy made for another database under clone context 3 or 9.
  static constexpr uint16_t kCopiedForOtherDatabase = 0x2;

  // The class of entry 72 of the DWG class map, or null while none is registered.
  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbGroup> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbGroup>::fromObject(object);
  }
  // Enters the class under number 72 and takes it out again.
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  // A new empty, selectable group through the registered class.
  static KvSmartPtr<KvDbGroup> createInstance();

  KvDbGroup();
  ~KvDbGroup() override;

  // Readers need the group open for read, writers for write.
  KvString description() const;
  void setDescription(const KvString& description);
  // Members in their order; may hold null ids after an audit fix.
  KvArray<KvDbObjectId> memberIds() const;
  // Appends an entity id; the membership reactor follows when the group is closed.
  void appendMember(KvDbObjectId id);
  uint16_t flags() const;
  void setFlags(uint16_t flags);
  bool isUnnamed() const { return (flags() & kUnnamed) != 0; }
  bool isSelectable() const;
  void setSelectable(bool selectable);

  // Attaches the group as a persistent reactor to each member when it is new or was just
  // un-erased, detaches it when it was just erased; nothing while the drawing loads, while the
  // group is being undone or while its undo recording is off. Members that do not open are
  // skipped. The base hook runs last.
  void beforeClose() override;

  // Copying. A copied member inherits the member's reactors, this group among them: the group
  // leaves a copy that is open for write, as the copy is not one of its members.
  void reactToCopied(const KvDbObject* object, const KvDbObject* copy) override;
  // A deep copy clears flag bit 0x2; a copy for another database sets it under clone context 3
  // (bind) or 9 (insert) and clears it otherwise. A copy that is not a group raises
  // KvError_NotThatKindOfClass.
  KvSmartPtr<KvDbObject> copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) override;
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;
  // A copied group becomes an unnamed group of the destination under a generated "*A" key: in the
  // owner given when that is a dictionary, else in the destination's "ACAD_GROUP" (made when
  // missing). eInvalidOwnerObject when there is no dictionary to take it.
  bool addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) override;

  // DWG: common fields, description, flags (16 bits), selectable (16 bits, > 0 reads true),
  // then the members through kvdbWriteIdArray/kvdbReadIdArray.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: 100 "AcDbGroup", 300 description, 70 flags, 71 selectable, 340 per live member.
  // Reading keeps a member listed twice once; without the marker the group keeps its defaults.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12 DXF has no groups: nothing is written, reading answers eNotApplicable.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_GROUP_H
