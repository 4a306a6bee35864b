#pragma once
// A rounded, bordered paper panel (radius 16, a 2-point olive border).

#include "account/LayerView.h"

namespace marlix {

class Panel : public LayerView {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
};

} // namespace marlix
