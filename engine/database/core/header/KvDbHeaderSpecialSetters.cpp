// The header setters that do more than store one value: TEXTSTYLE and TEXTSIZE, which move
// together with the current text style's last height used; CMLEADERSTYLE, which has no unchanged
// test; and the UCS and PUCS setters, which replace five values as one change.
#include <cmath>
#include <cstdint>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHeaderChecks.h"
#include "KvDbHeaderSetter.h"
#include "KvDbTextStyleHeight.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace {

using KvDbHeaderSetter::Variable;

// The style opened in the mode, or null when it does not open (a null or erased id, or a style
// not read yet while a drawing loads). Another class under the id raises
// KvError_NotThatKindOfClass.
KvDbTextStyleHeight* openTextStyle(KvDbObjectId id, KvDb::OpenMode mode, KvDbObjectPtr& held) {
  if (id.openCore(held, mode) != eOk) return nullptr;
  const KvRxClass* styleClass = kvdbBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
  auto* style = dynamic_cast<KvDbTextStyleHeight*>(held.get());
  if (!style || !styleClass || !held->isKindOf(styleClass))
    throw KvError_NotThatKindOfClass(held->dynamicClass(), styleClass);
  return style;
}

// True when some coordinate differs by more than 1e-10.
bool differsComponentwise(const KvGeVector3d& a, const KvGeVector3d& b) {
  return std::fabs(a.x - b.x) > 1e-10 || std::fabs(a.y - b.y) > 1e-10 ||
         std::fabs(a.z - b.z) > 1e-10;
}

struct UcsFields {
  KvGePoint3d& origin;
  KvGeVector3d& xAxis;
  KvGeVector3d& yAxis;
  KvDbObjectId& ucs;
  int16_t& orthoView;
};

bool assignUcsOf(KvDbDatabase* database, const UcsFields& f, const Variable& v,
                 const KvGePoint3d& origin, const KvGeVector3d& xAxis, const KvGeVector3d& yAxis,
                 KvDbObjectId ucs, int32_t orthoView) {
  if (f.origin.isEqualTo(origin) && !differsComponentwise(f.xAxis, xAxis) &&
      !differsComponentwise(f.yAxis, yAxis) && f.ucs == ucs && int32_t(f.orthoView) == orthoView)
    return false;
  using KvDbHeaderSetter::writeOperand;
  KvDbHeaderSetter::commit(
      database, v,
      [&](KvDbUndoFiler& filer) {
        writeOperand(filer, f.origin);
        writeOperand(filer, f.xAxis);
        writeOperand(filer, f.yAxis);
        writeOperand(filer, f.ucs);
        writeOperand(filer, f.orthoView);
      },
      [&] {
        f.origin = origin;
        f.xAxis = xAxis;
        f.yAxis = yAxis;
        f.ucs = ucs;
        f.orthoView = int16_t(orthoView);
      });
  return true;
}

}  // namespace

void KvDbDatabase::assignTEXTSTYLE(KvDbObjectId value) {
  static constexpr Variable kVariable{u"TEXTSTYLE", 9, &KvDbDatabaseImpl::fireWillChangeTEXTSTYLE,
                                      &KvDbDatabaseImpl::fireChangedTEXTSTYLE};
  if (!isBeingUndone())
    KvDbHeaderCheck::tableRecord (&KvDbHeader::DatabaseIds::textStyleTable)(*this, kVariable.name,
                                                                            value);
  KvDbObjectId& stored = dbImpl_->header_.vars.TEXTSTYLE;
  if (stored == value) return;
  KvDbHeaderSetter::commit(
      this, kVariable, [&](KvDbUndoFiler& f) { KvDbHeaderSetter::writeOperand(f, stored); },
      [&] { stored = value; });
  // The new style's last height becomes the default text height, without TEXTSIZE's check,
  // notifications or undo record. A style that does not open (an undo back to no style, a
  // drawing whose tables are not read yet) leaves TEXTSIZE alone.
  KvDbObjectPtr held;
  if (const KvDbTextStyleHeight* style = openTextStyle(stored, KvDb::openForReading, held))
    dbImpl_->header_.vars.TEXTSIZE = style->fetchLastHeight();
}

void KvDbDatabase::assignTEXTSIZE(double value) {
  static constexpr Variable kVariable{u"TEXTSIZE", 10, &KvDbDatabaseImpl::fireWillChangeTEXTSIZE,
                                      &KvDbDatabaseImpl::fireChangedTEXTSIZE};
  const bool undoing = isBeingUndone();
  // Refused before the tolerance test, which would otherwise take a NaN for the stored value.
  if (!undoing) KvDbHeaderSetter::refuseNonFinite(kVariable.name, value);
  double& stored = dbImpl_->header_.vars.TEXTSIZE;
  const double difference = stored - value;
  if (!(difference > 1e-10) && !(difference < -1e-10)) return;
  if (!undoing && value <= 0.0) KvDbHeaderCheck::refuse(kVariable.name);
  KvDbHeaderSetter::commit(
      this, kVariable, [&](KvDbUndoFiler& f) { f.writeDouble(stored); }, [&] { stored = value; });
  // The current style takes the height as its last height used. A style that does not open as
  // a text style keeps its own: none yet while a DXF header sets $TEXTSIZE before its tables, or
  // an id of a damaged drawing. The height is stored and announced by now, so an error here
  // would report a change that was made as failed. So does a style given back a height of 0 or
  // below by an undo, which a style record refuses.
  if (value <= 0.0) return;
  KvDbObjectPtr held;
  if (dbImpl_->header_.vars.TEXTSTYLE.openCore(held, KvDb::openForWriting) != eOk) return;
  const KvRxClass* styleClass = kvdbBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
  auto* style = dynamic_cast<KvDbTextStyleHeight*>(held.get());
  if (style && styleClass && held->isKindOf(styleClass)) style->putLastHeight(value);
}

void KvDbDatabase::assignCMLEADERSTYLE(KvDbObjectId value) {
  static constexpr Variable kVariable{u"CMLEADERSTYLE", 138,
                                      &KvDbDatabaseImpl::fireWillChangeCMLEADERSTYLE,
                                      &KvDbDatabaseImpl::fireChangedCMLEADERSTYLE};
  if (!isBeingUndone())
    KvDbHeaderCheck::dictionaryEntry (&KvDbDatabase::mleaderStyleDictionaryId)(
        *this, kVariable.name, value);
  // Setting the current style again is a change of its own: it is announced and recorded.
  KvDbObjectId& stored = dbImpl_->header_.vars.CMLEADERSTYLE;
  KvDbHeaderSetter::commit(
      this, kVariable, [&](KvDbUndoFiler& f) { KvDbHeaderSetter::writeOperand(f, stored); },
      [&] { stored = value; });
}

bool KvDbDatabase::assignUCS(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                             const KvGeVector3d& yAxis, KvDbObjectId ucs, int32_t orthoView) {
  static constexpr Variable kVariable{u"UCS", 7, nullptr, nullptr};
  KvDbHeader::Variables& h = dbImpl_->header_.vars;
  return assignUcsOf(this, {h.UCSORG, h.UCSXDIR, h.UCSYDIR, h.UCSNAME, h.UCSORTHOVIEW}, kVariable,
                     origin, xAxis, yAxis, ucs, orthoView);
}

bool KvDbDatabase::assignPUCS(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                              const KvGeVector3d& yAxis, KvDbObjectId ucs, int32_t orthoView) {
  static constexpr Variable kVariable{u"PUCS", 8, nullptr, nullptr};
  KvDbHeader::Variables& h = dbImpl_->header_.vars;
  return assignUcsOf(this, {h.PUCSORG, h.PUCSXDIR, h.PUCSYDIR, h.PUCSNAME, h.PUCSORTHOVIEW},
                     kVariable, origin, xAxis, yAxis, ucs, orthoView);
}
