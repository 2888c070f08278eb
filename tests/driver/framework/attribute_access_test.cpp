// The attribute helpers against the virtual load: what reaches the instrument
// (write suppression, range checks, status poll, channel selection and the
// frame's coupling), what comes back from the cache, and the cache shared
// with another process.
#include "framework/attribute_access.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "com/errorinfo.h"
#include "framework/model_info.h"
#include "testsupport/child_process.h"
#include "support/instrument_fixture.h"
#include "testsupport/wait.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vek::test::WaitUntil;
using Lines = std::vector<std::string>;
using vek::test::InstrumentOptions;
using vek::test::VirtualInstrument;

constexpr IID kInputInterface = vek::com::Guid("{3FE49025-C926-4D0D-8043-12232B92070B}");
constexpr IID kRootInterface = vek::com::Guid("{FE13A5AF-E6E1-4F9B-95DD-BAF447B19515}");
// Infinite bounds let finite values through a range check, while a NaN bound stands for a rating
// that isn't known.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names one model twice, for the virtual load and for the driver. The two must agree, because the
// driver picks its commands by type: PATH for the 8T, INST:NSEL for the frame.
struct Model {
  const char* load;
  LONG type;
};
constexpr Model k6TA{"6TA", kModelType6TA};
constexpr Model k8T{"8T", kModelType8T};
constexpr Model kFrame{"VEK-Y", kModelType0Y};

// The size test comes first, since the subtraction would wrap round for a text shorter than the
// tail.
bool EndsWith(const std::u16string& text, std::u16string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A second driver's attribute helpers on the load, as another process opens
// them (the load serves one client at a time: the test's own line is closed).
struct OtherDriver {
  OtherDriver(std::u16string_view resource, Model model, LONG timeout) {
    io.Open(resource, 0, 2000);
    io.SetTimeout(timeout);
    access.SetInitialized(true);
    access.SetModelType(model.type);
  }
  // session and io are declared before access, which is built from both; members are initialised
  // in the order of declaration.
  CDriverSession session;
  CInstrumentIo io;
  CAttributeAccess access{session, io};
};

class AttributeAccessTest : public vek::test::ComTest {
 protected:
  // May be called repeatedly in one test, as Stop first drops the previous setup. The port is
  // opened before the entries are made because their names need the resource name it reports, and
  // the transcript is cleared last so that tests see only their own traffic.
  void Start(Model model, bool cache = true, bool poll = false) {
    Stop();
    InstrumentOptions o;
    o.load.model = model.load;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    session_ = std::make_unique<CDriverSession>();
    io_ = std::make_unique<CInstrumentIo>();
    io_->Open(instrument_->WideResource(), 0, 2000);
    io_->SetTimeout(1000);
    resource_ = io_->GetResourceName();
    Options().Cache = cache;
    Options().QueryInstrStatus = poll;
    access_ = std::make_unique<CAttributeAccess>(*session_, *io_);
    access_->SetInitialized(true);
    access_->SetModelType(model.type);
    node_lock_ = Entry(u"NodeLock", u"");
    access_->SetNodeLock(node_lock_.get());
    marker_ = IsLegacyModel(model.type) ? "PATH?" : "*OPC?";
    instrument_->ClearTranscript();
  }
  // Takes things down in reverse: the helpers first, as they were given the session, the port and
  // a bare pointer to the node lock, and the virtual load last, when the port is closed. Also
  // works before the first Start, while the pointers are still null.
  void Stop() {
    access_.reset();
    node_lock_.reset();
    if (io_) io_->Close();
    io_.reset();
    session_.reset();
    instrument_.reset();
  }
  void TearDown() override {
    Stop();
    ComTest::TearDown();
  }

  DRIVER_OPTIONS& Options() { return session_->CurrentOptions(); }
  // Entries with the same attribute, resource and channel share one value, even between objects
  // and processes, so a test wanting a blank entry needs a name of its own.
  std::unique_ptr<CStateCache> Entry(std::u16string_view attribute, std::u16string_view channel = u"CH1") {
    return std::make_unique<CStateCache>(attribute, resource_, channel, false);
  }
  // What reached the load since the last call. A query answered in order
  // proves that everything written before it has been taken in.
  Lines Sent() {
    // Goes straight through the port, so neither the cache nor the Simulate option can hold the
    // marker back. The port must be open.
    io_->Write(marker_);
    io_->Read();
    Lines lines = instrument_->Transcript();
    instrument_->ClearTranscript();
    if (lines.empty() || lines.back() != marker_) {
      ADD_FAILURE() << "transcript out of step";
      return lines;
    }
    lines.pop_back();
    return lines;
  }

  HRESULT SetReal(CStateCache* entry, double value, double minimum = -kInf, double maximum = kInf) {
    return access_->SetAttributeReal(entry, "CURR", value, minimum, maximum, kInputInterface,
                                     u"put_CurrentLimit");
  }
  // defaultValue is what a simulated read returns while the entry is empty.
  HRESULT GetReal(CStateCache* entry, double* value, double defaultValue = 0) {
    return access_->GetAttributeReal(entry, "CURR?", value, defaultValue, kInputInterface,
                                     u"get_CurrentLimit");
  }

  std::unique_ptr<VirtualInstrument> instrument_;
  std::unique_ptr<CDriverSession> session_;
  std::unique_ptr<CInstrumentIo> io_;
  std::unique_ptr<CAttributeAccess> access_;
  std::unique_ptr<CStateCache> node_lock_;
  std::u16string resource_;
  std::string marker_;
};

// --- Writes -------------------------------------------------------------------

using Write = std::function<HRESULT(CAttributeAccess&, CStateCache*)>;

Write Real(double v) {
  return [v](CAttributeAccess& a, CStateCache* e) {
    return a.SetAttributeReal(e, "CURR", v, 0, 100, kInputInterface, u"put_CurrentLimit");
  };
}
Write Int(LONG v) {
  return [v](CAttributeAccess& a, CStateCache* e) {
    return a.SetAttributeInt(e, "INP", v, 0, 1, kInputInterface, u"put_Enabled");
  };
}
Write Text(std::string v) {
  return [v](CAttributeAccess& a, CStateCache* e) {
    return a.SetAttributeString(e, "FUNC", v, kInputInterface, u"put_Function");
  };
}

TEST_F(AttributeAccessTest, WritesAreSuppressedOnlyWhenCachedAndUnchanged) {
  struct Case {
    const char* name;
    bool cache;
    bool simulate;
    bool entry;
    std::vector<Write> writes;
    Lines sent;
  } cases[] = {
      {"real, cache on", true, false, true, {Real(1.5), Real(1.5)}, {"CURR 1.50000"}},
      {"real, cache off", false, false, true, {Real(1.5), Real(1.5)}, {"CURR 1.50000", "CURR 1.50000"}},
      {"real, changed", true, false, true, {Real(1.5), Real(2.25)}, {"CURR 1.50000", "CURR 2.25000"}},
      {"real, no entry", true, false, false, {Real(1.5), Real(1.5)}, {"CURR 1.500", "CURR 1.500"}},
      {"int, cache on", true, false, true, {Int(1), Int(1), Int(0)}, {"INP 1", "INP 0"}},
      {"int, cache off", false, false, true, {Int(1), Int(1)}, {"INP 1", "INP 1"}},
      {"text, cache on", true, false, true, {Text("CC"), Text("CC"), Text("CV")}, {"FUNC CC", "FUNC CV"}},
      {"text, cache off", false, false, true, {Text("CC"), Text("CC")}, {"FUNC CC", "FUNC CC"}},
      {"simulated", true, true, true, {Real(1.5), Int(1), Text("CC")}, {}},
      {"simulated, no entry", false, true, false, {Real(1.5), Int(1), Text("CC")}, {}},
  };
  Start(k6TA);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options().Cache = c.cache;
    Options().Simulate = c.simulate;
    // A new name per case, SettingA, SettingB and so on, keeps a value left by one case from
    // suppressing the first write of the next.
    auto entry = Entry(u"Setting" + std::u16string(1, static_cast<char16_t>(u'A' + round++)));
    for (const Write& write : c.writes) EXPECT_EQ(write(*access_, c.entry ? entry.get() : nullptr), S_OK);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(AttributeAccessTest, ReadsAnswerFromTheCacheOrAskTheInstrument) {
  Start(k6TA);
  auto entry = Entry(u"CurrentLimit");
  double value = 0;
  // Filled by a read that asks, then answered from the entry.
  ASSERT_EQ(SetReal(nullptr, 1.5), S_OK);
  // Drops the write's own lines, so that the next check counts reads alone.
  Sent();
  ASSERT_EQ(GetReal(entry.get(), &value), S_OK);
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(Sent(), Lines{"CURR?"});
  ASSERT_EQ(GetReal(entry.get(), &value), S_OK);
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(Sent(), Lines{});
  // With CACHE off every read asks, and still keeps the entry in step.
  Options().Cache = false;
  ASSERT_EQ(GetReal(entry.get(), &value), S_OK);
  EXPECT_EQ(Sent(), Lines{"CURR?"});
  // An entry of another type does not answer the integer reader.
  Options().Cache = true;
  // The entry holds a real, which the integer reader must not convert; it asks and then replaces
  // the content with its own type.
  LONG number = -1;
  ASSERT_EQ(access_->GetAttributeInt(entry.get(), "INP?", &number, 7, kInputInterface, u"get_Enabled"), S_OK);
  EXPECT_EQ(Sent(), Lines{"INP?"});
  EXPECT_EQ(entry->GetInt(), number);

  std::string word = "HIGH";
  auto range = Entry(u"CurrentRange");
  ASSERT_EQ(access_->GetAttributeString(range.get(), "CURR:RANG?", &word, kInputInterface, u"get_CurrentRange"), S_OK);
  EXPECT_EQ(Sent(), Lines{"CURR:RANG?"});
  EXPECT_EQ(range->GetString(), std::u16string(word.begin(), word.end()));
  std::string again;
  ASSERT_EQ(access_->GetAttributeString(range.get(), "CURR:RANG?", &again, kInputInterface, u"get_CurrentRange"), S_OK);
  EXPECT_EQ(again, word);
  EXPECT_EQ(Sent(), Lines{});
}

// 9.9E+37 and 9.91E+37 are the values SCPI sets aside for infinity and not-a-number. They have to
// be matched closely: 9.9E+36, ten times smaller, is an ordinary number.
TEST_F(AttributeAccessTest, SpecialRealRepliesBecomeInfinitiesAndNaN) {
  Start(k6TA);
  struct Case {
    const char* reply;
    double expected;
  } cases[] = {{"9.9E+37\n", kInf}, {"-9.9E+37\n", -kInf}, {"9.91E+37\n", kNaN}, {"9.9E+36\n", 9.9e36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The replacement is used up by a real query, hence the null entry in the read below, which
    // can't be answered from the cache.
    instrument_->Load().ReplaceNextReply(c.reply);
    double value = 0;
    ASSERT_EQ(GetReal(nullptr, &value), S_OK);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(value));
    else
      EXPECT_EQ(value, c.expected);
  }
}

// A simulated write isn't sent but is still stored: 7 comes back while the entry is empty and 2
// after the write.
TEST_F(AttributeAccessTest, SimulationAnswersFromTheCacheOrTheDefault) {
  Start(k6TA);
  Options().Simulate = true;
  auto entry = Entry(u"CurrentLimit");
  double value = 0;
  ASSERT_EQ(GetReal(entry.get(), &value, 7.0), S_OK);
  EXPECT_EQ(value, 7.0);
  ASSERT_EQ(SetReal(entry.get(), 2.0), S_OK);
  Options().Cache = false;  // simulation answers from the entry whatever CACHE says
  ASSERT_EQ(GetReal(entry.get(), &value, 7.0), S_OK);
  EXPECT_EQ(value, 2.0);
  // The string reader takes no default; under simulation with an empty entry it leaves the
  // caller's text as it was.
  std::string word = "HIGH";
  ASSERT_EQ(access_->GetAttributeString(Entry(u"CurrentRange").get(), "CURR:RANG?", &word, kInputInterface,
                                        u"get_CurrentRange"),
            S_OK);
  EXPECT_EQ(word, "HIGH");
  EXPECT_EQ(access_->SendCommand("INP:PROT:CLE", kInputInterface, u"ResetInputProtection"), S_OK);
  EXPECT_EQ(Sent(), Lines{});
}

TEST_F(AttributeAccessTest, HelpersRefuseToRunBeforeInitializeOrWithoutAResultPlace) {
  Start(k6TA);
  double value = 0;
  EXPECT_EQ(GetReal(nullptr, nullptr), E_IVI_NULL_POINTER);
  access_->SetInitialized(false);
  EXPECT_EQ(GetReal(nullptr, &value), E_IVI_NOT_INITIALIZED);
  const auto error = vek::com::TakeErrorInfo();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.guid, kInputInterface);
  EXPECT_NE(error.description.find(u"in the method \"get_CurrentLimit\""), std::u16string::npos);
  EXPECT_EQ(SetReal(nullptr, 1), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(Sent(), Lines{});
}

// --- Range checks ---------------------------------------------------------------

TEST_F(AttributeAccessTest, RangeChecksAllowOnlyTheTolerance) {
  // The tolerance is tried near 12.6, where neighbouring doubles lie about 1.8e-15 apart: adding
  // 5e-15 moves three steps up and passes, adding 2e-14 moves eleven steps and is refused. A NaN
  // bound refuses no finite value, and NaN or infinite values are refused whatever the option and
  // the bounds say.
  struct Case {
    const char* name;
    bool rangeCheck;
    double value, minimum, maximum;
    HRESULT hr;
    const char* sentOrText;  // the command sent, or the refused value's text
  } cases[] = {
      {"at the maximum", true, 12.6, 0, 12.6, S_OK, "CURR 12.600"},
      {"just above, within 1e-14", true, 12.6 + 5e-15, 0, 12.6, S_OK, "CURR 12.600"},
      {"above by 1e-14 or more", true, 12.6 + 2e-14, 0, 12.6, E_IVI_INVALID_VALUE, "12.600000"},
      {"clearly above", true, 12.61, 0, 12.6, E_IVI_INVALID_VALUE, "12.610000"},
      {"just below the minimum", true, -5e-15, 0, 12.6, S_OK, "CURR -0.000"},
      {"below the minimum", true, -1e-13, 0, 12.6, E_IVI_INVALID_VALUE, "-0.000000"},
      {"unknown rating", true, 13, 0, kNaN, S_OK, "CURR 13.000"},
      {"range check off", false, 500, 0, 12.6, S_OK, "CURR 500.000"},
      {"NaN, range check on", true, kNaN, 0, 12.6, E_IVI_INVALID_VALUE, "nan"},
      {"NaN, range check off", false, kNaN, -kInf, kInf, E_IVI_INVALID_VALUE, "nan"},
      {"infinity, range check off", false, kInf, -kInf, kInf, E_IVI_INVALID_VALUE, "inf"},
      {"minus infinity, unknown bounds", true, -kInf, kNaN, kNaN, E_IVI_INVALID_VALUE, "-inf"},
  };
  Start(k6TA);
  auto entry = Entry(u"CurrentLimit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options().RangeCheck = c.rangeCheck;
    // Differs from the finite values in the table, so the write through the entry isn't
    // suppressed, and a refusal that touched the entry would show.
    entry->SetReal(99);
    EXPECT_EQ(SetReal(nullptr, c.value, c.minimum, c.maximum), c.hr);
    EXPECT_EQ(SetReal(entry.get(), c.value, c.minimum, c.maximum), c.hr);
    if (c.hr == S_OK) {
      Lines sent = Sent();
      // Two writes, two lines. Only the first is compared, because the second one carries five
      // decimals instead of three.
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent[0], c.sentOrText);
      continue;
    }
    const auto error = vek::com::TakeErrorInfo();
    const std::u16string text(c.sentOrText, c.sentOrText + std::char_traits<char>::length(c.sentOrText));
    EXPECT_TRUE(EndsWith(error.description, u"Invalid value (" + text + u") passed to method"))
        << vek::com::Utf16ToUtf8(error.description);
    EXPECT_EQ(error.guid, kInputInterface);
    EXPECT_EQ(entry->GetReal(), 99);  // untouched
    EXPECT_EQ(Sent(), Lines{});
  }
  EXPECT_FALSE(access_->CheckRangeReal(kNaN, 0, 1, false)) << "the exact form refuses NaN";
}

// Integers get no tolerance: 255 is sent and 256 refused until the check is switched off.
TEST_F(AttributeAccessTest, IntegerRangeChecks) {
  Start(k8T);
  struct Case {
    bool rangeCheck;
    LONG value;
    HRESULT hr;
    Lines sent;
  } cases[] = {{true, 255, S_OK, {"PATH 255"}}, {true, 256, E_IVI_INVALID_VALUE, {}},
               {true, -1, E_IVI_INVALID_VALUE, {}}, {false, 256, S_OK, {"PATH 256"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Options().RangeCheck = c.rangeCheck;
    EXPECT_EQ(access_->SetAttributeInt(nullptr, "PATH", c.value, 0, 255, kRootInterface, u""), c.hr);
    EXPECT_EQ(Sent(), c.sent);
    if (FAILED(c.hr)) {
      EXPECT_TRUE(EndsWith(vek::com::TakeErrorInfo().description,
                           u"Invalid value (" + vek::com::Utf8ToUtf16(std::to_string(c.value)) + u") passed to method"));
    }
  }
}

// --- Status poll and failures -------------------------------------------------------

TEST_F(AttributeAccessTest, AnInstrumentErrorFailsTheWriteAndForgetsTheValue) {
  // The third argument turns on the status poll, so a write that goes out is followed by
  // SYST:ERR?.
  Start(k6TA, true, true);
  auto entry = Entry(u"CurrentLimit");
  ASSERT_EQ(SetReal(entry.get(), 1.5), S_OK);
  EXPECT_EQ(Sent(), (Lines{"CURR 1.50000", "SYST:ERR?"}));
  EXPECT_EQ(SetReal(entry.get(), 1.5), S_OK);  // unchanged: neither sent nor polled
  EXPECT_EQ(Sent(), Lines{});

  instrument_->Load().QueueError(-222, "Data out of range");
  EXPECT_EQ(SetReal(entry.get(), 2.0), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(Sent(), (Lines{"CURR 2.00000", "SYST:ERR?"}));
  // After a refusal the driver can't tell which value the instrument holds, so the entry is
  // emptied rather than set back to 1.5.
  EXPECT_FALSE(entry->IsValid());
  EXPECT_EQ(vek::com::TakeErrorInfo().guid, kInputInterface);
  LONG code = 0;
  std::u16string text;
  // Instrument errors are queued in the session, apart from the COM error info checked above;
  // TakeFirst hands out code and text.
  ASSERT_TRUE(session_->InstrumentErrors().TakeFirst(code, text));
  EXPECT_EQ(code, -222);
  EXPECT_EQ(text, u"Data out of range");
  // The same value goes out again.
  EXPECT_EQ(SetReal(entry.get(), 2.0), S_OK);
  EXPECT_EQ(Sent(), (Lines{"CURR 2.00000", "SYST:ERR?"}));

  instrument_->Load().QueueError(-222, "Data out of range");
  EXPECT_EQ(access_->SendCommand("INP:PROT:CLE", kInputInterface, u"ResetInputProtection"),
            E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(Sent(), (Lines{"INP:PROT:CLE", "SYST:ERR?"}));
}

TEST_F(AttributeAccessTest, AnIoFailureFailsTheWriteAndForgetsTheValue) {
  Start(k6TA, true, true);
  io_->SetTimeout(200);
  auto entry = Entry(u"CurrentLimit");
  // The write itself expects no reply, so it is the status poll that times out.
  instrument_->Load().InjectNoReply(1);
  EXPECT_EQ(SetReal(entry.get(), 1.5), E_VISA_TMO);
  EXPECT_FALSE(entry->IsValid());
  EXPECT_EQ(SetReal(entry.get(), 1.5), S_OK);  // sent again, not taken from the entry
  Lines sent = Sent();
  // The number of lines from the failed attempt is left open; the last two prove that the retry
  // was really sent and polled.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(Lines(sent.end() - 2, sent.end()), (Lines{"CURR 1.50000", "SYST:ERR?"}));
}

// --- A refused value never reaches the cache ------------------------------------------

// The instrument refuses the value (out of its range); its status poll answers
// late, so readers run while the write is still going on.
constexpr double kRefused = 9999;

TEST_F(AttributeAccessTest, ReadersInThisProcessNeverSeeAValueTheInstrumentRefused) {
  Start(k6TA, true, true);
  // Well above the 300 ms delay, so the late poll counts as slow and not as a timeout.
  io_->SetTimeout(2000);
  auto entry = Entry(u"CurrentLimit");
  ASSERT_EQ(SetReal(entry.get(), 1.5), S_OK);
  Sent();
  instrument_->Load().DelayReply(2, 300ms);  // the poll after the refused write

  std::atomic<bool> done{false};
  // Plain, unlike done: it is read only after join, which orders the two threads.
  HRESULT written = S_OK;
  std::thread writer([&] {
    // The infinite default bounds let 9999 past the driver, leaving the refusal to the instrument.
    written = SetReal(entry.get(), kRefused);
    done = true;
  });
  ASSERT_TRUE(instrument_->Load().WaitForTranscript(1, 10s));
  long reads = 0, refused_seen = 0;
  // Tests after the body, so at least one read takes place even when the writer has already
  // finished. Reads may go to the entry or the instrument; what counts is that none of them
  // succeeds with 9999.
  do {
    double value = 0;
    if (GetReal(entry.get(), &value) == S_OK && value == kRefused) ++refused_seen;
    ++reads;
  } while (!done);
  writer.join();
  EXPECT_EQ(written, E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(refused_seen, 0) << "of " << reads << " reads";
  double value = 0;
  ASSERT_EQ(GetReal(entry.get(), &value), S_OK);
  EXPECT_EQ(value, 1.5);  // asked again: the instrument kept its setting
}

TEST_F(AttributeAccessTest, ReadersInAnotherProcessNeverSeeAValueTheInstrumentRefused) {
  Start(k6TA, true, true);
  auto entry = Entry(u"CurrentLimit");
  ASSERT_EQ(SetReal(entry.get(), 1.5), S_OK);
  Sent();
  io_->Close();  // the load serves one client at a time: the child's
  instrument_->Load().DelayReply(2, 300ms);

  // Fetched before the fork, so that the child works from plain strings rather than through the
  // fixture's objects.
  const std::u16string wide = instrument_->WideResource();
  const std::u16string resource = resource_;
  // The child reports by exit code, as its gtest failures would stay in its own process: 1 for a
  // wrong result, 2 for an exception.
  const pid_t child = vek::test::ForkChild([&] {
    int code = 0;
    try {
      OtherDriver other(wide, k6TA, 2000);
      other.session.CurrentOptions().Cache = true;
      other.session.CurrentOptions().QueryInstrStatus = true;
      CStateCache limit(u"CurrentLimit", resource, u"CH1");
      if (other.access.SetAttributeReal(&limit, "CURR", kRefused, -kInf, kInf, kInputInterface,
                                        u"put_CurrentLimit") != E_IVI_INSTRUMENT_STATUS)
        code = 1;
      other.io.Close();
    } catch (...) {
      code = 2;
    }
    return code;
  });
  ASSERT_GT(child, 0);
  // From the refused write on until the child has ended, this process reads
  // the shared entry as its cached reads do.
  const auto deadline = Clock::now() + 20s;
  // Kept for later instead of asserted here, because leaving now would skip WaitChild and abandon
  // the child.
  const bool started = instrument_->Load().WaitForTranscript(1, 10s);
  long reads = 0, refused_seen = 0;
  siginfo_t ended{};
  // WNOHANG makes waitid return 0 with si_pid still 0 while the child runs. WNOWAIT leaves an
  // ended child to be collected, which WaitChild needs to fetch the exit code.
  while (waitid(P_PID, child, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0 &&
         Clock::now() < deadline) {
    double value = 0;
    bool valid = false;
    // Both ways of reading the entry are tried, with a validity flag and by PeekReal, since either
    // could expose a value stored too early.
    value = entry->GetReal(&valid);
    if (valid && value == kRefused) ++refused_seen;
    if (entry->PeekReal(&value) && value == kRefused) ++refused_seen;
    ++reads;
  }
  EXPECT_TRUE(started);
  EXPECT_EQ(vek::test::WaitChild(child), 0);
  EXPECT_EQ(refused_seen, 0) << "of " << reads << " reads";
  // A match here would also suppress a later write of 9999.
  EXPECT_FALSE(entry->EqualsReal(kRefused));
}

// --- Channel selection ------------------------------------------------------------

TEST_F(AttributeAccessTest, ChannelSelectionIsSentOnlyWhenItChanges) {
  // Channel 3 goes out again after 5, as only the latest selection is remembered. A single-channel
  // model sends nothing at all, even for channel 2.
  struct Case {
    const char* name;
    Model model;
    bool cache;
    bool simulate;
    std::vector<SHORT> channels;
    Lines sent;
  } cases[] = {
      {"legacy, cache on", k8T, true, false, {3, 3, 5, 3}, {"PATH 3", "PATH 5", "PATH 3"}},
      {"legacy, cache off", k8T, false, false, {3, 3}, {"PATH 3", "PATH 3"}},
      {"frame", kFrame, true, false, {1, 1, 3}, {"INST:NSEL 1", "INST:NSEL 3"}},
      {"single channel", k6TA, true, false, {1, 1, 2}, {}},
      {"simulated", k8T, true, true, {3, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.model, c.cache);
    Options().Simulate = c.simulate;
    for (SHORT channel : c.channels) EXPECT_EQ(access_->SelectChannel(channel), S_OK);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(AttributeAccessTest, AnotherInstanceOnTheResourceSharesTheSelection) {
  Start(k8T);
  ASSERT_EQ(access_->SelectChannel(3), S_OK);
  CAttributeAccess other(*session_, *io_);
  // A second object with the same names as node_lock_, which is how the two instances come to
  // share the selection: 3 is sent by the first alone, 4 by the second alone.
  auto other_lock = Entry(u"NodeLock", u"");
  other.SetInitialized(true);
  other.SetModelType(kModelType8T);
  other.SetNodeLock(other_lock.get());
  EXPECT_EQ(other.SelectChannel(3), S_OK);
  EXPECT_EQ(other.SelectChannel(4), S_OK);
  EXPECT_EQ(access_->SelectChannel(4), S_OK);
  EXPECT_EQ(Sent(), (Lines{"PATH 3", "PATH 4"}));
  EXPECT_EQ(instrument_->Load().SelectedChannel(), 4);
}

TEST_F(AttributeAccessTest, AFailedSelectionReportsForTheCallerAndIsSentAgain) {
  Start(k8T, true, true);
  // Legacy models are polled with ERR?, and an error without text still counts.
  instrument_->Load().QueueError(1, "");
  EXPECT_EQ(access_->SelectChannel(3, kInputInterface, u"put_CurrentLimit"), E_IVI_INSTRUMENT_STATUS);
  const auto error = vek::com::TakeErrorInfo();
  EXPECT_EQ(error.guid, kInputInterface);
  EXPECT_NE(error.description.find(u"in the method \"put_CurrentLimit\""), std::u16string::npos);
  // An invalid node lock means that the selection is unknown, so channel 3 isn't skipped next
  // time.
  EXPECT_FALSE(node_lock_->IsValid());
  EXPECT_EQ(access_->SelectChannel(3), S_OK);
  EXPECT_EQ(Sent(), (Lines{"PATH 3", "ERR?", "PATH 3", "ERR?"}));
}

// The mask holds one bit per channel number: channels 1 and 3 give 0x2 + 0x8 = 0xA. Each change
// first clears the coupling with NONE and then sends the full list again, which is left out when
// no channel remains to be listed.
TEST_F(AttributeAccessTest, FrameCouplingListsTheCoupledChannels) {
  Start(kFrame);
  struct Step {
    LONG channel;
    bool on;
    Lines sent;
    ULONG mask;
  } steps[] = {
      {1, true, {"INST:COUP NONE", "INST:COUP CH1"}, 0x2},
      {3, true, {"INST:COUP NONE", "INST:COUP CH1,CH3"}, 0xA},
      {1, false, {"INST:COUP NONE", "INST:COUP CH3"}, 0x8},
      {0, true, {"INST:COUP NONE", "INST:COUP CH3"}, 0x9},  // channel 0 is never listed
      {3, false, {"INST:COUP NONE"}, 0x1},
      {0, false, {"INST:COUP NONE"}, 0x0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.channel);
    EXPECT_EQ(access_->SetChannelCoupling(s.channel, s.on), S_OK);
    EXPECT_EQ(Sent(), s.sent);
    EXPECT_EQ(access_->SynchronizedMask(), s.mask);
  }

  // Coupling forgets the selection, so the next channel operation selects again.
  ASSERT_EQ(access_->SelectChannel(1), S_OK);
  ASSERT_EQ(access_->SelectChannel(1), S_OK);
  ASSERT_EQ(access_->SetChannelCoupling(3, true), S_OK);
  ASSERT_EQ(access_->SelectChannel(1), S_OK);
  EXPECT_EQ(Sent(), (Lines{"INST:NSEL 1", "INST:COUP NONE", "INST:COUP CH3", "INST:NSEL 1"}));
  EXPECT_EQ(instrument_->Load().Coupled(), std::vector<int>{3});
}

// --- Threads ----------------------------------------------------------------------------

// Cached reads take no session lock: while one thread writes (sending each
// change) and another switches CACHE, readers on other threads only ever get
// a value that was written, answered from the entry or the instrument.
TEST_F(AttributeAccessTest, ReadsRacingWithWritesAndOptionChangesSeeOnlyWholeValues) {
  Start(k6TA);
  auto current = Entry(u"CurrentLimit");
  auto range = Entry(u"VoltageRange");
  // Both values are exact in binary and in five decimals, so they can be compared with == after a
  // trip through the instrument.
  constexpr double kReals[2] = {1.25, 1.5};
  const std::string kWords[2] = {"LOW", "HIGH"};
  // Both settings are written before the threads start, as a first read could otherwise return the
  // load's initial value.
  ASSERT_EQ(SetReal(current.get(), kReals[0]), S_OK);
  ASSERT_EQ(access_->SetAttributeString(range.get(), "VOLT:RANG", kWords[0], kInputInterface, u"put_VoltageRange"),
            S_OK);

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    // Writes go on until some read has raced with them (on a busy machine the
    // readers may start only after 200 writes), ending with the first values.
    for (int i = 1; i <= 200 || reads.load() == 0 || (i & 1) == 0; ++i) {
      if (SetReal(current.get(), kReals[i & 1]) != S_OK) ++failures;
      if (access_->SetAttributeString(range.get(), "VOLT:RANG", kWords[i & 1], kInputInterface, u"put_VoltageRange") !=
          S_OK)
        ++failures;
    }
    done = true;
  });
  // Cache is off for one turn in eight, so reads switch between the entry and the instrument. It
  // ends switched on, as the first check after the join needs.
  threads.emplace_back([&] {
    for (int i = 0; !done; ++i) {
      Options().Cache = i % 8 != 0;
      std::this_thread::yield();
    }
    Options().Cache = true;
  });
  for (int r = 0; r < 3; ++r)
    threads.emplace_back([&] {
      while (!done) {
        double value = 0;
        std::string word;
        if (GetReal(current.get(), &value) != S_OK || (value != kReals[0] && value != kReals[1])) ++failures;
        if (access_->GetAttributeString(range.get(), "VOLT:RANG?", &word, kInputInterface, u"get_VoltageRange") !=
                S_OK ||
            (word != kWords[0] && word != kWords[1]))
          ++failures;
        ++reads;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(reads.load(), 0);
  // The last write is what the entries and the instrument hold.
  double value = 0;
  ASSERT_EQ(GetReal(current.get(), &value), S_OK);
  EXPECT_EQ(value, kReals[0]);
  // The read above was answered from the entry; this one asks the instrument, and the two must
  // agree.
  Options().Cache = false;
  ASSERT_EQ(GetReal(current.get(), &value), S_OK);
  EXPECT_EQ(value, kReals[0]);
}

// --- Timed entries against the instrument ----------------------------------------------

TEST_F(AttributeAccessTest, StatusRegisterReadsAreCachedForAboutAPeriod) {
  Start(k6TA);
  CTimeredStateCache entry(u"StatCsum", resource_, u"CH1");
  auto query = [&] {
    LONG value = -1;
    entry.Lock();
    const HRESULT hr = access_->GetAttributeInt(&entry, "STAT:CSUM:COND?", &value, 0, kRootInterface, u"QueryState");
    entry.Unlock();
    return hr;
  };
  // Taken before the first query, so the measured time can't come out shorter than the entry's
  // real life.
  const auto first = Clock::now();
  ASSERT_EQ(query(), S_OK);
  ASSERT_EQ(query(), S_OK);
  EXPECT_EQ(Sent(), Lines{"STAT:CSUM:COND?"});
  // Waits for expiry instead of sleeping a set time; the check after it makes sure that this
  // didn't come early.
  ASSERT_TRUE(WaitUntil([&] { return !entry.IsValid(); }));
  EXPECT_GE(Clock::now() - first, 100ms);
  ASSERT_EQ(query(), S_OK);
  EXPECT_EQ(Sent(), Lines{"STAT:CSUM:COND?"});
}

// --- Another process ------------------------------------------------------------------

TEST_F(AttributeAccessTest, AnotherProcessSeesTheCacheAndSkipsWhatIsCached) {
  Start(k8T);
  auto current = Entry(u"CurrentLimit", u"CH3");
  ASSERT_EQ(access_->SelectChannel(3), S_OK);
  ASSERT_EQ(access_->SetAttributeReal(current.get(), "ISET", 1.5, 0, 100, kInputInterface, u"put_CurrentLimit"), S_OK);
  EXPECT_EQ(Sent(), (Lines{"PATH 3", "ISET 1.50000"}));
  io_->Close();  // the load serves one client at a time

  const std::u16string resource = resource_;
  const std::u16string wide = instrument_->WideResource();
  const pid_t child = vek::test::ForkChild([&] {
    int code = 0;
    try {
      // The options stay at the defaults here, and the transcript check at the end expects that
      // these cache values and don't poll.
      OtherDriver other(wide, k8T, 1000);
      CAttributeAccess& access = other.access;
      CStateCache node_lock(u"NodeLock", resource, u"");
      CStateCache limit(u"CurrentLimit", resource, u"CH3");
      access.SetNodeLock(&node_lock);
      double value = 0;
      // Already selected by the parent, so nothing should be sent. A suppressed call returns S_OK
      // just like one that was sent; it is the parent's look at the transcript that proves the
      // suppression.
      if (access.SelectChannel(3) != S_OK) code = 1;
      if (access.SetAttributeReal(&limit, "ISET", 1.5, 0, 100, kInputInterface, u"put_CurrentLimit") != S_OK) code = 2;
      if (access.GetAttributeReal(&limit, "ISET?", &value, 0, kInputInterface, u"get_CurrentLimit") != S_OK ||
          value != 1.5)
        code = 3;
      if (access.SelectChannel(5) != S_OK) code = 4;
      other.io.Write("PATH?");  // answered in order: the selection has been taken in
      if (other.io.Read().rfind("5", 0) != 0) code = 6;
      other.io.Close();
    } catch (...) {
      code = 5;
    }
    return code;
  });
  ASSERT_GT(child, 0);
  EXPECT_EQ(vek::test::WaitChild(child, 20s), 0) << "child failed or did not finish";
  // Only the new selection reached the instrument; this process sees it too.
  EXPECT_EQ(instrument_->Transcript(), (Lines{"PATH 5", "PATH?"}));
  // Read through the parent's own object, though the child made the selection.
  EXPECT_EQ(node_lock_->GetInt(), 5);
}

}  // namespace
