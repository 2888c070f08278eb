// Number texts: the file and registry forms (printf/scanf rebuilt without
// the locale) and the driver's reply scanner.
#include "text/number_text.h"
#include "text/reply_scanner.h"
#include "fuzz_support.h"

// Drives the number parsers with one text, first as whole calls and then as two scanner runs that
// read on from where the last step stopped. The first input byte steers the choices but also stays
// part of the text, except in the CTextScanner run. Refused text is fine; a position or used count
// beyond the text is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vek::text;
  const std::string_view text = vek::fuzz::AsText(data, size);
  const unsigned char choice = size > 0 ? data[0] : 0;

  std::size_t used = 0;
  for (int base : {0, 8, 10, 16}) {
    (void)ParseLong(text, base, &used);
    if (used > text.size()) vek::fuzz::Found("ParseLong used more than the text");
    std::int32_t whole = 0;
    (void)ParseWholeLong(text, base, whole);
  }
  double d = 0;
  if (ParseWholeFloat(text, d)) {
    std::string printed;
    // The remainder keeps the last argument within 0 to 19: a first byte of 49 gives 9.
    AppendFixed(printed, d, choice % 20);
  }

  // One scanf run: the first byte picks the directives.
  CTextScanner scan(text.substr(size > 0 ? 1 : 0));
  for (int step = 0; step < 32 && !scan.AtEnd(); ++step) {
    bool ok = false;
    float f;
    double g;
    int i;
    std::uint16_t u;
    std::string_view w;
    // Two bits of the first byte per step, repeating every four steps: 0x1B gives cases 3, 2, 1,
    // 0.
    switch ((choice >> (step % 4 * 2)) & 3) {
      case 0: ok = scan.Float(f, step % 2 == 0); break;
      case 1: ok = scan.Double(g, step % 3 == 0) || scan.Int(i); break;
      case 2: ok = scan.UShort(u) || scan.Literal(','); break;
      case 3: ok = scan.Word(w); break;
    }
    if (!ok) break;
  }
  if (scan.Position() > text.size()) vek::fuzz::Found("scanner beyond the text");

  CReplyScanner reply(text);
  for (int step = 0; step < 32 && !reply.AtEnd(); ++step) {
    bool ok = false;
    std::int32_t l;
    std::int16_t s;
    double g;
    std::string out;
    switch ((choice + step) % 6) {
      case 0: ok = reply.Long(l); break;
      case 1: ok = reply.Short(s); break;
      case 2: ok = reply.Unsigned(l); break;
      case 3: ok = reply.Double(g); break;
      case 4: ok = reply.Until(",\"", out) || reply.Literal(','); break;
      case 5: ok = reply.Word(out) || reply.Literal(std::string_view("\",\"")); break;
    }
    if (!ok) reply.SkipBlanks();
    // Up to step 8 a failed read only skips blanks and the next case gets its try; after that the
    // first failure ends the run.
    if (!ok && step > 8) break;
  }
  std::int32_t l = 0;
  (void)ParseLeadingDouble(text, d);
  (void)ParseLeadingLong(text, l);
  (void)IsBlankReply(text);
  return 0;
}
