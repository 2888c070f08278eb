/*
 * Reads blanks, literals, words and numbers one after another from a text, with a cursor, pos_,
 * that the scanner's methods share. A reader that succeeds stores its value and leaves the cursor
 * right behind what it took, so the next call goes on from there. One that fails returns false
 * with the cursor and the output as they were, so a caller can try another reader at the same
 * place. The free functions at the end run a single reader on a fresh scanner.
 */
#include "text/reply_scanner.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "text/number_text.h"

namespace vek::text {

namespace {

bool IsBlank(char c) { return IsScanSpace(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void CReplyScanner::SkipBlanks() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
}

bool CReplyScanner::Literal(char c) {
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

// Blanks are not skipped here, and an empty literal matches without moving the cursor.
bool CReplyScanner::Literal(std::string_view s) {
  if (text_.substr(pos_, s.size()) != s) return false;
  pos_ += s.size();
  return true;
}

// Takes at least one character: an excluded character at the cursor, or the end of the text, makes
// it fail. The excluded character that stops it stays unread.
bool CReplyScanner::Until(std::string_view excluded, std::string& out) {
  std::size_t end = pos_;
  while (end < text_.size() && excluded.find(text_[end]) == std::string_view::npos) ++end;
  if (end == pos_) return false;
  out.assign(text_.substr(pos_, end - pos_));
  pos_ = end;
  return true;
}

bool CReplyScanner::Word(std::string& out) {
  const std::size_t start = pos_;
  SkipBlanks();
  std::size_t end = pos_;
  while (end < text_.size() && !IsBlank(text_[end])) ++end;
  if (end == pos_) {
    // Gives back the blanks skipped above, so a failed call leaves no trace.
    pos_ = start;
    return false;
  }
  out.assign(text_.substr(pos_, end - pos_));
  pos_ = end;
  return true;
}

// Needs a max well below the long long limit, since max + 1 and one more digit on top of it must
// still fit. A plus sign is accepted even without allowSign; a minus sign then fails, even for
// "-0".
bool CReplyScanner::Integer(long long& out, bool allowSign, long long min, long long max) {
  const std::size_t start = pos_;
  SkipBlanks();
  std::size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) {
    if (!allowSign && text_[p] == '-') {
      pos_ = start;
      return false;
    }
    negative = text_[p] == '-';
    ++p;
  }
  const std::size_t digits = p;
  long long value = 0;
  bool overflow = false;
  while (p < text_.size() && IsDigit(text_[p])) {
    // Once over the limit, digits are passed without being added, so a long run of them cannot
    // overflow value. With max 32767, "-32768" reaches 32768, which is not over max + 1, and
    // passes after negation; "32768" is refused by the range check below.
    if (!overflow) {
      value = value * 10 + (text_[p] - '0');
      if (value > max + 1) overflow = true;  // max + 1 leaves room for -max-1
    }
    ++p;
  }
  if (p == digits) {
    pos_ = start;
    return false;
  }
  if (negative) value = -value;
  if (overflow || value < min || value > max) {
    pos_ = start;
    return false;
  }
  out = value;
  pos_ = p;
  return true;
}

bool CReplyScanner::Long(std::int32_t& out) {
  long long v = 0;
  if (!Integer(v, true, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool CReplyScanner::Short(std::int16_t& out) {
  long long v = 0;
  if (!Integer(v, true, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())) return false;
  out = static_cast<std::int16_t>(v);
  return true;
}

bool CReplyScanner::Unsigned(std::int32_t& out) {
  long long v = 0;
  if (!Integer(v, false, 0, std::numeric_limits<std::int32_t>::max())) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool CReplyScanner::Double(double& out) {
  const std::size_t start = pos_;
  SkipBlanks();
  std::size_t p = pos_;
  bool plus = false;
  if (p < text_.size() && text_[p] == '+') {
    plus = true;
    ++p;
  }
  // from_chars takes no plus, so it is skipped by hand; without this test "+-5" would be read as
  // -5.
  if (plus && p < text_.size() && text_[p] == '-') {
    pos_ = start;
    return false;
  }
  double value = 0;
  const char* first = text_.data() + p;
  const char* last = text_.data() + text_.size();
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // Nothing was converted. An out-of-range number moves end past its digits and so goes on below.
  if (end == first) {
    pos_ = start;
    return false;
  }
  // Out of range, the number is read again the plain way, which gives the
  // infinity or the zero strtod would: only all of its digits tell which.
  if (ec == std::errc::result_out_of_range)
    value = ConvertNumberText(std::string_view(first, static_cast<std::size_t>(end - first)));
  out = value;
  pos_ = static_cast<std::size_t>(end - text_.data());
  return true;
}

// Stricter than Double: a digit must come first, after an optional sign and point, and a number
// out of range fails instead of becoming infinity or zero.
bool CReplyScanner::Decimal(double& out) {
  const std::size_t start = pos_;
  SkipBlanks();
  std::size_t p = pos_;
  const bool plus = p < text_.size() && text_[p] == '+';
  if (plus) ++p;
  const std::size_t number = p;  // from_chars takes a minus sign, not a plus
  if (p < text_.size() && text_[p] == '-' && !plus) ++p;
  if (p < text_.size() && text_[p] == '.') ++p;
  // Digits first: this is what keeps out "nan", "inf" and a bare sign.
  if (p >= text_.size() || !IsDigit(text_[p])) {
    pos_ = start;
    return false;
  }
  double value = 0;
  const char* first = text_.data() + number;
  auto [end, ec] = std::from_chars(first, text_.data() + text_.size(), value, std::chars_format::general);
  if (ec != std::errc()) {
    pos_ = start;
    return false;
  }
  out = value;
  pos_ = static_cast<std::size_t>(end - text_.data());
  return true;
}

// Text behind the number is ignored: "12abc" gives 12.
bool ParseLeadingDouble(std::string_view text, double& out) {
  CReplyScanner s(text);
  return s.Double(out);
}

bool ParseLeadingDecimal(std::string_view text, double& out) {
  CReplyScanner s(text);
  return s.Decimal(out);
}

bool ParseLeadingLong(std::string_view text, std::int32_t& out) {
  CReplyScanner s(text);
  return s.Long(out);
}

// An empty text counts as blank.
bool IsBlankReply(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

}  // namespace vek::text
