#pragma once
// The string-table messages both programs show, keyed by their ids. A
// program adds its own table in front of this one (see LoadMessage).
#include <span>
#include <string>
#include <string_view>

namespace vek::app {

struct MESSAGETEXT {
  int Id;
  std::u16string_view Text;
};

inline constexpr int IDS_FILE_NOT_READ = 1002;       // "%s" is the full path
inline constexpr int IDS_FILE_NOT_WRITTEN = 1003;    // "%s" is the full path
inline constexpr int IDS_NOT_RILLO_FILE = 1004;
inline constexpr int IDS_TRANSFER_COMPLETED = 1005;
inline constexpr int IDS_TRANSFER_ABORTED = 1006;
inline constexpr int IDS_TEXT_DROPPED = 1010;       // "%s" is the full path
inline constexpr int IDS_TRANSFER_RUNNING = 1090;

// The text of a message: the program's own table first, then the shared one;
// empty for an unknown id.
std::u16string_view LoadMessage(int id);
std::u16string_view LoadMessage(std::span<const MESSAGETEXT> programTable, int id);

// The message with its "%s" replaced by argument.
std::u16string FormatMessage(std::u16string_view text, std::u16string_view argument);

}  // namespace vek::app
