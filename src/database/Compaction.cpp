#include "database/Compaction.h"

namespace kvt {

CompactionResult reorg(const QString&) {
    return {};
}

} // namespace kvt
