/*
 * Checks the COM value types by their visible results: GUID text, BSTR lengths and encodings,
 * VARIANT conversions, BSTR vectors and memory streams. Each test builds its own values and shares
 * nothing with the others. Many cases sit on an edge, such as odd byte counts, halves to be
 * rounded or sizes that cannot be allocated. Raw BSTRs and streams are released by hand, while
 * Bstr, Variant and BstrBuffer look after their own storage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>

#include "com/bstr.h"
#include "com/guid.h"
#include "com/stream.h"
#include "com/variant.h"

using vek::com::Bstr;
using vek::com::Variant;

TEST(Guid, ParsesAndPrintsRegistryForm) {
  // Being constexpr, this literal is parsed while compiling; lower-case digits are accepted and
  // printed back in upper case.
  constexpr GUID g = vek::com::Guid("{0737aed8-3b1d-40b6-851d-b250168c2e11}");
  EXPECT_EQ(vek::com::GuidToString(g), "{0737AED8-3B1D-40B6-851D-B250168C2E11}");
  // The braces are optional when parsing.
  EXPECT_EQ(vek::com::TryParseGuid("0737AED8-3B1D-40B6-851D-B250168C2E11"), g);
  // In turn: empty, one digit short, a non-hex digit, a wrong separator and the wrong kind of
  // bracket.
  for (const char* bad : {"", "{0737AED8-3B1D-40B6-851D-B250168C2E1}", "{0737AED8-3B1D-40B6-851D-B250168C2E1G}",
                          "{0737AED8+3B1D-40B6-851D-B250168C2E11}", "(0737AED8-3B1D-40B6-851D-B250168C2E11)"})
    EXPECT_FALSE(vek::com::TryParseGuid(bad)) << bad;
}

TEST(Bstr, LengthsKeepEmbeddedNulsAndNullReadsEmpty) {
  const char16_t text[] = u"ab\0cd";
  // The length is passed because scanning for a terminator would stop after "ab"; five characters
  // then make ten bytes.
  BSTR s = SysAllocStringLen(text, 5);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], u'\0') << "terminated after the length";
  EXPECT_EQ(vek::com::BstrView(s), std::u16string_view(text, 5));
  SysFreeString(s);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_TRUE(vek::com::BstrView(nullptr).empty());
  SysFreeString(nullptr);
  // Three bytes hold one whole 16-bit character, so the character length rounds down to 1 while
  // the byte length stays 3.
  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  SysFreeString(odd);
}

// Messages of every length in turn through one kept buffer: each reads as
// exactly its own characters, terminated, whatever came before it.
TEST(Bstr, KeptBufferReadsAsEachMessageInTurn) {
  vek::com::BstrBuffer buffer;
  // The lengths fall from 25 to 5 to 0, then grow past the first and drop to 1, so a stale length
  // or terminator from a longer message would show.
  for (std::u16string_view text : {u"PROG:FSP:EDIT 10,0.5100,1", u"*STB?", u"", u"a much longer message than any "
                                   u"before it, so that the room kept so far is too small for it", u"x"}) {
    SCOPED_TRACE(vek::com::Utf16ToUtf8(text));
    // The string lives in the buffer, so it is not freed here.
    BSTR s = buffer.Resize(static_cast<UINT>(text.size()));
    ASSERT_NE(s, nullptr);
    std::copy(text.begin(), text.end(), s);
    EXPECT_EQ(SysStringLen(s), text.size());
    EXPECT_EQ(s[text.size()], u'\0');
    EXPECT_EQ(vek::com::BstrView(s), text);
    EXPECT_EQ(Bstr(vek::com::BstrView(s)).View(), text) << "copies as any BSTR does";
  }
}

TEST(Bstr, Utf8RoundTripAndInvalidInput) {
  // The last four bytes are one character beyond U+FFFF, which needs a surrogate pair in UTF-16.
  const std::string text = "Ω µA 20 \xF0\x9F\x94\x8C";
  EXPECT_EQ(Bstr::FromUtf8(text).Utf8(), text);
  // The literal is split because a hex escape would otherwise take the b as another digit.
  EXPECT_EQ(vek::com::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  // A sequence cut short yields one replacement character for each of its two bytes.
  EXPECT_EQ(vek::com::Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
  // A lone high surrogate becomes U+FFFD, three bytes in UTF-8, and the x after it survives.
  EXPECT_EQ(vek::com::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(Bstr, OutParameterAddressesStartEmpty) {
  // Both forms free what the wrapper held and hand out a null slot, so a
  // callee's string replaces it without a leak.
  for (BSTR* (Bstr::*address)() : {&Bstr::ReleaseAndGetAddressOf, &Bstr::GetAddressOf}) {
    Bstr text(u"old");
    // The slot is the wrapper's own storage, so what is written through it below shows up in text.
    BSTR* slot = (text.*address)();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nullptr);
    EXPECT_TRUE(text.Empty());
    *slot = vek::com::AllocBstr(u"new");
    EXPECT_EQ(text.View(), u"new");
  }
}

TEST(Variant, ConversionsIgnoreTheLocale) {
  ASSERT_TRUE(std::setlocale(LC_ALL, nullptr));
  // For numeric and boolean targets number is compared, for VT_BSTR text is; a row that expects
  // failure uses neither.
  struct Case {
    Variant in;
    VARTYPE to;
    HRESULT hr;
    double number;
    std::u16string text;
  };
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 40000 exceeds
  // the 16-bit limit of 32767, and 3e9 the 32-bit limit of 2147483647. True converts to -1, the
  // value of VARIANT_TRUE.
  const Case cases[] = {
      {Variant::String(u"1.5"), VT_R8, S_OK, 1.5, u""},
      {Variant::String(u" -2.25e1 "), VT_R8, S_OK, -22.5, u""},
      {Variant::String(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, 0, u""},
      {Variant::String(u""), VT_I4, DISP_E_TYPEMISMATCH, 0, u""},
      {Variant::Double(2.5), VT_I4, S_OK, 2, u""},
      {Variant::Double(3.5), VT_I4, S_OK, 4, u""},
      {Variant::Double(-2.5), VT_I2, S_OK, -2, u""},
      {Variant::Double(40000), VT_I2, DISP_E_OVERFLOW, 0, u""},
      {Variant::Double(3e9), VT_I4, DISP_E_OVERFLOW, 0, u""},
      {Variant::Bool(true), VT_I4, S_OK, -1, u""},
      {Variant::Long(0), VT_BOOL, S_OK, 0, u""},
      {Variant::Double(0.1), VT_BSTR, S_OK, 0, u"0.1"},
      {Variant::Double(-1234.5678), VT_BSTR, S_OK, 0, u"-1234.5678"},
      {Variant::Double(1e20), VT_BSTR, S_OK, 0, u"1E+20"},
      {Variant::Long(-42), VT_BSTR, S_OK, 0, u"-42"},
      {Variant::Missing(), VT_I4, DISP_E_TYPEMISMATCH, 0, u""},
  };
  for (const auto& c : cases) {
    Variant out;
    HRESULT hr = VariantChangeType(&out, &c.in, 0, c.to);
    EXPECT_EQ(hr, c.hr) << "to " << c.to;
    if (FAILED(hr)) {
      EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
      continue;
    }
    // Stops here on a wrong type, since the switch would read a union member that was not set.
    ASSERT_EQ(out.vt, c.to);
    switch (c.to) {
      case VT_R8: EXPECT_DOUBLE_EQ(out.dblVal, c.number); break;
      case VT_I4: EXPECT_EQ(out.lVal, c.number); break;
      case VT_I2: EXPECT_EQ(out.iVal, c.number); break;
      case VT_BOOL: EXPECT_EQ(out.boolVal, c.number ? VARIANT_TRUE : VARIANT_FALSE); break;
      case VT_BSTR: EXPECT_EQ(vek::com::BstrView(out.bstrVal), c.text); break;
    }
  }
}

TEST(Variant, CopyAndInPlaceChangeOwnTheirStrings) {
  Variant a = Variant::String(u"12");
  Variant b = a;
  ASSERT_NE(a.bstrVal, b.bstrVal);
  // Source and target are the same variant, so the string must be read before it is released.
  ASSERT_EQ(VariantChangeType(&b, &b, 0, VT_I4), S_OK);
  EXPECT_EQ(b.lVal, 12);
  EXPECT_EQ(vek::com::BstrView(a.bstrVal), u"12");
}

TEST(SafeArray, BstrVectorCopiesInAndOut) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(a, nullptr);
  Bstr one(u"GPIB0::1::INSTR"), two(u"ASRL1::INSTR");
  LONG i = 0;
  EXPECT_EQ(SafeArrayPutElement(a, &i, one.Get()), S_OK);
  i = 1;
  EXPECT_EQ(SafeArrayPutElement(a, &i, two.Get()), S_OK);
  // Two elements from lower bound 0 make 1 the last valid index.
  i = 2;
  EXPECT_EQ(SafeArrayPutElement(a, &i, one.Get()), DISP_E_BADINDEX);
  LONG lo = -1, hi = -1;
  SafeArrayGetLBound(a, 1, &lo);
  SafeArrayGetUBound(a, 1, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  i = 1;
  Bstr got;
  EXPECT_EQ(SafeArrayGetElement(a, &i, got.GetAddressOf()), S_OK);
  EXPECT_EQ(got.View(), u"ASRL1::INSTR");
  Variant v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = a;  // the variant owns and frees it
  // The copy needs an array of its own, or both destructors would free the same one.
  Variant copy = v;
  EXPECT_NE(copy.parray, v.parray);
}

TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
  IStream* s = nullptr;
  ASSERT_EQ(vek::com::CreateMemoryStream({1, 2, 3}, &s), S_OK);
  BYTE buf[4] = {};
  ULONG n = 0;
  // Four bytes are asked for and three exist, so the read is short: S_FALSE with the count set to
  // 3.
  EXPECT_EQ(s->Read(buf, 4, &n), S_FALSE);
  EXPECT_EQ(n, 3u);
  // One back from the end is position 2, so the write replaces the 3 and extends the stream to
  // four bytes.
  EXPECT_EQ(s->Seek(-1, STREAM_SEEK_END, nullptr), S_OK);
  BYTE more[] = {9, 9};
  s->Write(more, 2, nullptr);
  EXPECT_EQ(vek::com::MemoryStreamBytes(s), (std::vector<BYTE>{1, 2, 9, 9}));
  EXPECT_EQ(s->Seek(-10, STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
  s->Release();
}

TEST(Stream, SizesBeyondMemoryFailWithoutThrowing) {
  IStream* s = nullptr;
  ASSERT_EQ(vek::com::CreateMemoryStream({1, 2, 3}, &s), S_OK);
  EXPECT_EQ(s->SetSize(~0ull), E_OUTOFMEMORY);
  // Seeking far past the end succeeds; it is the write that fails, because the stream would have
  // to grow to that position.
  ASSERT_EQ(s->Seek(std::numeric_limits<LONGLONG>::max(), STREAM_SEEK_SET, nullptr), S_OK);
  BYTE more[] = {9, 9};
  EXPECT_EQ(s->Write(more, 2, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(vek::com::MemoryStreamBytes(s), (std::vector<BYTE>{1, 2, 3}));
  s->Release();
}
