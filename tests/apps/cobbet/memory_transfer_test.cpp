// The transfer of memories against the virtual load: the whole range both
// ways, a partial range, cancel, the identity check, instrument errors and a
// connection lost in the middle.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "appcommon/Messages.h"
#include "cobbet/CobbetMessages.h"
#include "cobbet/MemoryTransfer.h"
#include "cobbet/XmlDocData.h"
#include "support/LoadFixture.h"
#include "support/MemoryChecks.h"

namespace {

using namespace vek::cobbet;
using vek::test::DistinctMemory;
using vek::test::ExpectDistinctUpTo;
using vek::test::SameMemory;

// Runs CMemoryTransfer between a document's memories and the virtual load, and checks the outcome,
// the message text, the count and the data on both sides. Run() goes over the load's main resource
// with the shared cancel flag, while callbacks interfere at a chosen progress count, for example
// by queuing errors or dropping the connection. A download test first fills the load with
// SeedInstrument, then reads into its own document. Faults, monitors and identity changes stay
// with the load until they are taken back, so loops undo them before the next case.
class MemoryTransfer : public vek::test::CobbetLoadTest {
 protected:
  TRANSFERRESULT Run(ETransferDirection direction, CXmlDocData& data, int first, int last,
                     CTransferCallbacks callbacks = {}) {
    // Clears a cancel left by an earlier run. A test that wants to cancel must therefore set the
    // flag from a callback during the transfer, not before calling Run.
    cancel_ = false;
    CMemoryTransfer transfer(rm_.Get(), resource_, direction);
    return transfer.Run(data.Memories(), first, last, cancel_, callbacks);
  }
  static void FillDistinct(CXmlDocData& data) {
    data.ResetMemories();
    vek::test::FillDistinctMemories(data.Memories());
  }
  // The load holds DistinctMemory in memories 0 to `last`.
  void SeedInstrument(int last) {
    // Uses a document of its own, so the test's data plays no part in filling the instrument.
    CXmlDocData instrument;
    FillDistinct(instrument);
    // A failure here ends just this helper, so callers that must not go on wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(Run(ETransferDirection::kUpload, instrument, 0, last).Outcome, ETransferOutcome::kCompleted);
  }
  // Callbacks that note the number of each memory committed.
  static CTransferCallbacks Noting(std::vector<int>& committed) {
    CTransferCallbacks callbacks;
    // The vector is captured by reference and must outlive the callbacks.
    callbacks.Committed = [&committed](int memory, const STOREMEM&) { committed.push_back(memory); };
    return callbacks;
  }
  // `text` with the resource where "@" stands.
  std::u16string WithResource(std::u16string text) const {
    // The search goes on behind the inserted text, so an "@" within the resource itself would not
    // be replaced again.
    for (std::size_t at = text.find(u'@'); at != std::u16string::npos; at = text.find(u'@', at + resource_.size()))
      text.replace(at, 1, resource_);
    return text;
  }
  std::atomic<bool> cancel_{false};
};

TEST_F(MemoryTransfer, UploadThenDownloadOfAllMemoriesGivesBackTheSameData) {
  CXmlDocData sent;
  FillDistinct(sent);
  std::vector<int> progress;
  CTransferCallbacks callbacks;
  callbacks.Progress = [&](int done) { progress.push_back(done); };
  const TRANSFERRESULT up = Run(ETransferDirection::kUpload, sent, 0, 99, callbacks);
  EXPECT_EQ(up.Outcome, ETransferOutcome::kCompleted);
  EXPECT_EQ(up.Message, u"Transfer has completed.");
  EXPECT_EQ(up.Transferred, 100);
  ASSERT_FALSE(progress.empty());
  // The progress value counts finished memories, so the last of 0 to 99 reports 100.
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(load_.Memory(1, 42).memo, "Memory 42");

  CXmlDocData received;
  // The receiving document starts out reset, so data equal to what was sent must have passed
  // through the instrument.
  received.ResetMemories();
  std::vector<int> committed;
  // Takes just the Committed callback from the helper and keeps the Progress callback set above.
  callbacks.Committed = Noting(committed).Committed;
  const TRANSFERRESULT down = Run(ETransferDirection::kDownload, received, 0, 99, callbacks);
  EXPECT_EQ(down.Outcome, ETransferOutcome::kCompleted);
  for (int i = 0; i < 100; ++i)
    EXPECT_TRUE(SameMemory(*received.Memories().GetAt(i), *sent.Memories().GetAt(i))) << "memory " << i;
  ASSERT_EQ(committed.size(), 100u);
  EXPECT_EQ(committed.front(), 0);
  EXPECT_EQ(committed.back(), 99);
}

TEST_F(MemoryTransfer, PartialRangeTransfersOnlyItsMemories) {
  CXmlDocData data;
  FillDistinct(data);
  load_.ClearTranscript();
  ASSERT_EQ(Run(ETransferDirection::kUpload, data, 5, 5).Outcome, ETransferOutcome::kCompleted);
  std::vector<std::string> selects;
  for (const std::string& line : CommandsAfterOpen())
    if (line.starts_with("BACK:SMEM:NSEL")) selects.push_back(line);
  // The whole list is compared, so a second selection or a different index would fail as well as a
  // missing one.
  EXPECT_EQ(selects, std::vector<std::string>{"BACK:SMEM:NSEL 5"});
  EXPECT_EQ(load_.Memory(1, 5).memo, "Memory 5");
  EXPECT_EQ(load_.Memory(1, 6).memo, "");
}

TEST_F(MemoryTransfer, AnInstrumentThatIsNotOneOfTheSeriesIsRefused) {
  struct Case {
    const char* maker;
    const char* serial;
  };
  // Each case has one thing wrong: the first a serial number outside the series under the right
  // maker, the second another maker with a serial number of the accepted form.
  const Case cases[] = {{"QUELMOR", "QV12345"}, {"OTHERCO", "QV000001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + " " + c.serial);
    load_.SetMaker(c.maker);
    load_.SetSerial(c.serial);
    load_.ClearTranscript();
    CXmlDocData data;
    FillDistinct(data);
    const TRANSFERRESULT result = Run(ETransferDirection::kDownload, data, 0, 99);
    EXPECT_EQ(result.Outcome, ETransferOutcome::kWrongModel);
    EXPECT_EQ(result.Message, u"Wrong model was detected. This program works with QUELMOR VEK-6T/6TA series only.\n\n"
                              u"The instrument at " + resource_ + u" was not accepted. Nothing was transferred.");
    // The setup-memory commands start with BACK:, so their absence shows that the refusal came
    // before any memory was touched.
    for (const std::string& line : load_.Transcript()) EXPECT_FALSE(line.starts_with("BACK:")) << line;
    // The document was filled before this download, so a changed memory 0 would show that
    // something had been read into it.
    EXPECT_TRUE(SameMemory(*data.Memories().GetAt(0), DistinctMemory(0)));
  }
}

// One line the instrument sends unasked in front of its identity is no
// identity: the link gets back in step and asks again, and the transfer runs,
// over TCP and a serial line. An instrument of another maker is still refused
// behind such a line.
TEST_F(MemoryTransfer, AStrayLineBeforeTheIdentityIsNoWrongModel) {
  load_.StartPty();
  const std::u16string pty = vek::com::Utf8ToUtf16(load_.PtyResource());
  // The load is filled before any stray line is armed, so the fault meets the transfer under test
  // and not this upload.
  SeedInstrument(11);
  for (const std::u16string& resource : {resource_, pty}) {
    // One line looks like a numeric reply and one like a word; neither may be taken for an
    // identity.
    for (const char* line : {"7.5\n", "READY\n"}) {
      SCOPED_TRACE(vek::com::Utf16ToUtf8(resource) + " " + line);
      load_.SendLineBeforeReply(1, line);  // 1: the opening's "*IDN?"
      CXmlDocData data;
      data.ResetMemories();
      // Built here because Run() is tied to resource_ and this test also uses the serial line.
      // cancel_ is still false from the Run() inside SeedInstrument.
      CMemoryTransfer transfer(rm_.Get(), resource, ETransferDirection::kDownload);
      const TRANSFERRESULT result = transfer.Run(data.Memories(), 0, 11, cancel_, {});
      EXPECT_EQ(result.Outcome, ETransferOutcome::kCompleted) << vek::com::Utf16ToUtf8(result.Message);
      // The second argument is a count: 12 covers memories 0 to 11.
      ExpectDistinctUpTo(data.Memories(), 12);
      load_.ClearFaults();
    }
    SCOPED_TRACE(vek::com::Utf16ToUtf8(resource) + " another maker");
    load_.SetMaker("OTHERCO");
    load_.SendLineBeforeReply(1, "READY\n");
    load_.ClearTranscript();
    CXmlDocData data;
    data.ResetMemories();
    CMemoryTransfer transfer(rm_.Get(), resource, ETransferDirection::kDownload);
    const TRANSFERRESULT result = transfer.Run(data.Memories(), 0, 11, cancel_, {});
    EXPECT_EQ(result.Outcome, ETransferOutcome::kWrongModel) << vek::com::Utf16ToUtf8(result.Message);
    for (const std::string& sent : load_.Transcript()) EXPECT_FALSE(sent.starts_with("BACK:")) << sent;
    // The accepted maker is put back for the next resource in the outer loop, whose first
    // transfers must complete.
    load_.SetMaker("QUELMOR");
    load_.ClearFaults();
  }
}

TEST_F(MemoryTransfer, InstrumentErrorsEndTheTransferWithTheErrorBoxText) {
  CXmlDocData data;
  FillDistinct(data);
  CTransferCallbacks callbacks;
  callbacks.Progress = [&](int done) {
    // At a count of 3, memories 0 to 2 are done. Errors queued now are found while memory 3 is
    // handled, which is why the message names 3 as the place and 0 to 2 as written. Both errors
    // appear in the order they were queued.
    if (done == 3) {
      load_.QueueError(-222, "Data out of range");
      load_.QueueError(-221, "Settings conflict");
    }
  };
  const TRANSFERRESULT result = Run(ETransferDirection::kUpload, data, 0, 99, callbacks);
  EXPECT_EQ(result.Outcome, ETransferOutcome::kScpiError);
  EXPECT_EQ(result.Message, u"SCPI Error(s)\n\n(-222) \"Data out of range\"\n(-221) \"Settings conflict\"\n\n"
                            u"The instrument at " + resource_ + u" reported them at memory 3. "
                            u"Memories 0 to 2 were written to the instrument; memories 3 to 99 were not sent.");
  EXPECT_EQ(result.Transferred, 3);
  // A failed transfer must release the instrument's lock as a completed one does, or later users
  // would be kept out.
  EXPECT_TRUE(LockIsFree());
}

// The upload stops at the memory whose memo the link cannot carry, and the
// message names the memory and the character; the memories before it are sent.
TEST_F(MemoryTransfer, AMemoTheLinkCannotCarryStopsTheUploadAtItsMemory) {
  CXmlDocData data;
  FillDistinct(data);
  // The memo mixes characters on purpose: the expected message singles out the euro sign and not
  // the u-umlaut or the sharp s before it.
  data.Memories().GetAt(3)->Memo = u"Gr\u00FC\u00DFe \u20AC5";
  const TRANSFERRESULT result = Run(ETransferDirection::kUpload, data, 0, 5);
  EXPECT_EQ(result.Outcome, ETransferOutcome::kComError);
  EXPECT_EQ(result.Transferred, 3);
  EXPECT_NE(result.Message.find(u"\"\u20AC\" (U+20AC)"), std::u16string::npos);
  EXPECT_NE(result.Message.find(u"The transfer stopped at memory 3 of "), std::u16string::npos);
  EXPECT_EQ(load_.Memory(1, 2).memo, "Memory 2");
  // Memory 3 keeps an empty memo in the instrument, so no shortened or altered text was sent in
  // its place.
  EXPECT_EQ(load_.Memory(1, 3).memo, "");
  EXPECT_TRUE(LockIsFree());
}

// Download: errors reported after memory 2 was read in full end the
// transfer, and memory 2 is in the container and reported as committed.
TEST_F(MemoryTransfer, ADownloadKeepsTheMemoryReadInFullWhenErrorsFollow) {
  ASSERT_NO_FATAL_FAILURE(SeedInstrument(5));
  CXmlDocData data;
  data.ResetMemories();
  // The count is shared with the monitor's copy of the pointer, so it lives as long as the load
  // may call the monitor.
  auto memos = std::make_shared<int>(0);
  load_.SetMonitor([this, memos](const std::string& in, const std::string&) {
    // One memo query is sent for each memory, so the third belongs to memory 2, the third one from
    // 0.
    if (in == "BACK:SMEM:MEMO?" && ++*memos == 3) load_.QueueError(-222, "Data out of range");
  });
  std::vector<int> committed;
  CTransferCallbacks callbacks;
  callbacks.Committed = [&](int memory, const STOREMEM& record) {
    committed.push_back(memory);
    // Checked inside the callback, since a record must already be complete at the moment it is
    // reported as committed.
    EXPECT_TRUE(SameMemory(record, DistinctMemory(memory)));
  };
  const TRANSFERRESULT result = Run(ETransferDirection::kDownload, data, 0, 5, callbacks);
  // The monitor holds this test's pointer, so it is removed as soon as the transfer is over.
  load_.SetMonitor(nullptr);
  EXPECT_EQ(result.Outcome, ETransferOutcome::kScpiError);
  EXPECT_EQ(result.Message, u"SCPI Error(s)\n\n(-222) \"Data out of range\"\n\nThe instrument at " + resource_ +
                                u" reported them at memory 2. "
                                u"Memories 0 to 2 were read into the document; memories 3 to 5 were not read.");
  // Three and not two: memory 2 was read in full before its errors were noticed, so it counts.
  EXPECT_EQ(result.Transferred, 3);
  EXPECT_EQ(committed, (std::vector<int>{0, 1, 2}));
  ExpectDistinctUpTo(data.Memories(), 3);
}

// Cancel or a lost connection while every memory is read: the memories read
// before it stay in the document, the rest stays empty, and the message says so.
TEST_F(MemoryTransfer, AnInterruptedDownloadKeepsEveryMemoryReadBeforeIt) {
  struct Case {
    const char* name;
    int at;  // the progress count at which it happens
    std::function<void()> interrupt;
    ETransferOutcome outcome;
    bool whole;                        // `says` is the whole message, else parts of it
    std::vector<std::u16string> says;  // "@" stands for the resource
  };
  // The count at which a case strikes is also the number of memories kept: 21 keeps 0 to 20, 37
  // keeps 0 to 36. The message for a cancel is fixed and compared whole. For a lost connection
  // just the parts that matter are looked for, leaving open the step named after "while" and the
  // wording of the error.
  const Case cases[] = {
      // Cancel pressed while memory 20 is read: served once it is complete.
      {"cancel", 21, [this] { cancel_ = true; }, ETransferOutcome::kAborted, true,
       {u"Transfer has been aborted.\n\nMemories 0 to 20 were read into the document; memories 21 to 99 were not read."}},
      {"connection lost", 37, [this] { load_.DropAfterNextMessage(); }, ETransferOutcome::kComError, false,
       {u"connection", u"The transfer stopped at memory 37 of @ while ",
        u"Memories 0 to 36 were read into the document; memories 37 to 99 were not read."}},
  };
  ASSERT_NO_FATAL_FAILURE(SeedInstrument(99));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXmlDocData data;
    data.ResetMemories();
    std::vector<int> committed;
    CTransferCallbacks callbacks = Noting(committed);
    callbacks.Progress = [&](int done) {
      if (done == c.at) c.interrupt();
    };
    const TRANSFERRESULT result = Run(ETransferDirection::kDownload, data, 0, 99, callbacks);
    EXPECT_EQ(result.Outcome, c.outcome);
    for (const std::u16string& part : c.says) {
      if (c.whole) {
        // Converted to UTF-8 so that a failure prints readable text.
        EXPECT_EQ(vek::com::Utf16ToUtf8(result.Message), vek::com::Utf16ToUtf8(WithResource(part)));
      } else {
        EXPECT_NE(result.Message.find(WithResource(part)), std::u16string::npos)
            << vek::com::Utf16ToUtf8(result.Message);
      }
    }
    EXPECT_EQ(result.Transferred, c.at);
    ASSERT_EQ(committed.size(), static_cast<std::size_t>(c.at));
    ExpectDistinctUpTo(data.Memories(), c.at);
    // Undoes the dropped connection or any other fault before the next case opens the load.
    load_.ClearFaults();
  }
}

TEST_F(MemoryTransfer, AResourceThatCannotBeOpenedIsAComError) {
  CXmlDocData data;
  data.ResetMemories();
  // The address is on this machine and names a port other than the load's own, so opening fails
  // before any memory is reached.
  CMemoryTransfer transfer(rm_.Get(), u"TCPIP0::127.0.0.1::1::SOCKET", ETransferDirection::kUpload);
  const std::atomic<bool> cancel{false};
  const TRANSFERRESULT result = transfer.Run(data.Memories(), 0, 99, cancel);
  EXPECT_EQ(result.Outcome, ETransferOutcome::kComError);
  EXPECT_FALSE(result.Message.empty());
  // No memory was begun, so the message must not name one as the place where the transfer stopped.
  EXPECT_EQ(result.Message.find(u"stopped at memory"), std::u16string::npos);
  EXPECT_EQ(result.Transferred, 0);
}

// Every message of a failed transfer says which resource, what was waited
// for, where the transfer stopped and what was and was not sent, with the
// memory form's names for the fields.
TEST_F(MemoryTransfer, EachFailureSaysWhereItStoppedAndWhatWasSent) {
  // What a case may change before its transfer.
  struct Scene {
    // References, so what a case changes through the scene is what the transfer then uses,
    // including callbacks set after the scene was made.
    vek::vekload::VirtualLoad& load;
    CXmlDocData& data;
    CTransferCallbacks& callbacks;
  };
  struct Case {
    const char* name;
    ETransferDirection direction;
    int transferred;
    std::function<void(Scene&)> arrange;
    std::u16string expected;  // "@" stands for the resource
  };
  // The closing sentence changes with the number of memories in a range of 0 to 5: none gives "No
  // memory was written", one gives "memory 5 was not sent", two give "memories 4 and 5", and three
  // or more give "memories 3 to 5". The cases are spread over different stopping points so that
  // each form occurs.
  const Case cases[] = {
      {"no identity", ETransferDirection::kUpload, 0,
       [](Scene& s) { s.load.InjectNoReply(1); },
       u"@ did not answer the identity query \"*IDN?\" within 3 s.\n"
       u"E_VISA_TMO: Timeout expired before operation completed.\n"
       u"Check that the instrument is switched on and connected, and that a serial (ASRL) line is set to "
       u"19200bps/N/8/2/AckOFF. Nothing was transferred."},
      {"memo the link cannot carry", ETransferDirection::kUpload, 3,
       [](Scene& s) { s.data.Memories().GetAt(3)->Memo = u"Gr\u00FC\u00DFe \u20AC5"; },
       u"The transfer stopped at memory 3 of @ while writing it.\n"
       u"The Memo holds the character \"\u20AC\" (U+20AC), which the link to the instrument cannot carry.\n"
       u"Memories 0 to 2 were written to the instrument; memories 3 to 5 were not sent."},
      {"empty current range", ETransferDirection::kUpload, 0,
       [](Scene& s) { s.data.Memories().GetAt(0)->Crange = u""; },
       u"The transfer stopped at memory 0 of @ while writing it.\n"
       u"The value \"\" of C Range cannot be sent; the instrument takes LOW, MED, MEDIUM, HIGH.\n"
       u"No memory was written to the instrument; memories 0 to 5 were not sent."},
      {"conductance not a number", ETransferDirection::kUpload, 5,
       [](Scene& s) { s.data.Memories().GetAt(5)->Cond = std::numeric_limits<float>::quiet_NaN(); },
       u"The transfer stopped at memory 5 of @ while writing it.\n"
       u"The value of Conductance[S] Settings is not a finite number and cannot be sent.\n"
       u"Memories 0 to 4 were written to the instrument; memory 5 was not sent."},
      {"preset not a number", ETransferDirection::kUpload, 4,
       [](Scene& s) { s.data.Memories().GetAt(4)->B.Pow_H = std::numeric_limits<float>::infinity(); },
       u"The transfer stopped at memory 4 of @ while writing it.\n"
       u"The value of B Memory Power[W] HIGH is not a finite number and cannot be sent.\n"
       u"Memories 0 to 3 were written to the instrument; memories 4 and 5 were not sent."},
      {"errors while writing", ETransferDirection::kUpload, 2,
       [](Scene& s) {
         // The errors are queued when the instrument gets memory 2's memo line, in the middle of
         // writing that memory. The message counts memory 2 as written, while the transferred
         // count stays at the 2 memories finished before it.
         vek::test::OnLine(s.load, "BACK:SMEM:MEMO \"Memory 2\"",
                           [&l = s.load] { l.QueueError(-222, "Data out of range"); });
       },
       u"SCPI Error(s)\n\n(-222) \"Data out of range\"\n\n"
       u"The instrument at @ reported them at memory 2. "
       u"Memories 0 to 2 were written to the instrument; memories 3 to 5 were not sent."},
      {"errors while reading", ETransferDirection::kDownload, 1,
       [](Scene& s) {
         // Here the errors arise as memory 1 is selected, before its data is read, so memory 0 is
         // the only one reported as read.
         vek::test::OnLine(s.load, "BACK:SMEM:NSEL 1", [&l = s.load] { l.QueueError(-221, "Settings conflict"); });
       },
       u"SCPI Error(s)\n\n(-221) \"Settings conflict\"\n\n"
       u"The instrument at @ reported them at memory 1. "
       u"Memory 0 was read into the document; memories 1 to 5 were not read."},
      {"no reply mid-download", ETransferDirection::kDownload, 4,
       [](Scene& s) {
         // The fault is armed when memory 4 is selected, so the identity query and memories 0 to 3
         // get their replies and the timeout falls in the middle of the download.
         vek::test::OnLine(s.load, "BACK:SMEM:NSEL 4", [&l = s.load] { l.InjectNoReply(2); });
       },
       u"The transfer stopped at memory 4 of @ while selecting it: the instrument did not answer within 3 s.\n"
       u"E_VISA_TMO: Timeout expired before operation completed.\n"
       u"Memories 0 to 3 were read into the document; memories 4 and 5 were not read."},
      {"cancelled", ETransferDirection::kUpload, 2,
       [this](Scene& s) {
         // The flag is set from the progress callback because Run() clears it on entry; setting it
         // while arranging the case would have no effect.
         s.callbacks.Progress = [this](int done) {
           if (done == 2) cancel_ = true;
         };
       },
       u"Transfer has been aborted.\n\nMemories 0 and 1 were written to the instrument; memories 2 to 5 were not sent."},
  };
  // Filled once for all cases. The uploads among them send the same distinct records apart from
  // the one value a case spoils, so the load still holds what the downloads need.
  ASSERT_NO_FATAL_FAILURE(SeedInstrument(5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXmlDocData data;
    FillDistinct(data);
    CTransferCallbacks callbacks;
    Scene scene{load_, data, callbacks};
    // Must come before Run(), which takes the callbacks by value; a callback set later would not
    // reach the transfer.
    c.arrange(scene);
    const TRANSFERRESULT result = Run(c.direction, data, 0, 5, callbacks);
    EXPECT_EQ(vek::com::Utf16ToUtf8(result.Message), vek::com::Utf16ToUtf8(WithResource(c.expected)));
    EXPECT_EQ(result.Transferred, c.transferred);
    // Checked after every kind of ending, since each leaves the transfer by another way and all
    // have to give the lock back.
    EXPECT_TRUE(LockIsFree());
    // The monitor goes first and the faults after it, so neither a watched line nor a pending
    // fault carries over into the next case.
    load_.SetMonitor(nullptr);
    load_.ClearFaults();
  }
}

}  // namespace
