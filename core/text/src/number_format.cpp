// Numbers as small fractions and in engineering notation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qv/text/text_helpers.h"

namespace qv::text {

char* sprintFrac(double x, char* buffer) {
  if (std::fabs(x - 1.0) < 1e-10 || std::fabs(x + 1.0) < 1e-10) {
    std::sprintf(buffer, "  %+1.0f", x);
    return buffer;
  }
  for (int d = 2; d <= 8; ++d) {
    const double dx = d * x;
    const double g = std::nearbyint(dx);
    if ((dx - g) * (dx - g) < 1e-10 && std::fabs(g) < 1e9) {
      const int gi = static_cast<int>(g);
      if (gi % d != 0) std::sprintf(buffer, "%2d/%1d", gi, d);
      else std::sprintf(buffer, " %+3d", gi / d);
      return buffer;
    }
  }
  std::snprintf(buffer, 32, "%4.2f", x);
  return buffer;
}

int sprintEng(char* buffer, int precision, double x) {
  int p = precision < 0 ? 0 : (precision > 20 ? 20 : precision);
  double a = std::fabs(x);
  int direction, e, limit;
  double step;
  if (a >= 1.0) {
    direction = 1, e = 0, limit = 300, step = 0.001;
  } else {
    a *= 1000.0;
    direction = -1, e = 3, limit = 96, step = 1000.0;
  }
  while (e <= limit && (a >= 1000.0 || a < 1.0)) {
    a *= step;
    e += 3;
  }
  if (e > 10) --p;
  if (e > 100 && direction == 1) --p;
  if (p < 0) p = 0;

  char text[96];
  if (e > limit && direction == 1) {
    std::snprintf(text, sizeof text, "%#*.*e", p + 10, p, x);
  } else if (e > limit && a < std::pow(10.0, -p)) {
    std::snprintf(text, sizeof text, "%6.1f%*s   ", 0.0, p, "");
  } else {
    const double signedA = x < 0 ? -a : a;
    int n = std::snprintf(text, sizeof text, "%#*.*f", p + 5, p, signedA);
    if (n < p + 5) n = p + 5;
    if (e == 0) std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "   ");
    else std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "e%-+d", direction * e);
  }
  std::strcpy(buffer, text);
  return static_cast<int>(std::strlen(buffer));
}

char* dble2eng_t(char* buffer, int precision, double x) {
  sprintEng(buffer, precision, x);
  return buffer;
}

char* dble2eng(int precision, double x) {
  // Scratch of this thread's callers; not reentrant beyond the 29 calls the header promises.
  static thread_local char ring[30][32];
  static thread_local int last = 29;
  last = (last + 1) % 30;
  return dble2eng_t(ring[last], precision, x);
}

}  // namespace qv::text
