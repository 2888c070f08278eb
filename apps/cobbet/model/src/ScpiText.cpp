/*
 * Builds instrument commands argument by argument and takes replies apart, converting between wide
 * text and the link's one-byte characters. A command starts as its header, grows through chained
 * calls and leaves through Finish, which adds the line feed and checks the length. A reply loses
 * its line end in ReplyBody and then goes to SplitTokens or to a token parser. The parsers only
 * return false on bad text; the caller turns that into an error with ThrowBadReply.
 */
#include "ScpiText.h"

#include <cmath>
#include <cstdint>

#include "text/number_text.h"
#include "appcommon/WideText.h"
#include "cobbet/ComError.h"
#include "cobbet/Vek.h"

namespace vek::cobbet::detail {
namespace {

constexpr std::size_t kShownReply = 60;

bool IsSplit(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A reply as it may appear in a message: bounded, control characters escaped.
std::u16string ShowReply(std::string_view reply) {
  std::u16string out;
  for (char c : reply.substr(0, kShownReply)) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes outside 0x20 to 0x7E each become one '?', so a tab or a 0xB0 cannot upset the message.
    if (byte < 0x20 || byte >= 0x7F) {
      out += u'?';
    } else {
      out += static_cast<char16_t>(byte);
    }
  }
  if (reply.size() > kShownReply) out += u"...";
  return out;
}

}  // namespace

void CScpiCommand::Separator() {
  // The first argument follows a blank and later ones a comma: "PROG:FSP:EDIT" with 3, 1.5 to four
  // decimals and 1 gives "PROG:FSP:EDIT 3,1.5000,1".
  m_Text += m_HasArgument ? ',' : ' ';
  m_HasArgument = true;
}

CScpiCommand& CScpiCommand::Number(double value, int decimals, std::string_view name) {
  // Checked before Separator runs, so a refused value leaves the command text as it was.
  if (!std::isfinite(value))
    throw CComError(E_VEK_INVALID_VALUE, u"The value of " + Widen(name) +
                                             u" is not a finite number and cannot be sent.");
  Separator();
  text::AppendFixed(m_Text, value, decimals);
  return *this;
}

CScpiCommand& CScpiCommand::Integer(long long value) {
  Separator();
  text::AppendDecimal(m_Text, value);
  return *this;
}

CScpiCommand& CScpiCommand::Text(std::u16string_view text) {
  Separator();
  m_Text += Narrow(text);
  return *this;
}

std::string CScpiCommand::Finish() const {
  std::string command = m_Text + '\n';
  // The line feed counts towards the limit. The message names only the header, which is the text
  // up to the first blank, or the whole text when there is no argument.
  if (command.size() > CVek::kMaxCommand)
    throw CComError(E_VEK_INVALID_VALUE,
                    u"The command " + Widen(m_Text.substr(0, m_Text.find(' '))) +
                        u" would be longer than the instrument's 255 characters.");
  return command;
}

void CheckWord(std::u16string_view word, const std::vector<std::u16string_view>& allowed,
               std::string_view name) {
  // A match returns at once; everything below only builds the refusal.
  for (std::u16string_view candidate : allowed)
    if (app::EqualsNoCase(word, candidate)) return;
  std::u16string list;
  for (std::u16string_view candidate : allowed) {
    if (!list.empty()) list += u", ";
    list += candidate;
  }
  std::u16string shown;
  // At most 20 characters of the refused word are shown, with control characters as '?'.
  for (char16_t c : word.substr(0, 20)) shown += (c < 0x20 || c == 0x7F) ? u'?' : c;
  throw CComError(E_VEK_INVALID_VALUE, u"The value \"" + shown + u"\" of " + Widen(name) +
                                           u" cannot be sent; the instrument takes " + list + u".");
}

void CheckCarried(std::u16string_view text, std::string_view name) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Values up to 0xFF pass because Narrow keeps them as one byte; the first one above ends the
    // check with an exception.
    if (text[i] <= 0xFF) continue;
    // A character beyond the basic plane is shown whole, as one character.
    const bool pair =
        text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    const std::u16string_view shown = text.substr(i, pair ? 2 : 1);
    // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without
    // its partner is reported by its own value.
    const char32_t point =
        pair ? 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00) : char32_t(text[i]);
    std::string hex;
    text::AppendHex(hex, point, 4, true);
    throw CComError(E_VEK_INVALID_VALUE, u"The " + Widen(name) + u" holds the character \"" + std::u16string(shown) +
                                             u"\" (U+" + Widen(hex) +
                                             u"), which the link to the instrument cannot carry.");
  }
}

// The result is a view into the caller's text, which must outlive it. A whole run of line ends
// goes: "1.5\r\n" gives "1.5".
std::string_view ReplyBody(std::string_view reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
  return reply;
}

std::vector<std::string_view> SplitTokens(std::string_view reply) {
  // The tokens are views into the reply and hold no copy. Empty fields vanish, so "RUN,,3" gives
  // two tokens, and callers that expect a fixed count must check it.
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < reply.size()) {
    while (pos < reply.size() && IsSplit(reply[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < reply.size() && !IsSplit(reply[pos])) ++pos;
    // Separators at the end of the reply leave nothing after them, and no empty token is added.
    if (pos > start) tokens.push_back(reply.substr(start, pos - start));
  }
  return tokens;
}

bool ParseDoubleToken(std::string_view token, double& out) {
  return text::ParseWholeFloat(token, out);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool ParseFloatToken(std::string_view token, float& out) {
  // One number with nothing but blanks around it.
  token = TrimBlanks(token);
  // Through the float scanner so that the value is rounded once, as "%f" does.
  text::CTextScanner scanner(token);
  // AtEnd refuses text after the number, such as "1.5 V". The number is scanned before that check,
  // so the caller should use `out` only on true.
  return !token.empty() && scanner.Float(out) && scanner.AtEnd();
}

bool ParseIntToken(std::string_view token, int& out) {
  // Parsed into a local first, so `out` changes only on success.
  std::int32_t value = 0;
  if (!text::ParseWholeLong(token, 10, value)) return false;
  out = value;
  return true;
}

void ThrowBadReply(std::string_view query, std::string_view reply) {
  throw CComError(E_VEK_BAD_REPLY, u"The instrument's reply to " + Widen(ReplyBody(query)) +
                                       u" could not be read: \"" + ShowReply(ReplyBody(reply)) +
                                       u"\".");
}

std::u16string Widen(std::string_view ascii) { return app::WidenAscii(ascii); }

std::string Narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // One '?' stands for each unit above 0xFF, so a surrogate pair becomes two and the length stays
  // the same.
  for (char16_t c : text) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace vek::cobbet::detail
