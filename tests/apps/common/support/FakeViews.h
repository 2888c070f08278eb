#pragma once
// CFakeViews: a document's windows as the document tests need them: the file
// dialogs answer the paths set beforehand, the form's validation answers
// FormValid, and every call a test may check is counted.
#include <cstddef>
#include <functional>
#include <string>

#include "appcommon/FileDocument.h"
#include "appcommon/Prompt.h"

namespace vek::test {

class CFakeViews : public app::IDocumentViews {
 public:
  bool SaveAndValidateForm() override {
    ++Validations;
    return FormValid;
  }
  void RefreshForm() override { ++Refreshes; }
  void ContentReplacing() override { ++Replacings; }
  std::string BrowseOpen() override { return OpenPath; }
  std::string BrowseSave() override {
    ++SaveDialogs;
    return SavePath;
  }
  // Notes a message shown while the work runs (Prompt set).
  void RunWaiting(const std::function<void()>& work) override {
    ++BusyScopes;
    const std::size_t before = Prompt ? Prompt->Shown().size() : 0;
    work();
    if (Prompt && Prompt->Shown().size() != before) MessageWhileBusy = true;
  }

  bool FormValid = true;
  const app::CRecordingPrompt* Prompt = nullptr;
  bool MessageWhileBusy = false;
  int BusyScopes = 0;
  std::string OpenPath, SavePath;  // empty: the dialog is cancelled
  int Validations = 0, Refreshes = 0, Replacings = 0, SaveDialogs = 0;
};

}  // namespace vek::test
