#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/color_table_model.h"

namespace spotwise {

// Rows of the Colours panel as text, for the clipboard and for a file. Both
// are made a block of rows at a time, off the interface thread for many
// rows, counting the rows done and stopping when cancelled.

// Shown rows first to last, both included.
struct RowSpan {
  int first;
  int last;
};

// The spans of rows to write, in the order shown, overlaps merged; every
// row when spans is empty.
std::vector<RowSpan> RowsToWrite(std::vector<RowSpan> spans, int rowCount);
std::int64_t RowsIn(const std::vector<RowSpan>& spans);

// The report's lines of the rows (`RGB=61+127+184<TAB>1145572` and CR LF),
// written by the report's own writer; a class or a value by its name
// (`bone<TAB>1145572`). False when cancelled.
bool ReportLinesOfRows(const ColorTableModel::Rows& rows, const std::vector<RowSpan>& spans, std::string& text,
                       const std::atomic<bool>& cancelled, std::atomic<std::int64_t>& done);

// A CSV (RFC 4180: commas, double quotes around a field that holds a comma,
// a quote or a line end, CR LF after every line, a header row) of the rows
// of one image, in the columns of the class table:
// image,class,red,green,blue,pixels,fraction. The class of an exact colour
// is `#rrggbb`, a legend's class its name, a 16-bit value the value (the
// colour's fields are empty where there is none, as in the class table);
// fraction is pixels over the image's pixels, written with as many digits
// as it takes to read back the same number.
bool CsvOfRows(const ColorTableModel::Rows& rows, const std::vector<RowSpan>& spans, const std::string& image,
               std::string& text, const std::atomic<bool>& cancelled, std::atomic<std::int64_t>& done);

// One CSV field, quoted where RFC 4180 asks for it.
std::string CsvField(const std::string& value);

}  // namespace spotwise
