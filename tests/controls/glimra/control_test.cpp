// The indicator control as a host meets it: created by ProgID, its rate
// limits, its animation driven through the widget's timer, its persisted
// data, its property page and its registration.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "com/errorinfo.h"
#include "com/server.h"
#include "control_host.h"
#include "modal_box.h"
#include "frames.h"
#include "glimra/glimra.h"

// Drives the indicator through its COM interfaces and checks the outcome in the Qt widget it
// makes. The fixture turns ctrl into a widget with MakeWidget, fires that widget's timer by hand
// and reads the shown frame back from its pixels, so the frame tests cover the whole way from Run
// to the drawn cells. Loading and the property page are judged by the rate that get_TimerRate then
// gives. Where a test needs a widget, it must be made while ctrl still holds the control, since
// releasing the control destroys it.
VEK_DEFINE_COM_MODULE()

namespace {

using namespace vek::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using vek::glimra::CellRect;
using vek::glimra::kCellCount;
using vek::glimra::kFrameLitCells;

class GlimraTest : public ControlTest<_DGlimra> {
 protected:
  GlimraTest() : ControlTest("Glimra.so", kGlimraProgId) {}

  // Uses EXPECT because gtest's ASSERT macros return void and cannot be used in a function with a
  // result. After a failed call the result can be null.
  QWidget* MakeWidget() {
    ComPtr<IControlWidget> visible;
    EXPECT_EQ(ctrl.As(&visible), S_OK);
    QWidget* widget = nullptr;
    EXPECT_EQ(visible->CreateWidget(&host, &widget), S_OK);
    return widget;
  }
  // Finds the timer by its object name, so renaming it in the widget breaks these tests. The
  // result is null when no such child exists.
  static QTimer* TimerOf(QWidget* widget) { return widget->findChild<QTimer*>(QStringLiteral("frameTimer")); }

  // The frame the widget shows, found from its cells; -1 when none matches.
  static int ShownFrame(QWidget* widget) {
    // Rebuilds the lit cells as a bit mask, cell 0 in bit 0, from one pixel at the centre of each
    // cell. A bar with cells 1 to 4 lit gives 2 + 4 + 8 + 16 = 30, which is then looked up in
    // kFrameLitCells. The colours must match exactly; a third colour gives -1 at once.
    const QImage image = widget->grab().toImage();
    int mask = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
      const QColor c = image.pixelColor(CellRect(cell).center());
      if (c == vek::glimra::kLitColour) mask |= 1 << cell;
      else if (c != vek::glimra::kUnlitColour) return -1;
    }
    for (int frame = 0; frame < static_cast<int>(kFrameLitCells.size()); ++frame)
      if (kFrameLitCells[frame] == mask) return frame;
    return -1;
  }
  // One tick of the widget's timer, as the event loop would deliver it.
  static void Tick(QWidget* widget) {
    QTimer* timer = TimerOf(widget);
    ASSERT_NE(timer, nullptr);
    // Emits the signal synchronously, so the new frame is in place when Tick returns and the test
    // depends on neither the interval nor the event loop.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
  }
  std::vector<int> Ticks(QWidget* widget, int n) {
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
      Tick(widget);
      seen.push_back(ShownFrame(widget));
    }
    return seen;
  }
  LONG Rate() {
    // A value outside the accepted range, so a getter that succeeds without writing its result
    // cannot pass for a real rate.
    LONG rate = -7;
    EXPECT_EQ(ctrl->get_TimerRate(&rate), S_OK);
    return rate;
  }

  // A member of the derived fixture, hence destroyed before the members of the base class.
  QWidget host;
};

TEST_F(GlimraTest, RefusesRatesOutsideTheRange) {
  EXPECT_EQ(Rate(), 1000);
  const struct {
    LONG rate;
    HRESULT hr;
  } cases[] = {{-1, E_INVALIDARG}, {0, S_OK}, {65535, S_OK}, {65536, E_INVALIDARG}, {70000, E_INVALIDARG}, {250, S_OK}};
  // Follows the last accepted rate. After 65535 is taken, the refusals of 65536 and 70000 must
  // both leave 65535 readable, not the default.
  LONG expected = 1000;
  for (const auto& c : cases) {
    EXPECT_EQ(ctrl->put_TimerRate(c.rate), c.hr) << c.rate;
    // Fetched right after the put, before Rate makes another call on the control. Error
    // information must be there exactly when the put failed.
    const auto error = vek::com::TakeErrorInfo();
    EXPECT_EQ(error.present, FAILED(c.hr)) << c.rate;
    if (SUCCEEDED(c.hr)) expected = c.rate;
    EXPECT_EQ(Rate(), expected) << c.rate;
  }
}

TEST_F(GlimraTest, ShowsTheFramesInOrderWhileRunning) {
  QWidget* widget = MakeWidget();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->size(), QSize(101, 11));
  EXPECT_EQ(ShownFrame(widget), 0);
  EXPECT_FALSE(TimerOf(widget)->isActive());

  ASSERT_EQ(ctrl->put_TimerRate(250), S_OK);
  ASSERT_EQ(ctrl->Run(), S_OK);
  EXPECT_TRUE(TimerOf(widget)->isActive());
  EXPECT_EQ(TimerOf(widget)->interval(), 250);
  // Eleven ticks from frame 0 go through 1 to 9, wrap to 0 on the tenth and end on 1, the frame
  // that Stop must then keep.
  EXPECT_EQ(Ticks(widget, 11), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));

  // Stop keeps the frame; Run goes on from it.
  ASSERT_EQ(ctrl->Stop(), S_OK);
  EXPECT_FALSE(TimerOf(widget)->isActive());
  EXPECT_EQ(ShownFrame(widget), 1);
  ASSERT_EQ(ctrl->Run(), S_OK);
  EXPECT_EQ(Ticks(widget, 2), (std::vector<int>{2, 3}));

  // Reset goes back to the first frame; the next tick shows frame 1.
  ASSERT_EQ(ctrl->Reset(), S_OK);
  EXPECT_EQ(ShownFrame(widget), 0);
  EXPECT_EQ(Ticks(widget, 1), std::vector<int>{1});
}

TEST_F(GlimraTest, TimerNeverRunsFasterThanTenMilliseconds) {
  QWidget* widget = MakeWidget();
  // The rates 0, 1 and 9 are all accepted but lie under the floor, so the timer gets 10 ms for
  // each. The floor applies to the interval, not to the range check.
  for (LONG rate : {0L, 1L, 9L}) {
    ASSERT_EQ(ctrl->put_TimerRate(rate), S_OK);
    ASSERT_EQ(ctrl->Run(), S_OK);
    EXPECT_EQ(TimerOf(widget)->interval(), 10) << rate;
  }
  // A new rate takes effect at the next Run only.
  ASSERT_EQ(ctrl->put_TimerRate(400), S_OK);
  EXPECT_EQ(TimerOf(widget)->interval(), 10);
  ASSERT_EQ(ctrl->Run(), S_OK);
  EXPECT_EQ(TimerOf(widget)->interval(), 400);
}

// Run asked before the host made the widget is not lost: the widget's timer
// starts when it is made, and the frames advance on their own.
TEST_F(GlimraTest, RunBeforeTheWidgetExistsIsRemembered) {
  ASSERT_EQ(ctrl->put_TimerRate(10), S_OK);
  ASSERT_EQ(ctrl->Run(), S_OK);
  QWidget* widget = MakeWidget();
  ASSERT_NE(TimerOf(widget), nullptr);
  EXPECT_TRUE(TimerOf(widget)->isActive());
  // Here the real timer has to fire, so this waits in the event loop. The test for more than 0
  // rules out both the starting frame and the -1 of an unreadable picture.
  QTRY_VERIFY_WITH_TIMEOUT(ShownFrame(widget) > 0, 10000);
  ASSERT_EQ(ctrl->Stop(), S_OK);
  EXPECT_FALSE(TimerOf(widget)->isActive());
}

TEST_F(GlimraTest, ReleasingTheControlTakesItsWidgetAlong) {
  QPointer<QWidget> widget = MakeWidget();
  ASSERT_EQ(ctrl->Run(), S_OK);
  // This is the smart pointer's Reset, which drops the reference, not the control's own Reset
  // method called with an arrow elsewhere. It happens while the timer is running, and the QPointer
  // turns null only if the widget is really destroyed.
  ctrl.Reset();
  EXPECT_TRUE(widget.isNull());
}

// Takes the bytes by value, so callers can load the same saved data again. The result of Load is
// handed back unchecked because some callers expect it to fail.
HRESULT LoadInto(const ComPtr<_DGlimra>& ctrl, std::vector<BYTE> bytes) {
  ComPtr<IPersistStreamInit> persist;
  EXPECT_EQ(ctrl.As(&persist), S_OK);
  ComPtr<IStream> stream;
  EXPECT_EQ(vek::com::CreateMemoryStream(std::move(bytes), stream.ReleaseAndGetAddressOf()), S_OK);
  return persist->Load(stream.Get());
}

TEST_F(GlimraTest, PersistsTheRate) {
  ASSERT_EQ(ctrl->put_TimerRate(500), S_OK);
  const auto saved = SaveOf(ctrl);
  ASSERT_EQ(saved.size(), 16u);

  ComPtr<_DGlimra> loaded;
  ASSERT_EQ(vek::com::CreateInstance(kGlimraProgId, &loaded), S_OK);
  ASSERT_EQ(LoadInto(loaded, saved), S_OK);
  LONG rate = 0;
  loaded->get_TimerRate(&rate);
  EXPECT_EQ(rate, 500);

  // Without the rate in the data, the default.
  ASSERT_EQ(LoadInto(loaded, std::vector<BYTE>(saved.begin(), saved.begin() + 12)), S_OK);
  loaded->get_TimerRate(&rate);
  EXPECT_EQ(rate, 1000);

  // Damaged data loads nothing.
  ASSERT_EQ(loaded->put_TimerRate(321), S_OK);
  auto damaged = saved;
  // The rate is stored low byte first from offset 12. This changes 500 into 0x007F01F4, which is
  // 8323572.
  damaged[14] = 0x7F;  // far beyond 65535
  EXPECT_TRUE(FAILED(LoadInto(loaded, damaged)));
  loaded->get_TimerRate(&rate);
  EXPECT_EQ(rate, 321);

  ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(loaded.As(&persist), S_OK);
  ASSERT_EQ(persist->InitNew(), S_OK);
  loaded->get_TimerRate(&rate);
  EXPECT_EQ(rate, 1000);
}

TEST_F(GlimraTest, PropertyPageAcceptsOnlyRatesInRange) {
  CLSID page_clsid{};
  ASSERT_NO_FATAL_FAILURE(OnlyPropertyPage(ctrl, &page_clsid));
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(vek::com::CreateInstance(page_clsid, &page), S_OK);
  IUnknown* objects[] = {static_cast<IUnknown*>(ctrl.Get())};
  // The page gets its object before it is activated, and the edit field then shows that object's
  // rate, 1000.
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  QWidget* widget = nullptr;
  ASSERT_EQ(page->Activate(&host, &widget), S_OK);
  auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("edit202"));
  auto* message = widget->findChild<QLabel*>(QStringLiteral("validation"));
  ASSERT_TRUE(edit && message);
  EXPECT_EQ(edit->text(), QStringLiteral("1000"));
  // S_OK means dirty and S_FALSE means unchanged. Both are success codes, so they must be compared
  // exactly; SUCCEEDED would not tell them apart.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  const struct {
    const char* text;
    LONG rate;  // -1: refused
  } cases[] = {{"70000", -1}, {"-1", -1}, {"abc", -1}, {"", -1}, {"1.5", -1}, {"0", 0}, {"65535", 65535}, {" 250 ", 250}};
  // The refused texts come first, so the message is still showing when "0" is applied and must be
  // hidden by that success. Blanks around a number are accepted, while "1.5" is refused and not
  // cut to 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    edit->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    const LONG before = Rate();
    if (c.rate < 0) {
      EXPECT_EQ(page->Apply(), E_INVALIDARG);
      // isHidden looks at the label's own state; isVisible would also depend on whether its
      // parents are shown.
      EXPECT_FALSE(message->isHidden());
      EXPECT_NE(message->text().indexOf(QStringLiteral("65535")), -1);
      EXPECT_EQ(Rate(), before);
      // A refused Apply leaves the page dirty, so the entry still counts as not applied.
      EXPECT_EQ(page->IsPageDirty(), S_OK);
    } else {
      EXPECT_EQ(page->Apply(), S_OK);
      EXPECT_TRUE(message->isHidden());
      EXPECT_EQ(Rate(), c.rate);
      EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    }
  }
  ASSERT_EQ(page->Deactivate(), S_OK);
}

TEST_F(GlimraTest, AboutBoxShowsModallyAndReturnsWhenClosed) {
  // AboutBox returns only once its box is closed, so the call is passed in as a function and the
  // box is read while it runs.
  const auto [caption, text] = ReadModalBox([&] { EXPECT_EQ(ctrl->AboutBox(), S_OK); });
  EXPECT_EQ(caption, QStringLiteral("About Glimra Control"));
  EXPECT_TRUE(text.contains(QStringLiteral("Glimra Control, Version 1.0"))) << text.toStdString();
}

TEST_F(GlimraTest, RegistersBothClassesAndUnregistersThem) {
  const std::string ctrl_key = "CLSID\\{61C0AF03-C510-11CF-BDD9-004005162A41}";
  const std::string page_key = "CLSID\\{61C0AF04-C510-11CF-BDD9-004005162A41}";
  const std::pair<std::string, std::string> expected[] = {
      {"GLIMRA.GlimraCtrl.1\\CLSID", "{61C0AF03-C510-11CF-BDD9-004005162A41}"},
      {ctrl_key, "Glimra Control"},
      {ctrl_key + "\\MiscStatus\\1", "131473"},
      {ctrl_key + "\\TypeLib", "{61C0AF00-C510-11CF-BDD9-004005162A41}"},
      {"GLIMRA.GlimraPropPage.1\\CLSID", "{61C0AF04-C510-11CF-BDD9-004005162A41}"},
      {page_key, "Glimra Property Page"},
      {"TypeLib\\{61C0AF00-C510-11CF-BDD9-004005162A41}\\1.0", "Glimra OLE Control module"},
  };
  for (const auto& [path, text] : expected) EXPECT_EQ(ClassesText(path), text) << path;
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ctrl_key + "\\Insertable"));

  // Lets go of the control before its module is told to unregister.
  ctrl.Reset();
  ASSERT_EQ(CallModuleExport(Module(), "DllUnregisterServer"), S_OK);
  // Checks the topmost key of each entry, so the subkeys listed above must be gone as well. For
  // the type library this is the key above its version 1.0.
  for (const std::string& path : {std::string("GLIMRA.GlimraCtrl.1"), std::string("GLIMRA.GlimraPropPage.1"), ctrl_key,
                                  page_key, std::string("TypeLib\\{61C0AF00-C510-11CF-BDD9-004005162A41}")})
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, path)) << path;
}

}  // namespace
