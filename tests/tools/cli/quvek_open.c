/* quvek_init on a resource (the default one without an argument), as a C
   program of a user calls it: prints the status and quvek_GetError's
   description. */
#include <quvek.h>
#include <stdio.h>

int main(int argc, char** argv) {
  ViSession vi = 0;
  ViChar fallback[] = "GPIB0::1::INSTR";
  ViStatus status = quvek_init(argc > 1 ? argv[1] : fallback, VI_TRUE, VI_FALSE, &vi);
  static ViChar text[16384];
  ViStatus code = 0;
  if (status == VI_SUCCESS) {
    quvek_close(vi);
    printf("opened\n");
    return 0;
  }
  quvek_GetError(0, &code, (ViInt32)sizeof text, text);
  printf("0x%08X %s\n", (unsigned)status, text);
  return 1;
}
