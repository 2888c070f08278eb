// Screenshots of the Preferences sheet after an instrument check and of the
// Transfer page in the middle of an upload, against a virtual load registered
// in the state directory. Usage: trellan_prefs_screens OUTPUT_FOLDER
// The load's header names a member "slots": it comes before any Qt header.
#include "vekload/virtual_load.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

#include "DriverRecorder.h"
#include "PagePrefInstr.h"
#include "PageTransfer.h"
#include "SheetPreferences.h"
#include "appcommon/Prompt.h"
#include "appwidgets/QtPromptService.h"
#include "appwidgets/QtText.h"
#include "com/activation.h"
#include "sys/state.h"
#include "testsupport/child.h"
#include "trellan/DriverAccess.h"
#include "trellan/TrellanDoc.h"

namespace {

using vek::test::Child;

// Loads a module from the build folder and calls its exported DllRegisterServer. The library is
// closed again whatever the result, as only the stored registration is needed afterwards.
bool Register(const char* module) {
  const std::string path = std::string(VEK_BUILD_LIB_DIR) + "/" + module;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto fn = reinterpret_cast<PfnDllRegisterServer>(dlsym(handle, "DllRegisterServer"));
  // A missing export leaves fn null, and the && then yields false without calling it.
  const bool ok = fn && fn() == S_OK;
  dlclose(handle);
  return ok;
}

// Pending events run first so that layout and painting are up to date in the picture. A failed
// save is printed and returned, and the run goes on.
bool Save(QWidget* window, const QDir& out, const char* name) {
  QApplication::processEvents();
  const QString path = out.filePath(QString::fromLatin1(name));
  const bool ok = window->grab().save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

// Returns 2 for a missing argument, 1 when the setup or a picture fails, and 0 when all went well.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());
  // A state directory set by the caller is kept; otherwise a new temporary one is used. This has
  // to come before the registrations and the alias file, which go there.
  if (!getenv("VEK_STATE_DIR")) {
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    char dir[] = "/tmp/trellan-screens-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("VEK_STATE_DIR", dir, 1);
  }
  for (const char* module : {"vek_visa.so", "vek_iviconfigstore.so", "QuelmorVek.so"})
    if (!Register(module)) {
      std::fprintf(stderr, "cannot register %s\n", module);
      return 1;
    }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  vek::app::CRecordingPrompt prompt;  // no message box waits for a click

  vek::vekload::VirtualLoad load;  // a 6TA
  load.StartTcp();
  // The alias leads the GPIB address used in the options to the virtual load's TCP address, so the
  // load has to be started first. The file is closed at the end of this statement, before the
  // sheet looks the address up.
  std::ofstream(vek::sys::VisaAliasPath(), std::ios::app) << "GPIB0::1::INSTR = " << load.TcpResource()
                                                          << " type=1\n";

  vek::trellan::CAppOptions options;
  options.Load();
  options.IoResource = u"GPIB0::1::INSTR";
  // Below, the call stands before "&& ok", so a picture is still taken after an earlier one
  // failed.
  bool ok = true;
  {
    vek::trellan::CSheetPreferences sheet(options);
    sheet.show();
    Child<vek::trellan::CPagePrefInstr>(&sheet, "InstrumentsPage")->OnCheckInstrument();
    ok = Save(&sheet, out, "trellan_preferences_checked.png") && ok;
    sheet.resize(600, 400);
    ok = Save(&sheet, out, "trellan_preferences_min.png") && ok;
    // Nothing found: the page says how to add an instrument.
    Child<vek::trellan::CPagePrefInstr>(&sheet, "InstrumentsPage")->SetResourceSearch([] { return std::vector<std::u16string>{}; });
    // Opening the list runs the search just replaced, which returns no resources.
    Child<vek::trellan::CPagePrefInstr>(&sheet, "InstrumentsPage")->OnDropdownResource();
    ok = Save(&sheet, out, "trellan_preferences_none_found.png") && ok;
    sheet.reject();
  }

  vek::trellan::CTrellanDoc doc(options);
  vek::trellan::CProgram& fast = *doc.GetProgram(11);
  fast.TimeSlice = 0.001f;
  // The values form a sawtooth: 0 to 9.8 in steps of 0.2, starting again every 50 steps.
  for (int i = 0; i < vek::trellan::kFastStepCount; ++i) fast.Steps.GetAt(i)->Value = static_cast<float>(i % 50) * 0.2f;
  fast.EndAdrs = 600;

  // The upload is held inside step 250 while the picture is taken.
  std::mutex mutex;
  std::condition_variable gate;
  bool open = false;
  vek::test::CallLog calls;
  int sends = 0;
  calls.SetHook([&](const std::string& call) {
    // Calls other than Step.Send return before the counter is touched. Sends 1 to 249 pass, and
    // the 250th waits below.
    if (call != "Step.Send" || ++sends != 250) return;
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and a release that comes before the wait. The 30 s
    // limit keeps the upload from hanging for good.
    gate.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
  });
  {
    // The inner block destroys the page before the mutex, gate and call log that the hook uses.
    vek::trellan::CPageTransfer page(&doc);
    page.SetDriverFactory(vek::test::RecordingDriverFactory(calls));
    page.SetProgramNumber(11);
    page.RefreshFromDocument();
    page.setWindowTitle(QStringLiteral("Transfer"));
    page.resize(560, 440);
    page.show();
    QTest::mouseClick(Child<QPushButton>(&page, "UploadButton"), Qt::LeftButton);
    // With send 250 held, 249 steps are done and the bar stands still. qWaitFor keeps handling
    // events, and its 20 s end before the hook's 30 s.
    ok = QTest::qWaitFor([&] { return Child<QProgressBar>(&page, "Progress")->value() == 249; }, 20000) && ok;
    ok = Save(&page, out, "trellan_transfer_uploading.png") && ok;
    // Abort is clicked while the step is still held; released first, the upload could send more
    // steps before the click.
    QTest::mouseClick(Child<QPushButton>(&page, "AbortButton"), Qt::LeftButton);
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    gate.notify_all();
    // The upload must have ended before the picture is taken and the page destroyed.
    ok = QTest::qWaitFor([&] { return !page.IsRunning(); }, 20000) && ok;
    ok = Save(&page, out, "trellan_transfer_aborted.png") && ok;
  }
  load.Stop();

  // A state directory where nothing is registered: the start-up says so,
  // and the resource list says why it is empty.
  {
    char dir[] = "/tmp/trellan-unregistered-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    // The last argument overwrites the earlier directory, so the lookups below find no
    // registrations.
    setenv("VEK_STATE_DIR", dir, 1);
    const std::unique_ptr<QDialog> box = vek::app::CQtPromptService::CreateBox(
        QStringLiteral("Trellan"), vek::app::ToQString(vek::trellan::DriverRegistrationProblem()),
        vek::app::EPromptButtons::Ok, vek::app::EPromptIcon::Warning, nullptr);
    // Shown without exec(), so the box does not block waiting for a click.
    box->show();
    QApplication::processEvents();
    ok = Save(box.get(), out, "trellan_startup_not_registered.png") && ok;
    vek::trellan::CAppOptions fresh;
    vek::trellan::CSheetPreferences sheet(fresh);
    sheet.show();
    ok = Save(&sheet, out, "trellan_preferences_not_registered.png") && ok;
    sheet.reject();
  }
  CoUninitialize();
  return ok ? 0 : 1;
}
