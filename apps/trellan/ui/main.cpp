// The sequence editor.
#include "TrellanApp.h"
#include "appwidgets/ProgramMain.h"
#include "trellan/TrellanMessages.h"

int main(int argc, char** argv) {
  // The empty fallback for TRELLAN_VERSION in TrellanApp.cpp does not reach this file, so the
  // build or a header has to define the macro here.
  const vek::app::PROGRAMINFO program{"Trellan", TRELLAN_VERSION,
                                      "Edits the sequence programs of a Vek electronic load and uploads them.",
                                      "a sequence document (*.tlan)"};
  return vek::app::RunProgram<vek::trellan::CTrellanApp>(
      argc, argv, program, vek::trellan::LoadMessage(vek::trellan::IDS_APP_TITLE));
}
