#pragma once

#include "res/resource.h"
#include "ui/command_ids.h"

// The program's own texts: menu items, prompts, tooltips and messages. Kept
// in one place so the wording stays exactly as the user knows it.

namespace spotwise {

inline constexpr const char* kAppTitle = "Spotwise";
inline constexpr const char* kUntitled = "Untitled";
inline constexpr const char* kIdleMessage = "Ready";
inline constexpr const char* kReportCancelledMessage = "Report cancelled";
inline constexpr const char* kTableCancelledMessage = "Table cancelled";
inline constexpr const char* kCapsIndicator = "CAP";
inline constexpr const char* kNumIndicator = "NUM";
inline constexpr const char* kScrollIndicator = "SCRL";

// Where the View menu's choices are remembered between runs.
inline constexpr const char* kHighlightCountedSetting = "View/HighlightCountedColour";
inline constexpr const char* kColorPanelSetting = "View/ColoursPanel";
inline constexpr const char* kColorPanelAreaSetting = "View/ColoursPanelArea";
// And the Action menu's.
inline constexpr const char* kReadEveryBmpKindSetting = "Action/ReadEveryBmpKind";
inline constexpr const char* kReadEveryImageKindSetting = "Action/ReadEveryImageKind";
// The loaded legend's path, loaded again at the next start; the unlisted
// colours' mark.
inline constexpr const char* kLegendSetting = "Action/Legend";
inline constexpr const char* kHighlightUnlistedSetting = "View/HighlightUnlistedColours";

// After a refused image's message, the status bar says why; a kind that
// Read Every BMP Kind reads says so.
inline constexpr const char* kRefusalReasonPrefix = "Not counted: ";
inline constexpr const char* kEveryKindReadsIt = " (Action > Read Every BMP Kind reads it)";
// A PNG or TIFF, which Read Every Image Kind reads.
inline constexpr const char* kEveryImageKindReadsIt = " (Action > Read Every Image Kind reads it)";

// Status-bar prompt and tooltip of a command. Commands without an entry (the
// program's own) show an empty message pane and no tooltip.
struct CommandPrompt {
  int id;
  const char* prompt;
  const char* tooltip;  // empty: no tooltip
};
inline constexpr CommandPrompt kCommandPrompts[] = {
    {ID_FILE_OPEN, "Open an existing document", "Open"},
    {ID_APP_ABOUT, "Display program information, version number and copyright", "About"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents", "Exit"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar", "Toggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar", "Toggle StatusBar"},
    {ID_PREVIOUS_IMAGE, "Show the previous image of the list (Alt+Left)", "Previous Image (Alt+Left)"},
    {ID_NEXT_IMAGE, "Show the next image of the list (Alt+Right)", "Next Image (Alt+Right)"},
    {ID_VIEW_ZOOM_IN, "Show the image larger (Ctrl+wheel up)", ""},
    {ID_VIEW_ZOOM_OUT, "Show the image smaller (Ctrl+wheel down)", ""},
    {ID_VIEW_ACTUAL_SIZE, "Show every image pixel as one screen pixel", ""},
    {ID_VIEW_FIT_TO_WINDOW, "Show the whole image in the window", ""},
    {ID_HELP_KEYS, "List the keys of the image and the Colours panel", ""},
    {ID_VIEW_HIGHLIGHT_COUNTED, "Mark every pixel of the colour a double-click counts", ""},
    {ID_VIEW_COLOR_PANEL, "Show or hide the list of the image's colours", ""},
    {ID_READ_EVERY_BMP_KIND,
     "Count every BMP kind: palette, 16- and 32-bit, run-length, newer headers", ""},
    {ID_READ_EVERY_IMAGE_KIND,
     "Count PNG and TIFF too: grey, palette and RGB images, each page of a stack", ""},
    {ID_LOAD_LEGEND, "Name the classes of the colours: a CSV of name,red,green,blue or a GIMP palette", ""},
    {ID_CLEAR_LEGEND, "Forget the legend: list and export every colour again", ""},
    {ID_VIEW_HIGHLIGHT_UNLISTED, "Mark every pixel whose colour is no class of the legend", ""},
    {ID_FILE_EXPORT_TABLE, "Write the class table of every listed image as CSV", ""},
};
inline constexpr const char* kRecentFilePrompt = "Open this document";  // every recent-file entry

inline constexpr const char* kCountResultPrefix = "Count Result:";
inline constexpr const char* kCountSpecificColorText =
    "Please Load the image and then double click the color you want to count";
inline constexpr const char* kHelpSeveralBitmapsText =
    "Help-How to count bubbles in several files and output results as txt?\n"
    "Step 1 :Drag the files into the window\n"
    "Step 2 :Click Action->Count all colors\n"
    "Step 3 :Select Output filename";
inline constexpr const char* kHelpKeysText =
    "Keys of the image:\n"
    "Shift+arrows: move the pixel cursor (with Ctrl: by 10 pixels)\n"
    "Enter: count the cursor's colour, as a double-click does\n"
    "Arrows, Page Up, Page Down, Home, End: scroll\n"
    "Ctrl+plus, Ctrl+minus: zoom in, out; Ctrl+0: actual size; Ctrl+9: fit to window\n"
    "Alt+Left, Alt+Right: the previous, the next image\n"
    "Menu or Shift+F10: the list of images\n"
    "\n"
    "Keys of the Colours panel:\n"
    "Ctrl+1, Ctrl+2, ...: sort by the first, second, ... column (again: the other way)\n"
    "Ctrl+A: select every row; Ctrl+C: copy the rows";
inline constexpr const char* kNoFileItem = "(Currently No File)";
inline constexpr const char* kReportFilter = "Plain Text(*.txt)";
// The Open dialog shows every file, as it always did; "Images" is the
// choice beside it.
inline constexpr const char* kOpenFilters = "All Files (*);;Images (*.bmp *.png *.tif *.tiff)";
inline constexpr const char* kLegendFilters = "Legends (*.csv *.gpl);;All Files (*)";

}  // namespace spotwise
