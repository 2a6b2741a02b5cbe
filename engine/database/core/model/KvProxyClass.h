// The runtime class kept for a class that a drawing declares: what its classes section says of
// it, whether or not the class itself is known to this program.
#ifndef KV_PROXY_CLASS_H
#define KV_PROXY_CLASS_H

#include <cstdint>

#include "KvRxClass.h"

class KvProxyClass : public KvRxClass {
  KV_RX_DECLARE_MEMBERS(KvProxyClass)

 public:
  // A new, empty proxy class; eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvProxyClass> createInstance();

  // Gives the class its names, flags and versions.
  void describe(const KvRxClassDescription& description);

  // A registered class of the same name makes the instance: the real class wins over the
  // description. Otherwise a proxy entity (entity flag set) or proxy object that stands for
  // this class; the error of the built-in creation ("KvDbKvDbProxyObjectis not loaded") while
  // the proxy classes are not registered.
  KvRxObjectPtr newInstance() const override;
  // Itself, and what the database class it stands for derives from: the entity class when its
  // objects are entities, else the object class.
  bool derivesFrom(const KvRxClass* other) const override;
  // Takes the names, proxy flags and versions of another runtime class, and the entity flag when
  // that class derives from the entity class. eBadObjType for an object that is no class.
  void assignFrom(const KvRxObject* source) override;

  // Sets further proxy flags and keeps everything else the description says; a recovery that
  // must remove proxies of the class lets them be erased this way. Clears none.
  void addProxyFlags(int32_t bits);

  // The item class number of DWG class records: 498 for entities, 499 for other objects.
  int32_t itemClassNumber() const { return isEntity_ ? 498 : 499; }
  void setItemClassNumber(int32_t number) { isEntity_ = number == 498; }
  // Group 280 of a DXF class entry.
  uint8_t entryFlag() const { return entryFlag_; }
  void setEntryFlag(uint8_t flag) { entryFlag_ = flag; }

  // Its objects are entities.
  bool isEntity() const { return isEntity_; }
  void setEntity(bool entity) { isEntity_ = entity; }
  // The class was not known to the program that wrote the file.
  uint8_t wasZombie() const { return wasZombie_; }
  void setWasZombie(uint8_t zombie) { wasZombie_ = zombie; }
  // The objects of the class a file holds: 1 until a DWG classes section above 2000, which
  // counts them, says otherwise. Declared classes load their application module only while it
  // is not 0.
  uint32_t instanceCount() const { return instanceCount_; }
  void setInstanceCount(uint32_t count) { instanceCount_ = count; }

 private:
  bool isEntity_ = false;
  uint8_t wasZombie_ = 0;
  uint8_t entryFlag_ = 1;
  uint32_t instanceCount_ = 1;
};

using KvProxyClassPtr = KvSmartPtr<KvProxyClass>;

#endif  // KV_PROXY_CLASS_H
