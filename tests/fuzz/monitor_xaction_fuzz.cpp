// Fuzzes the monitor's transaction reading and the database operations it dispatches to: the input
// is a stream of framed transactions applied one after another to a database held in memory.
// Whatever arrives, every line kept is a whole record of its own key, and a refused transaction
// changes nothing.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qv/monitor/monitor_db.h"
#include "qv/jobs/monitor_record.h"
#include "qv/jobs/xaction_frame.h"

using namespace qv;
using qv::jobs::IsMonitorRecordKey;
using qv::jobs::MonitorField;
using qv::jobs::ParseMonitorFields;
using qv::jobs::XactionFrame;
using qv::jobs::kMonitorKeyLength;
using qv::jobs::kMonitorMaxLine;
using qv::jobs::SplitXaction;
using qv::monitor::DbResult;
using qv::monitor::MonitorDb;

namespace {

void checkRecords(const std::string& text) {
  std::set<std::string> keys;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) __builtin_trap();
    const std::string_view line = std::string_view(text).substr(start, nl - start);
    std::vector<MonitorField> fields;
    if (line.size() < kMonitorKeyLength || line.size() > kMonitorMaxLine ||
        !IsMonitorRecordKey(line.substr(0, kMonitorKeyLength)) ||
        !ParseMonitorFields(line.substr(kMonitorKeyLength), fields))
      __builtin_trap();
    if (!keys.insert(std::string(line.substr(0, kMonitorKeyLength))).second) __builtin_trap();
    start = nl + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MonitorDb db;  // never opened: nothing reaches a file
  std::string in(reinterpret_cast<const char*>(data), size);
  for (int n = 0; n < 64 && !in.empty(); ++n) {
    std::string verb;
    std::string_view payload, whole;
    const XactionFrame f = SplitXaction(in, true, verb, payload, whole);
    if (f != XactionFrame::complete) break;
    const std::string before = db.getBlock();
    DbResult r;
    bool mayChangeOnRefusal = false;
    if (verb == "ADDBLK") r = db.addBlock(payload);
    else if (verb == "DELBLK") r = db.deleteBlock(payload, false);
    else if (verb == "DELPID") r = db.deleteBlock(payload, true);
    else if (verb == "ACCCPU") r = db.accumulateCpu(payload);
    else if (verb == "CLSJOB") r = db.closeJob(payload);
    else if (verb == "UPDFLD") r = db.updateFields(payload);
    else if (verb == "AMFCPU") r = db.amendCpu(payload), mayChangeOnRefusal = true;
    else if (verb == "GETREC") r.reply = db.getRecord(payload);
    else r.reply = db.getBlock();
    const std::string after = db.getBlock();
    // A refusal changes nothing, and every change is one the file would be written for.
    if (r.reply.rfind("%SUCCESS", 0) != 0 && !mayChangeOnRefusal && after != before) __builtin_trap();
    if (after != before && !r.changed) __builtin_trap();
    checkRecords(db.exists() ? after : std::string());
    in.erase(0, whole.size());
  }
  return 0;
}
