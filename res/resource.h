#pragma once

// Numeric ids of the program's built-in resources and commands. The numbers
// are part of the program's identity (menus, toolbar and pictures are looked
// up by them), so they never change.

namespace spotwise {

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDR_MAINFRAME = 128;  // toolbar glyph strip and icon
inline constexpr int IDB_DROP_HINT = 132;
inline constexpr int IDB_INCOMPATIBLE = 134;

inline constexpr int ID_COUNT_SPECIFIC_COLOR = 32771;
inline constexpr int ID_UNLOAD_CURRENT_BITMAP = 32773;
inline constexpr int ID_UNLOAD_ALL_BITMAPS = 32774;
inline constexpr int ID_COUNT_ALL_COLORS = 32775;
inline constexpr int ID_TB_COUNT_ALL_COLORS = 32776;
inline constexpr int ID_TB_UNLOAD_CURRENT = 32777;
inline constexpr int ID_TB_UNLOAD_ALL = 32778;
inline constexpr int ID_HELP_SEVERAL_BITMAPS = 32782;
inline constexpr int ID_PREVIOUS_IMAGE = 32783;
inline constexpr int ID_NEXT_IMAGE = 32784;
inline constexpr int ID_HELP_KEYS = 32790;  // the box that lists the keys

// The View menu's zoom and colour items.
inline constexpr int ID_VIEW_ZOOM_IN = 32800;
inline constexpr int ID_VIEW_ZOOM_OUT = 32801;
inline constexpr int ID_VIEW_ACTUAL_SIZE = 32802;
inline constexpr int ID_VIEW_FIT_TO_WINDOW = 32803;
inline constexpr int ID_VIEW_HIGHLIGHT_COUNTED = 32804;
inline constexpr int ID_VIEW_COLOR_PANEL = 32805;

// The Action menu's choices of which image files are counted.
inline constexpr int ID_READ_EVERY_BMP_KIND = 32840;
inline constexpr int ID_READ_EVERY_IMAGE_KIND = 32841;

// A legend of named classes: loading and clearing it, the mark of the
// pixels of no class, and the class table of the image list.
inline constexpr int ID_LOAD_LEGEND = 32850;
inline constexpr int ID_CLEAR_LEGEND = 32851;
inline constexpr int ID_VIEW_HIGHLIGHT_UNLISTED = 32852;
inline constexpr int ID_FILE_EXPORT_TABLE = 32853;

// Right-click list: item i of the image list has id ID_IMAGE_LIST_FIRST + i;
// the greyed count item below the paths has ID_IMAGE_LIST_TITLE.
inline constexpr int ID_IMAGE_LIST_FIRST = 1024;
inline constexpr int ID_IMAGE_LIST_TITLE = 11024;

}  // namespace spotwise
