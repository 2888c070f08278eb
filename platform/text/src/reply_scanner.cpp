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
  while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
}

bool CReplyScanner::Literal(char c) {
  if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
  ++m_pos;
  return true;
}

bool CReplyScanner::Literal(std::string_view s) {
  if (m_text.substr(m_pos, s.size()) != s) return false;
  m_pos += s.size();
  return true;
}

bool CReplyScanner::Until(std::string_view excluded, std::string& out) {
  std::size_t end = m_pos;
  while (end < m_text.size() && excluded.find(m_text[end]) == std::string_view::npos) ++end;
  if (end == m_pos) return false;
  out.assign(m_text.substr(m_pos, end - m_pos));
  m_pos = end;
  return true;
}

bool CReplyScanner::Word(std::string& out) {
  const std::size_t start = m_pos;
  SkipBlanks();
  std::size_t end = m_pos;
  while (end < m_text.size() && !IsBlank(m_text[end])) ++end;
  if (end == m_pos) {
    m_pos = start;
    return false;
  }
  out.assign(m_text.substr(m_pos, end - m_pos));
  m_pos = end;
  return true;
}

bool CReplyScanner::Integer(long long& out, bool allowSign, long long min, long long max) {
  const std::size_t start = m_pos;
  SkipBlanks();
  std::size_t p = m_pos;
  bool negative = false;
  if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) {
    if (!allowSign && m_text[p] == '-') {
      m_pos = start;
      return false;
    }
    negative = m_text[p] == '-';
    ++p;
  }
  const std::size_t digits = p;
  long long value = 0;
  bool overflow = false;
  while (p < m_text.size() && IsDigit(m_text[p])) {
    if (!overflow) {
      value = value * 10 + (m_text[p] - '0');
      if (value > max + 1) overflow = true;  // max + 1 leaves room for -max-1
    }
    ++p;
  }
  if (p == digits) {
    m_pos = start;
    return false;
  }
  if (negative) value = -value;
  if (overflow || value < min || value > max) {
    m_pos = start;
    return false;
  }
  out = value;
  m_pos = p;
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
  const std::size_t start = m_pos;
  SkipBlanks();
  std::size_t p = m_pos;
  bool plus = false;
  if (p < m_text.size() && m_text[p] == '+') {
    plus = true;
    ++p;
  }
  if (plus && p < m_text.size() && m_text[p] == '-') {
    m_pos = start;
    return false;
  }
  double value = 0;
  const char* first = m_text.data() + p;
  const char* last = m_text.data() + m_text.size();
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (end == first) {
    m_pos = start;
    return false;
  }
  // Out of range still gives the infinity or zero that strtod would.
  if (ec == std::errc::result_out_of_range) {
    const std::string_view digits(first, static_cast<std::size_t>(end - first));
    const bool negative = !digits.empty() && digits.front() == '-';
    const auto e = digits.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
    value = tiny ? (negative ? -0.0 : 0.0)
                 : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  out = value;
  m_pos = static_cast<std::size_t>(end - m_text.data());
  return true;
}

bool ParseLeadingDouble(std::string_view text, double& out) {
  CReplyScanner s(text);
  return s.Double(out);
}

bool ParseLeadingLong(std::string_view text, std::int32_t& out) {
  CReplyScanner s(text);
  return s.Long(out);
}

bool IsBlankReply(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

}  // namespace vek::text
