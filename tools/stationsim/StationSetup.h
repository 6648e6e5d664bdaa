#pragma once

#include "Simulator.h"

#include <QString>

namespace stationsim {

// Points the station's settings row at the simulated devices: types and port numbers. A station
// folder without kvt420.mdb first gets the shipped kvt420.neu (as kvt420.mdb and itself) and
// kvt420.dat from `shippedFolder`. Returns an error text, empty on success.
QString configureStation(const Options& options, const QString& shippedFolder);

} // namespace stationsim
