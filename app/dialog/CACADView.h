#ifndef CACADVIEW_H
#define CACADVIEW_H

// The window's file list: two columns, the full path of each drawing and its conversion status.
// It holds only paths ending in DWG or DXF (any case) and never the same path twice; paths
// compare exactly, since "a.dwg" and "A.dwg" are two files here.

#include <QTreeWidget>
#include <string>
#include <unordered_set>

class CACADView : public QTreeWidget {
 public:
  enum AddResult : int32_t { kAdded = 0, kTooShort = 1, kNotADrawing = 2, kDuplicate = 3 };

  explicit CACADView(QWidget* parent);

  // Inserts the path at the position (the count appends). Rejected paths are left out silently.
  int32_t addFileToList(int position, const std::string& path);
  // Selects the first entry, when there is one, and makes it current.
  void selectFirstEntry();
  // Gives column 0 the width the list leaves beside the status column.
  void sizeColumns();

  int count() const { return topLevelItemCount(); }
  std::string pathAt(int index) const;
  QString statusAt(int index) const;
  // The row's status, and the reason that goes with it as the row's tooltip (empty: none).
  void setStatus(int index, const QString& status, const QString& reason = QString());
  QString reasonAt(int index) const;
  void removeSelected();
  void removeAll();

 private:
  std::unordered_set<std::string> paths_;
};

#endif  // CACADVIEW_H
