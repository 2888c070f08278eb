// controls_screens OUTPUT_DIR: saves pictures of both controls as a host
// shows them (property pages, about boxes, the indicator running). The
// controls are registered in a private state directory and created by ProgID.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/control.h"
#include "glimra/glimra.h"
#include "tabrel/tabrel.h"

namespace {

using vek::com::ComPtr;

// Puts each control through the steps a host would take and grabs the resulting widgets. PageOf
// finds and binds a control's property page, PageFrame dresses it as a dialog, SaveAbout catches
// the modal box and Tick moves the indicator on without waiting; their pictures all go through
// Save, whose results main gathers into its exit code. The order matters: the state directory is
// set before Register runs the modules' registration, and registration comes before creation by
// ProgID. LibDir expects the modules in a lib directory beside the one that holds the executable.
std::filesystem::path LibDir() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib";
}

bool Register(const char* module) {
  const std::string path = (LibDir() / module).string();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "controls_screens: cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  // A module without the export counts as a failed registration, just like one whose export
  // returns a failure code.
  auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
  return fn && SUCCEEDED(fn());
}

// Works on windows and modal boxes alike. False means the picture could not be written; the image
// format follows from the suffix in name.
bool Save(QWidget* widget, const QString& dir, const char* name) {
  widget->adjustSize();
  widget->show();
  // Lets the pending show and layout events run first, so the grab sees the widget as laid out.
  QApplication::processEvents();
  const QString path = dir + QLatin1Char('/') + QLatin1String(name);
  const bool ok = widget->grab().save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
  return ok;
}

// A property frame as a host shows one page: the page's tab and the buttons.
class PageFrame : public QWidget {
 public:
  // The page must already have its objects, because Activate builds the widget that shows their
  // values. The layouts and the tab widget take over the parts, so the frame's destruction deletes
  // them.
  PageFrame(const QString& caption, IPropertyPage* page) {
    setWindowTitle(caption);
    auto* tabs = new QTabWidget;
    auto* holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    QWidget* widget = nullptr;
    page->Activate(holder, &widget);
    holder_layout->addWidget(widget);
    holder_layout->addStretch();
    vek::com::Bstr title;
    page->GetTitle(title.GetAddressOf());
    tabs->addTab(holder, QString::fromStdString(title.Utf8()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    page_widget = widget;
  }
  // Kept so that main can reach single fields of the page; the frame's widget tree owns it.
  QWidget* page_widget = nullptr;
};

// Uses the first page the control names and returns an empty pointer if it names none. SetObjects
// comes before the page is handed out, as a property page has to know its objects before it is
// activated.
template <class I>
ComPtr<IPropertyPage> PageOf(const ComPtr<I>& ctrl) {
  ComPtr<ISpecifyPropertyPages> specify;
  ctrl.As(&specify);
  CAUUID pages{};
  ComPtr<IPropertyPage> page;
  if (specify && SUCCEEDED(specify->GetPages(&pages)) && pages.cElems > 0) {
    vek::com::CreateInstance(pages.pElems[0], &page);
    // The array that GetPages allocates belongs to the caller.
    CoTaskMemFree(pages.pElems);
  }
  if (page) {
    IUnknown* objects[] = {static_cast<IUnknown*>(ctrl.Get())};
    page->SetObjects(1, objects);
  }
  return page;
}

// Opens the control's about box and saves it once it shows.
template <class I>
bool SaveAbout(const ComPtr<I>& ctrl, const QString& dir, const char* name) {
  bool ok = false;
  // Queued before AboutBox blocks, so it runs inside the box's own event loop. Closing the box
  // there ends that loop, and ok is already set when AboutBox returns. Without a modal box ok
  // stays false.
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      ok = Save(box, dir, name);
      box->close();
    }
  });
  ctrl->AboutBox();
  return ok;
}

// Fires the timeout of the child timer by name, since QTimer keeps that signal private. The direct
// connection runs the slots within the call, so n frames have passed on return; without such a
// timer nothing happens.
void Tick(QWidget* glimra, int n) {
  auto* timer = glimra->findChild<QTimer*>(QStringLiteral("frameTimer"));
  for (int i = 0; timer && i < n; ++i) QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: controls_screens OUTPUT_DIR\n");
    return 2;
  }
  // A private registry, so taking pictures changes nothing of the user's.
  char state[] = "/tmp/controls_screens.XXXXXX";
  // mkdtemp replaces the X's in place, which is why state is a writable array.
  if (!mkdtemp(state)) return 1;
  setenv("VEK_STATE_DIR", state, 1);
  QApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  if (!Register("Tabrel.so") || !Register("Glimra.so")) return 1;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool ok = true;
  {
    // The inner block ends the life of every control, page and widget before CoUninitialize.
    ComPtr<ITabrelCtrl> tabrel;
    ComPtr<_DGlimra> glimra;
    if (FAILED(vek::com::CreateInstance(kTabrelProgId, &tabrel)) ||
        FAILED(vek::com::CreateInstance(kGlimraProgId, &glimra))) {
      std::fprintf(stderr, "controls_screens: the controls cannot be created\n");
      return 1;
    }

    auto tabrel_page = PageOf(tabrel);
    // Declared after the page, so the frame and the page's widget are destroyed while the page
    // still exists.
    PageFrame tabrel_frame(QStringLiteral("Tabrel Properties"), tabrel_page.Get());
    // The &= still evaluates its right side after a failure, so one bad picture does not keep the
    // later ones from being saved.
    ok &= Save(&tabrel_frame, dir, "tabrel_property_page.png");
    ok &= SaveAbout(tabrel, dir, "tabrel_about.png");

    QWidget tabrel_host;
    auto* tabrel_layout = new QVBoxLayout(&tabrel_host);
    ComPtr<IControlWidget> tabrel_visible;
    tabrel.As(&tabrel_visible);
    QWidget* icon = nullptr;
    tabrel_visible->CreateWidget(&tabrel_host, &icon);
    icon->setFixedSize(icon->sizeHint());
    tabrel_layout->addWidget(new QLabel(QStringLiteral("Tabrel in design mode:")));
    tabrel_layout->addWidget(icon);
    ok &= Save(&tabrel_host, dir, "tabrel_control.png");

    auto glimra_page = PageOf(glimra);
    PageFrame glimra_frame(QStringLiteral("Glimra Properties"), glimra_page.Get());
    ok &= Save(&glimra_frame, dir, "glimra_property_page.png");
    if (auto* edit = glimra_frame.page_widget->findChild<QLineEdit*>(QStringLiteral("edit202"))) {
      // Applies 70000 on the page already pictured, then saves the same frame again to show how
      // the page responds.
      edit->setText(QStringLiteral("70000"));
      glimra_page->Apply();
      ok &= Save(&glimra_frame, dir, "glimra_property_page_refused.png");
    }
    ok &= SaveAbout(glimra, dir, "glimra_about.png");

    // One running control, and the ten frames side by side.
    QWidget running;
    auto* running_layout = new QVBoxLayout(&running);
    ComPtr<IControlWidget> glimra_visible;
    glimra.As(&glimra_visible);
    glimra->put_TimerRate(250);
    glimra->Run();
    QWidget* indicator = nullptr;
    glimra_visible->CreateWidget(&running, &indicator);
    indicator->setFixedSize(indicator->sizeHint());
    // The ticks have to follow CreateWidget, as the timer is looked up among the widget's
    // children.
    Tick(indicator, 3);
    running_layout->addWidget(new QLabel(QStringLiteral("Glimra running (TimerRate 250 ms):")));
    running_layout->addWidget(indicator);
    ok &= Save(&running, dir, "glimra_running.png");
    glimra->Stop();

    QWidget frames;
    auto* grid = new QGridLayout(&frames);
    // Holds a reference to each control past its turn of the loop, so all ten still exist when the
    // grid is saved.
    std::vector<ComPtr<_DGlimra>> keep;
    for (int frame = 0; frame < 10; ++frame) {
      ComPtr<_DGlimra> one;
      vek::com::CreateInstance(kGlimraProgId, &one);
      ComPtr<IControlWidget> visible;
      one.As(&visible);
      QWidget* w = nullptr;
      one->Run();
      visible->CreateWidget(&frames, &w);
      w->setFixedSize(w->sizeHint());
      // Row n shows the indicator after n ticks: row 0 gets none, row 3 gets three.
      Tick(w, frame);
      one->Stop();
      grid->addWidget(new QLabel(QStringLiteral("frame %1").arg(frame)), frame, 0);
      grid->addWidget(w, frame, 1);
      keep.push_back(one);
    }
    ok &= Save(&frames, dir, "glimra_frames.png");
  }
  CoUninitialize();
  std::filesystem::remove_all(state);
  return ok ? 0 : 1;
}
