// Instrument replies read without a session: the ratings query, the frame's
// "SYST:FORM?" slot list and "INST:CAT?" channel list.
#include <cstring>

#include "framework/frame_layout.h"
#include "framework/instrument_io.h"
#include "framework/model_info.h"
#include "fuzz_support.h"

// Runs one input through the reply parsers and ignores whether they accept it. The ratings part
// starts from a fresh MODEL_INFO for each model type. A run fails on a crash or when a list parser
// returns more than kMaxFrameEntries entries.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = vek::fuzz::AsText(data, size);
  for (LONG type : {kModelTypeUnknown, kModelType6T, kModelType6TA, kModelType6TL, kModelType6TK}) {
    MODEL_INFO info;
    InitModelInfo(info);
    SetModelType(info, type, 0);
    (void)ParseRatingsReply(info, reply);
    (void)GetVoltageRating(info);
    (void)GetSlewRateMax(info);
  }
  if (ParseChannelCatalog(reply).size() > kMaxFrameEntries) vek::fuzz::Found("too many channels");
  const std::vector<std::string> fields = ParseFormationFields(reply);
  if (fields.size() > kMaxFrameEntries) vek::fuzz::Found("too many slots");
  for (const std::string& field : fields) {
    FRAME_SLOT slot;
    (void)ParseSlotField(field, slot);
  }
  FRAME_SLOT slot;
  (void)ParseSlotField(reply, slot);
  double value = 0;
  // The copy needs a full double's bytes and works at any alignment; NaN and infinities can occur
  // too.
  if (size >= sizeof value) {
    std::memcpy(&value, data, sizeof value);
    (void)MapScpiSpecialValue(value);
  }
  return 0;
}
