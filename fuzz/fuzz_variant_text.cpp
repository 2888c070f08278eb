// VARIANT conversions of text (BSTR) to every type the code converts to,
// and back to text.
#include "com/bstr.h"
#include "com/variant.h"
#include "fuzz_support.h"

// Turns the input into a BSTR, converts it to each listed type and, where that succeeds, back to
// text. A failed conversion is accepted and the texts are not compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = vek::fuzz::AsText(data, size);
  const bool wide = size > 0 && (data[0] & 1);
  const std::u16string text = wide ? vek::fuzz::WideFromBytes(bytes.substr(1)) : vek::fuzz::WideFromLatin1(bytes);
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  // The length is passed explicitly, so NUL units inside the text do not cut it short.
  src.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  for (VARTYPE vt : {VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_BSTR}) {
    VARIANT dest;
    VariantInit(&dest);
    if (SUCCEEDED(VariantChangeType(&dest, &src, 0, vt))) {
      VARIANT back;
      VariantInit(&back);
      (void)VariantChangeType(&back, &dest, 0, VT_BSTR);
      VariantClear(&back);
    }
    VariantClear(&dest);
  }
  VariantClear(&src);
  return 0;
}
