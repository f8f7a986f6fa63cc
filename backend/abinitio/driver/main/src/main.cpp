// qv_abinitio: the ab initio back end.
#include "qv/hf_driver.h"

int main() { hfmain(); }
