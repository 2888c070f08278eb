#pragma once
// A bounded, locale-free reader for instrument replies: each call reads one
// field the way a scanf directive would (literal, "%[^...]", "%s", "%ld",
// "%lu", "%hd", "%lf") and reports whether it matched; a failed call leaves
// the position unchanged. Numbers outside their type's range do not match.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek::text {

class CReplyScanner {
 public:
  explicit CReplyScanner(std::string_view text) : text_(text) {}

  // One exact character (no blanks skipped).
  bool Literal(char c);
  // An exact text (no blanks skipped).
  bool Literal(std::string_view s);
  // "%[^excluded]": one or more characters not in `excluded`.
  bool Until(std::string_view excluded, std::string& out);
  // "%s": blanks skipped, then one or more non-blank characters.
  bool Word(std::string& out);
  // "%ld" (32-bit), "%hd" (16-bit), "%lu" (unsigned, no sign, at most
  // 0x7FFFFFFF), "%lf": blanks skipped first.
  bool Long(std::int32_t& out);
  bool Short(std::int16_t& out);
  bool Unsigned(std::int32_t& out);
  bool Double(double& out);
  // A number as an instrument writes one: an optional sign, then digits
  // (with a point and exponent as "%lf" reads them). No "nan" or "inf" text,
  // and nothing outside the double range (1e999, 1e-999).
  bool Decimal(double& out);

  void SkipBlanks();
  bool AtEnd() const { return pos_ >= text_.size(); }
  std::string_view Rest() const { return text_.substr(pos_); }

 private:
  bool Integer(long long& out, bool allowSign, long long min, long long max);

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The leading decimal number of a text as strtod reads it (blanks skipped,
// point as separator); false when the text holds no number there.
bool ParseLeadingDouble(std::string_view text, double& out);
// The leading number of an instrument reply as CReplyScanner::Decimal reads
// it (blanks skipped); false when there is none.
bool ParseLeadingDecimal(std::string_view text, double& out);
// The leading decimal integer of a text (blanks skipped, optional sign);
// false when there is none or it does not fit 32 bits.
bool ParseLeadingLong(std::string_view text, std::int32_t& out);
// True when the text is empty or blanks only.
bool IsBlankReply(std::string_view text);

}  // namespace vek::text
