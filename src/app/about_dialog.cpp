/*
 * Lays out the About dialog: icon, version label and OK button in a row above a two-column key
 * table. The constructor goes over the rows from KeyHelpRows twice, first to choose where the
 * second column starts, then to fill the grid.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "app/app_resources.h"
#include "app/key_help.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  // Must come before the icon below is loaded, since its ":/" path is looked up among the
  // registered resources.
  EnsureAppResources();
  setWindowTitle("About Scenora");
  auto* icon = new QLabel;
  icon->setPixmap(QIcon(":/scenora/scenora.xpm").pixmap(32, 32));
  auto* version = new QLabel("Scenora Version 1.5");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  // Every key and mouse action, from the table the list over the view shows (H): its groups
  // in two columns, split at the group boundary nearest the middle.
  auto* keys = new QGroupBox("Key usage ");
  auto* grid = new QGridLayout(keys);
  const std::vector<KeyHelpRow>& rows = KeyHelpRows();
  size_t split = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t distance = i > rows.size() / 2 ? i - rows.size() / 2 : rows.size() / 2 - i;
    const size_t best = split > rows.size() / 2 ? split - rows.size() / 2 : rows.size() / 2 - split;
    // A non-empty group text marks the first row of a group. With 20 rows and groups at 0, 8 and
    // 14 the middle is 10, so 8 (distance 2) beats 14 (distance 4); on a tie the earlier boundary
    // stays.
    if (rows[i].group[0] != '\0' && distance < best) split = i;
  }
  int row = 0, column = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i == split) row = 0, column = 3;
    if (rows[i].group[0] != '\0') {
      auto* heading = new QLabel(QString("<b>%1</b>").arg(rows[i].group));
      grid->addWidget(heading, row++, column, 1, 2);
    }
    grid->addWidget(new QLabel(rows[i].keys), row, column);
    grid->addWidget(new QLabel(rows[i].meaning), row, column + 1);
    ++row;
  }
  // Column 2 holds no labels: it is the gap between columns 0-1 and 3-4.
  grid->setColumnMinimumWidth(2, 24);
  grid->setRowStretch(row, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(version, 1);
  top->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(keys);
}
