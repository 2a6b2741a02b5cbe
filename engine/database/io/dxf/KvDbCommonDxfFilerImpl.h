// The shared base of the DXF file filers: the file they work on and the rules for references.
#ifndef KV_DB_COMMON_DXF_FILER_IMPL_H
#define KV_DB_COMMON_DXF_FILER_IMPL_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDxfStreamReader.h"
#include "KvStreamBuf.h"

// The bytes of the items being written, until they go to the stream in one write. Its appends
// are inline: a file is millions of appends of a few bytes, and a string's out-of-line append
// step costs more than their copy.
class KvDxfItemText {
 public:
  // Appends of at most this many characters may copy this many from the source, which must
  // hold them (appendShort).
  static constexpr size_t kShortCopy = 8;

  void reserve(size_t n) {
    if (n > capacity_) grow(n - size_);
  }
  void clear() { size_ = 0; }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  void push_back(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void append(const char* text, size_t n) {
    if (n > capacity_ - size_) grow(n);
    std::memcpy(data_.get() + size_, text, n);
    size_ += n;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append(size_t n, char c) {
    if (n > capacity_ - size_) grow(n);
    std::memset(data_.get() + size_, c, n);
    size_ += n;
  }
  // Room for n characters at the end, counted in: the caller writes them, then gives back any
  // it did not use with shrink.
  char* extend(size_t n) {
    if (n > capacity_ - size_) grow(n);
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void shrink(size_t n) { size_ -= n; }
  // n <= kShortCopy characters from text, which holds kShortCopy readable characters: one copy
  // of fixed size.
  void appendShort(const char* text, size_t n) {
    if (kShortCopy > capacity_ - size_) grow(kShortCopy);
    std::memcpy(data_.get() + size_, text, kShortCopy);
    size_ += n;
  }

 private:
  // Room for n more characters, at least doubling.
  void grow(size_t n);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A filer reads or writes one file through one stream: the stream of its controller (the DXF
// loader or writer of the run), with the controller's version and, when the controller has a
// database, that database's drawing code page. Until a controller is set the filer has no
// stream, version 33 with maintenance release 55 and the undefined code page.
class KvDbCommonDxfFilerImpl : public KvDbDxfFiler {
  KV_RX_DECLARE_MEMBERS(KvDbCommonDxfFilerImpl)

 public:
  // Raise eNotApplicable: DXF filers report failures by raising.
  KvResult status() const override;
  void clearStatus() override;
  KvDb::FilerKind filerKind() const override;
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  // Positions count bytes of the stream; seek forgets an item read ahead.
  int64_t tell() override;
  void seek(int64_t offset, int32_t origin) override;
  // The file's bytes after tell(): a binary chunk or a text needs at least as many. Without a
  // stream there is nothing to count.
  uint64_t bytesLeft() override;

  // Lines read so far in text files; the loader restores it after a seek.
  virtual uint64_t lineCount() const;
  virtual void setLineCount(uint64_t count);
  // Where the item read last begins, for messages: "at line 4212" in text files (the line of
  // its group code), "at byte 8812" in binary ones; empty for filers over no file.
  virtual KvString itemPlace() const;
  // The group code of the item read last as a message gives it: its number, or in a text file
  // a code line that holds no code, quoted as it stands.
  virtual KvString itemCodeText() const;

  // Takes the controller's stream, version and drawing code page. The controller is not owned
  // and must outlive the filer's use.
  void setController(KvDbFilerController* controller) override;

  // The file, version and code page of the run, as setController takes them from the
  // controller; for a filer over a stream of its own (tests, fuzzing). The filer holds a
  // reference to the stream; reading buffers ahead of tell() in the stream.
  void attachStream(KvStreamBuf* stream);
  KvStreamBuf* stream() const { return stream_.get(); }
  void setFileVersion(KvDb::DwgVersion version, int32_t maintenanceRelease);
  // The drawing's code page (DWGCODEPAGE): the code page of text in files before version 26.
  void setDrawingCodePage(KvCodePage codePage) { codePage_ = codePage; }
  KvCodePage drawingCodePage() const { return codePage_; }
  // The current item's handle as an id of the database, created when the database has none for
  // it yet (the object comes later in the file); handle 0 gives the null id. An ownership code
  // read while the DXF loader reads an object makes that object the owner of the referenced one
  // unless it has an owner already. Without a database: eNoDatabase.
  void readObjectId(KvDbObjectId& id) override;
  // The id's handle (0 for the null id). An ownership code written under a DXF writer appends
  // the id to the writer's object queue, so that the owned object is written in turn.
  void writeObjectId(int code, const KvDbObjectId& id) override;

  // While output is gathered, the items written go to the stream in blocks of about
  // kOutputBlockBytes instead of one write each: a file is millions of items, and every write
  // is a call through the stream. Any other use of the stream by the filer (tell excepted,
  // which counts the gathered bytes in) sends the gathered items first, and so does ending the
  // gathering. Without gathering every item goes to the stream as it is written.
  void gatherOutput(bool gather);
  // Where the next item begins: the stream's position with the gathered items after it.
  uint64_t outputPosition();
  // Takes back every item written from the position on, sent or still gathered: the stream
  // ends there. The position must be one outputPosition gave while writing.
  void cutOutputBack(uint64_t position);

  static constexpr size_t kOutputBlockBytes = size_t(1) << 16;

 protected:
  KvDbCommonDxfFilerImpl() = default;

  // The code of the current item and its value as a handle, for readReference.
  virtual int currentCode() const = 0;
  virtual KvDbHandle referenceValue() = 0;

  KvDbObjectId resolveOwnership(KvDb::DxfValueKind kind, KvDbObjectId id);
  bool writesUtf8() const { return version_ >= KvDb::kDwgAC701a; }
  // The text as UTF-8 into out (zero-terminated). A text that is not valid Unicode is never
  // written as it is: each bad unit becomes U+FFFD, and the host hears which record and group.
  void encodeUtf8(int code, std::u16string_view units, KvArray<char>& out);
  // The record being written, for those messages: its name (group 0) and handle (5 or 105).
  void noteRecord(int code, const KvString& name) {
    if (code == 0) noteRecordName(name);
  }
  void noteHandle(int code, KvDbHandle handle) {
    if (code == 5 || code == 105) recordHandle_ = handle;
  }

  // Reading goes through the buffered reader, after the gathered items are sent (none are kept
  // while the reader is attached); writing through out_. Switching from reading to writing
  // puts the stream back at tell().
  KvDxfStreamReader& input() { return reader_.isAttached() ? reader_ : attachInput(); }
  // The reader while it is attached, else null: for a step that leaves attaching to a slower one.
  KvDxfStreamReader* attachedInput() { return reader_.isAttached() ? &reader_ : nullptr; }
  KvStreamBuf& output() { return stream_ && !reader_.isAttached() ? *stream_ : detachInput(); }

  // Each item is made at the end of out_, after the items kept there: startItem drops what an
  // item that failed partway left, so that a failed item writes nothing; finishItem keeps the
  // item and sends out_ unless it is gathered and short of a block.
  void startItem() { out_.shrink(out_.size() - kept_); }
  void finishItem() {
    kept_ = out_.size();
    if (!gathering_ || kept_ >= kOutputBlockBytes || reader_.isAttached()) sendOutput();
  }
  KvDxfItemText out_;
  // Raises eInvalidGroupCode for a code outside 16 bits.
  static void checkCode(int code);

  KvDb::DwgVersion version_ = KvDb::kDwgAC1032;
  int32_t maintenanceRelease_ = 55;

 private:
  KvDxfStreamReader& attachInput();
  KvStreamBuf& detachInput();
  void noteRecordName(const KvString& name);
  // Writes the kept items to the stream; out_ is empty afterwards, whether the write succeeds
  // or raises.
  void sendOutput();

  KvStreamBufPtr stream_;
  KvDxfStreamReader reader_;
  KvCodePage codePage_ = kvCodePageUndefined;
  // The record's name as plain text when it is short and ASCII, as nearly every name is: every
  // record passes here, and a shared copy of its name would count its sharing up and down.
  // Any other name is kept whole, in recordName_.
  static constexpr size_t kPlainRecordName = 32;
  char plainRecordName_[kPlainRecordName];
  uint8_t plainRecordNameLength_ = 0;
  KvString recordName_;
  KvDbHandle recordHandle_;
  size_t kept_ = 0;
  bool gathering_ = false;
};

#endif  // KV_DB_COMMON_DXF_FILER_IMPL_H
