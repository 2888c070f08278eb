/*
 * Reads the frame's text replies into lists and slot records. The list parsers keep what was read
 * before the first misfit, so a broken reply gives a short or empty list, not an error.
 */
#include "framework/frame_layout.h"

#include "text/reply_scanner.h"

std::vector<LONG> ParseChannelCatalog(std::string_view reply) {
  std::vector<LONG> numbers;
  vek::text::CReplyScanner s(reply);
  while (numbers.size() < kMaxFrameEntries) {
    if (!numbers.empty() && !s.Literal(',')) break;
    LONG n = 0;
    if (!s.Long(n)) break;
    numbers.push_back(n);
  }
  return numbers;
}

std::vector<std::string> ParseFormationFields(std::string_view reply) {
  std::vector<std::string> fields;
  vek::text::CReplyScanner s(reply);
  if (!s.Literal('"')) return fields;
  while (fields.size() < kMaxFrameEntries) {
    if (!fields.empty() && !s.Literal(',')) break;
    std::string field;
    if (!s.Until(",\"", field)) break;
    fields.push_back(std::move(field));
  }
  return fields;
}

bool ParseSlotField(std::string_view field, FRAME_SLOT& slot) {
  vek::text::CReplyScanner s(field);
  FRAME_SLOT read;
  // "SLOT1:60Y MAST" gives slot 1, model number 60, suffix "Y" and role "MAST". Reading into a
  // local leaves the caller's slot untouched on failure.
  if (!s.Literal("SLOT") || !s.Long(read.Slot) || !s.Literal(':') || !s.Long(read.ModelNumber) ||
      !s.Until(" ", read.Suffix) || !s.Word(read.Role))
    return false;
  slot = std::move(read);
  return true;
}
