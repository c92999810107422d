#include "ui/report_progress_dialog.h"

#include <algorithm>
#include <cmath>

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/string_table.h"

namespace spotwise {

namespace {

constexpr int kBarSteps = 1000;

QString CountOf(std::size_t done, std::size_t images) {
  return QStringLiteral("%1 of %2 images done").arg(QString::number(done), QString::number(images));
}

}  // namespace

ReportProgressDialog::ReportProgressDialog(std::size_t images, QWidget* parent)
    : QDialog(parent),
      m_images(images),
      m_image(new QLabel(this)),
      m_count(new QLabel(CountOf(0, images), this)),
      m_bar(new QProgressBar(this)),
      m_timeLeft(new QLabel(QStringLiteral("Estimating the time left..."), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Count All Colors - ") + QString::fromUtf8(kAppTitle));
  m_image->setTextFormat(Qt::PlainText);  // a path is shown as it is, never as markup
  // A long path must not widen the dialog beyond the screen; it is cut in
  // the middle when it does not fit.
  m_image->setMinimumWidth(420);
  m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_bar->setRange(0, kBarSteps);
  m_bar->setValue(0);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
  connect(m_cancel, &QPushButton::clicked, this, &ReportProgressDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_image);
  layout->addWidget(m_count);
  layout->addWidget(m_bar);
  layout->addWidget(m_timeLeft);
  layout->addWidget(buttons);
  m_clock.start();
}

void ReportProgressDialog::SetTotalBytes(std::uint64_t bytes) { m_totalBytes = bytes; }

void ReportProgressDialog::SetProgress(std::size_t done, std::uint64_t doneBytes, const QString& nextImage) {
  m_count->setText(CountOf(done, m_images));
  m_imageText = done < m_images ? QStringLiteral("Analyzing ") + nextImage : QStringLiteral("Writing the table of all files");
  m_image->setToolTip(done < m_images ? nextImage : QString());
  ShowImageText();
  // The share done: by bytes when the files' sizes are known (a large image
  // takes longer than a small one), else by images.
  double share = m_images ? static_cast<double>(done) / static_cast<double>(m_images) : 1.0;
  if (m_totalBytes > 0) share = static_cast<double>(doneBytes) / static_cast<double>(m_totalBytes);
  share = std::clamp(share, 0.0, 1.0);
  m_bar->setValue(static_cast<int>(std::lround(share * kBarSteps)));
  if (done >= m_images) {
    m_timeLeft->setText(QStringLiteral("Almost done"));
  } else if (share > 0) {
    const double elapsed = static_cast<double>(m_clock.elapsed()) / 1000.0;
    m_timeLeft->setText(TimeLeft(elapsed / share * (1.0 - share)));
  }
}

void ReportProgressDialog::ShowImageText() {
  // Cut in the middle, so the file name at the end stays in view.
  m_image->setText(m_image->fontMetrics().elidedText(m_imageText, Qt::ElideMiddle, std::max(m_image->width(), 420)));
}

void ReportProgressDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ShowImageText();
}

void ReportProgressDialog::ShowStopping() {
  m_cancel->setEnabled(false);
  m_timeLeft->setText(QStringLiteral("Cancelling..."));
}

void ReportProgressDialog::reject() {
  // Stays open: the run closes it once it has stopped.
  emit cancelRequested();
}

QString ReportProgressDialog::TimeLeft(double seconds) {
  const long rounded = std::max(1L, std::lround(seconds));
  if (rounded < 60) return QStringLiteral("About %1 second%2 left").arg(rounded).arg(rounded == 1 ? "" : "s");
  const long minutes = std::lround(seconds / 60.0);
  if (minutes < 120) return QStringLiteral("About %1 minute%2 left").arg(minutes).arg(minutes == 1 ? "" : "s");
  return QStringLiteral("About %1 hours left").arg(std::lround(seconds / 3600.0));
}

QString ReportProgressDialog::ImageText() const { return m_imageText; }
QString ReportProgressDialog::CountText() const { return m_count->text(); }
QString ReportProgressDialog::TimeLeftText() const { return m_timeLeft->text(); }
int ReportProgressDialog::BarValue() const { return m_bar->value(); }
int ReportProgressDialog::BarMaximum() const { return m_bar->maximum(); }

}  // namespace spotwise
