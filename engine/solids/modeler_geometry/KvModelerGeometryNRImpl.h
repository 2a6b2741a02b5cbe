// The ACIS modeller object: holds one solid-model document and gives its data back as SAT or
// SAB of any supported version. No modelling operation is provided here.
#ifndef KV_MODELER_GEOMETRY_NRIMPL_H
#define KV_MODELER_GEOMETRY_NRIMPL_H

#include <memory>
#include <string>
#include <vector>

#include "KvModelerGeometry.h"

namespace ACIS {
class File;
}
class KvAuditInfo;

class KvModelerGeometryNRImpl : public KvModelerGeometry {
 public:
  KvModelerGeometryNRImpl();
  ~KvModelerGeometryNRImpl() override;

  // eOk; eInvalidInput for data the reader refuses; eCannotRestoreFromAcisFile when the
  // consistency check rejects them; eGeneralModelingFailure for other failures. A failed read
  // keeps the previous document.
  KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option) override;
  // Without data: the word of what was read, format bit and version (eGeneralModelingFailure
  // without a document).
  // Any format-and-version word; a failed write leaves the document and out as they were. The
  // bytes read go out as they came while the document is unchanged and the word asks for their
  // form (SAB by the binary bit, text otherwise) and their version (or 0), so that a loaded modeller rewrites nothing it need
  // not (its header date among them).
  KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const override;
  bool hasMaterials() const override;
  KvResult clear() override;
  int32_t getBodyKind() const override;
  double unitsScale() const override;
  bool setUnitsScale(double scale) override;
  // Composes the matrix into the first body's placement; false without a body or when the
  // body's placement is damaged (the document then stays as it was).
  bool transform(const KvGeMatrix3d& matrix) override;
  const ACIS::ENTITY* firstBody() const override;
  // eGeneralModelingFailure without a document.
  KvResult setDoubleSided(bool doubleSided) override;
  // Another ACIS modeller whose document has the same records within 1e-6; without documents,
  // only the same object.
  bool isEqualTo(const KvModelerGeometry* other) const override;
  // 0 when the document holds a body, else 1.
  int32_t hasNoBody() const { return firstBody() ? 0 : 1; }
  void setReadFlag(int32_t flag) override { readFlag_ = flag; }
  void setAuditReporter(KvAuditInfo* reporter) { auditReporter_ = reporter; }

  const ACIS::File* document() const { return document_.get(); }
  // The text of the first problem the last failed read or write met ("" when none).
  const std::string& lastFailure() const { return lastFailure_; }

 private:
  std::unique_ptr<ACIS::File> document_;
  std::vector<uint8_t> readBytes_;
  int32_t readWord_ = 0;
  int32_t readFlag_ = 0;
  KvAuditInfo* auditReporter_ = nullptr;
  mutable std::string lastFailure_;
};

// The drawing implementation the creator makes, one per document.
class KvModelerGeometryImpl : public KvModelerGeometryNRImpl {
 public:
  KvResult rebuildWithHistoryOf(const KvModelerGeometry* other) override;
};

#endif  // KV_MODELER_GEOMETRY_NRIMPL_H
