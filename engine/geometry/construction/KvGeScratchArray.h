#ifndef KV_GE_SCRATCH_ARRAY_H
#define KV_GE_SCRATCH_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <new>

// A rows x columns table of doubles, zeroed, that the NURBS kernels use as work space. Up to four
// values live inside the object; a larger table takes the caller's buffer when one is given and
// big enough (so an evaluation loop allocates nothing), and the heap otherwise, freed by the
// destructor. A table that cannot be held (a negative size, or one beyond the address space)
// raises std::bad_alloc like any failed allocation.
class KvGeScratchArray {
 public:
  KvGeScratchArray(int32_t rows, int32_t columns, double* buffer = nullptr, size_t capacity = 0)
      : rows_(rows), columns_(columns) {
    if (rows < 0 || columns < 0) throw std::bad_alloc();
    const size_t n = size_t(rows) * size_t(columns);
    if (n <= kInline) {
      data_ = inline_;
    } else if (buffer && n <= capacity) {
      data_ = buffer;
    } else {
      data_ = new double[n];
      owned_ = true;
    }
    for (size_t i = 0; i < n; ++i) data_[i] = 0.0;
  }
  ~KvGeScratchArray() {
    if (owned_) delete[] data_;
  }
  KvGeScratchArray(const KvGeScratchArray&) = delete;
  KvGeScratchArray& operator=(const KvGeScratchArray&) = delete;

  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  bool owned() const { return owned_; }
  double* data() { return data_; }
  const double* data() const { return data_; }
  double* row(int32_t r) { return data_ + size_t(r) * size_t(columns_); }
  double& operator()(int32_t r, int32_t c) { return data_[size_t(r) * size_t(columns_) + size_t(c)]; }
  double operator()(int32_t r, int32_t c) const {
    return data_[size_t(r) * size_t(columns_) + size_t(c)];
  }

 private:
  static constexpr size_t kInline = 4;
  int32_t rows_;
  int32_t columns_;
  double* data_ = nullptr;
  bool owned_ = false;
  double inline_[kInline] = {};
};

#endif  // KV_GE_SCRATCH_ARRAY_H
