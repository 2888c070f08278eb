/*
 * Finds message texts by id and fills in their argument; an id found in no table gives an empty
 * text.
 */
#include "appcommon/Messages.h"

#include <array>

namespace vek::app {
namespace {

// Texts exactly as the programs have always shown them.
constexpr std::array<MESSAGETEXT, 7> kCommonMessages{{
    {IDS_FILE_NOT_READ, u"The file %s could not be read."},
    {IDS_FILE_NOT_WRITTEN, u"The file %s could not be writen."},
    {IDS_NOT_RILLO_FILE, u"The specified file could not be read, is not a valid Rillo file, or different speed type."},
    {IDS_TRANSFER_COMPLETED, u"Transfer has completed."},
    {IDS_TRANSFER_ABORTED, u"Transfer has been aborted."},
    {IDS_TEXT_DROPPED, u"The file %s held control characters that a document cannot keep; they were left out."},
    {IDS_TRANSFER_RUNNING, u"A transfer is running. Abort it first."},
}};

std::u16string_view Find(std::span<const MESSAGETEXT> table, int id) {
  for (const MESSAGETEXT& entry : table)
    if (entry.Id == id) return entry.Text;
  return {};
}

}  // namespace

std::u16string_view LoadMessage(int id) { return Find(kCommonMessages, id); }

// The program's table goes first, so it can replace a common text. An entry with an empty text
// counts as missing there, so it cannot blank a common message.
std::u16string_view LoadMessage(std::span<const MESSAGETEXT> programTable, int id) {
  const std::u16string_view own = Find(programTable, id);
  return own.empty() ? Find(kCommonMessages, id) : own;
}

// Only the first %s is replaced, and the argument is not searched, so a path that itself contains
// %s appears unchanged. A text without the mark is returned as it is and the argument is dropped.
std::u16string FormatMessage(std::u16string_view text, std::u16string_view argument) {
  std::u16string out;
  const std::size_t mark = text.find(u"%s");
  if (mark == std::u16string_view::npos) return std::u16string(text);
  out.append(text.substr(0, mark));
  out.append(argument);
  out.append(text.substr(mark + 2));
  return out;
}

}  // namespace vek::app
