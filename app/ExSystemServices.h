#ifndef EX_SYSTEM_SERVICES_H
#define EX_SYSTEM_SERVICES_H

#include <cstdarg>
#include <cstdint>

#include "KvCodePageTable.h"
#include "KvRxSystemServices.h"

// The host's file, message and environment operations. Queries never raise: they answer false
// or -1. Paths are converted as by kvHostPath ("\" is a separator). May be called from any
// thread; the environment operations are serialised among themselves.
//
// Reference counting stays abstract: the concrete host object supplies it.
class RxSystemServicesImpl : public KvRxSystemServices {
 public:
  // The system code page comes from a Windows ANSI code page through ansiCodePageToCodePage.
  // This platform has none of its own, so the default is the one behind the runtime's setting
  // (kvrxSystemCodePage), never the machine's locale.
  RxSystemServicesImpl();
  explicit RxSystemServicesImpl(uint32_t ansiCodePage);

  // A KvWrFileBuf when the access has the write flag (read and write included), otherwise a
  // KvRdFileBuf; opened with the arguments. An empty name raises eNoFileName; the stream's open
  // errors pass through.
  KvSmartPtr<KvStreamBuf> createFile(const KvString& fileName, uint32_t access, uint32_t shareMode,
                                     uint32_t creation) override;
  // Whether the entry exists, is not a folder and allows the access (read, write, both, or
  // mere existence without flags). A name beginning with "rx:" names a runtime resource, not a
  // file: false without asking the file system.
  bool accessFile(const KvString& fileName, uint32_t access) override;
  // Seconds since 1970-01-01 UTC; -1 when the entry cannot be examined. The creation time is
  // the birth time where the file system keeps one, else the modification time.
  int64_t fileCreationTime(const KvString& fileName) override;
  int64_t fileModificationTime(const KvString& fileName) override;
  // Bytes; -1 when there is no such entry or it is a folder.
  int64_t fileSize(const KvString& fileName) override;
  // Codes 0 to 900 are the message table's texts, formatted with the arguments when given;
  // any other code gives "Unknown message (code: <code>)".
  KvString formatMessageV(uint32_t code, va_list* args) override;
  KvCodePage systemCodePage() override;
  // eOk with the value, or eKeyNotFound with the value untouched.
  KvResult getEnvVar(const KvString& name, KvString& value) override;
  // For this process only. An empty value removes the variable, as the Windows C runtime does.
  // eCantSetEnvVar for a name the system refuses (empty, or with "=").
  KvResult setEnvVar(const KvString& name, const KvString& value) override;

  // The code page id of a Windows ANSI code page; 0 ("undefined") for one without a row.
  static KvCodePage ansiCodePageToCodePage(uint32_t ansiCodePage);

 private:
  KvCodePage systemCodePage_;
};

// The class the host derives its services object from.
class ExSystemServices : public RxSystemServicesImpl {
 public:
  using RxSystemServicesImpl::RxSystemServicesImpl;
};

#endif  // EX_SYSTEM_SERVICES_H
