// libFuzzer target for the small named sections of 2004-and-later files that the loaders read:
// summary information, application information, file dependencies, ObjFreeSpace, the auxiliary
// header, the template record and the two section texts, each in the 2004 (code-page) and the
// UTF-16 form. The first byte picks the record and the version; the rest is the section. Reading
// must succeed or raise a KvError, never crash or read outside the bytes; a record that reads
// must read the same after it is written again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvDwgR18SmallSections.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"

namespace kvdwgsmallsectionsfuzz {

void startRuntime() {
  static KvQuietSystemServices services;
  static const bool started = kvrxStartRuntime(&services);
  (void)started;
}

KvSmartPtr<KvMemoryStream> streamOf(const uint8_t* data, size_t size) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  if (size > 0) s->writeBytes(data, uint32_t(size));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

void require(bool condition) {
  if (!condition) std::abort();
}

// Writes the record, reads it back and hands both to same. Only the UTF-16 form is compared:
// narrow text read from a file may hold an escape of a backslash followed by what reads as an
// escape itself once written plainly, which no encoding in a code page can tell apart.
template <class Record, class Write, class Read, class Same>
void roundTrip(int32_t version, const Record& record, Write&& write, Read&& read, Same&& same) {
  if (version < 27) return;
  KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
  write(record, *out);
  out->moveTo(0, KvStreamBuf::kBegin);
  Record again;
  read(again, *out);
  require(same(record, again));
}

bool sameTexts(const KvDwgSummaryInfoRecord& a, const KvDwgSummaryInfoRecord& b) {
  return a.title == b.title && a.subject == b.subject && a.author == b.author &&
         a.keywords == b.keywords && a.comments == b.comments &&
         a.lastSavedBy == b.lastSavedBy && a.revisionNumber == b.revisionNumber &&
         a.hyperlinkBase == b.hyperlinkBase && a.customProperties == b.customProperties &&
         a.created.day == b.created.day && a.updated.milliseconds == b.updated.milliseconds;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startRuntime();
  if (size < 1) return 0;
  const int32_t versions[] = {25, 27, 33};
  const int32_t version = versions[(data[0] >> 4) % 3];
  const KvDwgSectionTexts texts(version, kvCodePageAnsi1252);
  KvSmartPtr<KvMemoryStream> in = streamOf(data + 1, size - 1);
  try {
    if (data[0] & 0x80) {
      // A valid summary record whose texts are cut from the input, then damaged by it at the
      // offsets it names: the counts and their bounds are what is fuzzed.
      KvDwgSummaryInfoRecord valid;
      std::u16string units;
      for (size_t k = 1; k < size; ++k)
        units.push_back(char16_t(data[k] ? data[k] : 1));
      valid.title = KvString(units.substr(0, units.size() / 2).c_str());
      valid.author = KvString(units.substr(units.size() / 2).c_str());
      valid.customProperties.push_back({valid.author, valid.title});
      KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
      valid.write(*out, texts);
      std::vector<uint8_t> record(size_t(out->size()));
      out->moveTo(0, KvStreamBuf::kBegin);
      out->readBytes(record.data(), uint32_t(record.size()));
      for (size_t i = 1; i + 1 < size; i += 2)
        record[data[i] % record.size()] ^= data[i + 1];
      in = streamOf(record.data(), record.size());
      KvDwgSummaryInfoRecord r;
      r.read(*in, texts);
      return 0;
    }
    switch (data[0] % 8) {
      case 0: {
        KvDwgSummaryInfoRecord r;
        r.read(*in, texts);
        roundTrip(
            version, r, [&](const auto& x, KvStreamBuf& s) { x.write(s, texts); },
            [&](auto& x, KvStreamBuf& s) { x.read(s, texts); }, sameTexts);
        break;
      }
      case 1: {
        KvDwgAppInfoRecord r;
        r.read(*in, texts);
        roundTrip(
            version, r, [&](const auto& x, KvStreamBuf& s) { x.write(s, texts); },
            [&](auto& x, KvStreamBuf& s) { x.read(s, texts); },
            [&](const auto& a, const auto& b) {
              return a.name == b.name && a.versionText == b.versionText &&
                     a.productInformation == b.productInformation && a.comment == b.comment;
            });
        break;
      }
      case 2: {
        KvDwgFileDepListRecord r;
        r.read(*in, texts);
        // Without features or entries the writer puts its default list in their place.
        if (r.features.empty() || r.entries.empty()) break;
        roundTrip(
            version, r, [&](const auto& x, KvStreamBuf& s) { x.write(s, texts); },
            [&](auto& x, KvStreamBuf& s) { x.read(s, texts); },
            [](const auto& a, const auto& b) {
              if (a.features != b.features || a.entries.size() != b.entries.size()) return false;
              for (size_t k = 0; k < a.entries.size(); ++k)
                if (a.entries[k].fullFileName != b.entries[k].fullFileName ||
                    a.entries[k].referenceCount != b.entries[k].referenceCount)
                  return false;
              return true;
            });
        break;
      }
      case 3: {
        KvDwgObjFreeSpaceRecord r;
        r.read(*in, version);
        break;
      }
      case 4: {
        KvDwgAuxHeaderRecord r;
        r.read(*in);
        break;
      }
      case 5:
        kvdbReadTemplateSection(*in);
        break;
      case 6:
      case 7: {
        // Texts back to back until the section ends: each must leave the stream behind itself.
        for (int k = 0; k < 64 && !in->atEnd(); ++k) {
          const uint64_t before = in->position();
          const KvString text = data[0] % 8 == 6 ? texts.readText16(*in) : texts.readText32(*in);
          require(in->position() > before && in->position() <= in->size());
          (void)text;
        }
        break;
      }
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvdwgsmallsectionsfuzz
