/* quvek_init on the default resource, as a C program of a user calls it:
   prints the status and quvek_GetError's description. */
#include <quvek.h>
#include <stdio.h>

int main(void) {
  ViSession vi = 0;
  ViChar resource[] = "GPIB0::1::INSTR";
  ViStatus status = quvek_init(resource, VI_TRUE, VI_FALSE, &vi);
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
