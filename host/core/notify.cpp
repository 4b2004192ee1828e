// Host notifications.
#include "notify.h"

#include <algorithm>
#include <vector>

namespace {

struct Registration {
  NOTIFYPROC proc;
  void* param;
  int code;
  // A registration is matched on all three fields, so one proc may be registered for several codes
  // or params.
  bool operator==(const Registration& o) const { return proc == o.proc && param == o.param && code == o.code; }
};

std::vector<Registration>& Registrations() {
  static std::vector<Registration> list;
  return list;
}

}  // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
  // A null proc is refused with 0; a duplicate is not added again but still reports 1.
  if (!proc) return 0;
  Registration r{proc, param, code};
  auto& list = Registrations();
  if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
  return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
  auto& list = Registrations();
  list.erase(std::remove(list.begin(), list.end(), Registration{proc, param, code}), list.end());
  return 1;
}

void BroadcastNotification(int code, void* callParam) {
  // Walks a copy, so callbacks may register or unregister safely; an entry removed meanwhile is
  // skipped, one added meanwhile waits for the next broadcast.
  std::vector<Registration> snapshot = Registrations();
  for (const Registration& r : snapshot) {
    if (r.code != code) continue;
    auto& live = Registrations();
    if (std::find(live.begin(), live.end(), r) == live.end()) continue;  // unregistered meanwhile
    NotifyInfo info;
    info.intcode = code;
    info.callParam = callParam;
    r.proc(r.param, &info);
  }
}
