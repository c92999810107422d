// The Spotwise desktop program.

#include <cstdio>
#include <string>

#include <QApplication>
#include <QString>

#include "platform/interrupt_cleanup.h"
#include "platform/console.h"
#include "platform/standard_streams.h"
#include "spotwise_version.h"
#include "ui/app_icon.h"
#include "ui/command_line.h"
#include "ui/interaction_hooks.h"
#include "ui/peltra_app.h"
#include "ui/path_text.h"

int main(int argc, char** argv) {
  spotwise::OpenClosedStandardStreams();
  QCoreApplication::setApplicationName(QStringLiteral("Spotwise"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SPOTWISE_VERSION_STRING));

  if (spotwise::AsksForInformationOnly(argc, argv)) {
    spotwise::os::UseParentConsoleForOutput();  // where the text can be read
    QCoreApplication console(argc, argv);
    spotwise::ParseCommandLine(argc, argv);  // prints the text and ends the program
    return 0;
  }

  QApplication application(argc, argv);
  // A report cut short by SIGINT, SIGTERM or SIGHUP leaves no temporary file.
  spotwise::RemoveTemporaryFilesOnInterrupt();
  QApplication::setWindowIcon(spotwise::AppIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral(SPOTWISE_APP_ID));  // matches the window to its menu entry
  const spotwise::CommandLineInfo commandLine = spotwise::ParseCommandLine(argc, argv);

  spotwise::QtInteractionHooks hooks;
  spotwise::CPeltraApp peltra(hooks);
  if (!peltra.InitInstance(commandLine.file)) {
    const std::string& reason = peltra.StartupError();
    std::string oneLine;
    for (const char c : reason) oneLine += c == '\n' ? std::string(": ") : std::string(1, c);
    std::fprintf(stderr, "spotwise: %s\n", oneLine.c_str());
    // A box as well, for a start from the desktop where nobody reads the
    // terminal; a platform without a screen has nobody to close it.
    const QString platform = QGuiApplication::platformName();
    if (platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal"))
      hooks.ShowMessage(nullptr, spotwise::QStringFromCoreText(reason));
    return 1;
  }
  return application.exec();
}
