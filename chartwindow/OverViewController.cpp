#include "chartwindow/OverViewController.h"

namespace marlix {

OverViewController::OverViewController(QObject* parent) : QObject(parent) {}

OverViewController::~OverViewController() = default;

void OverViewController::awakeFromNib()
{
    loadSettings();
}

void OverViewController::loadSettings() {}

void OverViewController::saveSettings() {}

} // namespace marlix
