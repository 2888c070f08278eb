#pragma once
// The locked exchange behind every operation of CVek: the exclusive lock is
// taken on construction and given back on destruction, whatever ends the
// operation; once locked, the link first gets back in step when it is out of
// step (VekStep.h). Writes and reads go through the session in between, and
// any of them that fails puts the link out of step.
#include <string>
#include <string_view>
#include <utility>

#include "VekStep.h"
#include "cobbet/Vek.h"

namespace vek::cobbet {

class CVek::CExchange {
 public:
  CExchange(IMessage* session, detail::CVekStep& step);
  ~CExchange();
  CExchange(const CExchange&) = delete;
  CExchange& operator=(const CExchange&) = delete;

  void Send(const std::string& command);
  // Writes the query and reads its reply. Input already waiting is no reply
  // to it: before the exchange's first query it is dropped and the link gets
  // back in step; after a reply was read it means that reply may have been
  // another's, and the exchange fails. A reply that fills the read without
  // ending is an error (its rest would be taken for the next reply).
  std::string Query(const std::string& query);
  // The same without judging the reply, which the caller does.
  std::string QueryAny(const std::string& query);
  // After the last query: input waiting now means one of the replies read
  // may have been another's, and the exchange fails.
  void CheckNothingWaiting();

  static void SendTo(IMessage* session, const std::string& command);
  static std::string ReadFrom(IMessage* session, LONG count);

 private:
  [[noreturn]] void FailExtraInput(std::string_view query);

  IMessage* m_Session;
  detail::CVekStep& m_Step;
  bool m_Replied = false;
};

template <class Body>
void CVek::Locked(Body&& body, bool withPoll) {
  LockedThen(
      std::forward<Body>(body), [] {}, withPoll);
}

template <class Body, class Commit>
void CVek::LockedThen(Body&& body, Commit&& commit, bool withPoll) {
  IMessage* session = RequireSession();
  ClearErrors();
  {
    CExchange exchange(session, *m_Step);
    try {
      body(exchange);
      exchange.CheckNothingWaiting();
    } catch (...) {
      // A reply that could not be read leaves its query's place unknown.
      m_Step->MarkOutOfStep();
      throw;
    }
  }
  commit();
  if (withPoll) {
    ReadErrors();
    ThrowIfErrors();
  }
}

}  // namespace vek::cobbet
