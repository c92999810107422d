#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace spotwise {

// The About box: the program's icon, its name, its version and OK. Enter and
// Escape close it as OK does.
class CAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutBox(QWidget* parent = nullptr);

  QLabel* IconLabel() const { return m_icon; }
  QLabel* NameLabel() const { return m_name; }
  QLabel* VersionLabel() const { return m_version; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  QLabel* m_icon;
  QLabel* m_name;
  QLabel* m_version;
  QPushButton* m_ok;
};

}  // namespace spotwise
