// Settings stored on the writer's thread: in the order given, all of them
// once Flush returns, many changes in a row ending as the last one says.

#include <QSettings>
#include <QTest>

#include "ui/peltra_app.h"
#include "ui/settings_writer.h"
#include "ui_test_support.h"

namespace spotwise {

class SettingsWriterTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::UseEmptyTestSettings(); }

  void theLastChangeOfAKeyIsWhatIsStored() {
    SettingsWriter writer;
    for (int i = 0; i < 200; ++i) {
      writer.SetValue(QStringLiteral("counter"), i);
      writer.SetValue(QStringLiteral("gone"), i);
      writer.Remove(QStringLiteral("gone"));
    }
    writer.SetValue(QStringLiteral("path"), QByteArray("/a\xff/legend.csv"));
    writer.Flush();
    const std::unique_ptr<QSettings> settings = CPeltraApp::OpenSettings();
    QCOMPARE(settings->value(QStringLiteral("counter")).toInt(), 199);
    QVERIFY(!settings->contains(QStringLiteral("gone")));
    QCOMPARE(settings->value(QStringLiteral("path")).toByteArray(), QByteArray("/a\xff/legend.csv"));
  }

  void whatIsLeftIsStoredWhenTheWriterEnds() {
    {
      SettingsWriter writer;
      writer.SetValue(QStringLiteral("last words"), QStringLiteral("stored"));
    }
    QCOMPARE(CPeltraApp::OpenSettings()->value(QStringLiteral("last words")).toString(), QStringLiteral("stored"));
  }

  void aFlushWithNothingToStoreReturns() {
    SettingsWriter writer;
    writer.Flush();
    writer.Flush();
  }
};

}  // namespace spotwise

QTEST_MAIN(spotwise::SettingsWriterTest)
#include "settings_writer_test.moc"
