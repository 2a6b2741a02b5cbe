// The texts of the small named sections as the DWG controllers read and write them on their
// stream. One encoding serves all (KvDwgSectionTexts): its 2004 form in the drawing's code page,
// and the UTF-16 form that the 2007 format brought and the 2010 and later formats kept.
#include "KvDwgFileController.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileLoader.h"
#include "KvDwgR21FileWriter.h"
#include "KvDwgR24FileLoader.h"
#include "KvDwgR24FileWriter.h"
#include "KvRaise.h"

namespace {

KvDwgSectionTexts narrowForm(int32_t codePage) {
  return KvDwgSectionTexts(KvDb::kDwgAC1018, KvCodePage(codePage));
}

// UTF-16 needs no code page.
KvDwgSectionTexts wideForm() { return KvDwgSectionTexts(KvDb::kDwgAC1021, kvCodePageUndefined); }

}  // namespace

KvStreamBuf& KvDwgFileController::textStream() const {
  if (!stream_) kvThrowError(eNullPtr);
  return *stream_;
}

KvString KvDwgFileController::readString16() {
  return narrowForm(drawingCodePage()).readText16(textStream());
}

KvString KvDwgFileController::readString32() {
  return narrowForm(drawingCodePage()).readText32(textStream());
}

void KvDwgFileController::writeString16(const KvString& text) {
  narrowForm(drawingCodePage()).writeText16(textStream(), text);
}

void KvDwgFileController::writeString32(const KvString& text) {
  narrowForm(drawingCodePage()).writeText32(textStream(), text);
}

KvString KvDwgR21FileLoader::readString16() { return wideForm().readText16(textStream()); }

KvString KvDwgR21FileLoader::readString32() { return wideForm().readText32(textStream()); }

// The 2010 and later formats read their texts as 2007 files do.
KvString KvDwgR24FileLoader::readString16() { return wideForm().readText16(textStream()); }

KvString KvDwgR24FileLoader::readString32() { return wideForm().readText32(textStream()); }

void KvDwgR21FileWriter::writeString16(const KvString& text) {
  wideForm().writeText16(textStream(), text);
}

void KvDwgR21FileWriter::writeString32(const KvString& text) {
  wideForm().writeText32(textStream(), text);
}

void KvDwgR24FileWriter::writeString16(const KvString& text) {
  wideForm().writeText16(textStream(), text);
}

void KvDwgR24FileWriter::writeString32(const KvString& text) {
  wideForm().writeText32(textStream(), text);
}
