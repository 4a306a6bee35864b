#include "navinput/TCPIPController.h"

namespace marlix {

TCPIPController::TCPIPController(QObject* parent) : QObject(parent) {}

TCPIPController::~TCPIPController() = default;

void TCPIPController::awakeFromNib()
{
    loadSettings();
}

void TCPIPController::loadSettings() {}

void TCPIPController::saveSettings() {}

} // namespace marlix
