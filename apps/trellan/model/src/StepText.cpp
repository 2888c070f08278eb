#include "trellan/StepText.h"

#include <array>
#include <cstdint>

#include "text/number_text.h"

namespace vek::trellan {
namespace {

char* Put(char* out, char c) {
  *out = c;
  return out + 1;
}

char* PutTime(char* out, const STEPDATA& step) {
  out = Put(out, '[');
  out = text::FormatDecimalTo(out, step.Hours);
  out = Put(out, ':');
  out = text::FormatDecimalTo(out, step.Minutes);
  out = Put(out, ':');
  out = text::FormatFloatTextTo(out, step.Seconds, 3);
  return Put(out, ']');
}

bool ScanTime(text::CTextScanner& scan, STEPDATA& step) {
  return scan.Literal('[') && scan.UShort(step.Hours) && scan.Literal(':') &&
         scan.UShort(step.Minutes) && scan.Literal(':') && scan.Float(step.Seconds, true) &&
         scan.Literal(']');
}

// mantissa / 10^decimals rounded to float, as the division of the two exact
// floats gives it. Up to six decimals a double product comes within 2^-52
// (relative) of the quotient, while a quotient of a mantissa up to 2^24 is
// never a point halfway between two floats and keeps more than 2^-46 away
// from each, so both round alike; the product is the cheaper operation.
float Quotient(std::uint32_t mantissa, int decimals) {
  static constexpr double kInverse[] = {1.0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6};
  static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
  if (decimals <= 6) return static_cast<float>(static_cast<double>(mantissa) * kInverse[decimals]);
  return static_cast<float>(mantissa) / kPow10[decimals];
}

// Reads the texts the writer produces (plain digits, a point, a minus sign,
// no blanks, no exponent, short numbers), each value bit for bit as
// CTextScanner gives it. Any other text is refused and goes the general way
// from its start.
class CPlainStepReader {
 public:
  explicit CPlainStepReader(std::string_view text) : m_Pos(text.data()), m_End(text.data() + text.size()) {}

  bool Literal(char c) {
    if (m_Pos == m_End || *m_Pos != c) return false;
    ++m_Pos;
    return true;
  }

  bool Float(float& out) {
    const char* p = m_Pos;
    const bool negative = p != m_End && *p == '-';
    if (negative) ++p;
    std::uint32_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    if (!Digits(p, mantissa, digits)) return false;
    if (p != m_End && *p == '.') {
      const int before = digits;
      ++p;
      if (!Digits(p, mantissa, digits)) return false;
      decimals = digits - before;
    }
    // An exponent, or a mantissa that a float does not hold exactly: general.
    if (digits == 0 || (p != m_End && (*p == 'e' || *p == 'E')) || mantissa > (1u << 24))
      return false;
    const float v = Quotient(mantissa, decimals);
    out = negative ? -v : v;
    m_Pos = p;
    return true;
  }

  std::size_t Used(std::string_view text) const { return static_cast<std::size_t>(m_Pos - text.data()); }

  bool Int(int& out) {
    const char* p = m_Pos;
    const bool negative = p != m_End && *p == '-';
    if (negative) ++p;
    std::uint32_t value = 0;
    int digits = 0;
    if (!Digits(p, value, digits) || digits == 0) return false;
    out = negative ? -static_cast<int>(value) : static_cast<int>(value);
    m_Pos = p;
    return true;
  }

  bool UShort(std::uint16_t& out) {
    const char* p = m_Pos;
    std::uint32_t value = 0;
    int digits = 0;
    if (!Digits(p, value, digits) || digits == 0) return false;
    out = static_cast<std::uint16_t>(value);
    m_Pos = p;
    return true;
  }

 private:
  // Up to nine digits in all, so nothing saturates or loses a digit.
  bool Digits(const char*& p, std::uint32_t& value, int& digits) const {
    for (; p != m_End && static_cast<unsigned char>(*p - '0') < 10; ++p) {
      if (++digits > 9) return false;
      value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    }
    return true;
  }

  const char* m_Pos;
  const char* m_End;
};

bool ReadPlainTime(CPlainStepReader& read, STEPDATA& step) {
  return read.Literal('[') && read.UShort(step.Hours) && read.Literal(':') &&
         read.UShort(step.Minutes) && read.Literal(':') && read.Float(step.Seconds) &&
         read.Literal(']');
}

}  // namespace

bool ScanPlainStep(std::string_view text, bool fast, STEPDATA& step, std::size_t& used) {
  CPlainStepReader read(text);
  if (!read.Float(step.Value) || !read.Literal(',')) return false;
  bool whole;
  if (fast)
    whole = read.Int(step.Input) && read.Literal(',') && read.Int(step.Trig) && read.Literal(',') &&
            ReadPlainTime(read, step);
  else
    whole = ReadPlainTime(read, step) && read.Literal(',') && read.Int(step.Input) &&
            read.Literal(',') && read.Int(step.Ramp) && read.Literal(',') && read.Int(step.Trig) &&
            read.Literal(',') && read.Int(step.Pause);
  used = read.Used(text);
  return whole;
}

char* FormatStepTo(char* out, const STEPDATA& step, bool fast) {
  out = text::FormatFloatTextTo(out, step.Value, 4);
  out = Put(out, ',');
  if (fast) {
    out = text::FormatDecimalTo(out, step.Input);
    out = Put(out, ',');
    out = text::FormatDecimalTo(out, step.Trig);
    out = Put(out, ',');
    return PutTime(out, step);
  }
  out = PutTime(out, step);
  for (int flag : {step.Input, step.Ramp, step.Trig, step.Pause}) {
    out = Put(out, ',');
    out = text::FormatDecimalTo(out, flag);
  }
  return out;
}

std::string FormatStep(const STEPDATA& step, bool fast) {
  std::array<char, kStepTextCapacity> buffer;
  char* end = FormatStepTo(buffer.data(), step, fast);
  return std::string(buffer.data(), end);
}

STEPDATA ScanStep(std::string_view text, bool fast, bool* valueRead) {
  STEPDATA step;
  std::size_t used = 0;
  if (valueRead) *valueRead = true;
  if (ScanPlainStep(text, fast, step, used)) return step;
  step = STEPDATA();
  text::CTextScanner scan(text);
  if (!scan.Float(step.Value, true)) {
    if (valueRead) *valueRead = false;
    return step;
  }
  if (!scan.Literal(',')) return step;
  if (fast) {
    if (scan.Int(step.Input) && scan.Literal(',') && scan.Int(step.Trig) && scan.Literal(','))
      ScanTime(scan, step);
    return step;
  }
  if (ScanTime(scan, step) && scan.Literal(',') && scan.Int(step.Input) && scan.Literal(',') &&
      scan.Int(step.Ramp) && scan.Literal(',') && scan.Int(step.Trig) && scan.Literal(','))
    scan.Int(step.Pause);
  return step;
}

}  // namespace vek::trellan
