#include "AcisSubtype.h"

#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvError.h"
#include "KvGeSurface.h"

namespace ACIS {

std::unique_ptr<KvGeSurface> SUBTYPE_OBJECT::geSurface() const { return nullptr; }

int32_t countFullSubtypes(const RawTokenList& raw) {
  int32_t count = 0;
  const auto& t = raw.tokens;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i].kind == kTagSubtypeStart && !equalsNoCase(t[i + 1].text, "ref")) ++count;
  return count;
}

SUBTYPE_OBJECT* readSubtypeByName(File& document, AUXStreamIn& in) {
  in.readSubtypeStart();
  const std::string name = in.readIdentifier();
  if (equalsNoCase(name, "ref")) {
    const int32_t number = in.readInt32();
    in.readSubtypeEnd();
    return document.subtypeFor(number);
  }
  std::unique_ptr<SUBTYPE_OBJECT> created = createSubtype(&document, name);
  if (!created) throw ABException(5, "subtype " + name + " kept as tokens");
  if (dynamic_cast<SubUnknown*>(created.get()) && document.auditSink())
    document.auditSink()->reportFlagged("Unknown SubEntity " + name);
  SUBTYPE_OBJECT* subtype = document.addSubtype(std::move(created));
  document.numberSubtype(subtype);
  if (in.version() < 21200)
    subtype->prepareOldVersion();
  else
    subtype->readPrefix(in);
  subtype->readFields(in);
  if (in.version() >= 21500) subtype->readSuffix(in);
  in.readSubtypeEnd();
  return subtype;
}

void writeSubtype(SUBTYPE_OBJECT* subtype, AUXStreamOut& out) {
  out.writeSubtypeStart();
  if (!subtype) {
    out.writeSubtypeEnd();
    return;
  }
  if (subtype->writeNumber < 0) {
    subtype->beforeWrite(out);
    out.writeIdentifier(subtype->subtypeName(out.version()));
    File* document = subtype->document();
    subtype->writeNumber = document ? document->nextWriteSubtypeNumber(subtype) : 0;
    subtype->writePrefix(out);
    subtype->writeFields(out);
    if (out.version() >= 21500) subtype->writeSuffix(out);
  } else {
    out.writeIdentifier("ref");
    out.writeInt32(subtype->writeNumber);
  }
  out.writeSubtypeEnd();
}

SUBTYPE_OBJECT* readSubtypeField(File* document, AUXStreamIn& in, RawTokenList& raw) {
  raw.tokens.clear();
  const AUXStreamIn::Mark start = in.mark();
  readRawSubtype(in, raw);
  if (!document) return nullptr;
  const AUXStreamIn::Mark end = in.mark();
  const int32_t full = countFullSubtypes(raw);
  const size_t before = document->subtypeNumberCount();
  if (document->subtypesUnderstood()) {
    in.restore(start);
    try {
      SUBTYPE_OBJECT* subtype = readSubtypeByName(*document, in);
      if (subtype && in.position() == end.position &&
          document->subtypeNumberCount() == before + size_t(full)) {
        in.restore(end);
        return subtype;
      }
    } catch (const ABException& e) {
      // What a strict sink refuses ends the read; anything else leaves the tokens to stand.
      if (e.code() == 11) throw;
    } catch (const KvError&) {
    }
    document->truncateSubtypeNumbers(before);
    in.restore(end);
  }
  document->addKeptSubtypes(full);
  return nullptr;
}

void writeSubtypeField(File* document, SUBTYPE_OBJECT* subtype, const RawTokenList& raw,
                       int32_t readVersion, AUXStreamOut& out) {
  if (subtype && document && (raw.tokens.empty() || document->writesSubtypeObjects(out))) {
    writeSubtype(subtype, out);
    return;
  }
  if (readVersion != 0 && readVersion != out.version())
    throw ABException(10, "subtype kept as tokens of another version");
  out.writeRawTokens(raw);
}

}  // namespace ACIS
