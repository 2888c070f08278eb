/*
 * Runs one transfer from opening the link to the text shown at its end. Run moves the memories in
 * ascending order and keeps two marks, the phase and the memory in hand. When a link exception
 * ends the transfer, its handler turns these marks into an outcome and a message, and WhatWasSent
 * words which memories went and which did not. CScpiException and CComError become results this
 * way; other exceptions pass to the caller.
 */
#include "cobbet/MemoryTransfer.h"

#include <vector>

#include "text/number_text.h"
#include "appcommon/WideText.h"
#include "cobbet/CobbetMessages.h"
#include "cobbet/ComError.h"
#include "cobbet/Vek.h"

namespace vek::cobbet {
namespace {

// One more than the 255 entries the link's error list can hold, so a full list is still shown
// whole.
constexpr std::size_t kMaxErrorLines = 256;

std::u16string Decimal(long long value) {
  std::string text;
  text::AppendDecimal(text, value);
  return app::WidenAscii(text);
}

// Gives back a lock the link still holds after a failure. The link's own
// exchange returns its lock on every path; a lock is left behind only when
// the session itself failed to unlock (a line gone in the middle), and a
// later user of the resource must not wait for it.
void ReleaseLock(const CVek& link) {
  IMessage* session = link.Session();
  if (!session) return;
  AccessMode state = NO_LOCK;
  // The result of the unlock is ignored, as the caller is already reporting a failure.
  if (SUCCEEDED(session->get_LockState(&state)) && state == EXCLUSIVE_LOCK) session->UnlockRsrc();
}

}  // namespace

std::u16string FormatScpiErrors(const CScpiException& exception) {
  std::u16string text = u"SCPI Error(s)\n\n";
  std::size_t lines = 0;
  for (const SYSTERR& entry : exception.Errors()) {
    if (entry.Code == 0 || lines++ == kMaxErrorLines) break;
    text += u"(" + Decimal(entry.Code) + u") " + entry.Text + u"\n";
  }
  return text;
}

namespace {

// How far the transfer got when it ended.
enum class EPhase { kOpening, kIdentifying, kSelecting, kMoving };

// "memory 5", "memories 5 and 6" or "memories 5 to 9".
std::u16string Memories(int from, int to) {
  // Needs from <= to, which WhatWasSent checks before each call.
  if (from == to) return u"memory " + Decimal(from);
  return u"memories " + Decimal(from) + (to == from + 1 ? u" and " : u" to ") + Decimal(to);
}

std::u16string Capitalised(std::u16string text) {
  if (!text.empty() && text[0] >= u'a' && text[0] <= u'z') text[0] = static_cast<char16_t>(text[0] - u'a' + u'A');
  return text;
}

// What the memory in hand became when the transfer ended there.
enum class EStopped { kNone, kNotMoved, kPartly, kMovedWithErrors };

// What reached the instrument or the document and what did not: memories
// first..done-1 went, `stopped` tells about memory `done`, the rest to last
// did not go.
std::u16string WhatWasSent(ETransferDirection direction, int first, int last, int done, EStopped stopped) {
  // Example: an upload of 0 to 9 that stops partly through memory 4 has movedTo 3 and gives
  // "Memories 0 to 3 were written to the instrument; memory 4 may be only partly written; memories
  // 5 to 9 were not sent."
  const bool upload = direction == ETransferDirection::kUpload;
  const std::u16string went = upload ? u" written to the instrument" : u" read into the document";
  const std::u16string notWent = upload ? u" not sent" : u" not read";
  int movedTo = done - 1;
  int notFrom = done;
  std::vector<std::u16string> parts;
  // Memory `done` itself went, so both bounds move up by one; at the last memory notFrom passes
  // `last` and the "not sent" part is left out.
  if (stopped == EStopped::kMovedWithErrors) {
    movedTo = done;
    notFrom = done + 1;
  }
  if (movedTo >= first) {
    parts.push_back(Memories(first, movedTo) + (movedTo > first ? u" were" : u" was") + went);
  } else {
    parts.push_back(upload ? u"no memory was written to the instrument" : u"no memory was read into the document");
  }
  // Only an upload can leave a memory half done. A download fills a separate record first, so its
  // broken memory stays in the "not read" range.
  if (stopped == EStopped::kPartly && upload) {
    parts.push_back(u"memory " + Decimal(done) + (upload ? u" may be only partly written" : u" was not read"));
    notFrom = done + 1;
  }
  if (notFrom <= last) parts.push_back(Memories(notFrom, last) + (last > notFrom ? u" were" : u" was") + notWent);
  std::u16string text;
  for (const std::u16string& part : parts) text += (text.empty() ? u"" : u"; ") + part;
  return Capitalised(text) + u".";
}

constexpr std::u16string_view kNothingTransferred = u"Nothing was transferred.";

// A time-out's "within 3 s".
std::u16string Within() { return u"within " + Decimal(CVek::kIoTimeout / 1000) + u" s"; }

}  // namespace

TRANSFERRESULT CMemoryTransfer::Run(CStoreMemContainer& memories, int first, int last, const std::atomic<bool>& cancel,
                                    const CTransferCallbacks& callbacks) {
  TRANSFERRESULT result;
  // Declared outside the try block so that the handlers can still ask it for its session and
  // version.
  CVek link;
  EPhase phase = EPhase::kOpening;
  int current = first;  // the memory in hand
  const bool upload = m_Direction == ETransferDirection::kUpload;
  const std::u16string& resource = m_Resource;
  try {
    link.Open(m_Manager, m_Resource);
    phase = EPhase::kIdentifying;
    std::u16string manufacturer, model, serial, version;
    // Version 0 means the identity did not parse. The query is then skipped, serial stays empty,
    // and the length check below gives the wrong-model result.
    if (link.Version() != 0) link.QueryIdentity(manufacturer, model, serial, version);
    if (serial.size() < kMinSerialLength) {
      result.Outcome = ETransferOutcome::kWrongModel;
      result.Message = std::u16string(LoadMessage(IDS_WRONG_MODEL)) + u"\n\nThe instrument at " + resource +
                       u" was not accepted. " + std::u16string(kNothingTransferred);
      return result;
    }
    // `last` is included, and a cancel takes effect between memories, never within one.
    for (int i = first; i <= last && !cancel.load(); ++i) {
      current = i;
      STOREMEM* record = memories.GetAt(i);
      if (!record) break;
      phase = EPhase::kSelecting;
      link.SelectStoreMemory(i);
      phase = EPhase::kMoving;
      if (upload) {
        link.WriteStoreMemory(*record);
      } else {
        // Read into a fresh record so that a failure halfway leaves the document's memory as it
        // was.
        STOREMEM read;
        const auto commit = [&] {
          *record = std::move(read);
          ++result.Transferred;
          if (callbacks.Committed) callbacks.Committed(i, *record);
        };
        try {
          link.ReadStoreMemory(read);
        } catch (const CScpiException&) {
          // Commit before rethrowing: the handler below reports this memory as read into the
          // document, which holds only if the record was stored.
          commit();  // all replies were read before the poll found errors
          throw;
        }
        commit();
      }
      // From here `current` is the first memory not yet moved, as the cancel message needs: a
      // cancel after memory 4 leaves 5, so WhatWasSent counts up to 4 as done.
      current = i + 1;
      if (upload) ++result.Transferred;
      if (callbacks.Progress) callbacks.Progress(result.Transferred);
    }
    // A Cancel during the last memory still counts, as the flag is read here.
    const bool cancelled = cancel.load();
    result.Outcome = cancelled ? ETransferOutcome::kAborted : ETransferOutcome::kCompleted;
    result.Message =
        std::u16string(app::LoadMessage(cancelled ? app::IDS_TRANSFER_ABORTED : app::IDS_TRANSFER_COMPLETED));
    // A cancel during the last memory leaves current at last + 1. Nothing is left over then, so
    // the message stays without the list although the outcome is kAborted.
    if (cancelled && current <= last)
      result.Message += u"\n\n" + WhatWasSent(m_Direction, first, last, current, EStopped::kNone);
  } catch (const CScpiException& e) {
    result.Outcome = ETransferOutcome::kScpiError;
    result.Message = FormatScpiErrors(e) + u"\n";
    // Phases are compared by their order in EPhase; one before kSelecting means that no memory was
    // touched yet.
    if (phase < EPhase::kSelecting) {
      result.Message += u"The instrument at " + resource + u" reported them while it was being identified. " +
                        std::u16string(kNothingTransferred);
    } else {
      // In kMoving the error poll comes after the memory's commands or replies, so the memory
      // counts as moved, with errors. In kSelecting only the selection was sent, so it counts as
      // not moved.
      result.Message += u"The instrument at " + resource + u" reported them at memory " + Decimal(current) + u". " +
                        WhatWasSent(m_Direction, first, last, current,
                                    phase == EPhase::kMoving ? EStopped::kMovedWithErrors : EStopped::kNotMoved);
    }
  } catch (const CComError& e) {
    ReleaseLock(link);
    result.Outcome = ETransferOutcome::kComError;
    const bool timedOut = e.Error() == E_VISA_TMO;
    std::u16string headline;
    std::u16string after;
    // The link's state tells how far Open came: no session means the resource did not open, and
    // version 0 with a session means the identity query failed. A failure in Open after the
    // identity was read falls to the third branch, together with those of the second identity
    // query.
    if (phase == EPhase::kOpening && !link.Session()) {
      headline = resource + u" could not be opened.";
      after = std::u16string(kNothingTransferred);
    } else if (phase == EPhase::kOpening && link.Version() == 0) {
      headline = timedOut ? resource + u" did not answer the identity query \"*IDN?\" " + Within() + u"."
                          : resource + u" failed while asked for its identity (\"*IDN?\").";
      after = timedOut ? u"Check that the instrument is switched on and connected, and that a serial (ASRL) line "
                         u"is set to 19200bps/N/8/2/AckOFF. " + std::u16string(kNothingTransferred)
                       : std::u16string(kNothingTransferred);
    } else if (phase < EPhase::kSelecting) {
      headline = timedOut ? resource + u" did not answer " + Within() + u" while it was being identified."
                          : resource + u" failed while it was being identified.";
      after = std::u16string(kNothingTransferred);
    } else {
      const std::u16string doing =
          phase == EPhase::kSelecting ? u"selecting it" : (upload ? u"writing it" : u"reading it");
      headline = u"The transfer stopped at memory " + Decimal(current) + u" of " + resource + u" while " + doing +
                 (timedOut ? u": the instrument did not answer " + Within() + u"." : u".");
      // A refused value stops before anything of the memory is sent.
      const bool refused = e.Error() == E_VEK_INVALID_VALUE;
      // A failed selection or a refused value moved nothing of this memory. With any other failure
      // part of it may have gone, which WhatWasSent mentions for an upload only.
      after = WhatWasSent(m_Direction, first, last, current,
                          phase == EPhase::kSelecting || refused ? EStopped::kNotMoved : EStopped::kPartly);
    }
    result.Message = headline;
    if (!e.Description().empty()) result.Message += u"\n" + e.Description();
    result.Message += u"\n" + after;
  }
  return result;
}

}  // namespace vek::cobbet
