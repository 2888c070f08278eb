// The SCPI link against the virtual load: opening, the store-memory group,
// the error poll, refusals and bad replies, and the lock on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cobbet/ComError.h"
#include "cobbet/MemoryTransfer.h"
#include "cobbet/Vek.h"
#include "support/LoadFixture.h"

namespace {

using vek::cobbet::CComError;
using vek::cobbet::CScpiException;
using vek::cobbet::CVek;
using vek::cobbet::STOREMEM;
using vek::test::CobbetLoadTest;

// Drives a CVek through a real VISA session against the simulated instrument of the fixture and
// judges it from both ends: what the load's transcript shows was sent, and what the caller gets
// back as records or exceptions. Most tests share one link, opened at their start; tests that look
// at opening itself, or that spoil the reply stream, make a new link for each case. Faults and
// queued errors act on the next matching exchange, so where they are set up between two link calls
// decides which operation meets them.
class ScpiLink : public CobbetLoadTest {
 protected:
  // The assertion leaves only this helper when opening fails, not the test that called it.
  void OpenLink() {
    ASSERT_NO_THROW(link_.Open(rm_.Get(), resource_));
    // Drops the identity query and the error polls of opening, so that a test can compare the
    // whole transcript with its own commands.
    load_.ClearTranscript();
  }
  CVek link_;
};

// The word holds the low byte of the number before the dot, then that of the number after it:
// "1.05" gives 0x0105, "2" counts as 2.0, and 300 is 0x12C, of which 0x2C stays. Another maker, a
// reply of three fields or a serial number of 18 characters gives 0, and opening still succeeds.
TEST_F(ScpiLink, OpeningReadsTheVersionWordFromTheIdentity) {
  struct Case {
    const char* maker;
    const char* firmware;
    const char* rawReply;  // instead of the load's identity when set
    std::uint16_t version;
  };
  const Case cases[] = {
      {"QUELMOR", "1.05", nullptr, 0x0105},
      {"QUELMOR", "2", nullptr, 0x0200},
      {"QUELMOR", "300.2", nullptr, 0x2C02},
      {"OTHERCO", "1.05", nullptr, 0},
      {nullptr, nullptr, "QUELMOR,VEK506TA,QV000001\n", 0},
      {nullptr, nullptr, "QUELMOR,VEK506TA,QV0000011112222333,1.05\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rawReply ? c.rawReply : std::string(c.maker) + " " + c.firmware);
    if (c.maker) load_.SetMaker(c.maker);
    if (c.firmware) load_.SetFirmware(c.firmware);
    // Replaces the answer to *IDN?, which works only because that is the first query of an
    // opening.
    if (c.rawReply) load_.ReplaceNextReply(c.rawReply);
    // The version is read while opening, so each case needs a link of its own. It closes at the
    // end of the pass, before the next one connects, as the load serves one connection at a time.
    CVek link;
    ASSERT_NO_THROW(link.Open(rm_.Get(), resource_));
    EXPECT_EQ(link.Version(), c.version);
  }
}

TEST_F(ScpiLink, OldErrorsAreEmptiedAtOpeningAndNeverBlamedOnALaterOperation) {
  // Queued before the link exists, so only the opening can take it out of the instrument's queue.
  load_.QueueError(-113, "Undefined header");
  OpenLink();
  EXPECT_TRUE(load_.Errors().empty());
  EXPECT_NO_THROW(link_.SelectStoreMemory(4));
  // One command and one poll: with the queue empty, the first poll already ends the operation.
  EXPECT_EQ(load_.Transcript(), (std::vector<std::string>{"BACK:SMEM:NSEL 4", "SYST:ERR?"}));

  // An error of one operation is that operation's only.
  load_.QueueError(-222, "Data out of range");
  try {
    link_.SelectStoreMemory(5);
    FAIL() << "no exception";
  } catch (const CScpiException& e) {
    ASSERT_EQ(e.Errors().size(), 1u);
    EXPECT_EQ(e.Errors()[0].Code, -222);
    // The text keeps the quotes the instrument sends around it.
    EXPECT_EQ(e.Errors()[0].Text, u"\"Data out of range\"");
  }
  // Passes only if the failed call before it emptied the queue and the link kept nothing of the
  // old exception.
  EXPECT_NO_THROW(link_.SelectStoreMemory(6));
}

TEST_F(ScpiLink, ErrorsComeInTheOrderReportedAndFormatAsTheErrorBox) {
  OpenLink();
  load_.QueueError(-113, "Undefined header");
  load_.QueueError(-224, "Illegal parameter value");
  try {
    // Both errors come from the poll at the end of the write, which goes on until the queue is
    // empty and throws once with the whole list.
    link_.WriteStoreMemory(STOREMEM{});
    FAIL() << "no exception";
  } catch (const CScpiException& e) {
    EXPECT_EQ(vek::cobbet::FormatScpiErrors(e),
              u"SCPI Error(s)\n\n(-113) \"Undefined header\"\n(-224) \"Illegal parameter value\"\n");
  }
}

TEST_F(ScpiLink, DefaultRecordGoesOutAsTenCommandsThenOnePoll) {
  OpenLink();
  ASSERT_NO_THROW(link_.WriteStoreMemory(STOREMEM{}));
  // Ten values a command: low, medium and high for each of the three preset blocks, then the main
  // setting.
  const std::string ten = "0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000";
  EXPECT_EQ(load_.Transcript(), (std::vector<std::string>{
                                    "BACK:SMEM:CURR " + ten + ",HIGH",
                                    "BACK:SMEM:POW " + ten,
                                    "BACK:SMEM:VOLT " + ten + ",HIGH",
                                    "BACK:SMEM:RES " + ten,
                                    "BACK:SMEM:FUNC CC,0.0000,0,0",
                                    "BACK:SMEM:PROT 0.0000,TRIP,0.0000,TRIP,0.0000",
                                    "BACK:SMEM:PULS 0.0000,0.0000",
                                    "BACK:SMEM:SLEW 0.0000",
                                    "BACK:SMEM:ITIM 0.0000",
                                    "BACK:SMEM:MEMO \"\"",
                                    "SYST:ERR?",
                                }));
}

TEST_F(ScpiLink, ValuesAndMemoAreFormattedForTheWire) {
  struct Case {
    const char* name;
    void (*edit)(STOREMEM&);
    std::size_t command;  // index into the ten commands
    std::string expected;
  };
  // Values stand in the order A, B, C, then the main setting, so C.Curr_M is the eighth number and
  // Cond the tenth of its command. A range word goes out in the case it was given. Each control
  // character becomes one blank, so the CR and LF leave two, and the semicolon stays harmless text
  // inside the quotes.
  const Case cases[] = {
      {"conductance to 4 decimals", [](STOREMEM& m) { m.Cond = 0.0123456f; }, 3,
       "BACK:SMEM:RES 0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0123"},
      {"presets LOW MED HIGH per block",
       [](STOREMEM& m) {
         m.A.Curr_L = 1;
         m.A.Curr_H = 3;
         m.C.Curr_M = 8;
         m.Curr = 9.5f;
         m.Crange = u"low";
       },
       0, "BACK:SMEM:CURR 1.0000,0.0000,3.0000,0.0000,0.0000,0.0000,0.0000,8.0000,0.0000,9.5000,low"},
      {"memo cut to 15", [](STOREMEM& m) { m.Memo = u"ABCDEFGHIJKLMNOPQRST"; }, 9,
       "BACK:SMEM:MEMO \"ABCDEFGHIJKLMNO\""},
      {"quote doubled", [](STOREMEM& m) { m.Memo = u"say \"hi\""; }, 9,
       "BACK:SMEM:MEMO \"say \"\"hi\"\"\""},
      {"line break and control characters become blanks",
       [](STOREMEM& m) { m.Memo = u"a\r\n*RST\x01;x"; }, 9, "BACK:SMEM:MEMO \"a  *RST ;x\""},
      {"response and count time", [](STOREMEM& m) { m.CountTime = 1; m.Response = -3; }, 4,
       "BACK:SMEM:FUNC CC,0.0000,1,-3"},
  };
  OpenLink();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh default record for each case, so that one edit cannot show up in the next
    // expectation.
    STOREMEM memory;
    c.edit(memory);
    load_.ClearTranscript();
    ASSERT_NO_THROW(link_.WriteStoreMemory(memory));
    const auto transcript = load_.Transcript();
    ASSERT_EQ(transcript.size(), 11u);  // nothing in the memo started a command of its own
    EXPECT_EQ(transcript[c.command], c.expected);
  }
}

TEST_F(ScpiLink, QuotedMemoComesBackUnquoted) {
  OpenLink();
  STOREMEM memory;
  // The comma and the semicolon would split the reply if the memo were parsed like the number
  // lists.
  memory.Memo = u"a \"b\", c;d";
  ASSERT_NO_THROW(link_.SelectStoreMemory(9));
  ASSERT_NO_THROW(link_.WriteStoreMemory(memory));
  STOREMEM read;
  ASSERT_NO_THROW(link_.ReadStoreMemory(read));
  EXPECT_EQ(read.Memo, u"a \"b\", c;d");

  struct Case {
    std::u16string reply;
    std::u16string text;
  };
  // Text without an opening quote, or a lone quote, gives an empty string; a doubled quote becomes
  // one, and whatever follows the closing quote is dropped.
  const Case cases[] = {
      {u"\"\"\n", u""}, {u"\"x\"\"y\"\n", u"x\"y"}, {u"no quotes\n", u""}, {u"\"\n", u""},
      {u"\"abc\"tail\n", u"abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(CVek::UnquoteString(c.reply), c.text);
  EXPECT_EQ(CVek::QuoteString(u"", 15), u"\"\"");
  // The limit counts characters before doubling: 15 quotes become 30, and the enclosing pair makes
  // 32.
  EXPECT_EQ(CVek::QuoteString(std::u16string(15, u'"'), 15).size(), 32u);
}

TEST_F(ScpiLink, RecordsThatCannotBeSentAreRefusedWholeAndTheLockIsFree) {
  struct Case {
    const char* name;
    void (*edit)(STOREMEM&);
  };
  // The bad values belong to different commands. The power action, for one, is part of the sixth,
  // so an empty transcript shows that the whole record is checked before the first command leaves.
  const Case cases[] = {
      {"NaN setting", [](STOREMEM& m) { m.Curr = std::numeric_limits<float>::quiet_NaN(); }},
      {"infinite preset", [](STOREMEM& m) { m.C.Volt_L = std::numeric_limits<float>::infinity(); }},
      {"mode with a second command", [](STOREMEM& m) { m.Mode = u"CC;*RST"; }},
      {"empty mode", [](STOREMEM& m) { m.Mode = u""; }},
      {"range with a line break", [](STOREMEM& m) { m.Crange = u"HIGH\n*RST"; }},
      {"voltage range MED", [](STOREMEM& m) { m.Vrange = u"MED"; }},
      {"action outside its set", [](STOREMEM& m) { m.PowProtectAction = u"TRIP;INP 1"; }},
      {"command over 255 characters",
       [](STOREMEM& m) {
         // A finite value, so only the length can refuse it: 1e30 prints as 31 digits and 4
         // decimals, 36 characters, and nine of them take 324.
         for (vek::cobbet::STOREPRESET* p : {&m.A, &m.B, &m.C}) p->Curr_L = p->Curr_M = p->Curr_H = 1e30f;
       }},
  };
  OpenLink();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STOREMEM memory;
    c.edit(memory);
    load_.ClearTranscript();
    try {
      link_.WriteStoreMemory(memory);
      // Does not end the test, unlike FAIL, so the remaining cases still run.
      ADD_FAILURE() << "sent";
    } catch (const CComError& e) {
      EXPECT_EQ(e.Error(), vek::cobbet::E_VEK_INVALID_VALUE);
      EXPECT_FALSE(e.Description().empty());
    }
    // Not even the error poll goes out for a refused record.
    EXPECT_TRUE(load_.Transcript().empty());
    EXPECT_TRUE(HoldsNoLock(link_.Session()));
  }
}

TEST_F(ScpiLink, ReadFillsEveryFieldFromTheInstrument) {
  OpenLink();
  // The values survive four decimals exactly, 17/16 being 1.0625, so the floats can be compared
  // for equality after the round trip.
  const STOREMEM written = vek::test::DistinctMemory(17);
  ASSERT_NO_THROW(link_.SelectStoreMemory(17));
  ASSERT_NO_THROW(link_.WriteStoreMemory(written));
  ASSERT_NO_THROW(link_.SelectStoreMemory(17));
  STOREMEM read;
  // A leftover value that the read has to replace.
  read.Memo = u"old";
  ASSERT_NO_THROW(link_.ReadStoreMemory(read));
  EXPECT_TRUE(vek::test::SameMemory(read, written));
}

// A read record goes into a document, which cannot carry control characters:
// those in the instrument's memo and words are left out.
TEST_F(ScpiLink, ReadLeavesOutControlCharactersOfTheInstrument) {
  OpenLink();
  ASSERT_NO_THROW(link_.SelectStoreMemory(5));
  ASSERT_NO_THROW(link_.WriteStoreMemory(vek::test::DistinctMemory(5)));
  // Sent raw, since WriteStoreMemory would turn the control characters into blanks. The literal is
  // split because b and c are hex digits and would otherwise be taken into the escapes before
  // them.
  ASSERT_NO_THROW(link_.Write(u"BACK:SMEM:MEMO \"a\x01" u"b\x1B" u"c\"\n"));
  ASSERT_NO_THROW(link_.SelectStoreMemory(5));
  // Must follow the select, whose error poll would otherwise take this reply. It then answers the
  // first query of the read, the one for the currents and their range.
  load_.ReplaceNextReply("1,2,3,4,5,6,7,8,9,10,HI\x02GH\n");
  STOREMEM read;
  ASSERT_NO_THROW(link_.ReadStoreMemory(read));
  EXPECT_EQ(read.Memo, u"abc");
  EXPECT_EQ(read.Crange, u"HIGH");
}

// The poll after a read in full finds errors: the record keeps what was
// read, and the exception carries the errors.
TEST_F(ScpiLink, AReadInFullKeepsItsValuesWhenThePollAfterItFindsErrors) {
  OpenLink();
  const STOREMEM written = vek::test::DistinctMemory(3);
  ASSERT_NO_THROW(link_.SelectStoreMemory(3));
  ASSERT_NO_THROW(link_.WriteStoreMemory(written));
  ASSERT_NO_THROW(link_.SelectStoreMemory(3));
  // The errors enter the queue while the read is under way, so the poll of the select before it
  // cannot report them.
  vek::test::OnLine(load_, "BACK:SMEM:MEMO?", [this] {
    load_.QueueError(-222, "Data out of range");
    load_.QueueError(-350, "Queue overflow");
  });
  STOREMEM read;
  try {
    link_.ReadStoreMemory(read);
    ADD_FAILURE() << "no instrument errors";
  } catch (const CScpiException& e) {
    ASSERT_EQ(e.Errors().size(), 2u);
    EXPECT_EQ(e.Errors()[0].Code, -222);
    EXPECT_EQ(e.Errors()[1].Code, -350);
  }
  EXPECT_TRUE(vek::test::SameMemory(read, written));
  EXPECT_TRUE(HoldsNoLock(link_.Session()));
}

// Memo characters beyond one byte would arrive as '?': the memory is refused
// whole, naming the character; one-byte characters such as umlauts go out,
// and so does a memo whose such character lies past the 15 that are sent.
TEST_F(ScpiLink, MemoCharactersTheLinkCannotCarryRefuseTheMemory) {
  struct Case {
    std::u16string memo;
    const char16_t* refused;  // the character named, or null when it goes out
    const char* sent;         // the memo command as the load gets it (one byte a character)
  };
  // U+1F50B is a surrogate pair in UTF-16 and has to be named as one character. The umlaut and the
  // sharp s go out as the single bytes FC and DF. In the last case the text before the euro sign
  // is exactly 15 characters, so the cut removes the sign before the check sees it.
  const Case cases[] = {
      {u"Gr\u00FC\u00DFe \u20AC5", u"\"\u20AC\" (U+20AC)", nullptr},
      {u"Load \U0001F50B", u"\"\U0001F50B\" (U+1F50B)", nullptr},
      {u"Gr\u00FC\u00DFe 5", nullptr,
       "BACK:SMEM:MEMO \"Gr\xFC\xDF"
       "e 5\""},
      {u"fifteen chars..\u20AC", nullptr, "BACK:SMEM:MEMO \"fifteen chars..\""},
  };
  OpenLink();
  for (const Case& c : cases) {
    SCOPED_TRACE(vek::com::Utf16ToUtf8(c.memo));
    STOREMEM memory;
    memory.Memo = c.memo;
    load_.ClearTranscript();
    if (c.refused) {
      try {
        link_.WriteStoreMemory(memory);
        ADD_FAILURE() << "sent";
      } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), vek::cobbet::E_VEK_INVALID_VALUE);
        EXPECT_NE(e.Description().find(u"The Memo holds"), std::u16string::npos);
        EXPECT_NE(e.Description().find(c.refused), std::u16string::npos) << vek::com::Utf16ToUtf8(e.Description());
      }
      // The check comes before the first command, though the memo is the last of the ten.
      EXPECT_TRUE(load_.Transcript().empty());
    } else {
      ASSERT_NO_THROW(link_.WriteStoreMemory(memory));
      const std::vector<std::string> sent = load_.Transcript();
      EXPECT_NE(std::find(sent.begin(), sent.end(), std::string(c.sent)), sent.end());
    }
    EXPECT_TRUE(HoldsNoLock(link_.Session()));
  }
}

TEST_F(ScpiLink, ShortOrMalformedRepliesAreErrorsAndLeaveTheRecordAlone) {
  struct Case {
    const char* name;
    void (*fault)(vek::vekload::VirtualLoad&);
  };
  const Case cases[] = {
      {"two numbers of ten", [](vek::vekload::VirtualLoad& l) { l.ReplaceNextReply("1.0,2.0\n"); }},
      {"garbage", [](vek::vekload::VirtualLoad& l) { l.InjectMalformedReply(); }},
      {"cut short", [](vek::vekload::VirtualLoad& l) { l.TruncateNextReply(30); }},
      {"range word too long",
       [](vek::vekload::VirtualLoad& l) {
         l.ReplaceNextReply("1,2,3,4,5,6,7,8,9,10,HIGHHIGHHIGHHIGH\n");
       }},
      {"a word where a number belongs",
       [](vek::vekload::VirtualLoad& l) { l.ReplaceNextReply("1,2,3,4,5,6,x,8,9,10,HIGH\n"); }},
      {"longer than a read", [](vek::vekload::VirtualLoad& l) { l.InjectLongReply(1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, so that what a faulty reply leaves unread cannot pass for the
    // next case's answer.
    CVek link;
    ASSERT_NO_THROW(link.Open(rm_.Get(), resource_));
    // Filled beforehand, so that a value stored before the reply proved bad would show in the
    // comparison below.
    STOREMEM record = vek::test::DistinctMemory(3);
    // Set after opening, or the identity query would meet the fault instead of the read.
    c.fault(load_);
    try {
      link.ReadStoreMemory(record);
      ADD_FAILURE() << "read";
    } catch (const CComError& e) {
      EXPECT_EQ(e.Error(), vek::cobbet::E_VEK_BAD_REPLY);
      // The description names the query whose reply was bad.
      EXPECT_NE(e.Description().find(u"BACK:SMEM:CURR?"), std::u16string::npos);
    }
    EXPECT_TRUE(vek::test::SameMemory(record, vek::test::DistinctMemory(3)));
    EXPECT_TRUE(HoldsNoLock(link.Session()));
    load_.ClearFaults();
  }
}

TEST_F(ScpiLink, FailuresOfEveryKindGiveTheLockBack) {
  OpenLink();
  // A malformed error-queue reply, an instrument error, and a time-out.
  load_.ReplaceNextReply("garbage\n");
  // Selecting a memory has no reply of its own, so the garbage answers the error poll after it.
  EXPECT_THROW(link_.SelectStoreMemory(1), CComError);
  EXPECT_TRUE(HoldsNoLock(link_.Session()));

  load_.QueueError(-113, "Undefined header");
  // The same link goes on working after the bad reply, and the instrument's error now arrives as
  // the more specific exception.
  EXPECT_THROW(link_.SelectStoreMemory(1), CScpiException);
  EXPECT_TRUE(HoldsNoLock(link_.Session()));

  // One answer is withheld, so the read waits out the session's time-out, and the VISA code
  // reaches the caller unchanged.
  load_.InjectNoReply(1);
  try {
    STOREMEM record;
    link_.ReadStoreMemory(record);
    ADD_FAILURE() << "read";
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), E_VISA_TMO);
  }
  EXPECT_TRUE(HoldsNoLock(link_.Session()));
}

TEST_F(ScpiLink, WithoutASessionEveryOperationFailsWithEPointer) {
  CVek link;
  EXPECT_THROW(link.SelectStoreMemory(0), CComError);
  try {
    link.ReadErrors();
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
  }
  try {
    link.Open(nullptr, resource_);
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
  }
  try {
    // The manager is valid here and only the connection fails, so any failure code will do, as
    // long as a description comes with it.
    link.Open(rm_.Get(), u"TCPIP0::127.0.0.1::1::SOCKET");
    ADD_FAILURE() << "opened";
  } catch (const CComError& e) {
    EXPECT_TRUE(FAILED(e.Error()));
    EXPECT_FALSE(e.Description().empty());
  }
}

TEST_F(ScpiLink, SessionSetUpFollowsTheInterface) {
  const std::string pty = load_.StartPty();
  // The alias lets a GPIB name lead to the load's TCP port, so the GPIB set-up can be tested
  // without such an interface.
  vek::test::WriteAliasFile("GPIB0::1::INSTR = " + load_.TcpResource() + " type=1\n");
  struct Case {
    std::string resource;
    bool serial;
    bool gpib;
  };
  const Case cases[] = {
      {load_.TcpResource(), false, false},
      {load_.PtyResource(), true, false},
      {"GPIB0::1::INSTR", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    // Makes the first entry below belong to this opening and not to the case before.
    load_.ClearTranscript();
    CVek link;
    ASSERT_NO_THROW(link.Open(rm_.Get(), vek::com::Utf8ToUtf16(c.resource)));
    EXPECT_EQ(link.Version(), 0x0109);
    ASSERT_FALSE(load_.Transcript().empty());
    EXPECT_EQ(load_.Transcript()[0], "*IDN?");
    LONG timeout = 0;
    ASSERT_EQ(link.Session()->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 3000);
    // The session offers the serial interface only on a serial resource; elsewhere the pointer
    // stays empty.
    auto serial = vek::com::ComPtr<IMessage>(link.Session()).As<ISerial>();
    EXPECT_EQ(static_cast<bool>(serial), c.serial);
    if (serial) {
      LONG baud = 0;
      SHORT bits = 0;
      // The starting values differ from the expected ones, so a getter that fails without setting
      // its result is noticed although its return code is not looked at.
      SerialStopBits stop = ASRL_STOP_ONE;
      SerialParity parity = ASRL_PAR_ODD;
      SerialFlowControl flow = ASRL_FLOW_NONE;
      serial->get_BaudRate(&baud);
      serial->get_DataBits(&bits);
      serial->get_StopBits(&stop);
      serial->get_Parity(&parity);
      serial->get_FlowControl(&flow);
      EXPECT_EQ(baud, 19200);
      EXPECT_EQ(bits, 8);
      EXPECT_EQ(stop, ASRL_STOP_TWO);
      EXPECT_EQ(parity, ASRL_PAR_NONE);
      EXPECT_EQ(flow, ASRL_FLOW_XON_XOFF);
    }
    auto gpib = vek::com::ComPtr<IMessage>(link.Session()).As<IGpib>();
    EXPECT_EQ(static_cast<bool>(gpib), c.gpib);
    if (gpib) {
      // Starts as the opposite of what is expected, for the same reason as the serial values.
      VARIANT_BOOL readdressing = VARIANT_FALSE;
      gpib->get_ReaddressingEnabled(&readdressing);
      EXPECT_EQ(readdressing, VARIANT_TRUE);
    }
  }
}

TEST_F(ScpiLink, IdentityIsSplitIntoItsFourFields) {
  OpenLink();
  std::u16string maker, model, serial, version;
  ASSERT_NO_THROW(link_.QueryIdentity(maker, model, serial, version));
  EXPECT_EQ(maker, u"QUELMOR");
  EXPECT_EQ(model, u"VEK506TA");
  EXPECT_EQ(serial, u"QV000001");
  // The version stays text here, while Version() gives the same firmware as the word 0x0109.
  EXPECT_EQ(version, u"1.09");
  EXPECT_EQ(load_.Transcript(), (std::vector<std::string>{"*IDN?", "SYST:ERR?"}));
}

}  // namespace
