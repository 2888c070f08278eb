#include "cobbet/MemoryTransfer.h"

#include "text/number_text.h"
#include "appcommon/WideText.h"
#include "cobbet/CobbetMessages.h"
#include "cobbet/ComError.h"
#include "cobbet/Vek.h"

namespace vek::cobbet {
namespace {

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

TRANSFERRESULT CMemoryTransfer::Run(CStoreMemContainer& memories, int first, int last, const std::atomic<bool>& cancel,
                                    const CTransferCallbacks& callbacks) {
  TRANSFERRESULT result;
  CVek link;
  int current = -1;  // the memory in transfer when a failure came
  try {
    link.Open(m_Manager, m_Resource);
    std::u16string manufacturer, model, serial, version;
    if (link.Version() != 0) link.QueryIdentity(manufacturer, model, serial, version);
    if (serial.size() < kMinSerialLength) {
      result.Outcome = ETransferOutcome::kWrongModel;
      result.Message = std::u16string(LoadMessage(IDS_WRONG_MODEL));
      return result;
    }
    for (int i = first; i <= last && !cancel.load(); ++i) {
      current = i;
      STOREMEM* record = memories.GetAt(i);
      if (!record) break;
      link.SelectStoreMemory(i);
      if (m_Direction == ETransferDirection::kUpload) {
        link.WriteStoreMemory(*record);
      } else {
        STOREMEM read;
        const auto commit = [&] {
          *record = std::move(read);
          ++result.Transferred;
          if (callbacks.Committed) callbacks.Committed(i, *record);
        };
        try {
          link.ReadStoreMemory(read);
        } catch (const CScpiException&) {
          commit();  // all replies were read before the poll found errors
          throw;
        }
        commit();
      }
      current = -1;
      if (m_Direction == ETransferDirection::kUpload) ++result.Transferred;
      if (callbacks.Progress) callbacks.Progress(result.Transferred);
    }
    // A Cancel during the last memory still counts, as the flag is read here.
    const bool cancelled = cancel.load();
    result.Outcome = cancelled ? ETransferOutcome::kAborted : ETransferOutcome::kCompleted;
    result.Message =
        std::u16string(app::LoadMessage(cancelled ? app::IDS_TRANSFER_ABORTED : app::IDS_TRANSFER_COMPLETED));
  } catch (const CScpiException& e) {
    result.Outcome = ETransferOutcome::kScpiError;
    result.Message = FormatScpiErrors(e);
  } catch (const CComError& e) {
    ReleaseLock(link);
    result.Outcome = ETransferOutcome::kComError;
    result.Message = e.Description();
    if (current >= 0) {
      if (!result.Message.empty()) result.Message += u"\n\n";
      result.Message += u"The transfer stopped at memory " + Decimal(current) + u".";
    }
  }
  return result;
}

}  // namespace vek::cobbet
