// Replies that reach the driver through a real session: identification in
// both command sets, "SYST:ERR?" and "ERR?" (the status poll), and the
// number and text queries (status words, readings). The first byte picks the
// exchange; the rest is the instrument's reply, sent by a virtual load.
#include <dlfcn.h>
#include <stdlib.h>

#include <memory>

#include "com/activation.h"
#include "framework/driver_session.h"
#include "framework/instrument_io.h"
#include "framework/instrument_status.h"
#include "fuzz_support.h"
#include "vekload/virtual_load.h"

namespace {

struct Instrument {
  std::unique_ptr<vek::vekload::VirtualLoad> load;
  CInstrumentIo io;
};

Instrument* g_scpi = nullptr;
Instrument* g_legacy = nullptr;
CDriverSession* g_session = nullptr;

void Open(Instrument& instrument, const char* model) {
  vek::vekload::LoadConfig config;
  config.model = model;
  instrument.load = std::make_unique<vek::vekload::VirtualLoad>(config);
  instrument.load->StartTcp();
  const std::string name = instrument.load->TcpResource();
  instrument.io.Open(std::u16string(name.begin(), name.end()), 0, 2000);
  instrument.io.SetTimeout(1000);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A state directory of its own: registry, aliases and locks.
  char dir[] = "/tmp/vekfuzz-state-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  setenv("VEK_STATE_DIR", dir, 1);
  void* module = dlopen(VEK_FUZZ_LIB_DIR "/vek_visa.so", RTLD_NOW | RTLD_LOCAL);
  auto reg = module ? reinterpret_cast<PfnDllRegisterServer>(dlsym(module, "DllRegisterServer")) : nullptr;
  if (!reg || reg() != S_OK) std::abort();
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) std::abort();
  g_scpi = new Instrument;
  g_legacy = new Instrument;
  Open(*g_scpi, "6TA");
  Open(*g_legacy, "8T");
  g_session = new CDriverSession;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // One line the session reads whole: no line feed inside, within the bound.
  std::string reply(vek::fuzz::AsText(data + 1, std::min<std::size_t>(size - 1, CInstrumentIo::kReplyLength - 1)));
  for (char& c : reply)
    if (c == '\n') c = ' ';
  const int choice = data[0] % 7;
  Instrument& instrument = choice == 1 || choice == 3 ? *g_legacy : *g_scpi;
  instrument.load->ReplaceNextReply(reply + "\n");
  MODEL_INFO model;
  InitModelInfo(model);
  ULONG firmware = 0;
  std::u16string name;
  try {
    switch (choice) {
      case 0: (void)instrument.io.Identify(0, "*IDN?", model, firmware, name, u"SCPI", false); break;
      case 1: (void)instrument.io.Identify(0, "CLR;HEAD 0;IDN?", model, firmware, name, u"LEGACY", false); break;
      case 2: CheckInstrumentStatus(instrument.io, *g_session, kModelType6TA); break;
      case 3: CheckInstrumentStatus(instrument.io, *g_session, kModelType8T); break;
      case 4: (void)instrument.io.QueryReal("MEAS:VOLT?"); break;
      case 5: (void)instrument.io.QueryInt("STAT:QUES:COND?"); break;
      case 6: (void)instrument.io.QueryString("SYST:ERR?"); break;
    }
  } catch (const CViException&) {
  }
  LONG code = 0;
  std::u16string text;
  while (g_session->InstrumentErrors().TakeFirst(code, text)) {
  }
  return 0;
}
