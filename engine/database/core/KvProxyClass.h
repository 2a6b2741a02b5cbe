// The runtime class kept for a class that a drawing declares: what its classes section says of
// it, whether or not the class itself is known to this program.
#pragma once

#include <cstdint>

#include "KvRxClass.h"

class KvProxyClass : public KvRxClass {
  KV_RX_DECLARE_MEMBERS(KvProxyClass)

 public:
  // A new, empty proxy class; eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvProxyClass> createInstance();

  // Gives the class its names, flags and versions.
  void describe(const KvRxClassDescription& description);

  // Its objects are entities.
  bool isEntity() const { return isEntity_; }
  void setEntity(bool entity) { isEntity_ = entity; }
  // The class was not known to the program that wrote the file.
  uint8_t wasZombie() const { return wasZombie_; }
  void setWasZombie(uint8_t zombie) { wasZombie_ = zombie; }
  uint32_t instanceCount() const { return instanceCount_; }
  void setInstanceCount(uint32_t count) { instanceCount_ = count; }

 private:
  bool isEntity_ = false;
  uint8_t wasZombie_ = 0;
  uint32_t instanceCount_ = 0;
};

using KvProxyClassPtr = KvSmartPtr<KvProxyClass>;
