// The cLogP module is not part of this installation; its entry points answer so the keyword
// reader and the driver report that honestly.
#include "qv/mm/read_keys.h"

#include "qv/common/messages.h"

namespace qv::inline mm {

std::int32_t setCLogPModel(const char* path, std::int32_t) {
  OV_printf("cLogP model '%s': cLogP module not available in this installation\n", path ? path : "");
  return 1;
}
std::int32_t startBuildingCLogPModel() { return 1; }
std::int32_t finishBuildingCLogPModel() { return 1; }
std::int32_t writeCLogPmodel(const char* path) {
  if (!path || !path[0]) {
    OV_printf("Bad/empty path to writeCLogPmodel\n");
    return 1;
  }
  OV_printf(" now temporary model to save %d\n", 0);
  return 2;
}
void setCLogPGoal(double) {}

}  // namespace qv::inline mm
