// The shared base of the DXF file filers: the file they work on and the rules for references.
#pragma once

#include <cstdint>
#include <string>

#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDxfStreamReader.h"
#include "KvStreamBuf.h"

// What the ownership rules ask of the run that drives a filer (the DXF loader or writer), in
// handles. A loader answers the object it is reading and keeps the owners; a writer queues the
// owned objects it must write later in the OBJECTS section.
class KvDbDxfReferenceSink {
 public:
  virtual ~KvDbDxfReferenceSink() = default;
  // The object being read; null when none.
  virtual KvDbHandle currentObject() const = 0;
  // Null when the object has no owner yet.
  virtual KvDbHandle ownerOf(KvDbHandle object) const = 0;
  virtual void setOwner(KvDbHandle object, KvDbHandle owner) = 0;
  virtual void queueOwnedObject(KvDbHandle object) = 0;
};

// A filer reads or writes one file through one stream. Until a run is attached the filer has no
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

  // Lines read so far in text files; the loader restores it after a seek.
  virtual uint64_t lineCount() const;
  virtual void setLineCount(uint64_t count);

  // The file of the run, set before the first item is read or written. The filer holds a
  // reference to the stream; reading buffers ahead of tell() in the stream.
  void attachStream(KvStreamBuf* stream);
  KvStreamBuf* stream() const { return stream_.get(); }
  void setFileVersion(KvDb::DwgVersion version, int32_t maintenanceRelease);
  // The drawing's code page (DWGCODEPAGE): the code page of text in files before version 26.
  void setDrawingCodePage(KvCodePage codePage) { codePage_ = codePage; }
  KvCodePage drawingCodePage() const { return codePage_; }
  // Null: references are read and written without ownership rules. The sink must outlive the
  // filer's use.
  void setReferenceSink(KvDbDxfReferenceSink* sink) { sink_ = sink; }

  // The current item's value as a reference. An ownership code makes the object being read the
  // owner of the referenced object unless that has an owner already; a null handle changes
  // nothing.
  KvDbHandle readReference();
  // Writes a reference; an ownership code queues the referenced object for writing unless the
  // handle is null.
  void writeReference(int code, KvDbHandle handle);

 protected:
  KvDbCommonDxfFilerImpl() = default;

  // The code of the current item and its value as a handle, for readReference.
  virtual int currentCode() const = 0;
  virtual KvDbHandle referenceValue() = 0;

  KvDbHandle resolveOwnership(KvDb::DxfValueKind kind, KvDbHandle handle);
  bool writesUtf8() const { return version_ >= KvDb::kDwgAC701a; }

  // Reading goes through the buffered reader; writing directly to the stream, one call per
  // item. Switching from reading to writing puts the stream back at tell().
  KvDxfStreamReader& input();
  KvStreamBuf& output();
  // Raises eInvalidGroupCode for a code outside 16 bits.
  static void checkCode(int code);

  KvDb::DwgVersion version_ = KvDb::kDwgAC1032;
  int32_t maintenanceRelease_ = 55;

 private:
  KvStreamBufPtr stream_;
  KvDxfStreamReader reader_;
  KvCodePage codePage_ = kvCodePageUndefined;
  KvDbDxfReferenceSink* sink_ = nullptr;
};
