/*
 * Holds the single Station, created on the first station() call.
 */
#include "app/Station.h"

namespace kvt {

Station& station() {
    static Station s;
    return s;
}

} // namespace kvt
