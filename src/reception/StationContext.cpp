/*
 * Holds the one StationContext of the process, constructed at first use.
 */
#include "reception/StationContext.h"

namespace kvt {

StationContext& station() {
    static StationContext s;
    return s;
}

} // namespace kvt
