// The shared base of the DXF file filers: the file they work on and the rules for references.
#ifndef KV_DB_COMMON_DXF_FILER_IMPL_H
#define KV_DB_COMMON_DXF_FILER_IMPL_H

#include <string_view>

#include <cstdint>
#include <string>

#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDxfStreamReader.h"
#include "KvStreamBuf.h"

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
  void noteRecord(int code, const KvString& name);
  void noteHandle(int code, KvDbHandle handle);

  // Reading goes through the buffered reader; writing directly to the stream, one call per
  // item. Switching from reading to writing puts the stream back at tell().
  KvDxfStreamReader& input() { return reader_.isAttached() ? reader_ : attachInput(); }
  KvStreamBuf& output() { return stream_ && !reader_.isAttached() ? *stream_ : detachInput(); }
  // Raises eInvalidGroupCode for a code outside 16 bits.
  static void checkCode(int code);

  KvDb::DwgVersion version_ = KvDb::kDwgAC1032;
  int32_t maintenanceRelease_ = 55;

 private:
  KvDxfStreamReader& attachInput();
  KvStreamBuf& detachInput();

  KvStreamBufPtr stream_;
  KvDxfStreamReader reader_;
  KvCodePage codePage_ = kvCodePageUndefined;
  KvString recordName_;
  KvDbHandle recordHandle_;
};

#endif  // KV_DB_COMMON_DXF_FILER_IMPL_H
