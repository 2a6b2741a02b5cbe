// The DWG filer through which a proxy takes an object's own data and gives it back: the object
// files as for the proxy's data version into a bit array, and the objects it refers to are kept
// in a list in the order filed instead of as handles, so the data needs no file around it.
#ifndef KV_DWG_PROXY_FILER_H
#define KV_DWG_PROXY_FILER_H

#include <cstdint>
#include <vector>

#include "KvBitData.h"
#include "KvDwgStream.h"
#include "KvProxyStuff.h"

class KvDbDatabase;

class KvDwgProxyFiler : public KvDwgStream {
  KV_RX_DECLARE_MEMBERS(KvDwgProxyFiler)

 public:
  // The proxy data must outlive the filer: its version is the one objects file for.
  KvDwgProxyFiler(KvDbDatabase* database, KvProxyStuff& proxy);
  ~KvDwgProxyFiler() override;

  KvDb::FilerKind filerKind() const override;
  KvDbDatabase* database() const override;
  // The proxy data's format version and maintenance release.
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  // Texts go through the string stream while one is attached, else through the bits.
  KvString readString() override;
  void writeString(const KvString& value) override;

  // Reading hands out the list's next id whatever the kind asked for; reading past the list's
  // end raises KvError_DwgObjectImproperlyRead (the data asked for more than was filed).
  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;
  void readSoftPointerRef(KvDbObjectId& id) override;
  void readHardPointerRef(KvDbObjectId& id) override;
  // Writing appends the id with its kind.
  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writeSoftPointerRef(const KvDbObjectId& id) override;
  void writeHardPointerRef(const KvDbObjectId& id) override;

  // Starts writing into bits (afresh) with an empty reference list; texts go to strings when
  // given (the Release 2007 form), else inline. Both must outlive the writing.
  void attachBitsForWrite(KvBitData& bits, KvBitData* strings);
  // Starts reading bits from the start of the list; non-empty strings are read for the texts.
  void attachBitsForRead(const KvBitData& bits, const KvBitData& strings);
  // Ends the attachment: written bits get their count and whole bytes.
  void finish();

  // The number of bits written to the string stream so far; 0 without one.
  uint64_t stringBits() const;
  const std::vector<KvProxyReference>& references() const { return references_; }
  void setReferences(std::vector<KvProxyReference> references) {
    references_ = std::move(references);
    readIndex_ = 0;
  }

 private:
  KvDbObjectId nextReference();
  void detachStrings();

  KvDbDatabase* database_;
  KvProxyStuff& proxy_;
  std::vector<KvProxyReference> references_;
  size_t readIndex_ = 0;
  KvBitData* writtenBits_ = nullptr;
  KvBitData* writtenStrings_ = nullptr;
  KvStaticRxObject<KvDwgR21Stream> strings_;
  bool hasStrings_ = false;
};

#endif  // KV_DWG_PROXY_FILER_H
