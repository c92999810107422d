#pragma once

#include <QString>

namespace spotwise {

// Where each file dialog starts: the folder the user last chose a file in,
// in that same dialog, remembered in the settings from one run to the next.
// The program never changes its current folder, so without this every
// dialog would start where the program was started.
enum class FileDialogKind { kOpen, kReport };

// The remembered folder; the current folder when there is none or it is
// gone. Always set: Qt's dialogs would otherwise share one last folder.
QString LastDialogFolder(FileDialogKind kind);
// Remembers the folder of a file the user chose in that dialog.
void RememberDialogFolder(FileDialogKind kind, const QString& chosenFile);

}  // namespace spotwise
