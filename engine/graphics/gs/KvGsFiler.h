// The graphics-cache filer: the interface through which a device, its views, its models and
// their nodes write their state to a stream and read it back, and the protocol extension of the
// device class that makes filers.
//
// A cache file (little-endian, no padding) is a sequence of sections. A section is its type
// (uint32), its size (uint32: 4 plus the payload's length), the payload (values and nested
// sections) and the end mark 0xFFFFFFFF. A lone end mark where a type is expected ends a list of
// sections. The file opens with section 0 holding "VGSS" and the format version (200).
//
// Every value read comes from outside: counts and lengths are checked against the bytes left in
// the stream before they size anything, and stored pointers are only keys, handed to the
// substitutor, never addresses.
#ifndef KV_GS_FILER_H
#define KV_GS_FILER_H

#include <cstdint>
#include <unordered_set>

#include "KvArray.h"
#include "KvArrayCompanions.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvStreamBuf.h"

class KvAnsiString;
class KvDbStub;
class KvGeExtents3d;
class KvGeMatrix3d;
class KvGeVector2d;
class KvGeVector3d;
class KvString;

// What a filer asks of a drawing database without linking it: the database library attaches one
// object of this class to its database class as a protocol extension.
class KvGsFilerDbLinkPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsFilerDbLinkPE)
 public:
  // Bytes that tell one drawing from another; compared byte by byte.
  virtual KvBinaryData databaseHash(const KvRxObject* database) const = 0;
  // 0 for the null id.
  virtual uint64_t handleOfId(KvDbStub* id) const = 0;
  // Null for handle 0 and for a handle the database does not hold; never creates an id.
  virtual KvDbStub* idOfHandle(const KvRxObject* database, uint64_t handle) const = 0;
  virtual KvRxObjectPtr forward(const KvRxObject* database, KvRxObject* argument) const = 0;
};

// Turns the ids of one database into handles and back.
class KvGsFilerDbLinker : public KvRxObject {
 public:
  // Empty here: a linker without a database extension gives no hash.
  virtual KvBinaryData databaseHash(const KvRxObject* database) const;
  virtual uint64_t handleOfId(KvDbStub* id) const = 0;
  virtual KvDbStub* idOfHandle(uint64_t handle) const = 0;
  virtual KvRxObjectPtr forwardToDatabaseExtension(KvRxObject* argument) const = 0;
  virtual KvRxObjectPtr linkedDatabase() const = 0;
};

class KvGsFiler : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsFiler)
 public:
  static constexpr uint32_t kSignature = 0x53534756;  // "VGSS" as bytes in file order
  static constexpr uint32_t kFormatVersion = 200;
  static constexpr uint32_t kEndMark = 0xFFFFFFFF;
  static constexpr int32_t kHeaderSection = 0;

  // Places receive values through a copier.
  using Copier = void (*)(void* place, const void* value);

  // Writes a value into a place; the base only copies.
  class SubstitutionActuator {
   public:
    virtual ~SubstitutionActuator() = default;
    virtual void substitute(void* place, const void* value, Copier copier) const;
  };

  // Replaces the keys read from a file by the objects made while reading. Keys are 4 or 8 bytes
  // (other sizes are ignored); values and places are addresses, copied at a pointer's width
  // whatever the key's, so that a 4-byte key never truncates an address. A kind names what a key
  // stands for: a request is only answered by a value of its own kind, so that a forged key never
  // puts an object of another class into a place (kvgsSubstitutionKind<T>() gives one kind per
  // class; null is untyped).
  class Substitutor {
   public:
    using Kind = const void*;
    virtual ~Substitutor() = default;
    virtual void setValue(const void* key, const void* value, int32_t keySize, bool store,
                          bool substitute, Kind kind = nullptr) = 0;
    virtual void requestSubstitution(void* place, const SubstitutionActuator* actuator,
                                     const void* key, int32_t keySize, bool store, bool substitute,
                                     Kind kind = nullptr) = 0;
    // 4-byte keys; the place holds a KvRxObject pointer and takes a reference.
    virtual void requestObjectSubstitution(void* place, const void* key, bool store,
                                           bool substitute, Kind kind = nullptr) = 0;
    virtual void requestPlainSubstitution(void* place, const void* key, int32_t keySize, bool store,
                                          bool substitute, Kind kind = nullptr) = 0;
    virtual void clear(const void* key, int32_t keySize) = 0;
    virtual void substitute(const void* key, int32_t keySize, bool clear) = 0;
    // Requests that no value of their kind has answered: those still registered, plus those
    // that substitute discarded unanswered.
    virtual int64_t unresolvedRequests() const = 0;
  };

  virtual bool setStream(KvStreamBuf* stream, bool write) = 0;
  virtual KvStreamBufPtr stream() const = 0;
  virtual void setDatabase(const KvRxObject* database) = 0;
  virtual KvRxObjectPtr database() const = 0;
  virtual void setVersion(uint32_t version) = 0;
  virtual uint32_t version() const = 0;
  virtual void writeDatabaseHash(const KvRxObject* database) = 0;
  // Consumes the stored hash whether it matches or not.
  virtual bool checkDatabaseHash(const KvRxObject* database) = 0;
  virtual void setWriteSections(uint64_t mask) = 0;
  virtual void setWriteSection(int32_t type, bool enable) = 0;
  virtual bool isWriteSection(int32_t type) const = 0;
  virtual void setReadSections(uint64_t mask) = 0;
  virtual void setReadSection(int32_t type, bool enable) = 0;
  virtual bool isReadSection(int32_t type) const = 0;
  virtual void beginWriteSection(int32_t type) = 0;
  // Closes the innermost open section, whatever the type; eInvalidInput with none open.
  virtual void endWriteSection(int32_t type = -1) = 0;
  virtual void writeSectionListEnd() = 0;
  // The next enabled section's type (its payload next), or -1 at an end mark or the stream's end.
  virtual int32_t readSection() = 0;
  virtual int32_t currentSection() const = 0;
  virtual void skipSection() = 0;
  virtual void unreadEndMark() = 0;
  // True at an end mark; eInvalidInput when anything else follows.
  virtual bool readSectionEnd() = 0;
  virtual Substitutor* substitutor() const = 0;
  // Settles every open request; false when a request found no value of its kind.
  virtual bool makeSubstitutions(bool clear) = 0;
  virtual KvRxObjectPtr substitutorObject() const = 0;
  // The object must offer the Substitutor interface; eInvalidInput otherwise.
  virtual void setSubstitutor(KvRxObject* substitutor) = 0;
  virtual void setSharedData(const KvString& name, KvRxObject* object) = 0;
  virtual KvRxObjectPtr sharedData(const KvString& name) const = 0;
  virtual bool hasSharedData(const KvString& name) const = 0;
  virtual void clearSharedData() = 0;
  virtual void registerPointer(const void* pointer) = 0;
  virtual void unregisterPointer(const void* pointer) = 0;
  virtual bool isPointerRegistered(const void* pointer) const = 0;
  virtual void clearRegisteredPointers() = 0;
  virtual void writeId(KvDbStub* id) = 0;
  virtual KvDbStub* readId() = 0;
  virtual void writeClassName(const KvRxObject* object) = 0;
  // A new instance of the named class when it derives from required (null: any class); null
  // for a name not registered or a class of another kind.
  virtual KvRxObjectPtr readClassInstance(const KvRxClass* required) = 0;
  virtual void writeRawData(const void* bytes, uint32_t count) = 0;
  virtual void readRawData(void* bytes, uint32_t count) = 0;
  // The key a pointer is written as: 0 for null, otherwise a number of this filer's own, the same
  // for the same pointer.
  virtual uint32_t keyOfPointer(const void* pointer) = 0;
  // Bytes between the stream's position and its end (0 without a stream).
  virtual uint64_t bytesLeft() const = 0;

  // Typed values, on top of the raw operations.
  virtual void writeBool(bool value);
  virtual bool readBool();
  virtual void writeInt(int value);
  virtual int readInt();
  virtual void writeUInt(unsigned value);
  virtual unsigned readUInt();
  virtual void writeInt8(int8_t value);
  virtual int8_t readInt8();
  virtual void writeUInt8(uint8_t value);
  virtual uint8_t readUInt8();
  virtual void writeInt16(int16_t value);
  virtual int16_t readInt16();
  virtual void writeUInt16(uint16_t value);
  virtual uint16_t readUInt16();
  virtual void writeInt32(int32_t value);
  virtual int32_t readInt32();
  virtual void writeUInt32(uint32_t value);
  virtual uint32_t readUInt32();
  virtual void writeInt64(int64_t value);
  virtual int64_t readInt64();
  virtual void writeUInt64(uint64_t value);
  virtual uint64_t readUInt64();
  // 4 bytes: keyOfPointer of the pointer.
  virtual void writePointer(const void* pointer);
  // The stored key, for the substitutor; never an address.
  virtual uint32_t readPointer();
  // 4 bytes; values outside 32 bits are refused with eInvalidInput.
  virtual void writeIntPtr(intptr_t value);
  virtual intptr_t readIntPtr();
  virtual void writeFloat(float value);
  virtual float readFloat();
  virtual void writeDouble(double value);
  virtual double readDouble();
  virtual void writePoint2d(const KvGePoint2d& value);
  virtual void readPoint2d(KvGePoint2d& value);
  virtual void writeVector2d(const KvGeVector2d& value);
  virtual void readVector2d(KvGeVector2d& value);
  virtual void writePoint3d(const KvGePoint3d& value);
  virtual void readPoint3d(KvGePoint3d& value);
  virtual void writeVector3d(const KvGeVector3d& value);
  virtual void readVector3d(KvGeVector3d& value);
  virtual void writeMatrix3d(const KvGeMatrix3d& value);
  virtual void readMatrix3d(KvGeMatrix3d& value);
  virtual void writeExtents3d(const KvGeExtents3d& value);
  virtual void readExtents3d(KvGeExtents3d& value);
  virtual void writeAnsiString(const KvAnsiString& value);
  virtual void readAnsiString(KvAnsiString& value);
  virtual void writeString(const KvString& value);
  virtual void readString(KvString& value);

  virtual void writeUInt8Array(const KvBinaryData& values);
  virtual void writeInt16Data(int32_t count, const int16_t* values);
  virtual void writeInt16Array(const KvArray<int16_t>& values);
  virtual void writeInt32Vector(const KvVector<int32_t>& values);
  virtual void writeInt32Array(const KvArray<int32_t>& values);
  virtual void writeInt64Data(int32_t count, const int64_t* values);
  virtual void writeInt64Vector(const KvVector<int64_t>& values);
  virtual void writeInt64Array(const KvArray<int64_t>& values);
  virtual void writeUInt32Array(const KvArray<uint32_t>& values);
  virtual void writeInt32Data(int32_t count, const int32_t* values);
  virtual void writeIntPtrArray(const KvArray<intptr_t>& values);
  virtual void writePoint2dArray(const KvArray<KvGePoint2d>& values);
  virtual void writePoint3dArray(const KvArray<KvGePoint3d>& values);
  virtual void writeIdArray(const KvArray<KvDbStub*>& values);
  virtual void writeBytes16(const void* bytes);
  virtual void writeBytes32(const void* bytes);
  virtual void readUInt8Array(KvBinaryData& values);
  virtual void readInt16Data(int32_t count, int16_t* values);
  virtual void readInt16Array(KvArray<int16_t>& values);
  virtual void readInt32Vector(KvVector<int32_t>& values);
  virtual void readInt32Array(KvArray<int32_t>& values);
  virtual void readInt64Data(int32_t count, int64_t* values);
  virtual void readInt64Vector(KvVector<int64_t>& values);
  virtual void readInt64Array(KvArray<int64_t>& values);
  virtual void readUInt32Array(KvArray<uint32_t>& values);
  virtual void readInt32Data(int32_t count, int32_t* values);
  virtual void readIntPtrArray(KvArray<intptr_t>& values);
  virtual void readPoint2dArray(KvArray<KvGePoint2d>& values);
  virtual void readPoint3dArray(KvArray<KvGePoint3d>& values);
  virtual void readIdArray(KvArray<KvDbStub*>& values);
  virtual void readBytes16(void* bytes);
  virtual void readBytes32(void* bytes);

 private:
  // A count read from the file, as an element count the bytes left can hold; eInvalidInput
  // otherwise.
  int32_t checkedCount(uint32_t count, uint64_t elementSize) const;
};

// One kind per class for the substitutor.
template <class T>
KvGsFiler::Substitutor::Kind kvgsSubstitutionKind() {
  static const char tag = 0;
  return &tag;
}

// Whether following next from head reaches null without meeting a node twice. Links restored
// from a file may form a loop, which a walk over them would never leave; a restore checks each
// chain after the substitutions and before the walks that complete the loading.
template <class T, class Next>
bool kvgsChainEnds(const T* head, Next next) {
  std::unordered_set<const T*> seen;
  for (const T* node = head; node; node = next(node))
    if (!seen.insert(node).second) return false;
  return true;
}

// Makes filers for a device's state; attached to the class KvGsDevice under this class.
class KvGsFilerCreatorPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsFilerCreatorPE)
 public:
  // Null when the stream cannot be read as a cache file (or there is no stream).
  virtual KvSmartPtr<KvGsFiler> createFiler(KvStreamBuf* stream, bool write,
                                            const KvRxObject* database) const = 0;
};

// Registered by the graphics-system module with the other filer classes; nothing asks for it.
KV_RX_DECLARE_INTERFACE(KvGsFilerDbHashPE, KvRxObject)

// Opens the optional section of the type that a record holds at the stream's place, where the
// writer put either that section or a lone end mark: true with the stream at the section's
// payload; false when the end mark stood for it, when the section is disabled for reading (it
// is passed over whole) or when another section stands there (passed over whole too). Unlike
// readSection it never reads on past a passed-over section, since inside a record the next bytes
// are the record's own fields. Read mode only; a section type beyond 63 raises eInvalidInput.
bool kvgsReadOptionalSection(KvGsFiler& filer, int32_t type);

// Through the KvGsFilerCreatorPE attached to KvGsDevice; null without one.
KvSmartPtr<KvGsFiler> kvgsCreateGsFilerForDevice(KvStreamBuf* stream, bool write,
                                                 const KvRxObject* database);

// The static creator object that the module attaches to KvGsDevice.
KvGsFilerCreatorPE& kvgsFilerCreator();

#endif  // KV_GS_FILER_H
