#pragma once
// The page's settings, shared by every tab of it (see WebSettings.cpp).
#include <memory>

#include "bv/storage/SettingsStore.h"

namespace bv {

class Log;

// The settings store of the page: reads answer at once from this tab's copy;
// every change goes to the copy and, as what it did (PendingChanges), into
// the copy every tab shares, read, merged and written in one transaction of
// the browser's storage. Without that storage (a private window) the copy
// lives for the visit only.
std::unique_ptr<SettingsStore> openSharedSettings(Log& log);

}  // namespace bv
