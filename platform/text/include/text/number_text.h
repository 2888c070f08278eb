#pragma once
// Number texts of files, the registry and instrument commands, always with a
// point and never with the process locale: the printf and scanf forms the
// formats are defined by, rebuilt on to_chars/from_chars (and the "C" locale
// where those stop). Instrument replies are read by reply_scanner.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek::text {

// Room for any "%0.*f" of a double with up to kMaxFixedDecimals decimals.
inline constexpr int kMaxFixedDecimals = 64;
inline constexpr std::size_t kFixedTextCapacity = 320 + kMaxFixedDecimals;

// "%0.*f" of v written at first; returns the end. A negative count means six
// decimals as in printf; more than kMaxFixedDecimals are cut to that many.
// [first, first + kFixedTextCapacity) must be writable.
char* FormatFixedTo(char* first, double v, int decimals);
void AppendFixed(std::string& out, double v, int decimals);
std::string FormatFixed(double v, int decimals);

// "%0.*f" of a float (as printf gives it for the float widened to double).
char* FormatFixedTo(char* first, float v, int decimals);

// The XML float form: "NAN" for a NaN, else "%0.*f".
char* FormatFloatTextTo(char* first, float v, int decimals);

// As FormatFloatTextTo, with as many more decimals as the float needs to
// read back as itself (correctly rounded), so no value is lost to the count.
char* FormatFloatKeptTo(char* first, float v, int decimals);

// "%d" / "%ld" / "%u".
char* FormatDecimalTo(char* first, long long v);  // needs 21 bytes
void AppendDecimal(std::string& out, long long v);

// "%0*x" (lower) or "%0*X" (upper) of a 32-bit value; width up to 32.
void AppendHex(std::string& out, std::uint32_t v, int width, bool upper);

// strtol as the 32-bit Windows long does it: leading white space, a sign, in
// base 16 an optional 0x/0X, then digits up to the first other character;
// clamped to [INT32_MIN, INT32_MAX]. No digits reads 0 with *used = 0.
std::int32_t ParseLong(std::string_view text, int base, std::size_t* used = nullptr);

// One scanf run over a text: each conversion skips leading white space (a
// literal does not) and fails, stopping the run, when nothing fits.
class CTextScanner {
 public:
  explicit CTextScanner(std::string_view text) : text_(text) {}

  // "%f"/"%lf": decimal digits with an optional point and exponent; with
  // allowSpecial also inf, infinity and nan in any case.
  bool Float(float& out, bool allowSpecial = false);
  bool Double(double& out, bool allowSpecial = false);
  bool Int(int& out);                 // "%d"
  bool UShort(std::uint16_t& out);    // "%hu" (a sign is allowed, the value wraps)
  bool Word(std::string_view& out);   // "%s", any length
  bool Literal(char c);               // one character of the format
  bool AtEnd() const { return pos_ >= text_.size(); }
  std::size_t Position() const { return pos_; }

 private:
  struct NUMBERSPAN;
  bool NumberSpan(bool allowSpecial, NUMBERSPAN& span);
  template <class T>
  bool Number(T& out, bool allowSpecial);
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The double a number text stands for (a sign, digits with a point and an
// exponent, or inf/nan, checked by the caller), correctly rounded as strtod
// in the "C" locale reads it, overflow to infinity and underflow to a
// denormal or zero included.
double ConvertNumberText(std::string_view text);

// Whole-text tests: the text, less blanks and tabs around it, is exactly one
// number. Float: sign, digits, optional point and exponent. Integer: sign and
// digits of the base (16 may carry 0x). Empty text is no number.
bool ParseWholeFloat(std::string_view text, double& out);
bool ParseWholeLong(std::string_view text, int base, std::int32_t& out);

inline bool IsScanSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');  // blank, \t \n \v \f \r
}

}  // namespace vek::text
