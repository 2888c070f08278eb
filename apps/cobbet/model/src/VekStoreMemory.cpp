// The store-memory group: ten commands that write one memory, ten queries
// that read it back, both driven by one table of the record's fields.
#include <array>
#include <vector>

#include "ScpiText.h"
#include "cobbet/StoreMem.h"
#include "VekExchange.h"
#include "cobbet/Vek.h"

namespace vek::cobbet {
namespace {

using detail::CScpiCommand;

// Tells which member pointers of a STOREARG are set. BuildCommand and ParseReply both switch on
// it, so a new kind needs a case in each.
enum class EArg { kFloat, kInt, kWord, kMemo };

// One argument of a store-memory command: where it lives in the record.
struct STOREARG {
  EArg Kind;
  std::string Name;  // the memory form's name of the field
  STOREPRESET STOREMEM::*Block = nullptr;    // preset values
  float STOREPRESET::*InBlock = nullptr;
  float STOREMEM::*Float = nullptr;          // the record's own numbers
  int STOREMEM::*Int = nullptr;
  std::u16string STOREMEM::*Text = nullptr;  // words and the memo
  const std::vector<std::u16string_view>* Words = nullptr;

  // The reference lets ParseReply store a number in place; the const form serves BuildCommand.
  // Call them for kFloat arguments only, as for the other kinds Block and Float are both null.
  float& FloatIn(STOREMEM& m) const { return Block ? (m.*Block).*InBlock : m.*Float; }
  float FloatIn(const STOREMEM& m) const { return Block ? (m.*Block).*InBlock : m.*Float; }
};

struct STORECOMMAND {
  const char* Header;  // the query adds '?'
  std::vector<STOREARG> Args;
};

// The words the instrument takes; anything else is refused before sending.
const std::vector<std::u16string_view> kModes{u"CC", u"CR", u"CV", u"CP", u"CCCV", u"CRCV"};
const std::vector<std::u16string_view> kCurrentRanges{u"LOW", u"MED", u"MEDIUM", u"HIGH"};
const std::vector<std::u16string_view> kVoltageRanges{u"LOW", u"HIGH"};
const std::vector<std::u16string_view> kActions{u"LIM", u"LIMIT", u"TRIP"};

STOREARG Preset(STOREPRESET STOREMEM::*block, float STOREPRESET::*value, std::string name) {
  return {EArg::kFloat, name, block, value};
}
STOREARG Own(float STOREMEM::*value, const char* name) {
  STOREARG arg{EArg::kFloat, name};
  arg.Float = value;
  return arg;
}
STOREARG Integer(int STOREMEM::*value, const char* name) {
  STOREARG arg{EArg::kInt, name};
  arg.Int = value;
  return arg;
}
// The argument keeps only the address of the list, so words must outlive the table: pass one of
// the lists above, not a temporary.
STOREARG Word(std::u16string STOREMEM::*value, const std::vector<std::u16string_view>& words,
              const char* name) {
  STOREARG arg{EArg::kWord, name};
  arg.Text = value;
  arg.Words = &words;
  return arg;
}

// The nine preset values of one quantity: A, B, C, each LOW, MEDium, HIGH,
// named as the memory form shows them ("B Memory Power[W] HIGH").
std::vector<STOREARG> Presets(float STOREPRESET::*low, float STOREPRESET::*medium,
                              float STOREPRESET::*high, const char* name) {
  static const char* const kBlocks[] = {"A Memory ", "B Memory ", "C Memory "};
  static const char* const kLevels[] = {" LOW", " MEDium", " HIGH"};
  std::vector<STOREARG> args;
  int b = 0;
  // Block outside, level inside: a value's place is b * 3 + l, counted from 0. For Power[W], b = 1
  // and l = 2 give place 5, the HIGH value of block B.
  for (STOREPRESET STOREMEM::*block : {&STOREMEM::A, &STOREMEM::B, &STOREMEM::C}) {
    int l = 0;
    for (float STOREPRESET::*value : {low, medium, high})
      args.push_back(Preset(block, value, std::string(kBlocks[b]) + name + kLevels[l++]));
    ++b;
  }
  return args;
}

std::vector<STOREARG> Join(std::vector<STOREARG> head, std::initializer_list<STOREARG> tail) {
  head.insert(head.end(), tail);
  return head;
}

const std::array<STORECOMMAND, 10>& StoreCommands() {
  // Built on the first call and shared from then on. Its rows are also the order of sending and of
  // querying, and a row's argument count is the number of values its reply must have: 11 for
  // BACK:SMEM:CURR, 10 for BACK:SMEM:POW, 1 for BACK:SMEM:SLEW.
  static const std::array<STORECOMMAND, 10> table{{
      {"BACK:SMEM:CURR",
       Join(Presets(&STOREPRESET::Curr_L, &STOREPRESET::Curr_M, &STOREPRESET::Curr_H, "Current[A]"),
            {Own(&STOREMEM::Curr, "Current[A] Settings"), Word(&STOREMEM::Crange, kCurrentRanges, "C Range")})},
      {"BACK:SMEM:POW",
       Join(Presets(&STOREPRESET::Pow_L, &STOREPRESET::Pow_M, &STOREPRESET::Pow_H, "Power[W]"),
            {Own(&STOREMEM::Pow, "Power[W] Settings")})},
      {"BACK:SMEM:VOLT",
       Join(Presets(&STOREPRESET::Volt_L, &STOREPRESET::Volt_M, &STOREPRESET::Volt_H, "Voltage[V]"),
            {Own(&STOREMEM::Volt, "Voltage[V] Settings"), Word(&STOREMEM::Vrange, kVoltageRanges, "V Range")})},
      {"BACK:SMEM:RES",
       Join(Presets(&STOREPRESET::Cond_L, &STOREPRESET::Cond_M, &STOREPRESET::Cond_H,
                    "Conductance[S]"),
            {Own(&STOREMEM::Cond, "Conductance[S] Settings")})},
      {"BACK:SMEM:FUNC",
       {Word(&STOREMEM::Mode, kModes, "Mode"), Own(&STOREMEM::SoftStartTime, "Soft Start Time[s]"),
        Integer(&STOREMEM::CountTime, "Count Time"), Integer(&STOREMEM::Response, "Response")}},
      {"BACK:SMEM:PROT",
       {Own(&STOREMEM::CurrProtect, "Current[A] Protection"),
        Word(&STOREMEM::CurrProtectAction, kActions, "Current[A] Action"),
        Own(&STOREMEM::PowProtect, "Power[W] Protection"),
        Word(&STOREMEM::PowProtectAction, kActions, "Power[W] Action"),
        Own(&STOREMEM::VoltProtect, "Voltage[V] Protection")}},
      {"BACK:SMEM:PULS", {Own(&STOREMEM::PulseFreq, "Pulse(Freq)"), Own(&STOREMEM::PulseDuty, "Pulse(Duty)")}},
      {"BACK:SMEM:SLEW", {Own(&STOREMEM::SlewRate, "Slew Rate[A/us]")}},
      {"BACK:SMEM:ITIM", {Own(&STOREMEM::InputTime, "InputTime[s]")}},
      {"BACK:SMEM:MEMO", {STOREARG{EArg::kMemo, "Memo", nullptr, nullptr, nullptr, nullptr, &STOREMEM::Memo}}},
  }};
  return table;
}

std::string BuildCommand(const STORECOMMAND& command, const STOREMEM& memory) {
  CScpiCommand text(command.Header);
  for (const STOREARG& arg : command.Args) {
    switch (arg.Kind) {
      case EArg::kFloat: text.Number(arg.FloatIn(memory), 4, arg.Name); break;
      case EArg::kInt: text.Integer(memory.*arg.Int); break;
      case EArg::kWord:
        detail::CheckWord(memory.*arg.Text, *arg.Words, arg.Name);
        text.Text(memory.*arg.Text);
        break;
      case EArg::kMemo: {
        // Only what goes out is checked: the memo is cut to its first 15.
        const std::u16string& memo = memory.*arg.Text;
        detail::CheckCarried(std::u16string_view(memo).substr(0, CVek::kMemoLength), arg.Name);
        text.Text(CVek::QuoteString(memo, CVek::kMemoLength));
        break;
      }
    }
  }
  return text.Finish();
}

// Longest word taken from a reply: 15 characters pass, 16 make it a bad reply. The word lists are
// not consulted on reading, so an unlisted word is kept in the record and refused only when that
// record is written.
constexpr std::size_t kMaxWord = 15;

// Fills the record from the reply to one query; every argument must be there.
void ParseReply(const STORECOMMAND& command, const std::string& query, const std::string& reply,
                STOREMEM& memory) {
  const std::string_view body = detail::ReplyBody(reply);
  // The memo is taken before the split, as quoted text may hold separators of its own. The size
  // test keeps a lone quote, which is both front and back, from passing as an empty memo.
  if (command.Args.size() == 1 && command.Args[0].Kind == EArg::kMemo) {
    if (body.size() < 2 || body.front() != '"' || body.back() != '"') detail::ThrowBadReply(query, reply);
    memory.*command.Args[0].Text = CVek::UnquoteString(detail::Widen(body));
    return;
  }
  const std::vector<std::string_view> tokens = detail::SplitTokens(body);
  // The loop indexes Args by token, so the counts must agree first: a BACK:SMEM:FUNC reply with
  // three values is refused before a field is touched.
  if (tokens.size() != command.Args.size()) detail::ThrowBadReply(query, reply);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const STOREARG& arg = command.Args[i];
    bool ok = false;
    switch (arg.Kind) {
      // Values go straight into the record, so a bad token at i = 3 leaves the first three already
      // stored. ReadStoreMemory therefore passes a record of its own.
      case EArg::kFloat: ok = detail::ParseFloatToken(tokens[i], arg.FloatIn(memory)); break;
      case EArg::kInt: ok = detail::ParseIntToken(tokens[i], memory.*arg.Int); break;
      case EArg::kWord: {
        ok = tokens[i].size() <= kMaxWord;
        if (ok) memory.*arg.Text = detail::Widen(tokens[i]);
        break;
      }
      case EArg::kMemo: break;
    }
    if (!ok) detail::ThrowBadReply(query, reply);
  }
}

}  // namespace

// The table's commands and queries carry no memory number; it goes out only here, so the memory
// must be selected before WriteStoreMemory or ReadStoreMemory.
void CVek::SelectStoreMemory(long number) {
  const std::string command = CScpiCommand("BACK:SMEM:NSEL").Integer(number).Finish();
  Locked([&](CExchange& exchange) { exchange.Send(command); });
}

void CVek::WriteStoreMemory(const STOREMEM& memory) {
  // All ten texts are built before the first is sent, so a word or memo refused in a late row
  // leaves the instrument unwritten. A send that throws midway still leaves the earlier commands
  // sent.
  std::vector<std::string> commands;
  for (const STORECOMMAND& command : StoreCommands()) commands.push_back(BuildCommand(command, memory));
  Locked([&](CExchange& exchange) {
    for (const std::string& command : commands) exchange.Send(command);
  });
}

void CVek::ReadStoreMemory(STOREMEM& memory) {
  // Collects the ten replies apart from the caller's record, which is replaced only once all have
  // parsed; an exception on the way leaves it as it was.
  STOREMEM read;
  LockedThen(
      [&](CExchange& exchange) {
        for (const STORECOMMAND& command : StoreCommands()) {
          const std::string query = std::string(command.Header) + "?\n";
          ParseReply(command, query, exchange.Query(query), read);
        }
      },
      [&] {
        // The record goes into a document, which cannot carry control characters.
        DropNonXmlText(read);
        memory = std::move(read);
      });
}

}  // namespace vek::cobbet
