// The sequence editor.
#include "TrellanApp.h"
#include "appwidgets/ProgramMain.h"
#include "trellan/TrellanMessages.h"

int main(int argc, char** argv) {
  return vek::app::RunProgram<vek::trellan::CTrellanApp>(
      argc, argv, "Trellan", vek::trellan::LoadMessage(vek::trellan::IDS_APP_TITLE));
}
