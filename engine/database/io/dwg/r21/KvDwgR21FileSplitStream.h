// The object streams of Release 2007 and later records: besides data and handles, every text
// goes to a string part of UTF-16 texts that closes the data, followed by its length in bits and
// a bit telling whether there is one.
#ifndef KV_DWG_R21_FILE_SPLIT_STREAM_H
#define KV_DWG_R21_FILE_SPLIT_STREAM_H

#include <cstdint>

#include "KvArray.h"
#include "KvBitData.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgStream.h"

// Release 2007 record: object type (bit short), end-of-data raw long, the data, the string part,
// its length words and presence bit (all counted by the raw long), then the handles.
//
// Reading: seekHandleStream reads the raw long, finds the string part back from that end and
// limits the data to where the string part begins; a record whose length words do not fit what
// lies before them raises eDwgObjectImproperlyRead, a length beyond the version's limit
// eDataTooLarge. Writing: openSplitForWrite with a string buffer; finishWrite appends the
// string part before the handles.
class KvDwgR21FileSplitStream : public KvDwgFileSplitStream {
  KV_RX_DECLARE_MEMBERS(KvDwgR21FileSplitStream)

 public:
  KvDwgR21FileSplitStream();

  void openObjectForRead(const KvArray<uint8_t>& record, uint64_t bitLength) override;
  void seekHandleStream() override;
  // Texts go to the string part once it is located or opened for writing; before that they
  // stand in the data.
  KvString readString() override;
  void writeString(const KvString& value) override;

  // The buffers must outlive the writing; references go to the handle buffer, texts to the
  // string buffer.
  void openSplitForWrite(KvArray<uint8_t>& data, KvArray<uint8_t>& handles,
                         KvArray<uint8_t>& strings);
  void finishWrite() override;

  int64_t stringPosition() const override;
  void seekStringPosition(int64_t position) override;
  bool stringsFullyRead() const override;
  KvDwgStream& stringStream() { return strings_; }
  bool hasStringPart() const { return stringsActive_; }
  // Appends bits to the string part being written; false when no string part is open for
  // writing (the stream is reading, or writes its texts in the data).
  bool writeStringBits(const KvBitData& bits);

 protected:
  // Finds the string part that closes the data at the end-of-data bit position, ends the data
  // where it begins and places the handle stream at the end.
  void locateParts(uint64_t endOfData);

 private:
  void appendStringPart();

  KvStaticRxObject<KvDwgR21Stream> strings_;
  KvArray<uint8_t>* stringBuffer_ = nullptr;
  bool stringsActive_ = false;
  bool writingStrings_ = false;
};

// A record's string part kept as data of its own (proxies keep the strings of the records they
// stand for so, whatever the file they are written to). The length words take the form of the
// version given, as in its records.
//
// kvdbSplitStringPart: cuts the string part, its length words and its presence bit off the end
// of the bits and returns the texts' bits (none when the presence bit is 0); length words that
// do not fit the bits before them raise eDwgObjectImproperlyRead, a length beyond the version's
// limit eDataTooLarge. kvdbJoinStringPart: appends them, as a record's writer does.
KvBitData kvdbSplitStringPart(KvBitData& record, KvDb::DwgVersion version);
void kvdbJoinStringPart(KvBitData& data, const KvBitData& strings, KvDb::DwgVersion version);

// Release 2010 and later record: no end-of-data raw long; the data with its string part ends
// where the record's handle-stream length says (setRecordEndOfData before seekHandleStream).
// The object type has its own form: two bits, then a raw char (0: the type, 1: the type - 496)
// or a raw short (2 and 3).
class KvDwgR24FileSplitStream : public KvDwgR21FileSplitStream {
  KV_RX_DECLARE_MEMBERS(KvDwgR24FileSplitStream)

 public:
  KvDwgR24FileSplitStream();

  void openObjectForRead(const KvArray<uint8_t>& record, uint64_t bitLength) override;
  // The end of data: record length x 8 minus the handle-stream length.
  void setRecordEndOfData(uint64_t bits) { recordEnd_ = bits; }
  // Locates the parts at the record's end of data; an end before the position or beyond the
  // record raises eDwgObjectImproperlyRead.
  void seekHandleStream() override;
  uint16_t readObjectType() override;
  void writeObjectType(uint16_t type) override;

 private:
  uint64_t recordEnd_ = 0;
};

#endif  // KV_DWG_R21_FILE_SPLIT_STREAM_H
