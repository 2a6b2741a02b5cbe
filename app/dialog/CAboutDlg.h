#ifndef CABOUT_DLG_H
#define CABOUT_DLG_H

// The about box: the program's name and version, command-line support and the maker's links.

#include <QDialog>

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent);
};

#endif  // CABOUT_DLG_H
