#ifndef KV_COMMON_DEVICE_PROPS_H
#define KV_COMMON_DEVICE_PROPS_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDispatchImpl.h"
#include "KvRxObject.h"

// The settings every device of the bitmap-device module shares, and its property dictionary: a
// host reads and writes "DoubleBufferEnabled", "MaxRegenThreads" and the others by name without
// knowing the device class. A device class mixes this in (its KvRxObjectImpl counts the whole
// object), extends the map by overriding descriptorMap with a holder of its own whose fill
// function calls fillDescriptorMap of its base first, and reacts to changes through the virtual
// setters.
class KvCommonDeviceProps : public KvRxDispatchImpl<KvRxDictionary> {
  KV_RX_DECLARE_MEMBERS(KvCommonDeviceProps)
 public:
  KvCommonDeviceProps() = default;
  KvCommonDeviceProps(const KvCommonDeviceProps&) = delete;
  KvCommonDeviceProps& operator=(const KvCommonDeviceProps&) = delete;
  ~KvCommonDeviceProps() override;

  KvRxDictionary* descriptorMap() const override;
  // Adds the ten common properties in their fixed order.
  static void fillDescriptorMap(KvRxDictionary* map);

  virtual void setBlocksCache(bool on) { blocksCache_ = on; }
  virtual bool blocksCache() const { return blocksCache_; }
  virtual void setDynamicSubEntHlt(bool on) { dynamicSubEntHlt_ = on; }
  virtual bool dynamicSubEntHlt() const { return dynamicSubEntHlt_; }
  virtual void setMultithreadEnabled(bool on) { setFlag(kMultithread, on); }
  virtual bool multithreadEnabled() const { return (flags_ & kMultithread) != 0; }
  virtual void setForcePartialUpdate(bool on) { setFlag(kForcePartialUpdate, on); }
  virtual bool forcePartialUpdate() const { return (flags_ & kForcePartialUpdate) != 0; }
  // No range is enforced: 0 is kept as well.
  virtual void setMaxRegenThreads(uint16_t count) { maxRegenThreads_ = count; }
  virtual uint16_t maxRegenThreads() const { return maxRegenThreads_; }
  // Whether regeneration may use several threads: when multithreading is on, yes; otherwise
  // what bit 1 of the multithreading settings of the host services of the drawing context's
  // database says (the database given as the runtime object it is; null for none, or when it
  // offers no database extension).
  virtual bool regenMultithreaded(const KvRxObject* database) const;
  // The maximum when multithreading is on; otherwise the host services' thread count for
  // regeneration, or 1 without such a database.
  virtual uint32_t regenThreadCount(const KvRxObject* database) const;
  // Keeps a reference to the converter; nothing when it is the one held already.
  virtual void setColorConverter(KvRxObject* converter);
  virtual KvRxObjectPtr colorConverter() const { return colorConverter_; }

  bool doubleBufferEnabled() const { return doubleBuffer_; }
  void setDoubleBufferEnabled(bool on) { doubleBuffer_ = on; }
  bool drawSelection() const { return drawSelection_; }
  void setDrawSelection(bool on) { drawSelection_ = on; }
  bool drawDragging() const { return drawDragging_; }
  void setDrawDragging(bool on) { drawDragging_ = on; }
  double deviation() const { return deviation_; }
  void setDeviation(double deviation) { deviation_ = deviation; }

 private:
  static constexpr uint8_t kMultithread = 0x1, kForcePartialUpdate = 0x2;
  void setFlag(uint8_t bit, bool on) {
    flags_ = on ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit);
  }

  bool doubleBuffer_ = true;
  bool drawSelection_ = false;
  bool drawDragging_ = false;
  bool blocksCache_ = false;
  bool dynamicSubEntHlt_ = false;
  uint8_t flags_ = 0;
  uint16_t maxRegenThreads_ = 4;
  KvRxObjectPtr colorConverter_;
  double deviation_ = -1.0;
};

#endif  // KV_COMMON_DEVICE_PROPS_H
