#pragma once
// The locked exchange behind every operation of CVek: the exclusive lock is
// taken on construction and given back on destruction, whatever ends the
// operation; writes and reads go through the session in between.
#include <string>
#include <string_view>
#include <utility>

#include "cobbet/Vek.h"

namespace vek::cobbet {

class CVek::CExchange {
 public:
  explicit CExchange(IMessage* session);
  ~CExchange();
  CExchange(const CExchange&) = delete;
  CExchange& operator=(const CExchange&) = delete;

  void Send(const std::string& command) { SendTo(m_Session, command); }
  // Writes the query and reads its reply; a reply that fills the read
  // without ending is an error (its rest would be taken for the next reply).
  std::string Query(const std::string& query);

  static void SendTo(IMessage* session, const std::string& command);
  static std::string ReadFrom(IMessage* session, LONG count);

 private:
  IMessage* m_Session;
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
    CExchange exchange(session);
    body(exchange);
  }
  commit();
  if (withPoll) {
    ReadErrors();
    ThrowIfErrors();
  }
}

}  // namespace vek::cobbet
