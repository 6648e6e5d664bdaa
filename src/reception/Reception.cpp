#include "reception/Reception.h"

#include "app/Haupt.h"

namespace kvt {

void statusbezeichnungen() {}

void startReception(Haupt& haupt, bool) {
    haupt.showLayout(Haupt::Mode::Automatic);
}

} // namespace kvt
