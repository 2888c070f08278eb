// The option-string grammar and the DriverSetup sub-options of the session.
#include <string>
#include <vector>

#include "framework/driver_session.h"
#include "framework/text.h"

namespace {

using quvek::text::EqualsNoCase;
using quvek::text::TrimBlanks;

constexpr std::u16string_view kDriverSetupKey = u"DRIVERSETUP";

// Views into the text being split, not copies: a pair is valid only while that string lives
// unchanged.
struct TOKEN_PAIR {
  std::u16string_view Token;
  std::u16string_view Name;
  std::u16string_view Value;
};

struct OPTION_KEY {
  std::u16string_view Name;
  OptionFlag DRIVER_OPTIONS::*Field;
};
constexpr OPTION_KEY kBooleanOptions[] = {
    {u"RANGECHECK", &DRIVER_OPTIONS::RangeCheck},
    {u"QUERYINSTRSTATUS", &DRIVER_OPTIONS::QueryInstrStatus},
    {u"CACHE", &DRIVER_OPTIONS::Cache},
    {u"SIMULATE", &DRIVER_OPTIONS::Simulate},
    {u"RECORDCOERCIONS", &DRIVER_OPTIONS::RecordCoercions},
    {u"INTERCHANGECHECK", &DRIVER_OPTIONS::InterchangeCheck},
};
constexpr std::u16string_view kTrueValues[] = {u"TRUE", u"VI_TRUE", u"1"};
constexpr std::u16string_view kFalseValues[] = {u"FALSE", u"VI_FALSE", u"0"};

// Splits one token into name and value at runs of "=".
HRESULT SplitToken(std::u16string_view token, TOKEN_PAIR& pair) {
  pair.Token = token;
  // Leading separators are skipped and a run of them counts as one: =A==B=C gives the name A and
  // the value B, and the text from the next separator on is not used.
  std::size_t p = token.find_first_not_of(u'=');
  if (p == std::u16string_view::npos) return E_IVI_MISSING_OPTION_NAME;
  std::size_t end = token.find(u'=', p);
  pair.Name = TrimBlanks(token.substr(p, end == std::u16string_view::npos ? std::u16string_view::npos : end - p));
  if (pair.Name.empty()) return E_IVI_MISSING_OPTION_NAME;
  if (end == std::u16string_view::npos) return E_IVI_MISSING_OPTION_VALUE;
  p = token.find_first_not_of(u'=', end);
  if (p == std::u16string_view::npos) return E_IVI_MISSING_OPTION_VALUE;
  end = token.find(u'=', p);
  pair.Value = TrimBlanks(token.substr(p, end == std::u16string_view::npos ? std::u16string_view::npos : end - p));
  if (pair.Value.empty()) return E_IVI_MISSING_OPTION_VALUE;
  if (pair.Value.size() > CDriverSession::kMaxOptionText) return E_IVI_BAD_OPTION_VALUE;
  return S_OK;
}

HRESULT ApplyToken(const TOKEN_PAIR& pair, DRIVER_OPTIONS& options) {
  if (EqualsNoCase(pair.Name, kDriverSetupKey)) {
    // Copied, because the view points into a string local to ParseOptionString.
    options.DriverSetup = std::u16string(pair.Value);
    return S_OK;
  }
  for (const auto& key : kBooleanOptions) {
    if (!EqualsNoCase(pair.Name, key.Name)) continue;
    for (auto v : kTrueValues)
      if (EqualsNoCase(pair.Value, v)) return options.*key.Field = true, S_OK;
    for (auto v : kFalseValues)
      if (EqualsNoCase(pair.Value, v)) return options.*key.Field = false, S_OK;
    // The name is known, so the search ends here with a value error; the name error below is left
    // for names that match no row.
    return E_IVI_BAD_OPTION_VALUE;
  }
  return E_IVI_BAD_OPTION_NAME;
}

bool IsWordCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

}  // namespace

// Works in two passes: the whole string is split first, then the pairs are applied in order. A
// malformed token thus fails before an option changes, while a bad name or value fails after the
// pairs ahead of it took effect. When a name appears twice, the later pair wins.
HRESULT CDriverSession::ParseOptionString(std::u16string_view optionString, DRIVER_OPTIONS& options) {
  if (optionString.empty()) return S_OK;
  // Names and boolean values compare in upper case; the DriverSetup value and
  // everything behind it keep their own case.
  std::u16string work = quvek::text::UpperCopy(optionString);
  const std::size_t setup = work.find(kDriverSetupKey);
  if (setup != std::u16string::npos) {
    // In cache=1,DriverSetup=Model(x) the key is found at 8 and is 11 long, so the original text
    // returns from 19 on. One position serves both strings, so UpperCopy must keep the length.
    const std::size_t keep = setup + kDriverSetupKey.size();
    work.replace(keep, std::u16string::npos, optionString.substr(keep));
  }

  std::vector<TOKEN_PAIR> tokens;
  const std::u16string_view all(work);
  std::size_t p = 0;
  while (p < all.size()) {
    const std::size_t start = all.find_first_not_of(u',', p);
    if (start == std::u16string_view::npos) break;
    std::size_t end = all.find(u',', start);
    if (end == std::u16string_view::npos) end = all.size();
    // Tested before the token is split, so exactly kMaxOptionTokens tokens are accepted and one
    // more fails.
    if (static_cast<int>(tokens.size()) == kMaxOptionTokens) return E_IVI_BAD_OPTION_VALUE;
    TOKEN_PAIR pair;
    const HRESULT hr = SplitToken(all.substr(start, end - start), pair);
    if (FAILED(hr)) return hr;
    tokens.push_back(pair);
    p = end;
  }
  for (const auto& pair : tokens) {
    const HRESULT hr = ApplyToken(pair, options);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool CDriverSession::FindDriverSetupOption(std::u16string_view driverSetup, std::u16string_view name,
                                           std::u16string& value, bool caseSensitive) {
  // An empty key would match at once at position 0, so it is turned away before the search.
  if (name.empty()) return false;
  const std::u16string text = caseSensitive ? std::u16string(driverSetup) : quvek::text::UpperCopy(driverSetup);
  const std::u16string key = caseSensitive ? std::u16string(name) : quvek::text::UpperCopy(name);
  // The first occurrence that stands as a word of its own.
  for (std::size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + 1)) {
    const std::size_t after = at + key.size();
    // Looking for MODEL in XMODEL(1) MODEL(2), the hit at 1 is passed over because of the X; the
    // hit at 10 counts and gives 2.
    if (at > 0 && IsWordCharacter(text[at - 1])) continue;
    if (after < text.size() && IsWordCharacter(text[after])) continue;
    // The first whole-word hit decides: without a parenthesis right behind it the search ends,
    // even if the name comes again later.
    if (after >= text.size() || text[after] != u'(') return false;
    // The value runs to the first closing parenthesis, or to the end of the text when there is
    // none.
    const std::size_t close = text.find(u')', after + 1);
    const std::u16string_view inner =
        std::u16string_view(text).substr(after + 1, close == std::u16string::npos ? std::u16string::npos
                                                                                   : close - after - 1);
    if (inner.empty()) return false;
    // Taken from the compared text, so it is in upper case unless the search was case-sensitive.
    value.assign(inner);
    return true;
  }
  return false;
}

bool CDriverSession::GetDriverSetupOption(std::u16string_view name, std::u16string& value,
                                          bool caseSensitive) const {
  if (!m_currentOptions.DriverSetup) return false;
  return FindDriverSetupOption(*m_currentOptions.DriverSetup, name, value, caseSensitive);
}
