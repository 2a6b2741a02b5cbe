#include "KvDbText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "KvAnsiString.h"
#include "KvAuditInfo.h"
#include "KvCodePageTable.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFiler.h"
#include "KvDbField.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbAnnotScaleObjectContextData.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextImpl.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"
#include "KvGePlane.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometry.h"
#include "KvGiTextStyle.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvTextConversion.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMaxOblique = 1.4835298641951802;  // 85 degrees
constexpr double kZero = 1e-10;
constexpr KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
constexpr KvChar kStrikethroughName[] = u"ACAD_STRIKETHROUGH_RT";
constexpr KvChar kMultilineHeightName[] = u"ACAD_MATT_HEIGHT";

KvString formatted(const char* format, double value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, value);
  return KvString(buffer, kvCodePageUndefined);
}

double angleInTurn(double a) {
  double r = std::fmod(a, kTwoPi);
  if (r < 0.0) r += kTwoPi;
  return r >= kTwoPi ? r - kTwoPi : r;
}

// The largest factor by which the matrix stretches one of the axes.
double largestAxisScale(const KvGeMatrix3d& m) {
  double largest = 0.0;
  for (int column = 0; column < 3; ++column)
    largest = std::max(largest, std::hypot(m.entry[0][column], m.entry[1][column],
                                           m.entry[2][column]));
  return largest;
}

bool isWorldZ(const KvGeVector3d& n) { return n.x == 0.0 && n.y == 0.0 && n.z == 1.0; }

// Versions up to 2007 keep text in the drawing's code page: the checksum is taken over those
// bytes (as signed values), so that the string read back from such a file compares equal.
double versionChecksum(const KvString& text, KvDb::DwgVersion version, KvDbDatabase* database) {
  if (version > KvDb::kDwgAC701a) return kvdbTextChecksum(text);
  const KvCodePage page = database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
  const KvAnsiString narrow(text, page);
  double sum = 0.0;
  for (int32_t i = 0; i < narrow.length(); ++i)
    sum += double(int8_t(narrow.c_str()[i])) * double(i + 1);
  return sum;
}

}  // namespace

double kvdbTextChecksum(const KvString& text) {
  double sum = 0.0;
  for (int32_t i = 0; i < text.length(); ++i)
    sum += double(text[i]) * double(i + 1);
  return sum;
}

KvString kvdbStripStrikethroughCodes(const KvString& text) {
  KvString out;
  const int32_t n = text.length();
  for (int32_t i = 0; i < n;) {
    if (i + 2 < n && text[i] == u'%' && text[i + 1] == u'%') {
      const KvChar c = text[i + 2];
      if (c == u'%') {
        out += u"%%%";
        i += 3;
        continue;
      }
      if (c == u'K' || c == u'k') {
        i += 3;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

// --- implementation ----------------------------------------------------------------------------

KvString KvDbTextImpl::displayText(const KvDbText&) const { return text_; }

KvGePoint3d KvDbTextImpl::toWorld(const KvGePoint3d& ocs) const {
  if (isWorldZ(normal_)) return ocs;
  KvGePoint3d p = ocs;
  p.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal_));
  return p;
}

KvGePoint3d KvDbTextImpl::toOcs(const KvGePoint3d& world) const {
  if (isWorldZ(normal_)) return world;
  KvGePoint3d p = world;
  p.applyMatrix(KvGeMatrix3d::wcsToOcsMatrix(normal_));
  return p;
}

KvDbObjectId KvDbTextImpl::styleNamed(KvDbDatabase* database, const KvString& name) {
  if (!database || name.isEmpty()) return KvDbObjectId();
  KvDbObjectPtr table;
  if (database->textStyleTableId().openCore(table, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTable> styles = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get());
  return styles ? styles->fetchRecordId(name) : KvDbObjectId();
}

KvDbObjectId KvDbTextImpl::effectiveStyle(bool keep) {
  if (!textStyleId_.isNull() || !database_) return textStyleId_;
  KvDbObjectPtr table;
  if (database_->textStyleTableId().openCore(table, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTable> styles = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get());
  if (!styles) return {};
  const auto it = styles->newIterator();
  const KvDbObjectId first = it->done() ? KvDbObjectId() : it->recordId();
  if (keep) textStyleId_ = first;
  return first;
}

KvString KvDbTextImpl::styleName(KvDbObjectId style) const {
  if (style.isNull()) return KvString();
  KvDbObjectPtr object;
  if (style.openCore(object, KvDb::openForReading) != eOk) return KvString();
  const KvSmartPtr<KvDbSymbolTableRecord> record =
      KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(object.get());
  return record ? record->fetchName() : KvString();
}

void KvDbTextImpl::setStyleByName(KvDbDxfFiler& filer, const KvDbText& self, const KvString& name) {
  KvDbDatabase* database = database_ ? database_ : filer.database();
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId found = styleNamed(database, name);
  if (!found.isNull()) {
    textStyleId_ = found;
    if (!database_) database_ = database;
    return;
  }
  if (KvAuditInfo* audit = filer.auditInfo()) {
    audit->printError(&self, KvString(u"TextStyle (") + name + KvString(u")"), KvString(u"Invalid"),
                      styleName(textStyleId_));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  }
}

void KvDbTextImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  const bool fixing = info.isFixing();
  auto report = [&](const KvString& value, const KvString& validation, const KvString& fix) {
    info.printError(self, value, validation, fix);
    info.addErrorsFound(1);
    if (fixing) info.addErrorsFixed(1);
  };
  if (!(height_ > kZero)) {
    // The repair takes the drawing's text size when it is usable, and says so.
    const double size = database_ ? database_->fetchTEXTSIZE() : 0.0;
    const double repaired = size > kZero ? size : 1.0;
    report(formatted("Height (%g)", height_), KvString(u"Not >0"),
           formatted("Set to %g", repaired));
    if (fixing) height_ = repaired;
  }
  if (!(widthFactor_ > kZero)) {
    report(formatted("WidthFactor (%g)", widthFactor_), KvString(u"Not >0"),
           formatted("Set to %g", 1.0));
    if (fixing) widthFactor_ = 1.0;
  }
  {
    const double a = angleInTurn(oblique_);
    const double off = std::min(a, kTwoPi - a);
    if (!std::isfinite(oblique_) || off > kMaxOblique + 1e-12) {
      char validation[64];
      std::snprintf(validation, sizeof validation, "Not %f..%f degrees", -85.0, 85.0);
      report(formatted("ObliqueAngle (%g)", oblique_ * 180.0 / std::numbers::pi),
             KvString(validation, kvCodePageUndefined), formatted("Set to %f degrees", 0.0));
      if (fixing) oblique_ = 0.0;
    }
  }
  {
    const KvDbObjectId style = effectiveStyle(false);
    bool valid = false;
    try {
      KvDbObjectPtr object;
      if (!style.isNull() && style.openCore(object, KvDb::openForReading) == eOk) {
        const KvSmartPtr<KvDbTextStyleTableRecord> record =
            KvDbTextStyleTableRecord::query(object.get());
        valid = record && !record->isShapeFile();
      }
    } catch (const KvError&) {
      valid = false;
    }
    if (!valid && database_) {
      report(KvString(u"TextStyle (") + style.handleText() + KvString(u")"), KvString(u"Invalid"),
             KvString(u"Set to Default"));
      if (fixing) textStyleId_ = database_->fetchTEXTSTYLE();
    }
  }
  if ((generation_ & ~KvDbTextGeneration::kValidBits) != 0) {
    // Counted like the other repairs: an audit that changes the flags says how many it fixed.
    report(KvString(u"Mirroring invalid bits"), KvString(u"Invalid"), KvString(u"Set to 0"));
    if (fixing) generation_ = 0;
  }
}

void KvDbTextImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (id_.isNull() || !database_) return;
  // A mark without per-scale data would make the file's reader look for representations the
  // text does not have: the saved text says it is not annotative.
  if (isAnnotativeByXData() && !kvdbIsAnnotativeByContextData(self)) {
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    kvdbWriteAnnotativeXData(self, false);
  }
  if (version > KvDb::kDwgAC1024) return;
  if (text_.view().find(u"%%K") == std::u16string_view::npos) return;
  const KvString stripped = kvdbStripStrikethroughCodes(text_);
  if (stripped == text_) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  const KvSmartPtr<KvDbXrecord> record = kvdbRoundTripRecordForSave(self, 1);
  // An entry of another class keeps the codes in the text rather than lose them.
  if (!record) return;
  const KvResBufPtr chain = KvResBuf::createWithString(102, kStrikethroughName);
  chain->linkNext(KvResBuf::createWithReal(40, versionChecksum(stripped, version, database_)).get())
      ->linkNext(KvResBuf::createWithString(1, text_).get());
  record->storeResBufChain(chain.get(), database_);
  text_ = stripped;
}

void KvDbTextImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  restoreStrikethrough(self, version);
  convertAfterLoad(self, format, version);
  // The default representation and the per-scale copies an older save made are settled once
  // the whole drawing is read (kvdbComposeAnnotativeObjects and the block references'
  // recomposition), when the scales and copies they need are all resident.
}

void KvDbTextImpl::convertAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  if (!database_) return;
  // A DWG file keeps the text as bytes of the drawing's code page, which for a style with a big
  // font are really bytes of the big font's code page; DXF files and later versions hold the
  // characters themselves.
  const bool fromDwg = format == kFileTypeDwg;
  const KvSmartPtr<KvDbTextStyleTableRecord> style = [&] {
    KvDbObjectPtr object;
    const KvDbObjectId id = effectiveStyle(false);
    if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk)
      return KvSmartPtr<KvDbTextStyleTableRecord>();
    return KvDbTextStyleTableRecord::query(object.get());
  }();
  if (fromDwg) {
    if (version > KvDb::kDwgAC1018) return;
    if (style) {
      const KvCodePage bigFont = kvrxCodePageOfBigFont(style->fetchBigFontFileName());
      const KvCodePage drawing = KvCodePage(database_->fetchDWGCODEPAGE());
      if (bigFont != kvCodePageUndefined &&
          !(bigFont == KvCodePage(38) && drawing == KvCodePage(40))) {
        const KvAnsiString narrow(text_, drawing);
        const KvString reread(KvAnsiString(narrow.c_str(), narrow.length(), bigFont));
        if (reread != text_) {
          if (!self->isOpenForWrite()) self->upgradeToWrite();
          text_ = reread;
        }
      }
    }
    if (version > KvDb::kDwgAC1009) return;
  }
  if (horizontalMode_ == 0 && verticalMode_ == 0) return;
  if (!style) return;
  const KvDbHostAppServices* host = database_->hostServices();
  if (!host || !host->fetchDxfTextAdjustAlignment()) return;
  const KvSmartPtr<KvDbText> text = KvDbText::cast(self);
  if (!text) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  try {
    text->adjustAlignment(database_);
  } catch (const KvError&) {
    // Not measurable now: the text keeps the position the file gave it.
  }
}

void KvDbTextImpl::restoreStrikethrough(KvDbObject* self, KvDb::DwgVersion version) {
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  {
    KvDbObjectPtr object;
    if (dictionaryId.openCore(object, KvDb::openForWriting) != eOk) return;
    // A damaged file's id may name another class: no record there, and the audit reports it.
    const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::castByBuiltinClass(object.get());
    if (!dictionary || !dictionary->hasKey(KvString(kRoundTripKey))) return;
    const KvSmartPtr<KvDbXrecord> record = KvSmartPtr<KvDbXrecord>::queryFrom(
        dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting).get());
    if (!record) return;
    bool consumed = true;
    bool haveString = false;
    KvString unstripped;
    double checksum = 0.0;
    std::vector<KvDbObjectId> owned;
    for (KvResBufPtr item = record->dataChain(database_); item; item = item->nextInChain()) {
      switch (item->groupCode()) {
        case 340: {
          // A reference to an object the record made: only one this text's extension dictionary
          // owns goes, never the text, the record or anything a crafted handle names.
          const KvDbObjectId id = item->objectIdValue(database_);
          KvDbObjectPtr target;
          if (id.isNull() || id == self->id() || id == record->id() ||
              id.openCore(target, KvDb::openForReading) != eOk || target->ownerObjectId() != dictionaryId)
            break;
          if (std::find(owned.begin(), owned.end(), id) == owned.end()) owned.push_back(id);
          break;
        }
        case 1:
          unstripped = item->stringValue();
          haveString = true;
          break;
        case 40:
          checksum = item->doubleValue();
          break;
        case 102:
          if (item->stringValue() == KvString(kMultilineHeightName)) consumed = false;
          break;
        default:
          break;
      }
    }
    // Only a string left as it was saved gets its codes back: an edit in the older program wins.
    if (haveString && std::fabs(versionChecksum(text_, version, database_) - checksum) <= kZero) {
      if (!self->isOpenForWrite()) self->upgradeToWrite();
      text_ = unstripped;
    }
    for (const KvDbObjectId id : owned) {
      KvDbObjectPtr target;
      if (id.openCore(target, KvDb::openForWriting) == eOk && !target->isMarkedErased()) {
        dictionary->removeId(id);
        target->setErased(true);
      }
    }
    if (!consumed) return;
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    dictionary->removeKey(KvString(kRoundTripKey));
    record->setErased(true);
  }
  self->dropEmptyExtensionDictionary();
}

KvResult KvDbTextImpl::transformStored(const KvDbText& self, const KvGeMatrix3d& matrix,
                                       bool mirrorText, bool flipInY) {
  const double det = matrix.determinant3x3();
  const KvGeVector3d oldNormal = normal_;
  KvGeVector3d n = oldNormal;
  n.applyMatrix(matrix);
  const double length = n.length();
  // A singular matrix never gets here (transformBy refuses it); a vanishing normal keeps the old.
  if (length > kZero)
    n = n * (1.0 / length);
  else
    n = oldNormal;
  const KvGeMatrix3d t =
      KvGeMatrix3d::wcsToOcsMatrix(n) * matrix * KvGeMatrix3d::ocsToWcsMatrix(oldNormal);
  KvGePoint3d p = ocsPosition();
  KvGePoint3d q = ocsAlignment();
  p.applyMatrix(t);
  thickness_ *= length > kZero ? length : 1.0;
  normal_ = n;
  position_ = KvGePoint2d(p.x, p.y);
  elevation_ = p.z;
  if (horizontalMode_ != 0 || verticalMode_ != 0) {
    q.applyMatrix(t);
    alignment_ = KvGePoint2d(q.x, q.y);
    elevation_ = q.z;
  }
  double rotation = std::fabs(rotation_) > 1e16 ? 0.0 : rotation_;
  const double height = height_;
  KvGeVector3d u(std::cos(rotation), std::sin(rotation), 0.0);
  KvGeVector3d w(-height * std::sin(rotation), height * std::cos(rotation), 0.0);
  if (height > 0.0) u = u * (std::fabs(widthFactor_) <= kZero ? height : height * widthFactor_);
  if (std::fabs(oblique_) > kZero) {
    const double o = -oblique_;
    w = KvGeVector3d(w.x * std::cos(o) - w.y * std::sin(o), w.x * std::sin(o) + w.y * std::cos(o),
                     0.0);
    const double cosine = std::cos(oblique_);
    if (std::fabs(cosine) > kZero) w = w * (1.0 / cosine);
  }
  const KvGeVector3d u0 = u;
  u.applyMatrix(t);
  w.applyMatrix(t);
  rotation = angleInTurn(std::atan2(u.y, u.x));
  if ((horizontalMode_ == KvDbTextMode::kAligned || horizontalMode_ == KvDbTextMode::kFit) &&
      position_.distanceTo(alignment_) <= kZero)
    rotation = 0.0;
  if (det < 0.0) {
    if (mirrorText) {
      if (flipInY) {
        generation_ ^= KvDbTextGeneration::kMirroredInY;
      } else {
        generation_ ^= KvDbTextGeneration::kMirroredInX;
        rotation = angleInTurn(std::atan2(-u.y, -u.x));
      }
    } else {
      // Readable again: the text keeps its reading direction and is moved so that it covers
      // the mirror image of its old extent, which needs its box at the size it now has.
      KvGePoint3d low, high;
      double boxHeight = 0.0, width = 0.0, descent = 0.0;
      measureTextBox(self, largestAxisScale(matrix), low, high, boxHeight, width, descent);
      auto z = [](double v) { return std::fabs(v) <= kZero; };
      const bool horizontal =
          (u0.x > kZero && u.x < -kZero) || (u0.x < -kZero && u.x > kZero) ||
          (u0.x > kZero && z(u.x) && u.y < -kZero) || (u0.x < -kZero && z(u.x) && u.y > kZero) ||
          (z(u0.x) && u0.y > kZero && u.x < -kZero) || (z(u0.x) && u0.y < -kZero && u.x > kZero);
      const auto shift = [&](const KvGeVector3d& s, double alignmentSign) {
        position_ = KvGePoint2d(position_.x - s.x, position_.y - s.y);
        alignment_ = KvGePoint2d(alignment_.x + alignmentSign * s.x,
                                 alignment_.y + alignmentSign * s.y);
      };
      if (horizontal) {
        rotation = angleInTurn(rotation + std::numbers::pi);
        const KvGeVector3d s(width * std::cos(rotation), width * std::sin(rotation), 0.0);
        const uint8_t h = horizontalMode_;
        shift(s, h == KvDbTextMode::kLeft ? -1.0
                 : (h == KvDbTextMode::kCenter || h == KvDbTextMode::kMiddle) ? 0.0
                                                                              : 1.0);
      } else if (!z(u.x) || !z(u0.x) || !z(u0.y + u.y)) {
        const KvGeVector3d up(-std::sin(rotation), std::cos(rotation), 0.0);
        const uint8_t h = horizontalMode_;
        const int q = h == KvDbTextMode::kMiddle ? 2 : verticalMode_;
        KvGeVector3d s(0.0, 0.0, 0.0);
        switch (q) {
          case 0:
            s = up * (high.y + low.y);
            break;
          case 1:
            s = up * -(high.y - low.y);
            if (std::fabs(std::fabs(low.y) - descent) > kZero) s = s - up * (2.0 * descent);
            break;
          case 2:
            if (h != KvDbTextMode::kMiddle && std::fabs(std::fabs(low.y) - descent) <= kZero)
              s = up * descent;
            break;
          case 3:
            s = up * (high.y - low.y);
            break;
          default:
            break;
        }
        if (generation_ & KvDbTextGeneration::kMirroredInY) s = -s;
        double alignmentSign = 1.0;
        if (q == 0) {
          alignmentSign = -1.0;
          if (h == KvDbTextMode::kRight) {
            KvGe::ErrorCondition status = KvGe::kOk;
            const bool sameWay = u0.sameDirectionWithin(u, kvgeDefaultTolerance, status) &&
                                 status == KvGe::kOk;
            alignmentSign = sameWay ? -1.0 : 1.0;
          }
        }
        shift(s, alignmentSign);
      }
    }
  }
  rotation_ = rotation;
  if (height > 0.0) {
    const double ul = u.length();
    KvGeVector3d k = w;
    if (ul > kvgeDefaultTolerance.equalPoint) k = w - u * (w.dotProduct(u) / (ul * ul));
    const double newHeight = k.length();
    const double wl = w.length();
    if (wl <= kZero || ul <= kZero ||
        std::fabs(w.dotProduct(u)) <= kvgeDefaultTolerance.equalVector * wl * ul) {
      oblique_ = 0.0;
    } else if (det >= 0.0) {
      oblique_ = angleInTurn(std::atan2(w.x * k.y - w.y * k.x, w.dotProduct(k)));
    } else {
      oblique_ = std::acos(std::clamp(w.dotProduct(k) / (wl * newHeight), -1.0, 1.0));
    }
    height_ = newHeight;
    if (newHeight > 0.0) widthFactor_ = ul / newHeight;
  }
  return eOk;
}

namespace {

// A scale a representation reports, or 0 when it cannot say.
double scaleOf(const KvDbObjectContextData* data) {
  double scale = 0.0;
  if (!data || data->getScale(scale) != eOk || std::fabs(scale) <= kZero) return 0.0;
  return scale;
}

}  // namespace

void KvDbTextImpl::applyContextData(KvDbTextObjectContextData* to,
                                    const KvDbAnnotScaleObjectContextData* from) {
  if (!to) return;
  if (from) {
    const double own = scaleOf(to);
    const double current = scaleOf(from);
    if (own != 0.0 && current != 0.0) height_ = height_ * current / own;
  }
  rotation_ = to->fetchRotation();
  position_ = to->fetchPosition();
  alignment_ = to->fetchAlignmentPoint();
  horizontalMode_ = to->fetchHorizontalMode();
}

void KvDbTextImpl::applyContextData(KvDbObject* self, KvDbObjectContextData* data) {
  KvDbTextObjectContextData* to = dynamic_cast<KvDbTextObjectContextData*>(data);
  // Only the load applies a representation here, and a damaged file's one of another kind is
  // left unapplied rather than raised out of the load.
  if (!to) return;
  const KvDbObjectContextDataManager* manager = contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  const KvDbObjectContextDataPtr standard = scales ? scales->defaultData() : nullptr;
  self->requireOpenForWrite(false);
  applyContextData(to, dynamic_cast<const KvDbAnnotScaleObjectContextData*>(standard.get()));
}

void KvDbTextImpl::transformContextData(KvDbText& self, const KvGeMatrix3d& matrix, bool mirrorText,
                                        bool flipInY) {
  const KvDbObjectContextDataManager* manager = contextDataManager();
  KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return;
  std::vector<KvDbTextObjectContextDataPtr> representations;
  for (const KvDbContextDataEntry& entry : scales->entries())
    if (const KvDbTextObjectContextDataPtr data =
            KvDbTextObjectContextData::query(entry.data.get()))
      representations.push_back(data);
  if (representations.empty()) return;
  KvDbTextObjectContextDataPtr reference =
      KvDbTextObjectContextData::query(scales->defaultData().get());
  if (!reference) reference = representations.front();
  const double height = height_;
  const double elevation = elevation_;
  // Normal, thickness, width factor and slant are not kept per scale: each representation is
  // transformed from the values the entity has now, never from another one's result.
  const KvGeVector3d normal = normal_;
  const double thickness = thickness_;
  const double widthFactor = widthFactor_;
  const double oblique = oblique_;
  const auto restoreShared = [&] {
    normal_ = normal;
    thickness_ = thickness;
    widthFactor_ = widthFactor;
    oblique_ = oblique;
  };
  const uint8_t mirrorFlags =
      generation_ & (KvDbTextGeneration::kMirroredInX | KvDbTextGeneration::kMirroredInY);
  // The fields belong to the default scale: the snapshot that gives them back carries its scale,
  // so that each representation's height is the default one's at its own scale.
  const KvDbTextObjectContextDataPtr snapshot = KvDbTextObjectContextData::createInstance();
  snapshot->setContext(reference->context());
  snapshot->assignFrom(&self);
  for (const KvDbTextObjectContextDataPtr& data : representations) {
    height_ = height;
    elevation_ = elevation;
    applyContextData(data.get(), snapshot.get());
    transformStored(self, matrix, mirrorText, flipInY);
    data->assignFrom(&self);
    restoreShared();
    generation_ = uint8_t(
        (generation_ & ~(KvDbTextGeneration::kMirroredInX | KvDbTextGeneration::kMirroredInY)) |
        mirrorFlags);
  }
  applyContextData(snapshot.get(), reference.get());
  height_ = height;
  elevation_ = elevation;
}

// --- public class ------------------------------------------------------------------------------

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbText, KvDbBuiltinType::kText, KvDbEntity)

KvDbText::KvDbText() : KvDbEntity(new KvDbTextImpl()) {}
KvDbText::KvDbText(KvDbTextImpl* impl) : KvDbEntity(impl) {}

KvDbTextImpl* KvDbText::textImpl() const {
  return static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(this));
}

KvSmartPtr<KvDbTextObjectContextData> KvDbTextImpl::currentTextData() {
  // Representations of another kind (an attribute's multiline ones derive from the text kind)
  // hold no single-line placement: the fields answer.
  return KvDbTextObjectContextData::query(currentContextData().get());
}

bool KvDbTextImpl::redirects(const KvDbTextObjectContextData* data) {
  return data && !data->isDefaultRepresentation();
}

double KvDbTextImpl::currentHeightFactor(const KvDbText& self) {
  if (!kvdbIsAnnotativeByContextData(&self)) return 1.0;
  const KvDbTextObjectContextDataPtr current = currentTextData();
  return current ? kvdbAnnotationSizeFactor(&self, current.get()) : 1.0;
}

KvGePoint2d KvDbTextImpl::scaledPosition() {
  const KvDbTextObjectContextDataPtr data = currentTextData();
  return redirects(data.get()) ? data->fetchPosition() : position_;
}

void KvDbTextImpl::putScaledPosition(const KvGePoint2d& at) {
  const KvDbTextObjectContextDataPtr data = currentTextData();
  if (data) data->putPosition(at);
  if (!redirects(data.get())) position_ = at;
}

KvGePoint2d KvDbTextImpl::scaledAlignment() {
  const KvDbTextObjectContextDataPtr data = currentTextData();
  return redirects(data.get()) ? data->fetchAlignmentPoint() : alignment_;
}

void KvDbTextImpl::putScaledAlignment(const KvGePoint2d& at) {
  const KvDbTextObjectContextDataPtr data = currentTextData();
  if (data) data->putAlignmentPoint(at);
  if (!redirects(data.get())) alignment_ = at;
}

double KvDbTextImpl::scaledRotation() {
  const KvDbTextObjectContextDataPtr data = currentTextData();
  return redirects(data.get()) ? data->fetchRotation() : rotation_;
}

void KvDbTextImpl::putScaledRotation(double angle) {
  if (std::fabs(angle) > 1e16 || !std::isfinite(angle)) angle = 0.0;
  const KvDbTextObjectContextDataPtr data = currentTextData();
  if (data) data->putRotation(angle);
  if (!redirects(data.get())) rotation_ = angle;
}

uint8_t KvDbTextImpl::scaledHorizontalMode() {
  const KvDbTextObjectContextDataPtr data = currentTextData();
  return redirects(data.get()) ? uint8_t(data->fetchHorizontalMode()) : horizontalMode_;
}

KvGePoint3d KvDbText::fetchPosition() const {
  requireOpenForRead();
  KvDbTextImpl* impl = textImpl();
  const KvGePoint2d at = impl->scaledPosition();
  return impl->toWorld(KvGePoint3d(at.x, at.y, impl->elevation_));
}

void KvDbText::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  KvDbTextImpl* impl = textImpl();
  const KvGePoint3d p = impl->toOcs(position);
  impl->putScaledPosition(KvGePoint2d(p.x, p.y));
  impl->elevation_ = p.z;
}

KvGePoint3d KvDbText::fetchAlignmentPoint() const {
  requireOpenForRead();
  KvDbTextImpl* impl = textImpl();
  const KvGePoint2d at = impl->scaledAlignment();
  return impl->toWorld(KvGePoint3d(at.x, at.y, impl->elevation_));
}

void KvDbText::putAlignmentPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  KvDbTextImpl* impl = textImpl();
  const KvGePoint3d p = impl->toOcs(point);
  impl->putScaledAlignment(KvGePoint2d(p.x, p.y));
  impl->elevation_ = p.z;
}

double KvDbText::fetchRotation() const {
  requireOpenForRead();
  return textImpl()->scaledRotation();
}

void KvDbText::putRotation(double angle) {
  requireOpenForWrite();
  textImpl()->putScaledRotation(angle);
}

uint8_t KvDbText::fetchHorizontalMode() const {
  requireOpenForRead();
  return textImpl()->scaledHorizontalMode();
}

void KvDbText::putHorizontalMode(uint8_t mode) {
  requireOpenForWrite();
  KvDbTextImpl* impl = textImpl();
  const KvDbTextObjectContextDataPtr data = impl->currentTextData();
  if (data) data->putHorizontalMode(mode);
  if (!KvDbTextImpl::redirects(data.get())) impl->horizontalMode_ = mode;
}

uint8_t KvDbText::fetchVerticalMode() const {
  requireOpenForRead();
  return textImpl()->verticalMode_;
}

void KvDbText::putVerticalMode(uint8_t mode) {
  requireOpenForWrite();
  textImpl()->verticalMode_ = mode;
}

double KvDbText::fetchHeight() const {
  requireOpenForRead();
  KvDbTextImpl* impl = textImpl();
  return impl->height_ * impl->currentHeightFactor(*this);
}

void KvDbText::putHeight(double height) {
  if (!(height > 0.0)) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  KvDbTextImpl* impl = textImpl();
  impl->height_ = height / impl->currentHeightFactor(*this);
}

KvGeVector3d KvDbText::fetchNormal() const {
  requireOpenForRead();
  return textImpl()->normal_;
}

void KvDbText::putNormal(const KvGeVector3d& normal) {
  if (!(normal.length() > kvgeDefaultTolerance.equalPoint)) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  textImpl()->normal_ = normal.unitCopy();
}

double KvDbText::fetchThickness() const {
  requireOpenForRead();
  return textImpl()->thickness_;
}

void KvDbText::putThickness(double thickness) {
  requireOpenForWrite();
  textImpl()->putThickness(thickness);
}

double KvDbText::fetchOblique() const {
  requireOpenForRead();
  return textImpl()->oblique_;
}

void KvDbText::putOblique(double angle) {
  if (!std::isfinite(angle)) kvThrowError(eInvalidInput);
  double a = angle - kTwoPi * std::floor(angle / kTwoPi);
  if (a >= std::numbers::pi) a -= kTwoPi;
  if (std::fabs(a) > kMaxOblique) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  textImpl()->oblique_ = a;
}

double KvDbText::fetchWidthFactor() const {
  requireOpenForRead();
  return textImpl()->widthFactor_;
}

void KvDbText::putWidthFactor(double factor) {
  requireOpenForWrite();
  textImpl()->widthFactor_ = factor;
}

bool KvDbText::isMirroredInX() const {
  requireOpenForRead();
  return (textImpl()->generation_ & KvDbTextGeneration::kMirroredInX) != 0;
}

void KvDbText::putMirroredInX(bool mirrored) {
  requireOpenForWrite();
  uint8_t& g = textImpl()->generation_;
  g = mirrored ? uint8_t(g | KvDbTextGeneration::kMirroredInX)
               : uint8_t(g & ~KvDbTextGeneration::kMirroredInX);
}

bool KvDbText::isMirroredInY() const {
  requireOpenForRead();
  return (textImpl()->generation_ & KvDbTextGeneration::kMirroredInY) != 0;
}

void KvDbText::putMirroredInY(bool mirrored) {
  requireOpenForWrite();
  uint8_t& g = textImpl()->generation_;
  g = mirrored ? uint8_t(g | KvDbTextGeneration::kMirroredInY)
               : uint8_t(g & ~KvDbTextGeneration::kMirroredInY);
}

uint8_t KvDbText::fetchGenerationFlags() const {
  requireOpenForRead();
  return textImpl()->generation_;
}

KvString KvDbText::fetchTextString() const {
  requireOpenForRead();
  return textImpl()->copyTextString();
}

void KvDbText::putTextString(const KvString& text) {
  requireOpenForWrite();
  const KvString decoded = kvrxDecodeCharEscapes(text);
  // Field codes in the string become the "TEXT" field, and the string shows its value text; a
  // string without codes takes the old field away. Reading and converting files keep theirs.
  KvDbDatabase* database = owningDatabase();
  const bool fields = !database || (!database->isLoading() && !database->isConverting());
  if (fields) kvdbDropTextField(this);
  textImpl()->text_ = decoded;
  if (fields) kvdbAttachTextField(this, decoded);
  textImpl()->afterTextStringPut();
}

KvDbObjectId KvDbText::putField(const KvString& key, KvDbObject* field) {
  const KvDbObjectId id = KvDbEntity::putField(key, field);
  KvString shown;
  if (kvdbEvaluateTextField(owningDatabase(), dynamic_cast<KvDbField*>(field), shown)) {
    textImpl()->text_ = shown;
    textImpl()->afterTextStringPut();
  }
  return id;
}

KvResult KvDbText::removeField(KvDbObjectId fieldId) {
  // The text keeps showing what the field showed.
  KvDbObjectPtr object;
  if (!fieldId.isNull() && fieldId.openCore(object, KvDb::openForReading) == eOk) {
    const KvDbFieldPtr field = KvDbField::query(object.get());
    if (field && field->isTextFieldWithChildren()) {
      const KvString shown = field->composeFieldCode(KvDbFieldCodeOption::valueText);
      requireOpenForWrite();
      textImpl()->text_ = shown;
    }
  }
  return KvDbEntity::removeField(fieldId);
}

KvDbObjectId KvDbText::fetchTextStyle() const {
  requireOpenForRead();
  return textImpl()->effectiveStyle(true);
}

void KvDbText::putTextStyle(KvDbObjectId style) {
  requireOpenForWrite();
  KvDbTextImpl* impl = textImpl();
  impl->textStyleId_ = style;
  if (!impl->database_ && !style.isNull()) impl->database_ = style.database();
}

KvResult KvDbText::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (base != eOk || !database) return base;
  KvDbTextImpl* impl = textImpl();
  if (impl->textStyleId_.isNull()) putTextStyle(database->fetchTEXTSTYLE());
  const double size = database->fetchTEXTSIZE();
  if (std::fabs(impl->height_) <= kZero && size > 0.0) putHeight(size);
  return eOk;
}

KvResult KvDbText::planeOf(KvGePlane& plane, int32_t& planarity) const {
  plane.set(fetchPosition(), textImpl()->normal_);
  planarity = 1;
  return eOk;
}

namespace {

// The text's style as text is measured in it: its own height, width factor and mirroring, no
// slant. A style that does not open measures in the default style.
KvGiTextStyle measuringStyle(KvDbTextImpl& impl, double height) {
  KvGiTextStyle style;
  {
    KvDbObjectPtr object;
    const KvDbObjectId id = impl.effectiveStyle(false);
    if (!id.isNull() && id.openCore(object, KvDb::openForReading) == eOk)
      if (const auto record = KvDbTextStyleTableRecord::query(object.get())) {
        // Without font services the style keeps its defaults and the fallback measures: a
        // missing font never stops an alignment.
        try {
          KvDbTextStyleTableRecord::fillGiTextStyle(record.get(), style);
        } catch (const KvError&) {
          style = KvGiTextStyle();
          style.assignVertical(record->isVertical());
        }
      }
  }
  style.assignSlantAngle(0.0);
  style.assignTextHeight(height);
  style.assignWidthFactor(impl.widthFactor_);
  style.assignMirroredX((impl.generation_ & KvDbTextGeneration::kMirroredInX) != 0 ||
                        style.isBackwards());
  style.assignMirroredY((impl.generation_ & KvDbTextGeneration::kMirroredInY) != 0 ||
                        style.isUpsideDown());
  return style;
}

struct TextBox {
  KvGePoint3d low, high, end;
};

// The box and the advance of the string in the style, through the database's drawing context.
TextBox measured(KvDbDatabase* database, const KvGiTextStyle& style, const KvString& text) {
  KvGiContextForDbDatabase context;
  context.attachDatabase(database, false);
  TextBox box;
  context.textBox(style, text.c_str(), text.length(), 0, box.low, box.high, &box.end);
  return box;
}

// The depth of the font below the baseline for a text height, from the font's metrics; the big
// font's ratio when the style has one.
double fontDescent(const KvGiTextStyle& style, double height) {
  double ratio = 0.0;
  for (const KvFont* font : {style.font().get(), style.bigFont().get()})
    if (font && std::fabs(font->above()) > kZero) ratio = std::fabs(font->below()) / font->above();
  return ratio * height;
}

KvGeVector3d turned(const KvGeVector3d& v, double angle) {
  return KvGeVector3d(v.x * std::cos(angle) - v.y * std::sin(angle),
                      v.x * std::sin(angle) + v.y * std::cos(angle), v.z);
}

}  // namespace

void KvDbTextImpl::measureTextBox(const KvDbText& self, double scale, KvGePoint3d& low,
                                  KvGePoint3d& high, double& height, double& width,
                                  double& descent) {
  KvGiTextStyle style = measuringStyle(*this, height_ * scale);
  style.assignSlantAngle(oblique_);
  KvDbDatabase* database = database_ ? database_ : self.owningDatabase();
  const TextBox box = measured(database, style, displayText(self));
  low = box.low;
  high = box.high;
  height = high.y - low.y;
  width = high.x - low.x;
  if (style.isUpsideDown()) {
    height = -height;
    low.y = -low.y;
  }
  if (style.isBackwards()) {
    width = -width;
    low.x = -low.x;
  }
  descent = style.font() ? fontDescent(style, style.textHeight()) : 0.0;
}

void KvDbText::fetchBoundingPoints(KvArray<KvGePoint3d>& points) const {
  requireOpenForRead();
  KvDbTextImpl* impl = textImpl();
  // An annotative text is measured where the current scale's representation puts it, at that
  // scale's size.
  double scale = 1.0;
  KvGePoint3d base = impl->ocsPosition();
  double rotation = impl->rotation_;
  const KvDbTextObjectContextDataPtr current =
      KvDbTextObjectContextData::query(impl->currentContextData().get());
  if (current && !current->isDefaultRepresentation()) {
    scale = kvdbAnnotationSizeFactor(this, current.get());
    const KvGePoint2d at = current->fetchPosition();
    base = KvGePoint3d(at.x, at.y, impl->elevation_);
    rotation = current->fetchRotation();
  }
  KvGePoint3d low, high;
  double height = 0.0, width = 0.0, descent = 0.0;
  impl->measureTextBox(*this, scale, low, high, height, width, descent);
  const double z = impl->elevation_;
  KvGePoint3d corners[4] = {
      KvGePoint3d(base.x + low.x, base.y + low.y + height, z),
      KvGePoint3d(base.x + low.x + width, base.y + low.y + height, z),
      KvGePoint3d(base.x + low.x, base.y + low.y, z),
      KvGePoint3d(base.x + low.x + width, base.y + low.y, z)};
  if (std::fabs(rotation) > 1e10) rotation = 0.0;
  points.clear();
  for (KvGePoint3d& corner : corners) {
    if (std::fabs(rotation) > kZero) {
      const KvGeVector3d offset = turned(corner - base, rotation);
      corner = KvGePoint3d(base.x + offset.x, base.y + offset.y, z);
    }
    points.pushBack(impl->toWorld(corner));
  }
}

void KvDbText::adjustAlignment(KvDbDatabase* database) {
  KvDbTextImpl* impl = textImpl();
  const uint8_t h = impl->scaledHorizontalMode();
  uint8_t v = impl->verticalMode_;
  if (v > 3 || h > 5) return;
  if (!database) database = impl->database_;
  if (!database) kvThrowError(eNoDatabase);
  const KvString text = impl->displayText(*this);
  const int32_t n = text.length();
  const bool lastIsSpace = n > 0 && text.c_str()[n - 1] == u' ';
  const KvGePoint2d alignment = impl->scaledAlignment();
  KvGePoint3d a(alignment.x, alignment.y, impl->elevation_);
  const double rotation = impl->scaledRotation();
  const double heightFactor = impl->currentHeightFactor(*this);
  double height = fetchHeight();
  if (height <= 0.0) height = database->fetchTEXTSIZE();
  KvGiTextStyle style = measuringStyle(*impl, height);
  const bool shape = style.font() && style.font()->isShapeFont();
  const bool mirroredX = style.isBackwards(), mirroredY = style.isUpsideDown();
  const auto measure = [&] { return measured(database, style, text); };
  const auto mirrorAndTurn = [&](KvGeVector3d c) {
    if (mirroredX) c.x = -c.x;
    if (mirroredY) c.y = -c.y;
    return std::fabs(rotation) <= 1e16 ? turned(c, rotation) : c;
  };
  const auto place = [&](const KvGeVector3d& c) {
    requireOpenForWrite();
    impl->putScaledPosition(KvGePoint2d(a.x + c.x, a.y + c.y));
  };
  const auto angleOf = [&](const KvGeVector3d& c, const KvGeVector3d& from) {
    double r = std::atan2(from.x * c.y - from.y * c.x, from.x * c.x + from.y * c.y);
    if (mirroredX) r += std::numbers::pi;
    return angleInTurn(r);
  };
  const KvGePoint2d position = impl->scaledPosition();
  const KvGePoint3d p(position.x, position.y, impl->elevation_);
  const bool pointsMeet = std::fabs(a.x - p.x) <= kvgeDefaultTolerance.equalPoint &&
                          std::fabs(a.y - p.y) <= kvgeDefaultTolerance.equalPoint;
  KvGeVector3d c(0.0, 0.0, 0.0);

  if (style.isVertical()) {
    switch (h) {
      case 0:
        requireOpenForWrite();
        if (v != 0)
          impl->putScaledPosition(KvGePoint2d(a.x, a.y));
        else
          impl->putScaledAlignment(KvGePoint2d(0.0, 0.0));
        return;
      case 1:
      case 4: {
        const TextBox box = measure();
        c.y -= (box.low.y + box.high.y) / 2.0;
        return place(mirrorAndTurn(c));
      }
      case 2: {
        const TextBox box = measure();
        c.y -= box.low.y + box.high.y;
        return place(mirrorAndTurn(c));
      }
      case 3: {
        if (pointsMeet) {
          requireOpenForWrite();
          impl->putScaledRotation(0.0);
          const TextBox box = measure();
          c.y -= box.low.y + box.high.y;
          a = a - c;
          impl->putScaledAlignment(KvGePoint2d(a.x, a.y));
          return place(c);
        }
        style.assignTextHeight(1.0);
        const TextBox box = measure();
        c = p - a;
        requireOpenForWrite();
        impl->putScaledRotation(angleOf(c, KvGeVector3d(0.0, 1.0, 0.0)));
        impl->widthFactor_ = 1.0;
        const double span = box.high.y - box.low.y;
        if (std::fabs(span) > kZero) impl->height_ = std::hypot(c.x, c.y) / span / heightFactor;
        return place(c);
      }
      default:
        return place(c);
    }
  }

  if (h == KvDbTextMode::kAligned || h == KvDbTextMode::kFit) {
    if (h == KvDbTextMode::kAligned) style.assignTextHeight(1.0);
    style.assignWidthFactor(1.0);
    requireOpenForWrite();
    if (pointsMeet) {
      impl->putScaledRotation(0.0);
      impl->widthFactor_ = 1.0;
      return;
    }
    const KvGeVector3d d = a - p;
    const TextBox box = measure();
    const double length = shape && (n < 1 || !lastIsSpace) ? box.high.x : box.end.x;
    impl->putScaledRotation(angleOf(d, KvGeVector3d(1.0, 0.0, 0.0)));
    const double span = std::hypot(d.x, d.y);
    if (h == KvDbTextMode::kAligned) {
      impl->widthFactor_ = 1.0;
      if (std::fabs(length) > kZero) impl->height_ = span / length / heightFactor;
    } else {
      impl->widthFactor_ = std::fabs(length) > kZero ? span / length : 1.0;
    }
    return;
  }
  if (h == 0) {
    if (v == KvDbTextMode::kBaseline) {
      requireOpenForWrite();
      impl->putScaledAlignment(KvGePoint2d(0.0, 0.0));
      return;
    }
    if (v == KvDbTextMode::kVerticalMiddle || v == KvDbTextMode::kTop) {
      c.y = v == KvDbTextMode::kTop ? -height : -height / 2.0;
      return place(mirrorAndTurn(c));
    }
  }
  TextBox box;
  if (h == KvDbTextMode::kCenter || h == KvDbTextMode::kMiddle) {
    if (h == KvDbTextMode::kMiddle) v = KvDbTextMode::kVerticalMiddle;
    box = measure();
    if (shape && n > 0)
      c.x = lastIsSpace ? -box.end.x / 2.0
            : box.low.x > 0.0 ? -(box.low.x + box.high.x) / 2.0
                              : -box.high.x / 2.0;
    else
      c.x = box.low.x < 0.0 ? -(box.end.x + box.low.x) / 2.0 : -box.end.x / 2.0;
  } else if (h == KvDbTextMode::kRight) {
    box = measure();
    c.x = shape && (n == 0 || !lastIsSpace) ? -box.high.x : -box.end.x;
  }
  switch (v) {
    case KvDbTextMode::kBottom:
      c.y = fontDescent(style, height);
      break;
    case KvDbTextMode::kVerticalMiddle:
      if (h == KvDbTextMode::kMiddle) {
        // The middle of the glyphs; a TrueType box resting on the baseline counts from it.
        if (shape || box.low.y < -1e-10)
          c.y = -(box.low.y + box.high.y) / 2.0;
        else
          c.y = -(box.high.y - box.low.y) / 2.0;
      } else {
        c.y -= height / 2.0;
      }
      break;
    case KvDbTextMode::kTop:
      c.y -= height;
      break;
    default:
      break;
  }
  place(mirrorAndTurn(c));
}

KvResult KvDbText::transformBy(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  KvDbTextImpl* impl = textImpl();
  const bool mirrorText = impl->database_ ? impl->database_->fetchMIRRTEXT() : false;
  requireOpenForWrite();
  impl->transformContextData(*this, matrix, mirrorText, false);
  const KvResult result = impl->transformStored(*this, matrix, mirrorText, false);
  if (result == eOk) transformXData(matrix);
  return result;
}

KvResult KvDbText::copyTransformed(const KvGeMatrix3d& matrix,
                                   KvSmartPtr<KvDbEntity>& copy) const {
  requireOpenForRead();
  copy = KvSmartPtr<KvDbEntity>();
  // A text cannot show a non-uniform scale: callers get no copy rather than a distorted one.
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  const KvRxObjectPtr duplicated = duplicate();
  const KvSmartPtr<KvDbText> text = KvDbText::cast(duplicated.get());
  if (!text)
    throw KvError_NotThatKindOfClass(duplicated ? duplicated->dynamicClass() : nullptr,
                                     KvDbText::staticClass());
  text->textImpl()->transformContextData(*text, matrix, true, true);
  text->textImpl()->transformStored(*text, matrix, true, true);
  text->transformXData(matrix);
  copy = KvSmartPtr<KvDbEntity>(text.get());
  return eOk;
}

int32_t KvDbTextImpl::currentStyleStamp() {
  KvDbObjectPtr object;
  const KvDbObjectId id = effectiveStyle(false);
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return styleStamp_;
  const auto record = KvDbTextStyleTableRecord::query(object.get());
  if (!record)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbTextStyleTableRecord::staticClass());
  return KvDbTextStyleTableRecordImpl::of(record.get())->metricsStamp_;
}

void KvDbTextImpl::refreshForStyleChange(const KvDbText& self) {
  const uint8_t h = horizontalMode_, v = verticalMode_;
  const bool alignable = ((v == 0 && h != 0) || (v >= 1 && v <= 3)) && h <= 5;
  // While the drawing loads, its styles may not all be read yet: a draw after the load aligns.
  if (!alignable || !database_ || database_->isLoading()) return;
  const int32_t stamp = currentStyleStamp();
  if (stamp == styleStamp_) return;
  // Drawing sees a const text: the alignment is derived data, brought in line with the style
  // the text is drawn in, and the entity counts as unchanged by it.
  KvDbText& text = const_cast<KvDbText&>(self);
  const bool upgraded = !text.isOpenForWrite();
  if (upgraded) {
    try {
      text.upgradeToWrite();
    } catch (const KvError&) {
      return;  // held open by other readers: drawn as it stands, aligned at a later draw
    }
  }
  try {
    text.adjustAlignment(nullptr);
    styleStamp_ = stamp;
  } catch (const KvError&) {
    // Not measurable now: drawn where it stands, tried again at the next draw.
  }
  clearState(KvDbObjectState::kGraphicsModified);
  if (upgraded) text.downgradeToRead();
}

void KvDbText::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbTextImpl* impl = textImpl();
  if (!isChanged() || isBeingUndone() || isMarkedErased()) return;
  if (!impl->database_ || impl->database_->isLoading()) return;
  adjustAlignment(nullptr);
  // Aligned in the style as it is now.
  impl->styleStamp_ = impl->currentStyleStamp();
  // The string shows what its field shows now; a save's conversion leaves what the file had.
  if (!isOpenForWrite() || impl->database_->isConverting() || !hasFields()) return;
  const KvDbObjectPtr field = openField(KvString(u"TEXT"), KvDb::openForReading);
  if (const KvDbFieldPtr text = KvDbField::query(field.get()))
    impl->text_ = text->composeFieldCode(KvDbFieldCodeOption::valueText);
}

void KvDbTextImpl::copyTextDataFrom(const KvDbText& source) {
  const KvDbTextImpl& from = *source.textImpl();
  copyCommonProperties(from);
  horizontalMode_ = from.horizontalMode_;
  verticalMode_ = from.verticalMode_;
  height_ = from.height_;
  rotation_ = from.rotation_;
  widthFactor_ = from.widthFactor_;
  oblique_ = from.oblique_;
  text_ = from.copyTextString();
  generation_ = from.generation_;
  elevation_ = from.elevation_;
  position_ = from.position_;
  alignment_ = from.alignment_;
  normal_ = from.normal_;
  thickness_ = from.thickness_;
  textStyleId_ = from.textStyleId_;

  const KvString collection(kvdbAnnotationScalesCollection);
  const KvDbObjectContextDataManager* sourceManager = from.contextDataManager();
  const KvDbContextDataSubManager* scales =
      sourceManager ? sourceManager->subManager(collection) : nullptr;
  if (!scales) return;
  if (!contextDataManager()) createContextDataManager();
  KvDbObjectContextDataManager* manager = contextDataManager();
  KvDbContextDataSubManager* into = manager->subManager(collection);
  if (!into) {
    auto made = std::make_unique<KvDbContextDataSubManager>(collection);
    into = made.get();
    manager->addSubManager(made);
  }
  for (const KvDbContextDataEntry& entry : scales->entries()) {
    KvDbObjectContextDataPtr data = entry.data;
    if (!data && !entry.dataId.isNull())
      data = KvDbObjectContextData::query(entry.dataId.open(KvDb::openForReading).get());
    if (!data) continue;
    const KvDbTextObjectContextDataPtr representation =
        KvDbTextObjectContextData::query(data.get());
    if (!representation)
      kvrxThrowNotThatKindOfClass(data->dynamicClass(), KvDbTextObjectContextData::staticClass());
    const KvDbTextObjectContextDataPtr copy = KvDbTextObjectContextData::createInstance();
    using ScaleData = KvDbAnnotScaleObjectContextDataImpl;
    auto* copied = static_cast<ScaleData*>(KvDbObjectImpl::of(copy.get()));
    const auto* original = static_cast<const ScaleData*>(KvDbObjectImpl::of(representation.get()));
    copied->scaleId = original->scaleId;
    copied->cachedContext = original->cachedContext;
    copy->setDefaultRepresentation(representation->isDefaultRepresentation());
    copy->putPosition(representation->fetchPosition());
    copy->putAlignmentPoint(representation->fetchAlignmentPoint());
    copy->putRotation(representation->fetchRotation());
    copy->putHorizontalMode(representation->fetchHorizontalMode());
    into->addContextData(copy.get());
  }
}
