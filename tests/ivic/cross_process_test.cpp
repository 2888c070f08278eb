// Two programs on one instrument: one writes values the instrument refuses,
// with status polling on, and asks for its errors; the other reads and asks
// for errors too. The instrument's error queue is one, and on a serial line
// so is its output: a command and its poll, a query and its reply must not be
// split by the other program's exchange.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <locale>
#include <new>
#include <string>

#include "com/comptr.h"
#include "ivi/ivisession.h"
#include "quelmorvek/quelmorvek.h"
#include "session_data.h"
#include "support/ivic_fixture.h"
#include "testsupport/child_process.h"
#include "visa/visacom.h"

namespace {

using namespace vek::test;
using Clock = std::chrono::steady_clock;

constexpr LONG kTimeoutMs = 2000;
constexpr int kRefusedWrites = 400;
// Either program stops after this long whatever it has done (so the old way
// of losing replies, each costing a full time-out, still ends).
constexpr auto kRunLimit = std::chrono::seconds(25);
// Two refused values in turn, so that each write goes out even when the
// cache took the one before.
constexpr ViReal64 kRefused[] = {1.0e6, 2.0e6};
constexpr ViReal64 kVoltageLevel = 7.0;

// What both programs found; in memory both children share with the test.
struct Findings {
  std::atomic<bool> writerDone{false};
  std::atomic<int> failedSetUp{0};
  // The writer's.
  std::atomic<int> refusedWrites{0};
  std::atomic<int> acceptedRefused{0};    // a refused value returned success
  std::atomic<int> otherWriteStatus{0};   // neither success nor the instrument's error
  std::atomic<int> ownErrorMissing{0};    // its error query did not give the refusal
  std::atomic<int> cachedRefused{0};      // a read answered the refused value
  // The reader's.
  std::atomic<int> reads{0};
  std::atomic<int> failedReads{0};
  std::atomic<int> wrongValues{0};
  std::atomic<int> errorsTaken{0};        // the reader's error query got the writer's error
  // Both.
  std::atomic<long> slowestMs{0};
};

class SharedFindings {
 public:
  SharedFindings() {
    void* map = mmap(nullptr, sizeof(Findings), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    findings_ = map == MAP_FAILED ? nullptr : new (map) Findings();
  }
  ~SharedFindings() {
    if (findings_) munmap(findings_, sizeof(Findings));
  }
  Findings* operator->() const { return findings_; }
  explicit operator bool() const { return findings_ != nullptr; }

 private:
  Findings* findings_ = nullptr;
};

// The I/O time-out of the driver a session holds (the C interface has no call for it).
bool SetTimeout(ViSession vi, LONG ms) {
  ViAddr data = nullptr;
  if (IviSession_GetDataPtr(vi, &data) != VI_SUCCESS) return false;
  vek::com::ComPtr<IQuelmorVek> root;
  if (static_cast<quvek::SessionData*>(data)->driver.As(&root) != S_OK) return false;
  vek::com::ComPtr<IUnknown> visa;
  if (root->get_VisaSession(visa.ReleaseAndGetAddressOf()) != S_OK) return false;
  vek::com::ComPtr<IMessage> message;
  return visa.As(&message) == S_OK && message->put_Timeout(ms) == S_OK;
}

// Runs one call, keeping the slowest time any call took.
template <class Call>
ViStatus Timed(Findings& f, Call&& call) {
  const auto start = Clock::now();
  const ViStatus status = call();
  const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  long seen = f.slowestMs.load();
  while (ms > seen && !f.slowestMs.compare_exchange_weak(seen, ms)) {
  }
  return status;
}

struct Program {
  std::string resource;
  std::string options;
  ViInt32 refusalCode;  // the instrument's error number for a value out of range
};

// Opens a session, tells the test it is ready and waits for the start.
ViSession OpenAndWait(Program& p, Findings& f, ProcessSignal& ready, ProcessSignal& go) {
  ViSession vi = 0;
  if (quvek_InitWithOptions(p.resource.data(), VI_FALSE, VI_FALSE, p.options.data(), &vi) != VI_SUCCESS ||
      !SetTimeout(vi, kTimeoutMs)) {
    ++f.failedSetUp;
    ready.Raise();
    return 0;
  }
  ready.Raise();
  if (!go.Wait()) {
    ++f.failedSetUp;
    quvek_close(vi);
    return 0;
  }
  return vi;
}

int Writer(Program p, Findings& f, ProcessSignal& ready, ProcessSignal& go) {
  const ViSession vi = OpenAndWait(p, f, ready, go);
  if (vi == 0) {
    f.writerDone = true;
    return 1;
  }
  const auto end = Clock::now() + kRunLimit;
  char channel[] = "";
  for (int i = 0; i < kRefusedWrites && Clock::now() < end; ++i) {
    ++f.refusedWrites;
    const ViReal64 refused = kRefused[i % 2];
    const ViStatus status = Timed(f, [&] { return quvek_ConfigureCurrentLimit(vi, channel, refused); });
    if (status == VI_SUCCESS)
      ++f.acceptedRefused;
    else if (status != IVI_ERROR_INSTRUMENT_STATUS)
      ++f.otherWriteStatus;
    ViInt32 code = 0;
    ViChar message[256] = {};
    if (Timed(f, [&] { return quvek_error_query(vi, &code, message); }) != VI_SUCCESS || code != p.refusalCode)
      ++f.ownErrorMissing;
    // With the cache on, a value the entry took answers without asking.
    ViReal64 limit = 0;
    if (Timed(f, [&] { return quvek_GetAttributeViReal64(vi, channel, QUVEK_ATTR_CURRENT_LIMIT, &limit); }) ==
            VI_SUCCESS &&
        limit == refused)
      ++f.cachedRefused;
  }
  f.writerDone = true;
  quvek_close(vi);
  return 0;
}

int Reader(Program p, Findings& f, ProcessSignal& ready, ProcessSignal& go) {
  const ViSession vi = OpenAndWait(p, f, ready, go);
  if (vi == 0) return 1;
  const auto end = Clock::now() + kRunLimit;
  char channel[] = "";
  while (!f.writerDone && Clock::now() < end) {
    ++f.reads;
    ViReal64 level = 0;
    if (Timed(f, [&] { return quvek_GetAttributeViReal64(vi, channel, QUVEK_ATTR_VOLTAGE_LEVEL, &level); }) !=
        VI_SUCCESS)
      ++f.failedReads;
    else if (level != kVoltageLevel)
      ++f.wrongValues;
    ViInt32 code = 0;
    ViChar message[256] = {};
    if (Timed(f, [&] { return quvek_error_query(vi, &code, message); }) != VI_SUCCESS)
      ++f.failedReads;
    else if (code != 0)
      ++f.errorsTaken;
  }
  quvek_close(vi);
  return 0;
}

// Children are forked while the load serves on threads of this process; the
// suite's decimal-comma locale would leave the standard library's locale
// lock unusable in them, so the classic one stands for this test's run.
class CrossProcessTest : public IvicTest, public ::testing::WithParamInterface<LoadLink> {
 protected:
  void SetUp() override {
    previous_ = std::locale::global(std::locale::classic());
    IvicTest::SetUp();
  }
  bool Legacy() const { return std::string(GetParam().model) == "8T"; }
  // One load that serves both programs' connections.
  void StartSharedLoad() {
    InstrumentOptions o;
    o.load.model = GetParam().model;
    o.load.tcp_clients = 2;
    o.serial = GetParam().serial;
    instrument_ = std::make_unique<VirtualInstrument>(o);
  }
  void TearDown() override {
    IvicTest::TearDown();
    std::locale::global(previous_);
  }

 private:
  std::locale previous_;
};

TEST_P(CrossProcessTest, NoRefusedValueIsAcceptedAndNoReplyGoesToTheOtherProgram) {
  const bool legacy = Legacy();
  StartSharedLoad();
  Load().Execute(legacy ? "PATH 0;VSET 7" : "VOLT 7");
  SharedFindings f;
  ASSERT_TRUE(f);
  Program writer{Resource(), "RangeCheck=false,QueryInstrStatus=true", legacy ? 2 : -222};
  Program reader{Resource(), "Cache=false", 0};

  ProcessSignal ready, go;
  const pid_t writerPid = ForkChild([&] { return Writer(writer, *f.operator->(), ready, go); }, 90);
  const pid_t readerPid = ForkChild([&] { return Reader(reader, *f.operator->(), ready, go); }, 90);
  ASSERT_GT(writerPid, 0);
  ASSERT_GT(readerPid, 0);
  const bool bothReady = ready.Wait() && ready.Wait();
  go.Raise(2);
  const int writerExit = WaitChild(writerPid, std::chrono::seconds(90));
  const int readerExit = WaitChild(readerPid, std::chrono::seconds(90));
  ASSERT_TRUE(bothReady);
  ASSERT_EQ(f->failedSetUp.load(), 0);
  EXPECT_EQ(writerExit, 0);
  EXPECT_EQ(readerExit, 0);

  EXPECT_EQ(f->refusedWrites.load(), kRefusedWrites);
  EXPECT_EQ(f->acceptedRefused.load(), 0) << "refused values that came back as accepted";
  EXPECT_EQ(f->otherWriteStatus.load(), 0);
  EXPECT_EQ(f->ownErrorMissing.load(), 0) << "refusals the writer's error query did not get";
  EXPECT_EQ(f->cachedRefused.load(), 0) << "refused values the cache held as accepted";
  EXPECT_GT(f->reads.load(), 0);
  EXPECT_EQ(f->failedReads.load(), 0) << "of " << f->reads.load() << " reads";
  EXPECT_EQ(f->wrongValues.load(), 0);
  EXPECT_EQ(f->errorsTaken.load(), 0) << "the writer's errors the reader took";
  EXPECT_LT(f->slowestMs.load(), kTimeoutMs) << "the slowest call, in ms";
}

// On the 16-channel models the channel a program selected last is shared
// between programs, so a selection another program made is not sent again:
// it must still be the instrument's when the query goes out.
int Measurer(std::string resource, std::string channel, ViReal64 volts, Findings& f, ProcessSignal& ready,
             ProcessSignal& go) {
  Program p{std::move(resource), "", 0};
  const ViSession vi = OpenAndWait(p, f, ready, go);
  if (vi == 0) return 1;
  const auto end = Clock::now() + kRunLimit;
  for (int i = 0; i < kRefusedWrites && Clock::now() < end; ++i) {
    ++f.reads;
    ViReal64 measured = 0;
    if (Timed(f, [&] { return quvek_Measure(vi, channel.data(), QUVEK_VAL_MEASURE_VOLTAGE, &measured); }) !=
        VI_SUCCESS)
      ++f.failedReads;
    else if (measured != volts)
      ++f.wrongValues;
  }
  quvek_close(vi);
  return 0;
}

TEST_P(CrossProcessTest, EachProgramsQueryGoesToTheChannelItSelected) {
  if (!Legacy()) GTEST_SKIP() << "a model of one channel selects none";
  StartSharedLoad();
  Load().SetSource(12.0, 1.0, 0);
  Load().SetSource(30.0, 1.0, 5);
  const ViReal64 volts0 = std::stod(Load().Execute("PATH 0;VOLT?"));
  const ViReal64 volts5 = std::stod(Load().Execute("PATH 5;VOLT?"));
  ASSERT_NE(volts0, volts5);
  SharedFindings f;
  ASSERT_TRUE(f);
  ProcessSignal ready, go;
  const pid_t first = ForkChild([&] { return Measurer(Resource(), "CH0", volts0, *f.operator->(), ready, go); }, 90);
  const pid_t second = ForkChild([&] { return Measurer(Resource(), "CH5", volts5, *f.operator->(), ready, go); }, 90);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const bool bothReady = ready.Wait() && ready.Wait();
  go.Raise(2);
  EXPECT_EQ(WaitChild(first, std::chrono::seconds(90)), 0);
  EXPECT_EQ(WaitChild(second, std::chrono::seconds(90)), 0);
  ASSERT_TRUE(bothReady);
  ASSERT_EQ(f->failedSetUp.load(), 0);
  EXPECT_EQ(f->reads.load(), 2 * kRefusedWrites);
  EXPECT_EQ(f->failedReads.load(), 0);
  EXPECT_EQ(f->wrongValues.load(), 0) << "measurements of the other program's channel";
  EXPECT_LT(f->slowestMs.load(), kTimeoutMs) << "the slowest call, in ms";
}

// A client's own query and the reply it reads in a later call belong
// together too: the other program's exchange waits until the reply is read.
int RawQuerier(std::string resource, std::string query, std::string reply, Findings& f, ProcessSignal& ready,
               ProcessSignal& go) {
  Program p{std::move(resource), "", 0};
  const ViSession vi = OpenAndWait(p, f, ready, go);
  if (vi == 0) {
    f.writerDone = true;
    return 1;
  }
  const auto end = Clock::now() + kRunLimit;
  for (int i = 0; i < kRefusedWrites && Clock::now() < end; ++i) {
    ++f.refusedWrites;
    if (Timed(f, [&] { return quvek_WriteInstrData(vi, query.data()); }) != VI_SUCCESS) {
      ++f.otherWriteStatus;
      continue;
    }
    char buffer[256] = {};
    ViInt32 got = 0;
    if (Timed(f, [&] { return quvek_ReadInstrData(vi, sizeof buffer - 1, buffer, &got); }) != VI_SUCCESS)
      ++f.ownErrorMissing;
    else if (std::string(buffer, static_cast<std::size_t>(got)) != reply)
      ++f.acceptedRefused;
  }
  f.writerDone = true;
  quvek_close(vi);
  return 0;
}

TEST_P(CrossProcessTest, AClientsOwnQueryKeepsItsReply) {
  const bool legacy = Legacy();
  StartSharedLoad();
  Load().Execute(legacy ? "PATH 0;VSET 7;ISET 1.5" : "VOLT 7;:CURR 1.5");
  const std::string reply = Load().Execute(legacy ? "ISET?" : "CURR?") + "\n";
  SharedFindings f;
  ASSERT_TRUE(f);
  Program reader{Resource(), "Cache=false", 0};
  ProcessSignal ready, go;
  const pid_t raw = ForkChild(
      [&] { return RawQuerier(Resource(), legacy ? "ISET?\n" : "CURR?\n", reply, *f.operator->(), ready, go); }, 90);
  const pid_t other = ForkChild([&] { return Reader(reader, *f.operator->(), ready, go); }, 90);
  ASSERT_GT(raw, 0);
  ASSERT_GT(other, 0);
  const bool bothReady = ready.Wait() && ready.Wait();
  go.Raise(2);
  EXPECT_EQ(WaitChild(raw, std::chrono::seconds(90)), 0);
  EXPECT_EQ(WaitChild(other, std::chrono::seconds(90)), 0);
  ASSERT_TRUE(bothReady);
  ASSERT_EQ(f->failedSetUp.load(), 0);
  EXPECT_EQ(f->refusedWrites.load(), kRefusedWrites);
  EXPECT_EQ(f->otherWriteStatus.load(), 0) << "raw writes that failed";
  EXPECT_EQ(f->ownErrorMissing.load(), 0) << "raw reads that failed";
  EXPECT_EQ(f->acceptedRefused.load(), 0) << "raw reads that got another reply";
  EXPECT_GT(f->reads.load(), 0);
  EXPECT_EQ(f->failedReads.load(), 0) << "of " << f->reads.load() << " reads";
  EXPECT_EQ(f->wrongValues.load(), 0);
  EXPECT_LT(f->slowestMs.load(), kTimeoutMs) << "the slowest call, in ms";
}

// A reply the client never reads holds the others up for one time-out of
// its session at most, and not at all once the session is closed.
TEST_P(CrossProcessTest, AnUnreadRawReplyHoldsTheOthersUpOnlyUntilItsTimeOut) {
  const bool legacy = Legacy();
  StartSharedLoad();
  Load().Execute(legacy ? "PATH 0;VSET 7" : "VOLT 7");
  std::string resource = Resource();
  char noOptions[] = "", uncached[] = "Cache=false";
  ASSERT_EQ(quvek_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, uncached, &vi_), VI_SUCCESS);
  ASSERT_TRUE(SetTimeout(vi_, kTimeoutMs));
  char query[] = "*IDN?\n", legacyQuery[] = "IDN?\n";
  char channel[] = "";
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "left unread");
    ViSession raw = 0;
    ASSERT_EQ(quvek_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, noOptions, &raw), VI_SUCCESS);
    ASSERT_TRUE(SetTimeout(raw, 300));
    ASSERT_EQ(quvek_WriteInstrData(raw, legacy ? legacyQuery : query), VI_SUCCESS);
    if (close) {
      ASSERT_EQ(quvek_close(raw), VI_SUCCESS);
    }
    // The other session's call waits no longer than the keep; on a serial
    // line the reply of a closed session's query may still come to it, as
    // a line nobody asked for, which costs that one call.
    ViReal64 level = 0;
    const auto start = Clock::now();
    const ViStatus status = quvek_GetAttributeViReal64(vi_, channel, QUVEK_ATTR_VOLTAGE_LEVEL, &level);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs));
    if (!close || !GetParam().serial) {
      EXPECT_EQ(status, VI_SUCCESS) << LastError(vi_).description;
      EXPECT_EQ(level, kVoltageLevel);
    }
    EXPECT_EQ(quvek_GetAttributeViReal64(vi_, channel, QUVEK_ATTR_VOLTAGE_LEVEL, &level), VI_SUCCESS)
        << LastError(vi_).description;
    EXPECT_EQ(level, kVoltageLevel);
    if (!close) quvek_close(raw);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, CrossProcessTest, ::testing::ValuesIn(kBothSetsOnBothLinks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
