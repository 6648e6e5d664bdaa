#include "settings/SettingsEntry.h"

namespace kvt {

void attachSettings(Haupt&) {}

} // namespace kvt
