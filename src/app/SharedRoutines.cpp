/*
 * Marks a line edit's whole text; a null field is ignored.
 */
#include "app/SharedRoutines.h"

#include <QLineEdit>

namespace kvt {

void allesmarkieren(QLineEdit* field) {
    if (field)
        field->setSelection(0, int(field->text().size()));
}

} // namespace kvt
