#include "database/Takeover.h"

namespace kvt {

TakeoverResult takeOverJetFiles(const QString&, const QString&) {
    return {};
}

} // namespace kvt
