// Filers over memory streams for the DXF filer tests.
#ifndef KV_DXF_TEST_FILES_H
#define KV_DXF_TEST_FILES_H

#include <string>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvMemoryStream.h"

// The filer classes are registered for the whole test program; kept for call sites.
void kvTestRegisterDxfFilerClasses();

// The bytes written to a stream so far.
std::string kvTestStreamBytes(KvStreamBuf& stream);

// A memory stream holding the bytes, positioned at its start.
KvSmartPtr<KvMemoryStream> kvTestStreamOf(const std::string& bytes);

template <class Filer>
KvSmartPtr<Filer> kvTestFiler(KvStreamBuf* stream, KvDb::DwgVersion version,
                              KvCodePage codePage = KvCodePage(30)) {
  kvTestRegisterDxfFilerClasses();
  KvSmartPtr<Filer> filer = Filer::createInstance();
  filer->attachStream(stream);
  filer->setFileVersion(version, 0);
  filer->setDrawingCodePage(codePage);
  return filer;
}

#endif  // KV_DXF_TEST_FILES_H
