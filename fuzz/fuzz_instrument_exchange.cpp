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
  // The identification exchange of the instrument's command set.
  const char* identityQuery = nullptr;
  const char16_t* dialect = nullptr;
  // A command without a reply that changes nothing the exchanges look at.
  const char* clearCommand = nullptr;
  // The session took an injected reply as the identity it gets back in step
  // with, which the instrument itself never sends.
  bool identityInjected = false;
};

Instrument* g_scpi = nullptr;
Instrument* g_legacy = nullptr;
CDriverSession* g_session = nullptr;

// The instrument's own identification, read in step: what every resync
// then asks for and waits for.
bool Identify(Instrument& instrument) {
  MODEL_INFO model;
  InitModelInfo(model);
  ULONG firmware = 0;
  std::u16string name;
  const HRESULT hr =
      instrument.io.Identify(0, instrument.identityQuery, model, firmware, name, instrument.dialect, false);
  return hr == S_OK && instrument.io.InStep();
}

void Open(Instrument& instrument, const char* model, const char* identityQuery, const char16_t* dialect,
          const char* clearCommand) {
  vek::vekload::LoadConfig config;
  config.model = model;
  instrument.identityQuery = identityQuery;
  instrument.dialect = dialect;
  instrument.clearCommand = clearCommand;
  instrument.load = std::make_unique<vek::vekload::VirtualLoad>(config);
  instrument.load->StartTcp();
  const std::string name = instrument.load->TcpResource();
  instrument.io.Open(std::u16string(name.begin(), name.end()), 0, 2000);
  if (!Identify(instrument)) std::abort();
  instrument.io.SetTimeout(1000);
}

// Before an input's reply is injected, the session is back in step with the
// instrument's own identity, as the driver's next call would get it: the
// resync's identification query is answered by the instrument, never by the
// injected reply, so no input waits out the time-out for an identity that
// does not come. A session that cannot get back in step with an instrument
// that answers is a finding (the abort, or the exception left uncaught).
void Settle(Instrument& instrument) {
  instrument.load->ClearFaults();
  if (instrument.identityInjected) {
    if (!Identify(instrument)) std::abort();
    instrument.identityInjected = false;
    instrument.io.SetTimeout(1000);
    return;
  }
  // A write gets the session back in step first, and asks nothing more.
  if (!instrument.io.InStep()) {
    instrument.io.Write(instrument.clearCommand);
    if (!instrument.io.InStep()) std::abort();
  }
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
  Open(*g_scpi, "6TA", "*IDN?", u"SCPI", "*CLS");
  Open(*g_legacy, "8T", "CLR;HEAD 0;IDN?", u"LEGACY", "CLR");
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
  Settle(instrument);
  instrument.load->ReplaceNextReply(reply + "\n");
  instrument.identityInjected = choice <= 1;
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
  // What the instrument recorded of this input goes with it: memory kept
  // from one input to the next looks like a leak, and every such input would
  // pay for a leak search.
  instrument.load->ClearTranscript();
  return 0;
}
