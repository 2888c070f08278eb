#pragma once
// Building the link's commands and reading its replies. Commands grow as
// needed and are refused whole (CComError) when a number is not finite or
// the text passes the instrument's limit; replies are read strictly, a short
// or malformed one being an error rather than a value left as it was.
#include <string>
#include <string_view>
#include <vector>

namespace vek::cobbet::detail {

class CScpiCommand {
 public:
  explicit CScpiCommand(std::string_view header) : m_Text(header) {}

  // "%0.*f" with a point; `name` says which value in the refusal.
  CScpiCommand& Number(double value, int decimals, std::string_view name);
  CScpiCommand& Integer(long long value);
  // ASCII words checked by the caller (mode, range, action) or quoted text.
  CScpiCommand& Text(std::u16string_view text);

  // The command with its line feed; refused when longer than the limit.
  std::string Finish() const;

 private:
  void Separator();
  std::string m_Text;
  bool m_HasArgument = false;
};

// Refuses a word that is not one of `allowed` (ASCII, case ignored).
void CheckWord(std::u16string_view word, const std::vector<std::u16string_view>& allowed,
               std::string_view name);

// Refuses text with a character beyond one byte: the session sends each
// character as one byte and would put '?' in its place. `name` and the
// character are in the refusal.
void CheckCarried(std::u16string_view text, std::string_view name);

// The reply without its line end.
std::string_view ReplyBody(std::string_view reply);
// The text without blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);
// Runs of commas and blanks (and line ends) split the reply.
std::vector<std::string_view> SplitTokens(std::string_view reply);

bool ParseFloatToken(std::string_view token, float& out);
bool ParseDoubleToken(std::string_view token, double& out);
bool ParseIntToken(std::string_view token, int& out);

[[noreturn]] void ThrowBadReply(std::string_view query, std::string_view reply);

std::u16string Widen(std::string_view ascii);
std::string Narrow(std::u16string_view text);  // beyond one byte: '?'

}  // namespace vek::cobbet::detail
