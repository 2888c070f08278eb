// Saving and reading files: a whole-file replacement, a document saved and
// loaded, and the configuration store serialized and read back.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "appcommon/XmlFile.h"
#include "support/bench_env.h"
#include "com/activation.h"
#include "com/bstr.h"
#include "ivi/iviconfig.h"
#include "sys/file_replace.h"
#include "sys/state.h"

namespace {

namespace fs = std::filesystem;
using vek::com::Bstr;
using vek::com::ComPtr;

// Creates the directory on every call, which does nothing once it exists, so a benchmark can write
// there at once. Each benchmark uses a file name of its own, so none reads or replaces another's
// file.
fs::path Folder() {
  const fs::path dir = vek::sys::StateDir() / "bench-files";
  fs::create_directories(dir);
  return dir;
}

// The step number makes each value differ: steps = 2 gives the values 0.2500 and 1.2500, and 0
// gives an empty Sequence element.
std::string DocumentText(int steps) {
  std::string text = "<Sequence>";
  for (int i = 0; i < steps; ++i)
    text += "<Step><Value>" + std::to_string(i) + ".2500</Value><Time>0.001</Time></Step>";
  return text + "</Sequence>";
}

void BM_ReplaceFile(benchmark::State& state) {
  const fs::path file = Folder() / "replace.bin";
  const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) vek::sys::ReplaceFile(file, data);
}
// Sizes of 4 KiB and 1 MiB. Wall-clock time is used because CPU time would leave out any wait for
// the disk.
BENCHMARK(BM_ReplaceFile)->Arg(4096)->Arg(1 << 20)->UseRealTime();

void BM_DocumentSave(benchmark::State& state) {
  const fs::path file = Folder() / "document.xml";
  vek::app::CXmlFile document(file.string());
  // The text is parsed once, outside the timing. An error set here, before the loop, makes the
  // loop run no iterations.
  if (!document.LoadText(DocumentText(static_cast<int>(state.range(0))))) state.SkipWithError("bad text");
  for (auto _ : state)
    if (!document.Save()) state.SkipWithError("save failed");
}
BENCHMARK(BM_DocumentSave)->Arg(100)->UseRealTime();

void BM_DocumentLoad(benchmark::State& state) {
  const fs::path file = Folder() / "document-load.xml";
  {
    // This block writes the input file untimed, and its document is gone before the timed one is
    // made, so the content has to come from the file.
    vek::app::CXmlFile document(file.string());
    document.LoadText(DocumentText(static_cast<int>(state.range(0))));
    document.Save();
  }
  // One object serves all iterations, so from the second on Load runs on a document that has
  // already been loaded.
  vek::app::CXmlFile document(file.string());
  for (auto _ : state)
    if (!document.Load()) state.SkipWithError("load failed");
}
BENCHMARK(BM_DocumentLoad)->Arg(100)->UseRealTime();

ComPtr<IIviConfigStore> NewStore() {
  ComPtr<IIviConfigStore> store;
  CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_INPROC_SERVER, IidOf<IIviConfigStore>(),
                   reinterpret_cast<void**>(store.ReleaseAndGetAddressOf()));
  return store;
}

ComPtr<IIviConfigStore> FilledStore(int modules) {
  ComPtr<IIviConfigStore> store = NewStore();
  ComPtr<IIviSoftwareModules> list;
  store->get_SoftwareModules(list.ReleaseAndGetAddressOf());
  for (int i = 0; i < modules; ++i) {
    ComPtr<IIviSoftwareModule> module;
    CoCreateInstance(CLSID_IviSoftwareModule, nullptr, CLSCTX_INPROC_SERVER, IidOf<IIviSoftwareModule>(),
                     reinterpret_cast<void**>(module.ReleaseAndGetAddressOf()));
    // The letter repeats after 26 modules but the number keeps names distinct: i = 1 gives
    // ModuleB1 and i = 27 gives ModuleB27.
    const std::u16string name = u"Module" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                vek::com::Utf8ToUtf16(std::to_string(i));
    module->put_Name(Bstr(name.c_str()));
    module->put_ModulePath64(Bstr(u"/opt/lib/module.so"));
    list->Add(module.Get());
  }
  return store;
}

void BM_StoreSerialize(benchmark::State& state) {
  const fs::path file = Folder() / "store.xml";
  ComPtr<IIviConfigStore> store = FilledStore(static_cast<int>(state.range(0)));
  // Converted once here, so the loop times Serialize without the text conversion.
  const Bstr name(vek::com::Utf8ToUtf16(file.string()).c_str());
  for (auto _ : state)
    if (store->Serialize(name) != S_OK) state.SkipWithError("serialize failed");
}
BENCHMARK(BM_StoreSerialize)->Arg(20)->UseRealTime();

void BM_StoreDeserialize(benchmark::State& state) {
  const fs::path file = Folder() / "store-read.xml";
  const Bstr name(vek::com::Utf8ToUtf16(file.string()).c_str());
  // The temporary store is released at the end of this statement, before timing starts.
  FilledStore(static_cast<int>(state.range(0)))->Serialize(name);
  for (auto _ : state) {
    // A new store per iteration keeps earlier results out of the read; creating and releasing it
    // counts in the measured time.
    ComPtr<IIviConfigStore> store = NewStore();
    if (store->Deserialize(name) != S_OK) state.SkipWithError("deserialize failed");
  }
}
BENCHMARK(BM_StoreDeserialize)->Arg(20)->UseRealTime();

}  // namespace

// The store benchmarks create their objects by class ID, so the component is named here instead of
// using BENCHMARK_MAIN.
int main(int argc, char** argv) {
  return vek::bench::RunWithComponents(argc, argv, {"vek_iviconfigstore.so"});
}
