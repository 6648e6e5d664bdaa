#include "texts/WindowTexts.h"

namespace kvt {

void fenstertexte(QWidget*) {}

int spracheneu() {
    return 1;
}

} // namespace kvt
