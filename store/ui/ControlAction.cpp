#include "store/ui/ControlAction.h"

#include <QAbstractButton>

namespace marlix {

namespace {

// The closure's holder: a child of the control, so it goes with it.
class ClosureSleeve : public QObject {
public:
    ClosureSleeve(std::function<void()> closure, QObject* parent)
        : QObject(parent), closure_(std::move(closure))
    {
        setObjectName(QStringLiteral("ClosureSleeve"));
    }

    void invoke()
    {
        if (closure_)
            closure_();
    }

private:
    std::function<void()> closure_;
};

} // namespace

void addAction(QAbstractButton* control, ControlEvents events, std::function<void()> closure)
{
    if (!control)
        return;
    // Only the last closure is called: the earlier holder goes, and its closure with it.
    const QObjectList children = control->children();
    for (QObject* child : children) {
        if (auto* earlier = dynamic_cast<ClosureSleeve*>(child))
            delete earlier;
    }
    auto* sleeve = new ClosureSleeve(std::move(closure), control);
    if (events.testFlag(ControlEvent::LeftMouseDown))
        QObject::connect(control, &QAbstractButton::pressed, sleeve, &ClosureSleeve::invoke);
    if (events.testFlag(ControlEvent::LeftMouseUp))
        QObject::connect(control, &QAbstractButton::clicked, sleeve, &ClosureSleeve::invoke);
}

} // namespace marlix
