/* Reference values of the local-density exchange (LDA_X) and Hedin-Lundqvist correlation
 * (LDA_C_HL) from libxc, unpolarised, for densities 1e-8 .. 1e3. Development tool, not built by CI:
 *   gcc -O2 -o /tmp/lda numerical_libxc_lda.c -lxc -lm && /tmp/lda > \
 *     ../../../backend/graphics/numerical/tests/reference/libxc_lda.txt */
#include <math.h>
#include <stdio.h>
#include <xc.h>

int main(void) {
  xc_func_type x, c;
  if (xc_func_init(&x, XC_LDA_X, XC_UNPOLARIZED) != 0 || xc_func_init(&c, XC_LDA_C_HL, XC_UNPOLARIZED) != 0) return 1;
  printf("# libxc %s: LDA_X + LDA_C_HL unpolarised; rho, exc (hartree per electron), vrho; %%.17e\n",
         xc_version_string());
  for (int i = 0; i <= 44; ++i) {
    const double rho = pow(10.0, -8.0 + 11.0 * i / 44.0);
    double ex, vx, ec, vc;
    xc_lda_exc_vxc(&x, 1, &rho, &ex, &vx);
    xc_lda_exc_vxc(&c, 1, &rho, &ec, &vc);
    printf("%.17e %.17e %.17e\n", rho, ex + ec, vx + vc);
  }
  xc_func_end(&x);
  xc_func_end(&c);
  return 0;
}
