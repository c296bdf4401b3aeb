// CAboutDlg: the program icon, the version line and the table of every key and mouse action of
// the window (key_help.h), the same as the list over the view shows.
#pragma once
#include <QDialog>

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
