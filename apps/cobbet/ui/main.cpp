// The setup-memory tool.
#include "CobbetApp.h"
#include "appwidgets/ProgramMain.h"
#include "cobbet/CobbetMessages.h"

int main(int argc, char** argv) {
  return vek::app::RunProgram<vek::cobbet::CCobbetApp>(
      argc, argv, "Cobbet", vek::cobbet::LoadMessage(vek::cobbet::IDS_APP_TITLE));
}
