// The graphics-cache filer: how a device and the layout helpers in front of it save their state
// to a stream and find it again. The stream holds numbered sections; each device reads the
// sections it knows and leaves the others to the device it wraps.
//
// Stream layout (little-endian): the magic "KVGS", a uint32 format number, then sections, each
// an int32 number, a uint32 byte length and that many bytes of values. Values are bools (one
// byte), int32, uint32, doubles (8 bytes) and object handles (uint64). Every length and every
// value read is checked against the bytes that remain, so a truncated or forged stream gives
// eInvalidInput, never a read past its end.
#ifndef KV_GS_FILER_H
#define KV_GS_FILER_H

#include <cstdint>
#include <vector>

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbStub;
class KvStreamBuf;

class KvGsFiler : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsFiler)
 public:
  // The section numbers a filer stores; a reader may leave some out.
  virtual bool isSectionEnabled(int32_t section) const = 0;
  virtual void beginSection(int32_t section) = 0;
  virtual void endSection() = 0;
  // Reading: the next section's number (its header consumed), or -1 at the end of the stream.
  virtual int32_t nextSection() = 0;
  // The section being read or written; -1 outside one.
  virtual int32_t currentSection() const = 0;
  // Un-reads the header that nextSection consumed, so that the device behind the caller reads
  // the same section number again.
  virtual void stepBackOverSectionHeader() = 0;
  // eInvalidInput when the section being read holds further values.
  virtual void confirmSectionEnd() = 0;

  // The fingerprint of the database whose state the stream holds.
  virtual void writeDatabaseFingerprint(const KvRxObject* database) = 0;
  virtual bool checkDatabaseFingerprint(const KvRxObject* database) = 0;
  // Object ids travel as their handles; a handle the database lacks reads back as null.
  virtual void writeObjectId(KvDbStub* id) = 0;
  virtual KvDbStub* readObjectId() = 0;

  virtual void writeBool(bool value) = 0;
  virtual void writeInt32(int32_t value) = 0;
  virtual void writeUInt32(uint32_t value) = 0;
  virtual void writeDouble(double value) = 0;
  virtual bool readBool() = 0;
  virtual int32_t readInt32() = 0;
  virtual uint32_t readUInt32() = 0;
  virtual double readDouble() = 0;
};

// A filer over a stream in the layout above. Writing collects each section and writes it whole
// at endSection, so its length is known; reading checks the magic on construction (a stream
// without it reads as holding no section). What a database is (its fingerprint, its handles) is
// left to a derived filer; here the fingerprint is a string and ids are raw handles.
class KvGsStreamFiler : public KvGsFiler {
 public:
  static constexpr uint32_t kFormat = 1;

  // Sections written by a filer of this class: all of them.
  bool isSectionEnabled(int32_t section) const override { return section >= 0; }
  void beginSection(int32_t section) override;
  void endSection() override;
  int32_t nextSection() override;
  int32_t currentSection() const override { return current_; }
  void stepBackOverSectionHeader() override;
  void confirmSectionEnd() override;

  void writeDatabaseFingerprint(const KvRxObject* database) override;
  bool checkDatabaseFingerprint(const KvRxObject* database) override;
  void writeObjectId(KvDbStub* id) override;
  KvDbStub* readObjectId() override;

  void writeBool(bool value) override;
  void writeInt32(int32_t value) override;
  void writeUInt32(uint32_t value) override;
  void writeDouble(double value) override;
  bool readBool() override;
  int32_t readInt32() override;
  uint32_t readUInt32() override;
  double readDouble() override;

  void writeUInt64(uint64_t value);
  uint64_t readUInt64();

 protected:
  // The stream must outlive the filer. Reading starts at the stream's position.
  KvGsStreamFiler(KvStreamBuf* stream, bool write);

  // The database's fingerprint as text, and the conversions between ids and handles.
  virtual std::vector<uint8_t> fingerprintOf(const KvRxObject* database) const = 0;
  virtual uint64_t handleOf(KvDbStub* id) const = 0;
  virtual KvDbStub* idOf(uint64_t handle) const = 0;

 private:
  void put(const void* bytes, uint32_t count);
  void take(void* bytes, uint32_t count);

  KvStreamBuf* stream_;
  bool write_;
  bool hasMagic_ = false;
  int32_t current_ = -1;
  // Writing: the open section's bytes. Reading: where the open section's header and body end.
  std::vector<uint8_t> pending_;
  uint64_t headerStart_ = 0;
  uint64_t sectionEnd_ = 0;
};

// Makes filers for a device's state; registered on the class KvGsDevice under this class.
class KvGsFilerCreatorPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsFilerCreatorPE)
 public:
  // Null when no filer can be made for the stream.
  virtual KvSmartPtr<KvGsFiler> createFiler(KvStreamBuf* stream, bool write,
                                            const KvRxObject* database) const = 0;
};

// Through the KvGsFilerCreatorPE registered on KvGsDevice; null without one.
KvSmartPtr<KvGsFiler> kvgsCreateGsFilerForDevice(KvStreamBuf* stream, bool write,
                                                 const KvRxObject* database);

#endif  // KV_GS_FILER_H
