#pragma once

#include <cstdint>

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace spotwise {

// The progress of Count All Colors while it runs in the background: the
// image the report waits for, how many images are done out of how many, a
// bar and the time left, both from the bytes of the image files done. Cancel,
// Escape and the close box all ask the run to stop (cancelRequested); the
// dialog stays up until the run has ended.
class ReportProgressDialog : public QDialog {
  Q_OBJECT

 public:
  ReportProgressDialog(std::size_t images, QWidget* parent);

  // The total size of the image files, once known; until then the bar and
  // the time left go by the number of images.
  void SetTotalBytes(std::uint64_t bytes);
  // done images are in the report, together doneBytes of their files; the
  // next one, when there is one, is analysed now.
  void SetProgress(std::size_t done, std::uint64_t doneBytes, const QString& nextImage);
  // Cancel was chosen: the run is being stopped.
  void ShowStopping();

  QString ImageText() const;
  QString CountText() const;
  QString TimeLeftText() const;
  int BarValue() const;
  int BarMaximum() const;

  // How a time left reads: "About 5 seconds left", "About 2 minutes left".
  static QString TimeLeft(double seconds);

 signals:
  void cancelRequested();

 public slots:
  void reject() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowImageText();

  const std::size_t m_images;
  QString m_imageText;  // whole; the label shows it cut to its width
  std::uint64_t m_totalBytes = 0;
  QElapsedTimer m_clock;
  QLabel* m_image;
  QLabel* m_count;
  QProgressBar* m_bar;
  QLabel* m_timeLeft;
  QPushButton* m_cancel;
};

}  // namespace spotwise
