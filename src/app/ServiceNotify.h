#pragma once

namespace kvt {

// Tells the service manager that started the program (a systemd unit of Type=notify, through
// NOTIFY_SOCKET) how far it is, for example "READY=1" once the main window is up. Without a service
// manager, nothing happens. False when the message could not be sent.
bool notifyServiceManager(const char* state);

} // namespace kvt
