/*
 * Builds a small modal dialog showing the program's icon, title and version; the constructor does
 * all the setup, and OK closes the dialog through QDialog::accept.
 */
#include "ui/about_box.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "spotwise_version.h"
#include "ui/app_icon.h"
#include "ui/string_table.h"

namespace spotwise {

CAboutBox::CAboutBox(QWidget* parent)
    : QDialog(parent),
      m_icon(new QLabel(this)),
      m_name(new QLabel(QString::fromUtf8(kAppTitle), this)),
      m_version(new QLabel(QStringLiteral("Version " SPOTWISE_VERSION_STRING), this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QStringLiteral("About %1").arg(QString::fromUtf8(kAppTitle)));
  setModal(true);

  m_icon->setPixmap(AppIcon().pixmap(32, 32));
  m_icon->setFixedSize(32, 32);
  // QLabel's default format guesses rich text from the content, so plain text is set to show
  // markup characters literally.
  m_name->setTextFormat(Qt::PlainText);
  m_version->setTextFormat(Qt::PlainText);
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  // Icon at the left, the two lines beside it, OK at the top right.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(16, 12, 12, 16);
  layout->setHorizontalSpacing(16);
  // Spans both text rows, so the icon's height isn't forced on the name's row alone.
  layout->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(m_name, 0, 1);
  layout->addWidget(m_version, 1, 1);
  layout->addWidget(m_ok, 0, 2, Qt::AlignTop);
  layout->setColumnStretch(1, 1);
  layout->setColumnMinimumWidth(1, 180);
  // Keeps the dialog at the layout's size hint: the user can't resize it, but longer text widens
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace spotwise
