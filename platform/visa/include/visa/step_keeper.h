#pragma once
// Keeping a session's replies in step with its queries, for every client
// that matches replies to queries by order alone. Client side: it talks to
// the session only through the VISA COM interfaces.
//
// An exchange that failed (a write or read that failed, a reply cut at the
// read size or not of the shape its query gives) leaves the session out of
// step: a late reply, or the rest of one, may still come. Before the next
// message goes out the keeper gets it back in step, all within the session's
// time-out: what is waiting is read and dropped (and looked at for owed sync
// replies), a sync query goes out, and everything up to its reply is dropped.
// Before every query, in step or just back in step, input already waiting is
// a line nobody asked for and no reply to it: the session gets back in step
// again first. So no reply is ever taken from input that was waiting when
// its query was written.
//
// The sync query is the command set's own, given as data: one or more forms,
// each a query and the reply only it gives. A try whose reply did not come in
// time stays owed across failures until it comes or is written off by its
// age; a reply to one try means the owed tries before it will not be
// answered. A new try takes a form no owed try has, or waits for owed replies
// first, so a late reply is never taken for the one awaited.
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "com/comptr.h"
#include "com/errorinfo.h"
#include "visa/visacom.h"

namespace vek::visa {

// One form of a sync query.
struct SyncForm {
  std::string query;  // written as it is (the session adds its end)
  std::string reply;  // the reply's first line, without its end
};

// A command set's sync query. Without forms the keeper only drops what is
// waiting (an instrument whose replies it cannot recognise yet).
struct SyncQuery {
  std::vector<SyncForm> forms;
  // Characters that, right in front of a form's reply on its line, make it
  // part of a longer reply ("1;1" in "1;1;1"). Anything else in front of it
  // is the rest of a reply cut short.
  std::string continuing;
};

// A failure while getting back in step: the VISA call's code with what the
// library said about it, or E_VISA_TMO with OutOfStep() when the replies did
// not come back in step within the time-out.
class StepError {
 public:
  StepError(HRESULT code, vek::com::ErrorRecord record, bool outOfStep)
      : code_(code), record_(std::move(record)), out_of_step_(outOfStep) {}
  HRESULT Code() const { return code_; }
  const vek::com::ErrorRecord& Record() const { return record_; }
  bool OutOfStep() const { return out_of_step_; }

 private:
  HRESULT code_;
  vek::com::ErrorRecord record_;
  bool out_of_step_;
};

class StepKeeper {
 public:
  using Clock = std::chrono::steady_clock;

  // A new session (null: none): in step, nothing owed, nothing pending.
  void Attach(IMessage* session);
  // The command set's sync query; owed tries of another one are dropped.
  void SetSyncQuery(SyncQuery sync);
  const SyncQuery& Sync() const { return sync_; }

  bool InStep() const { return !out_of_step_; }
  void MarkOutOfStep() { out_of_step_ = true; }
  // Sync replies still owed by tries or queries whose reply was not read.
  std::size_t OwedReplies() const { return owed_.size(); }

  // Before a message goes out; `query`: a reply to it will be read. Gets back
  // in step when out of step, and before a query also when input is waiting
  // (`inputChecked`: the caller has just found none). Throws StepError.
  void BeforeWrite(bool query, bool inputChecked = false);
  // The message went out (or failed part way: the session is then out of step).
  void AfterWrite(std::string_view message, bool query);
  void WriteFailed() { out_of_step_ = true; }
  // The pending reply was read, whole or (`complete` false) in part.
  void ReplyRead(bool complete) { reply_pending_ = !complete; }
  // A read failed: out of step, and the pending reply may still come.
  void ReadFailed();

  // True when input has come that no read has taken: with `askLine` also what
  // waits on the line (one system call), else only what the session holds.
  // Where the session cannot tell, one character is taken to find out.
  // Throws StepError when the session fails.
  bool InputWaiting(bool askLine) const;

 private:
  struct Owed {
    std::size_t form;
    Clock::time_point asked;
  };

  void Resync(LONG timeout, Clock::time_point end);
  void DropWaiting(LONG timeout, Clock::time_point end);
  // One read that waits at most `wait` ms; false when nothing came.
  bool ReadLine(LONG wait, std::string& line);
  // Takes `line` as the reply to an owed try when it is one; true when it was
  // the last try sent.
  bool TakeSyncReply(std::string_view line);
  bool Matches(std::string_view body, const std::string& reply) const;
  // A form no owed try has, rotating through them; -1 when each is owed.
  long FreeForm();
  long FormOf(std::string_view message) const;
  void ForgetPendingReply();

  IMessage* session_ = nullptr;
  vek::com::ComPtr<IMessageInput> input_;
  SyncQuery sync_;
  bool out_of_step_ = false;
  std::size_t next_form_ = 0;
  std::deque<Owed> owed_;  // oldest first
  // A query was written and its reply not yet read whole; the form of a
  // sync query among them (-1: none).
  bool reply_pending_ = false;
  long pending_form_ = -1;
};

}  // namespace vek::visa
