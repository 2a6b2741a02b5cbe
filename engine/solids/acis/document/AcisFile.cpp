#include "AcisFile.h"
#include "AcisOldVersionConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "AcisBrepViews.h"
#include "AcisTolerances.h"
#include "AcisTransformValue.h"
#include "AcisVertexEdges.h"
#include "KvError.h"

namespace ACIS {

namespace {

constexpr size_t kTagSize = 15;
constexpr char kAcisBinaryTag[] = "ACIS BinaryFile";
constexpr char kAsmBinaryTag[] = "ASM BinaryFile4";
constexpr char kProduct[] = "Kestrel Vector Guild ACIS Builder";

TableRecord* asTable(ENTITY* e) { return dynamic_cast<TableRecord*>(e); }

ENTITY* linkOfKind(ENTITY* record, size_t fieldIndex, RecordClass kind) {
  ENTITY* target = linkOf(record, fieldIndex);
  return target && target->isA(kind) ? target : nullptr;
}

}  // namespace

File::File() { clear(); }

File::~File() = default;

bool File::isSupportedVersion(int32_t v) {
  if (v >= 105 && v <= 1100) return true;
  switch (v) {
    case 20800:
    case 21200:
    case 21500:
    case 21600:
    case 21700:
    case 21800:
    case 22300:
      return true;
    default:
      return false;
  }
}

void File::clear() {
  sink_ = nullptr;
  streamOption = 1;
  header = SatHeader();
  views_.clear();
  // The id lists go with the records: kept, they would give the ids of the deleted records to
  // whatever records fill those positions next.
  subentityIds_.clear();
  faceIds_.clear();
  edgeIds_.clear();
  vertexIds_.clear();
  records_.clear();
  records_.reserve(512);
  subtypes_.clear();
  subtypeNumbers_.clear();
  subtypesUnderstood_ = true;
  writeSubtypeCounter_ = 0;
  writeNumbered_.clear();
  readBinary = false;
  version = 400;
  recordCountRead = 0;
  bodyCountRead = 1;
  headerFlag = 0;
}

int32_t File::addRecord(std::unique_ptr<ENTITY> record) {
  record->setDocument(this);
  record->setIndex(int32_t(records_.size()));
  records_.push_back(std::move(record));
  return int32_t(records_.size() - 1);
}

void File::deleteRecord(ENTITY* record) {
  const auto at = std::find_if(records_.begin(), records_.end(),
                               [&](const std::unique_ptr<ENTITY>& r) { return r.get() == record; });
  if (at == records_.end()) return;
  views_.erase(record);
  subentityIds_.erase(record);
  // The subentity lists name records by position: those after the deleted one move down with
  // it, and an id of the deleted record names nothing, so that every other id keeps its record.
  const int32_t gone = int32_t(at - records_.begin());
  for (std::vector<int32_t>* list : {&faceIds_, &edgeIds_, &vertexIds_})
    for (int32_t& index : *list)
      index = index == gone ? -1 : index > gone ? index - 1 : index;
  records_.erase(at);
  renumber();
}

void File::replaceRecord(ENTITY* old, ENTITY* replacement) {
  // A record's index is its position while the list is numbered; the search is the fallback.
  const auto find = [&](ENTITY* record) {
    const int32_t at = record ? record->index() : -1;
    if (at >= 0 && size_t(at) < records_.size() && records_[size_t(at)].get() == record)
      return records_.begin() + at;
    return std::find_if(records_.begin(), records_.end(),
                        [&](const std::unique_ptr<ENTITY>& r) { return r.get() == record; });
  };
  auto from = find(replacement);
  auto to = find(old);
  if (from == records_.end() || to == records_.end() || from == to) return;
  views_.erase(old);
  subentityIds_.erase(old);
  size_t f = size_t(from - records_.begin()), t = size_t(to - records_.begin());
  std::unique_ptr<ENTITY> moved = std::move(*from);
  records_.erase(from);
  if (t > f) --t;
  records_[t] = std::move(moved);
  // Only the slot taken and the records after the one moved change their positions (none
  // when it came from the end, as new records do).
  records_[t]->setIndex(int32_t(t));
  for (; f < records_.size(); ++f)
    if (records_[f]) records_[f]->setIndex(int32_t(f));
}

ENTITY* File::recordAt(int32_t index) const {
  if (index < 0 || size_t(index) >= records_.size()) return nullptr;
  return records_[size_t(index)].get();
}

SUBTYPE_OBJECT* File::addSubtype(std::unique_ptr<SUBTYPE_OBJECT> subtype) {
  subtypes_.push_back(std::move(subtype));
  return subtypes_.back().get();
}

SUBTYPE_OBJECT* File::subtypeFor(int32_t number) const {
  if (number < 0 || size_t(number) >= subtypeNumbers_.size()) return nullptr;
  return subtypeNumbers_[size_t(number)];
}

void File::truncateSubtypeNumbers(size_t count) {
  if (count < subtypeNumbers_.size()) subtypeNumbers_.resize(count);
}

void File::addKeptSubtypes(int32_t count) {
  subtypesUnderstood_ = false;
  subtypeNumbers_.insert(subtypeNumbers_.end(), size_t(std::max(count, 0)), nullptr);
}

void File::forgetWriteNumbersFrom(int32_t counter) {
  if (counter < 0 || counter >= writeSubtypeCounter_) return;
  for (size_t i = size_t(counter); i < writeNumbered_.size(); ++i)
    writeNumbered_[i]->writeNumber = -1;
  writeNumbered_.resize(size_t(counter));
  writeSubtypeCounter_ = counter;
}

void File::resetSubtypeNumbers() {
  writeSubtypeCounter_ = 0;
  writeNumbered_.clear();
  for (auto& s : subtypes_)
    s->writeNumber = -1;
}

void File::renumber() {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i]) records_[i]->setIndex(int32_t(i));
}

// ---- reading ---------------------------------------------------------------------------------

bool File::readFromBytes(const uint8_t* data, size_t size, int32_t* word, uint8_t option,
                         ABAuditInfo* sink, bool singleBody, size_t* consumed) {
  if (!data) {
    // No data at all is no document to read: this one stays, and the word tells its version.
    if (word) *word = version;
    if (consumed) *consumed = 0;
    return true;
  }
  clear();
  if (consumed) *consumed = 0;
  if (size <= kTagSize) return true;
  const bool binary = std::memcmp(data, kAcisBinaryTag, kTagSize) == 0 ||
                      std::memcmp(data, kAsmBinaryTag, kTagSize) == 0;
  std::unique_ptr<AUXStreamIn> in;
  if (binary) {
    in = std::make_unique<AUXStreamInBinaryKV>(data + kTagSize, size - kTagSize);
  } else {
    // The version in front decides before any record is read.
    size_t i = 0;
    while (i < kTagSize && (data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r')))
      ++i;
    // A sign is allowed, as the header's own integers allow it.
    bool negative = false;
    if (i + 1 < kTagSize && (data[i] == '+' || data[i] == '-') && data[i + 1] >= '0' &&
        data[i + 1] <= '9')
      negative = data[i++] == '-';
    int64_t value = 0xFFFFFF;
    if (i < kTagSize && data[i] >= '0' && data[i] <= '9') {
      value = 0;
      while (i < kTagSize && data[i] >= '0' && data[i] <= '9' && value < 0xFFFFFF)
        value = value * 10 + (data[i++] - '0');
      if (negative) value = -value;
    }
    if (!isSupportedVersion(int32_t(value))) return false;
    in = std::make_unique<AUXStreamInTextKV>(data, size, 400);
  }
  in->optionByte = option;
  readBinary = binary;
  sink_ = sink;
  // Every failure below clears the document rather than leaving the records read until then:
  // their links are unresolved, and a caller that went on with them would follow dangling ones.
  // Damage that link resolution or the name transfer meets ends the read the same way, as
  // false, rather than escaping as an exception; only the failed check (code 11) goes on.
  try {
    const bool ok = readRecords(*in, singleBody);
    sink_ = nullptr;
    if (!ok) {
      clear();
      return false;
    }
  } catch (const ABException& e) {
    sink_ = nullptr;
    clear();
    if (e.code() == 11) throw;
    return false;
  } catch (const KvError&) {
    sink_ = nullptr;
    clear();
    return false;
  }
  if (consumed) *consumed = in->position() + (binary ? kTagSize : 0);
  if (word) *word = version | (binary ? kWordBinary : kWordText);
  return true;
}

bool File::read(const uint8_t* data, size_t size, int32_t* word, uint8_t option) {
  try {
    return readFromBytes(data, size, word, option, nullptr, false);
  } catch (...) {
    return false;
  }
}

bool File::write(std::string& out, int32_t word, uint8_t option) {
  try {
    writeToBytes(out, word, option, nullptr);
    return true;
  } catch (...) {
    return false;
  }
}

bool File::readRecords(AUXStreamIn& in, bool singleBody) {
  int32_t counts[4];
  in.readHeaderCounts(counts);
  version = counts[0];
  recordCountRead = counts[1];
  bodyCountRead = counts[2];
  headerFlag = counts[3];
  if (!isSupportedVersion(version)) return false;
  in.setVersion(version);
  if (version >= 200) {
    header.product = in.readString();
    header.versionText = in.readString();
    header.date = in.readString();
    header.unitsScale = in.readDouble();
    header.firstTolerance = in.readDouble();
    header.secondTolerance = in.readDouble();
  }

  bool numbered = false;
  int32_t bodies = 0;
  std::unordered_set<int32_t> numbers;
  std::vector<int32_t> explicitNumber;
  for (int32_t read = 0; recordCountRead <= 0 || read < recordCountRead; ++read) {
    const int32_t number = in.readRecordNumber();
    const std::string name = in.readIdentifier();
    const std::string lower = toLower(name);
    std::unique_ptr<ENTITY> record;
    bool exact = true;
    if (lower == "asmheader") {
      record = std::make_unique<Attrib_Unknown_AsmHeader>(this);
    } else if ((record = createOtherRecord(this, lower))) {
    } else if (const RecordSchema* schema = findExactSchema(name, lower)) {
      record = std::make_unique<TableRecord>(this, *schema);
    } else {
      if (lower == "end-of-acis-data" || lower == "end-of-asm-data" ||
          lower == "begin-of-acis-history-data")
        break;
      if (sink_ && sink_->strict) sink_->messages.push_back("Reading unknown ENTITY " + name);
      exact = false;
      for (size_t dash = lower.find('-'); dash != std::string::npos && !record;
           dash = lower.find('-', dash + 1))
        if (const RecordSchema* schema = findExactSchema(name.substr(dash + 1), lower.substr(dash + 1)))
          record = std::make_unique<TableRecord>(this, *schema);
      if (!record) record = std::make_unique<UnknownEntity>(this);
    }
    record->unknownPart = std::make_unique<UnknownPart>();
    // A known record keeps its trailing tokens too, rather than dropping them: fields a newer
    // format adds are data of the solid, written back when the version read is written again.
    record->unknownPart->keep = true;
    if (!exact) record->unknownPart->name = name;
    if (sink_) record->setAuditFlag(sink_->strict ? 1 : 0);
    record->setDocument(this);
    record->readFields(in);
    record->unknownPart->readFields(in);
    if (const int32_t kept = countFullSubtypes(record->unknownPart->tokens)) addKeptSubtypes(kept);
    in.skipToRecordEnd();

    if (number != -1) {
      // Numbers only place records; they size nothing, so an implausible one is damage. A number
      // met twice is damage too: sorted in, it would move every later record off its own number
      // and turn their links onto the wrong records.
      if (number < 0 || int64_t(number) > 4 * int64_t(records_.size() + 1) + 16 ||
          !numbers.insert(number).second)
        throw ABException(2, "record number " + std::to_string(number));
      numbered = true;
    }
    explicitNumber.push_back(number);
    if (record->recordClass() == RecordClass::Body && ++bodies > 1 && singleBody) return false;
    addRecord(std::move(record));
  }

  // A counted document may still end in its marker, which belongs to it: a stream of several
  // documents goes on after it.
  if (recordCountRead > 0) {
    const size_t at = in.position();
    const bool binary105 = in.binary() && version == 105;
    try {
      const std::string marker = in.readIdentifier();
      if (!equalsNoCase(marker, "End-of-ACIS-data") &&
          (binary105 || !equalsNoCase(marker, "End-of-ASM-data")))
        in.seek(at);
    } catch (const KvError& e) {
      if (binary105 && e.resultCode() != eEndOfFile) return false;
      in.seek(at);
    } catch (const ABException&) {
      if (binary105) throw;
      in.seek(at);
    }
  }
  if (records_.empty()) return true;

  if (numbered) {
    // Records sit at their numbers for link resolution; unnumbered ones keep their position.
    int32_t top = 0;
    for (size_t i = 0; i < records_.size(); ++i)
      top = std::max(top, explicitNumber[i] != -1 ? explicitNumber[i] : int32_t(i));
    std::vector<std::unique_ptr<ENTITY>> slots(size_t(top) + 1);
    std::vector<std::unique_ptr<ENTITY>> clashes;
    for (size_t i = 0; i < records_.size(); ++i) {
      const size_t at = size_t(explicitNumber[i] != -1 ? explicitNumber[i] : int32_t(i));
      if (slots[at]) throw ABException(2, "record number " + std::to_string(at) + " used twice");
      slots[at] = std::move(records_[i]);
    }
    records_ = std::move(slots);
  }
  for (auto& r : records_)
    if (r) r->resolveLinks(*this);
  records_.erase(std::remove(records_.begin(), records_.end(), nullptr), records_.end());

  // Bodies first, after an asmheader record that leads.
  const auto from = records_.begin() + (records_.front()->recordClass() == RecordClass::AsmHeader ? 1 : 0);
  std::stable_partition(from, records_.end(), [](const std::unique_ptr<ENTITY>& r) {
    return r->recordClass() == RecordClass::Body;
  });
  if (records_.front()->recordClass() != RecordClass::AsmHeader)
    records_.insert(records_.begin(), std::make_unique<Attrib_Unknown_AsmHeader>(this));
  renumber();
  if (sink_ && sink_->strict) checkConsistency(*sink_);
  rebuildSubentityLists();
  // Names are carried over last, onto the finished list rather than before the check: the check
  // holds what the file gave, and the name records made here are appended and numbered at once.
  if (!referenceRecords.empty()) {
    transferPersistentNames(referenceRecords);
    renumber();
    rebuildSubentityLists();
  }
  return true;
}

// ---- writing ---------------------------------------------------------------------------------

std::string File::headerDate() const {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const KvTimeStamp now = clock ? clock() : KvTimeStamp(KvTimeStamp::kLocalNow);
  int16_t month, day, year, hour, minute, second, ms;
  now.getDate(month, day, year);
  now.getTime(hour, minute, second, ms);
  // Julian day 2440588 (1 January 1970) was a Thursday.
  const int weekday = int((now.julianDay() + 1) % 7);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", kDays[weekday],
                kMonths[std::clamp<int>(month, 1, 12) - 1], day, hour, minute, second, year);
  return text;
}

std::unique_ptr<File> File::downgradedCopy(int32_t target) {
  const std::vector<TableRecord*> listed = collectDowngradeRecords(*this, target);
  if (listed.empty()) return nullptr;
  // The conversion runs on a copy read back from the document's own text, so that the document
  // and every pointer into it stay as they are.
  std::string text;
  writeAsIs(text, 0, streamOption, nullptr);
  auto copy = std::make_unique<File>();
  copy->clock = clock;
  if (!copy->readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                           streamOption, nullptr, false) ||
      copy->recordCount() != recordCount())
    throw ABException(6, "the document could not be copied for version " + std::to_string(target));
  // The list goes by record number: a step replaces records in their own slots, so a listed
  // edge that an earlier face step made tolerant is found again as its replacement.
  std::vector<int32_t> positions;
  for (TableRecord* record : listed)
    positions.push_back(record->index());
  OldVersionConverter converter(*copy);
  for (const int32_t at : positions) {
    auto* record = dynamic_cast<TableRecord*>(copy->recordAt(at));
    if (!record) continue;
    if (record->isA(RecordClass::Edge))
      converter.convertEdge(*record, nullptr, true);
    else if (record->isA(RecordClass::Face))
      converter.convertFace(*record);
  }
  converter.closeRemovedSlots();
  return copy;
}

void File::writeToBytes(std::string& out, int32_t word, uint8_t option, ABAuditInfo* sink) {
  int32_t target = word & kWordVersionMask;
  if (target == 0) target = version;
  if (!isSupportedVersion(target)) throw ABException(5, "version " + std::to_string(target));
  if (std::unique_ptr<File> copy = downgradedCopy(word & kWordVersionMask))
    return copy->writeAsIs(out, word, option, sink);
  writeAsIs(out, word, option, sink);
}

void File::writeAsIs(std::string& out, int32_t word, uint8_t option, ABAuditInfo* sink) {
  int32_t target = word & kWordVersionMask;
  if (target == 0) target = version;
  const bool binary = (word & kWordBinary) != 0;
  const bool numbers = (uint32_t(word) & kWordNumbers) != 0;

  std::string bytes;
  if (binary) bytes.append(target >= 22300 ? kAsmBinaryTag : kAcisBinaryTag, kTagSize);
  std::unique_ptr<AUXStreamOut> writer;
  if (binary)
    writer = std::make_unique<AUXStreamOutBinaryKV>(bytes, target, header.firstTolerance);
  else
    writer = std::make_unique<AUXStreamOutTextKV>(bytes, target, header.firstTolerance);
  writer->optionByte = option;
  writeThrough(*writer, numbers, sink);
  writer.reset();
  out += bytes;
}

void File::writeWithStream(AUXStreamBufKVOutImpl& adapter, uint8_t option, int32_t target,
                           ABAuditInfo* sink, bool withHeader) {
  if (target < 1) target = version;
  if (!isSupportedVersion(target)) throw ABException(5, "version " + std::to_string(target));
  if (std::unique_ptr<File> copy = downgradedCopy(target)) {
    AUXStreamOutBinaryKV writer(adapter, target, copy->header.firstTolerance);
    writer.optionByte = option;
    copy->writeThrough(writer, false, sink, withHeader);
    writer.endTextBlock();
    return;
  }
  AUXStreamOutBinaryKV writer(adapter, target, header.firstTolerance);
  writer.optionByte = option;
  writeThrough(writer, false, sink, withHeader);
  writer.endTextBlock();
}

namespace {

void copyTolerances(const FieldValue& from, FieldValue& to) {
  std::copy(std::begin(from.numbers), std::end(from.numbers), to.numbers);
  std::copy(std::begin(from.pending), std::end(from.pending), to.pending);
}

}  // namespace

void File::writeThrough(AUXStreamOut& writer, bool numbers, ABAuditInfo* sink, bool withHeader) {
  // Records hold their written numbers while the write runs; positions again afterwards,
  // whichever way it ends.
  struct Restore {
    File& file;
    ~Restore() {
      file.renumber();
      file.resetSubtypeNumbers();
      file.sink_ = nullptr;
    }
  } restore{*this};
  resetSubtypeNumbers();
  sink_ = sink;
  // Tolerant vertices of an older document take the tolerances of the newer target, estimated
  // for the write; their own values come back afterwards, so the document is as it was.
  struct Tolerances {
    std::vector<std::pair<TableRecord*, FieldValue>> kept;
    ~Tolerances() {
      for (auto& k : kept)
        copyTolerances(k.second, k.first->field(field::kTvertexTolerances));
    }
  } tolerances;
  const int32_t target = writer.version();
  if (target >= 21200 && version < target)
    for (const std::unique_ptr<ENTITY>& r : records_) {
      if (r->recordClass() != RecordClass::Tvertex) continue;
      auto* tvertex = asTable(r.get());
      const FieldValue& v = tvertex->field(field::kTvertexTolerances);
      tolerances.kept.emplace_back(tvertex, FieldValue());
      FieldValue& copy = tolerances.kept.back().second;
      copyTolerances(v, copy);
      setLaterPending(*tvertex, true);
      try {
        tvertexTolerance(*tvertex, target);
      } catch (const ABException&) {
        // Geometry that gives no estimate (a vertex without point, an edge without curve)
        // leaves the vertex as it was read: its later values stay pending, which the target
        // writes as such, rather than the whole solid failing to save.
        copyTolerances(copy, tvertex->field(field::kTvertexTolerances));
      }
    }
  writeRecords(writer, numbers, withHeader);
}

namespace {

// Versions 1.05 and 1.06 have no wire link in the shell: a body whose first shell holds only
// wires is written with its wire as the body's own, without the lump and the shell. The links
// changed for that are put back when the write ends, however it ends.
class BodyWiresForOldVersions {
 public:
  BodyWiresForOldVersions(std::vector<ENTITY*>& list, int32_t target) {
    if (target > 106) return;
    std::vector<ENTITY*> leftOut;
    for (ENTITY* body : list) {
      if (!body->isA(RecordClass::Body)) continue;
      ENTITY* lump = linkOf(body, field::kBodyLump);
      ENTITY* shell = lump ? linkOf(lump, field::kLumpShell) : nullptr;
      if (!shell || !shell->isA(RecordClass::Shell) || linkOf(shell, field::kShellFace)) continue;
      ENTITY* wire = linkOf(shell, field::kShellWire);
      if (!wire || !wire->isA(RecordClass::Wire)) continue;
      TableRecord& b = *asTable(body);
      TableRecord& w = *asTable(wire);
      bodies_.push_back({&b, lump, linkOf(body, field::kBodyWire)});
      wires_.push_back({&w, linkOf(wire, field::kWireOwner)});
      leaveOut(lump, list, leftOut);
      leaveOut(shell, list, leftOut);
      b.field(field::kBodyLump).ref.set(nullptr);
      b.field(field::kBodyWire).ref.set(wire);
      w.field(field::kWireOwner).ref.set(body);
    }
    if (leftOut.empty()) return;
    std::unordered_set<ENTITY*> out(leftOut.begin(), leftOut.end());
    list.erase(std::remove_if(list.begin(), list.end(), [&](ENTITY* r) { return out.count(r) != 0; }),
               list.end());
  }
  ~BodyWiresForOldVersions() {
    for (const BodyLinks& b : bodies_) {
      b.body->field(field::kBodyLump).ref.set(b.lump);
      b.body->field(field::kBodyWire).ref.set(b.wire);
    }
    for (const WireLinks& w : wires_)
      w.wire->field(field::kWireOwner).ref.set(w.owner);
  }
  BodyWiresForOldVersions(const BodyWiresForOldVersions&) = delete;
  BodyWiresForOldVersions& operator=(const BodyWiresForOldVersions&) = delete;

 private:
  // The record and its attribute chain leave the write list; the chain is walked at most once
  // around, whatever its links.
  static void leaveOut(ENTITY* record, const std::vector<ENTITY*>& list,
                       std::vector<ENTITY*>& leftOut) {
    leftOut.push_back(record);
    std::unordered_set<ENTITY*> met;
    ENTITY* a = record->attributes.resolved() ? record->attributes.get() : nullptr;
    for (; a && met.size() <= list.size() && met.insert(a).second;
         a = linkOf(a, field::kAttribNext)) {
      if (a->recordClass() != RecordClass::Attrib) throw ABException(13, "attribute expected");
      leftOut.push_back(a);
    }
  }

  struct BodyLinks {
    TableRecord* body;
    ENTITY* lump;
    ENTITY* wire;
  };
  struct WireLinks {
    TableRecord* wire;
    ENTITY* owner;
  };
  std::vector<BodyLinks> bodies_;
  std::vector<WireLinks> wires_;
};

}  // namespace

void File::writeRecords(AUXStreamOut& out, bool numbers, bool withHeader) {
  const int32_t target = out.version();
  renumber();
  std::vector<ENTITY*> list;
  list.reserve(records_.size());
  for (auto& r : records_)
    list.push_back(r.get());
  const BodyWiresForOldVersions wires(list, target);
  // Records left out of the write keep no number, so links to them are written as none.
  for (auto& r : records_)
    r->setIndex(-1);
  int32_t n = 0;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](ENTITY* r) {
                              return r->recordClass() == RecordClass::AsmHeader && target < 20800;
                            }),
             list.end());
  for (ENTITY* r : list)
    r->setIndex(n++);
  if (withHeader) writeHeader(out, list);
  for (ENTITY* r : list) {
    if (numbers) out.writeRecordNumber(r->index());
    r->writeRecord(out);
  }
  out.writeIdentifier(target < 21800 ? "End-of-ACIS-data" : "End-of-ASM-data");
  out.newLine();
}

void File::writeHeader(AUXStreamOut& out, const std::vector<ENTITY*>& list) {
  const int32_t target = out.version();
  // The counts are always those of the records written: a split writes documents of their own
  // (one per body), so no mode keeps the counts read.
  int32_t records = int32_t(list.size());
  int32_t bodies = bodyCountRead;
  for (size_t p = 0; p < list.size(); ++p)
    if (list[p]->recordClass() == RecordClass::Body) bodies = int32_t(p) + 1;
  if (out.binary() && target != 105) records = 0;
  out.writeHeaderCounts(target, records, bodies);
  out.newLine();
  if (target < 200) return;
  char versionText[64];
  std::snprintf(versionText, sizeof versionText, "ACIS %d.%02d NT", target / 100, target % 100);
  out.writeString(kProduct);
  out.writeString(versionText);
  out.writeString(headerDate());
  out.newLine();
  out.writeDouble(header.unitsScale);
  out.writeDouble(header.firstTolerance);
  out.writeDouble(header.secondTolerance);
  out.newLine();
}

// ---- subentity ids and queries ---------------------------------------------------------------

void File::rebuildSubentityLists() {
  faceIds_.clear();
  edgeIds_.clear();
  vertexIds_.clear();
  subentityIds_.clear();
  const size_t bound = records_.size() + 1;
  auto number = [&](ENTITY* e, std::vector<int32_t>& list) {
    if (e && e->index() >= 0 && subentityIds_.emplace(e, int32_t(list.size()) + 1).second)
      list.push_back(e->index());
  };
  auto loopEdges = [&](ENTITY* first) {
    ENTITY* c = first;
    for (size_t steps = 0; c && steps < bound; ++steps) {
      if (ENTITY* edge = linkOfKind(c, field::kCoedgeEdge, RecordClass::Edge)) {
        number(edge, edgeIds_);
        ENTITY* start = linkOfKind(edge, field::kEdgeStart, RecordClass::Vertex);
        ENTITY* end = linkOfKind(edge, field::kEdgeEnd, RecordClass::Vertex);
        number(start, vertexIds_);
        if (end != start) number(end, vertexIds_);
      }
      ENTITY* next = linkOfKind(c, field::kCoedgeNext, RecordClass::Coedge);
      if (!next || next == c || next == first) break;
      c = next;
    }
  };
  auto wireEdges = [&](ENTITY* wire) {
    std::unordered_set<ENTITY*> seen;
    for (; wire && seen.insert(wire).second; wire = linkOfKind(wire, field::kWireNext, RecordClass::Wire))
      loopEdges(linkOfKind(wire, field::kWireCoedge, RecordClass::Coedge));
  };
  auto faceChain = [&](ENTITY* face, ENTITY* wire) {
    std::unordered_set<ENTITY*> seen;
    for (; face && seen.insert(face).second; face = linkOfKind(face, field::kFaceNext, RecordClass::Face)) {
      number(face, faceIds_);
      ENTITY* first = linkOfKind(face, field::kFaceLoop, RecordClass::Loop);
      std::unordered_set<ENTITY*> loops;
      for (ENTITY* loop = first; loop && loops.insert(loop).second;
           loop = linkOfKind(loop, field::kLoopNext, RecordClass::Loop))
        loopEdges(loopRingStart(loop));
    }
    wireEdges(wire);
  };

  ENTITY* body = nullptr;
  for (auto& r : records_)
    if (r && r->recordClass() == RecordClass::Body) {
      body = r.get();
      break;
    }
  if (!body) {
    for (auto& r : records_) {
      if (!r) break;
      if (r->isA(RecordClass::Edge)) number(r.get(), edgeIds_);
    }
    return;
  }
  wireEdges(linkOfKind(body, field::kBodyWire, RecordClass::Wire));
  std::unordered_set<ENTITY*> seen;
  for (ENTITY* lump = linkOfKind(body, field::kBodyLump, RecordClass::Lump);
       lump && seen.insert(lump).second; lump = linkOfKind(lump, field::kLumpNext, RecordClass::Lump)) {
    for (ENTITY* shell = linkOfKind(lump, field::kLumpShell, RecordClass::Shell);
         shell && seen.insert(shell).second;
         shell = linkOfKind(shell, field::kShellNext, RecordClass::Shell)) {
      for (ENTITY* sub = linkOfKind(shell, field::kShellSubShell, RecordClass::SubShell);
           sub && seen.insert(sub).second; sub = linkOfKind(sub, 1, RecordClass::SubShell))
        faceChain(linkOfKind(sub, 3, RecordClass::Face), linkOfKind(sub, 4, RecordClass::Wire));
      faceChain(linkOfKind(shell, field::kShellFace, RecordClass::Face),
                linkOfKind(shell, field::kShellWire, RecordClass::Wire));
    }
  }
}

ENTITY* File::entityOfSubentId(int32_t type, int32_t id) const {
  const std::vector<int32_t>* list =
      type == 1 ? &faceIds_ : type == 2 ? &edgeIds_ : type == 3 ? &vertexIds_ : nullptr;
  if (!list || id < 1 || size_t(id) > list->size()) return nullptr;
  return recordAt((*list)[size_t(id) - 1]);
}

int32_t File::subentityIdOf(const ENTITY* record) const {
  const auto at = subentityIds_.find(record);
  return at == subentityIds_.end() ? 0 : at->second;
}

KvIBrEntity* File::viewOf(ENTITY* record) const {
  if (!record) return nullptr;
  auto at = views_.find(record);
  if (at == views_.end()) at = views_.emplace(record, makeRecordView(record)).first;
  return at->second.get();
}

KvIBrFile* File::brepFile() const {
  if (!brepFile_) brepFile_ = makeFileView(const_cast<File&>(*this));
  return brepFile_.get();
}

uint64_t File::substituteMaterialId(uint64_t id) const {
  const auto at = materialIdMap_.find(id);
  return at == materialIdMap_.end() ? id : at->second;
}

KvResult File::updateSolidHistory(const std::vector<int32_t>& ids, int32_t mode) {
  (void)ids;
  (void)mode;
  return eNotImplementedYet;
}


namespace {

void addOnce(std::vector<ENTITY*>& list, ENTITY* record) {
  if (record && std::find(list.begin(), list.end(), record) == list.end()) list.push_back(record);
}

// The coedges of a ring along next (or partner) links from the first, until it comes back to the
// first, ends, or repeats.
void ringFrom(ENTITY* first, size_t next, std::vector<ENTITY*>& out) {
  std::unordered_set<ENTITY*> met;
  for (ENTITY* c = first; c && c->isA(RecordClass::Coedge) && met.insert(c).second;
       c = linkOf(c, next))
    addOnce(out, c);
}

}  // namespace

int32_t File::collectVertexEdges(ENTITY* record, std::vector<ENTITY*>& edges) const {
  if (!record || !record->isA(RecordClass::Vertex)) return eNotImplementedYet;
  std::vector<ENTITY*> found, coedges;
  collectEdgesAndCoedges(*record, found, coedges);
  for (ENTITY* e : found)
    addOnce(edges, e);
  return eOk;
}

void File::collectCoedgesAround(ENTITY* record, std::vector<ENTITY*>& coedges) const {
  if (!record) return;
  if (record->isA(RecordClass::Edge)) {
    ringFrom(linkOf(record, field::kEdgeCoedge), field::kCoedgePartner, coedges);
  } else if (record->isA(RecordClass::Loop)) {
    ringFrom(linkOf(record, field::kLoopCoedge), field::kCoedgeNext, coedges);
  } else if (record->isA(RecordClass::Face)) {
    std::unordered_set<ENTITY*> loops;
    for (ENTITY* loop = linkOfKind(record, field::kFaceLoop, RecordClass::Loop);
         loop && loops.insert(loop).second; loop = linkOfKind(loop, field::kLoopNext, RecordClass::Loop))
      ringFrom(linkOf(loop, field::kLoopCoedge), field::kCoedgeNext, coedges);
  } else if (record->isA(RecordClass::Wire)) {
    ringFrom(linkOf(record, field::kWireCoedge), field::kCoedgeNext, coedges);
  } else {
    std::vector<ENTITY*> edges;
    collectVertexEdges(record, edges);
    for (ENTITY* e : edges)
      ringFrom(linkOf(e, field::kEdgeCoedge), field::kCoedgePartner, coedges);
  }
}

int32_t File::collectFacesAround(ENTITY* record, std::vector<ENTITY*>& faces) const {
  if (!record) return eNotImplementedYet;
  if (record->isA(RecordClass::Vertex)) {
    std::vector<ENTITY*> edges;
    collectVertexEdges(record, edges);
    for (ENTITY* e : edges)
      collectFacesAround(e, faces);
    return eOk;
  }
  if (!record->isA(RecordClass::Edge)) return eNotImplementedYet;
  std::vector<ENTITY*> ring;
  ringFrom(linkOf(record, field::kEdgeCoedge), field::kCoedgePartner, ring);
  for (ENTITY* c : ring) {
    ENTITY* loop = linkOfKind(c, field::kCoedgeOwner, RecordClass::Loop);
    addOnce(faces, loop ? linkOfKind(loop, field::kLoopFace, RecordClass::Face) : nullptr);
  }
  return eOk;
}

bool File::hasSeveralBodies() const {
  int bodies = 0;
  for (auto& r : records_)
    if (r && r->recordClass() == RecordClass::Body && ++bodies > 1) return true;
  return false;
}

bool File::hasMaterials() const {
  for (auto& r : records_)
    if (auto* t = asTable(r.get()); t && std::strcmp(t->schema().typeName, "material-adesk-attrib") == 0)
      return true;
  return false;
}

namespace {

// Walks the loops and each loop's cycle from its ring start. An edge used by no coedge or by an
// odd number of them is open; a coedge without edge ends the test for the whole face as closed.
bool faceHasOpenEdge(ENTITY* face, size_t bound) {
  std::unordered_set<ENTITY*> loops;
  for (ENTITY* loop = linkOfKind(face, field::kFaceLoop, RecordClass::Loop);
       loop && loops.insert(loop).second; loop = linkOfKind(loop, field::kLoopNext, RecordClass::Loop)) {
    ENTITY* first = loopRingStart(loop);
    ENTITY* c = first;
    for (size_t steps = 0; c && steps < bound; ++steps) {
      ENTITY* edge = linkOfKind(c, field::kCoedgeEdge, RecordClass::Edge);
      if (!edge) return false;
      const bool degenerate = linkOf(edge, field::kEdgeStart) == linkOf(edge, field::kEdgeEnd) &&
                              !linkOf(edge, field::kEdgeCurve);
      if (!degenerate) {
        // The partner ring's length.
        size_t uses = 0;
        ENTITY* p = linkOfKind(edge, field::kEdgeCoedge, RecordClass::Coedge);
        for (ENTITY* q = p; q && uses < bound;) {
          ++uses;
          q = linkOfKind(q, field::kCoedgePartner, RecordClass::Coedge);
          if (q == p) break;
        }
        if (uses == 0 || uses % 2 == 1) return true;
      }
      c = linkOfKind(c, field::kCoedgeNext, RecordClass::Coedge);
      if (c == first) break;
    }
  }
  return false;
}

}  // namespace

int32_t File::bodyKind() const {
  std::vector<ENTITY*> bodies;
  for (auto& r : records_)
    if (r && r->recordClass() == RecordClass::Body) bodies.push_back(r.get());
  if (bodies.empty()) return 0;
  if (bodies.size() > 1) return 2;
  // A planar region: every lump one shell of one face on a plane.
  bool planar = false;
  std::unordered_set<ENTITY*> seen;
  for (ENTITY* lump = linkOfKind(bodies[0], field::kBodyLump, RecordClass::Lump);
       lump && seen.insert(lump).second; lump = linkOfKind(lump, field::kLumpNext, RecordClass::Lump)) {
    ENTITY* shell = linkOfKind(lump, field::kLumpShell, RecordClass::Shell);
    ENTITY* face = shell ? linkOfKind(shell, field::kShellFace, RecordClass::Face) : nullptr;
    ENTITY* surface = face ? linkOf(face, field::kFaceSurface) : nullptr;
    planar = shell && !linkOf(shell, field::kShellNext) && face && !linkOf(face, field::kFaceNext) &&
             surface && surface->typeName(version) == "plane-surface";
    if (!planar) break;
  }
  if (planar) return 3;
  if (faceIds_.empty()) return 1;
  const size_t bound = records_.size() + 1;
  for (int32_t index : faceIds_) {
    TableRecord* face = asTable(recordAt(index));
    if (!face) continue;
    if (linkOf(face, field::kFaceSurface) && face->field(6).logical) return 4;
    if (faceHasOpenEdge(face, bound)) return 4;
  }
  return 2;
}

}  // namespace ACIS

namespace ACIS {


ENTITY* File::firstBody() const {
  for (const auto& record : records_)
    if (record->recordClass() == RecordClass::Body) return record.get();
  return nullptr;
}

bool File::transformFirstBody(const TransformData& m) {
  auto* body = dynamic_cast<TableRecord*>(firstBody());
  if (!body || body->schema().fields.size() <= field::kBodyTransform) return false;
  EntityRef& link = body->field(field::kBodyTransform).ref;
  auto* placed = dynamic_cast<TableRecord*>(link.get());
  if (link.get() && (!placed || placed->recordClass() != RecordClass::Transform))
    throw ABException(13, "the body's transform is no transform record");
  if (!placed) {
    const RecordSchema* schema = findSchema("transform");
    if (!schema) throw ABException(13, "no transform record");
    auto record = std::make_unique<TableRecord>(this, *schema);
    placed = record.get();
    addRecord(std::move(record));
    link.set(placed);
  }
  TransformData& t = placed->field(0).more().transform;
  // The scale goes into the axes first; then the matrix applies after the body's own placement.
  TransformData folded = t;
  for (int i = 0; i < 3; ++i)
    for (double& v : folded.axes[i])
      v *= t.scale;
  TransformData result = t;
  for (int j = 0; j < 4; ++j)
    for (int r = 0; r < 3; ++r) {
      double v = j == 3 ? m.axes[3][r] : 0.0;
      for (int k = 0; k < 3; ++k)
        v += m.axes[k][r] * folded.axes[j][k];
      result.axes[j][r] = v;
    }
  result.scale = 1.0;
  normalizeScale(result);
  deriveRotateShear(result);
  t = result;
  return true;
}

void File::setDoubleSided(bool doubleSided) {
  constexpr size_t kFaceSided = 6;
  // Every face record, not only those with ids: the faces of a second body belong to the same
  // solid, and a solid left sided one way in one body and the other way in the next would not
  // be what the caller asked for.
  for (const auto& record : records_) {
    auto* face = dynamic_cast<TableRecord*>(record.get());
    if (!face || face->recordClass() != RecordClass::Face ||
        face->schema().fields.size() <= kFaceSided)
      continue;
    face->field(kFaceSided).logical = doubleSided;
  }
}

bool File::isSameAs(File& other) {
  CompareStream mine, theirs;
  writeWithStream(mine, 1, 700, nullptr, false);
  other.writeWithStream(theirs, 1, 700, nullptr, false);
  return mine.isEqualTo(theirs, 1e-6);
}

}  // namespace ACIS
