#pragma once

#include <QtGlobal>
#include <optional>

namespace kvt {

// Steps through the main window's delivery list in its shown order, for "<<" and ">>" of the
// delivery editor. Deliveries are named by their LNummer, since numbers may repeat.
class DeliveryNavigator {
public:
    virtual ~DeliveryNavigator() = default;
    // The delivery before / after `current` in the list; nullopt at the list's first / last row or
    // when `current` is not in the list.
    virtual std::optional<qint64> previous(qint64 current) = 0;
    virtual std::optional<qint64> next(qint64 current) = 0;
};

} // namespace kvt
