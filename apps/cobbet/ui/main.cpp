// The setup-memory tool.
#include "CobbetApp.h"
#include "appwidgets/ProgramMain.h"
#include "cobbet/CobbetMessages.h"

// Describes the program and passes it to RunProgram with the application class as template
// argument; the result of that call is the exit code of the process.
int main(int argc, char** argv) {
  const vek::app::PROGRAMINFO program{"Cobbet", COBBET_VERSION,
                                      "Keeps the setup memories of a Vek electronic load and transfers them.",
                                      "a setup-memory document (*.cbet)"};
  return vek::app::RunProgram<vek::cobbet::CCobbetApp>(
      argc, argv, program, vek::cobbet::LoadMessage(vek::cobbet::IDS_APP_TITLE));
}
