#pragma once
// The TCP/IP window: NMEA over TCP and UDP.
// stand-in: filled by the TCP/IP window; until then it has no window and no settings of its own,
// and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

namespace marlix {

class TCPIPController : public WindowController {
    Q_OBJECT
public:
    explicit TCPIPController(QObject* parent = nullptr);
    ~TCPIPController() override;
};

} // namespace marlix
