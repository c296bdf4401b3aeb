// CAboutDlg: the program icon, the version line and the table of navigation keys.
#pragma once
#include <QDialog>

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
