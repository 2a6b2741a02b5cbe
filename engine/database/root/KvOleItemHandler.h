// The OLE items of OLE frames. A converter has no OLE server to activate or draw an embedded or
// linked object, so every frame's item is kept by the simplest handler: the item record's short
// header and its data bytes exactly as read, written back unchanged.
#ifndef KV_OLE_ITEM_HANDLER_H
#define KV_OLE_ITEM_HANDLER_H

#include <cstdint>
#include <vector>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvStreamBuf.h"
#include "KvString.h"

// What a frame asks of the handler of its item. New handlers come from the class's
// pseudo-constructor: an OLE server module's when one can be loaded by the class name, else the
// simplest handler.
class KvOleItemHandler : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvOleItemHandler)
 public:
  // The item record: five header values, the data size and the data. A record that ends before
  // its size says raises eEndOfFile and leaves the handler as it was.
  virtual void load(KvStreamBuf& stream) = 0;
  virtual void save(KvStreamBuf& stream) const = 0;
  virtual uint32_t dataSize() const = 0;
  virtual void writeData(KvStreamBuf& stream) const = 0;
  // Replaces the data by the next size bytes of the stream (eEndOfFile, nothing changed, when
  // fewer remain).
  virtual void readData(uint32_t size, KvStreamBuf& stream) = 0;
  // The item's number among the drawing's OLE items: the record's second header value.
  virtual int32_t itemId() const = 0;
  virtual void setItemId(int32_t id) = 0;
  // The frame's plot quality, handed on for a server to print by; not part of the record.
  virtual void setPlotQuality(uint8_t quality) = 0;

  // What only an OLE server could answer: the object's type and link texts (empty), the server
  // object (null), its aspect and type (0), whether it is linked or running (false). Handing an
  // object to a handler without a server releases it and answers false.
  virtual KvString userType() const { return KvString(); }
  virtual KvString linkName() const { return KvString(); }
  virtual KvString linkPath() const { return KvString(); }
  virtual KvRxObjectPtr serverObject() const { return KvRxObjectPtr(); }
  virtual int32_t drawAspect() const { return 0; }
  virtual int32_t objectType() const { return 0; }
  virtual bool isLinked() const { return false; }
  virtual bool isRunning() const { return false; }
  virtual bool embedObject(KvRxObjectPtr object) {
    object = nullptr;
    return false;
  }
};

class KvOleItemHandlerBase : public KvOleItemHandler {
  KV_RX_DECLARE_MEMBERS(KvOleItemHandlerBase)
};

// The handler of every item while no OLE server module exists.
class KvOleItemSimplestHandler : public KvOleItemHandlerBase {
 public:
  // The size of the record's fixed part: five header values and the data size.
  static constexpr uint32_t kHeaderSize = 22;

  void load(KvStreamBuf& stream) override;
  void save(KvStreamBuf& stream) const override;
  uint32_t dataSize() const override { return uint32_t(data_.size()); }
  void writeData(KvStreamBuf& stream) const override;
  void readData(uint32_t size, KvStreamBuf& stream) override;
  int32_t itemId() const override { return int32_t(header2_); }
  void setItemId(int32_t id) override { header2_ = uint32_t(id); }
  void setPlotQuality(uint8_t quality) override { setting_ = quality; }

  // The fifth header value and a further setting that is not filed (the plot quality handed
  // over); kept, never interpreted.
  uint32_t headerFlags() const { return header5_; }
  void setHeaderFlags(uint32_t value) { header5_ = value; }
  uint32_t setting() const { return setting_; }
  void setSetting(uint32_t value) { setting_ = value; }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  uint32_t header1_ = 256;
  uint32_t header2_ = 1;
  uint32_t header3_ = 1;
  uint16_t header4_ = 0;
  uint32_t header5_ = 4;
  uint32_t setting_ = 1;
  std::vector<uint8_t> data_;
};

// The class that the frames' item streams report.
class KvOleItemInitStream : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvOleItemInitStream)
};

#endif  // KV_OLE_ITEM_HANDLER_H
