#include <algorithm>
#include <cstring>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDwgCrc.h"
#include "KvDwgRecover.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

KvDbRecover::~KvDbRecover() = default;

void KvDbRecover::start(KvDbDatabase* database) {
  host_ = database ? database->hostServices() : nullptr;
  if (recoverInfo_) {
    recoverInfo_->setFixErrors(true);
    reportInfo(KvString(u"Recover .dwg file."));
  }
}

void KvDbRecover::finish() {
  int32_t loaded = 0, loadedWithErrors = 0, invalid = 0;
  for (const KvDwgRecoverEntry& e : entries_) {
    if (e.loaded) {
      ++loaded;
      if (e.error) ++loadedWithErrors;
    } else if (e.error) {
      ++invalid;
    }
  }
  KvString text;
  text.setFormatted(u"Total objects in the handle table found %d.", int(entries_.size()));
  reportInfo(text);
  text.setFormatted(u"Loaded objects %d (with errors %d). Invalid objects %d.", loaded,
                    loadedWithErrors, invalid);
  reportInfo(text);
  text.setFormatted(u"Total errors found during recover: %d.", errors_);
  reportInfo(text);
}

namespace {

// The problems a failed recovery names one by one; the others it counts.
constexpr size_t kNamedProblems = 3;

KvString problemText(const KvString& value, const KvString& action) {
  return action.isEmpty() ? value : value + u" (" + action + u")";
}

}  // namespace

KvString KvDbRecover::failureText(const KvError& error, const KvString& step) const {
  std::vector<KvString> before(firstProblems_);
  // Problems past the named ones are counted, the last of them stands alone.
  size_t earlier = size_t(errors_);
  KvString text = error.context()->messageText();
  // The failure raised from this text names the code and the file itself: a file error's own
  // naming of them would be said twice.
  if (const auto* file = dynamic_cast<const KvFileExceptionContext*>(error.context().get()))
    text =
        file->extraText().isEmpty() ? KvError(error.resultCode()).description() : file->extraText();
  if (error.resultCode() == eRecoveryFailed && text == KvError(eRecoveryFailed).description() &&
      !lastProblem_.isEmpty()) {
    // The code alone says nothing of what failed; the last problem reported does.
    text = lastProblem_;
    if (earlier > 0) --earlier;
    if (before.size() > earlier) before.resize(earlier);
  }
  if (!step.isEmpty()) {
    // Some messages end in a full stop of their own.
    int32_t end = text.length();
    while (end > 0 && (text[end - 1] == u'.' || text[end - 1] == u' '))
      --end;
    text = text.firstChars(end) + u" while " + step;
  }
  if (earlier == 0) return text;
  text.setFormatted(u"%ls, after %d problem%ls: ", KvString(text).c_str(), int(earlier),
                    earlier == 1 ? u"" : u"s");
  for (size_t i = 0; i < before.size() && i < kNamedProblems; ++i) {
    if (i > 0) text += u"; ";
    text += before[i];
  }
  if (earlier > before.size()) {
    KvString more;
    more.setFormatted(u"; and %d more", int(earlier - before.size()));
    text += more;
  }
  return text;
}

void KvDbRecover::reportError(const KvString& value, const KvString& defaultValue,
                              const KvString& validation, const KvString& name) {
  ++errors_;
  lastProblem_ = problemText(value, defaultValue);
  if (firstProblems_.size() < kNamedProblems) firstProblems_.push_back(lastProblem_);
  if (recoverInfo_) {
    recoverInfo_->addErrorsFound(1);
    recoverInfo_->printErrorText(name, value, validation, defaultValue);
  }
}

void KvDbRecover::reportObjectError(KvDbObjectId id, const KvString& value,
                                    const KvString& validation, const KvString& defaultValue) {
  ++errors_;
  lastProblem_ = problemText(id.handleText() + u" " + value, defaultValue);
  if (firstProblems_.size() < kNamedProblems) firstProblems_.push_back(lastProblem_);
  if (recoverInfo_) {
    recoverInfo_->addErrorsFound(1);
    recoverInfo_->printError(id, value, validation, defaultValue);
  }
}

void KvDbRecover::reportInfo(const KvString& text) {
  if (recoverInfo_) recoverInfo_->printInfo(text);
}

bool KvDbRecover::seekSection(uint64_t address, const KvString& name) {
  KvStreamBuf* s = recoveryStream();
  if (!s) kvThrowError(eInvalidInput);
  const uint64_t before = s->position();
  try {
    if (address == 0 || address > s->size()) kvThrowError(eOutOfRange);
    s->moveTo(int64_t(address), KvStreamBuf::kBegin);
    return true;
  } catch (const KvError&) {
    KvString text;
    text.setFormatted(u"%ls address %08X", name.c_str(), unsigned(address));
    reportError(text, KvString(u"Skip"));
    s->moveTo(before < s->size() ? int64_t(before) : 0, KvStreamBuf::kBegin);
    return false;
  }
}

void KvDbRecover::checkSectionCrc(const KvString& name) {
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(recoveryStream());
  if (!crc || crc->crc == 0) return;
  KvString text;
  text.setFormatted(u"CRC does not match in %ls", name.c_str());
  reportError(text, KvString());
}

uint64_t KvDbRecover::findInFile(const uint8_t* bytes, size_t length) {
  KvStreamBuf* s = recoveryStream();
  if (!s) kvThrowError(eInvalidInput);
  const uint64_t before = s->position();
  const uint64_t size = s->size();
  if (size == 0) {
    reportError(KvString(u"File too short"), KvString(u"Failed"));
    kvThrowError(eRecoveryFailed);
  }
  if (!length || length > size) return 0;
  // The file is searched a window at a time, each window keeping the last length - 1 bytes of
  // the one before, so that a sentinel across their border is found: what a recovery holds in
  // memory then depends on the drawing, not on the file's size (a file padded with gigabytes of
  // zeros is searched in the same few megabytes).
  constexpr size_t kWindow = size_t(1) << 22;
  const size_t keep = length - 1;
  std::vector<uint8_t>& window = searchWindow_;
  window.resize(kWindow + keep);
  // A section's running CRC is not the search's to change.
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(s);
  const auto runningCrc = crc ? crc->crc : 0;
  const auto restore = [&] {
    s->moveTo(before < size ? int64_t(before) : 0, KvStreamBuf::kBegin);
    if (crc) crc->crc = runningCrc;
  };
  uint64_t found = 0;
  uint64_t windowStart = 0;  // the file offset of window[0]
  size_t held = 0;           // bytes of window holding file data
  try {
    s->moveTo(0, KvStreamBuf::kBegin);
    for (uint64_t next = 0; next < size;) {
      const size_t count = size_t(std::min<uint64_t>(kWindow, size - next));
      s->readBytes(window.data() + held, uint32_t(count));
      held += count;
      next += count;
      const auto end = window.begin() + std::ptrdiff_t(held);
      const auto at = std::search(window.begin(), end, bytes, bytes + length);
      if (at != end) {
        found = windowStart + uint64_t(at - window.begin());
        break;
      }
      const size_t kept = std::min(keep, held);
      std::copy(end - std::ptrdiff_t(kept), end, window.begin());
      windowStart += held - kept;
      held = kept;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return found;
}
