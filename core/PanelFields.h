#pragma once
// The pieces the GPS, instruments and AIS panels build alike: the grid of localized captions
// with their right-aligned values, the compass strip, the data lamp, the see-through look and
// the fixed shape. The object names
// ("<name>LabelField", "<name>Field", "compassView", "dataReadyView") are what scripts and
// tests find the widgets by. Main thread only.

class QBoxLayout;
class QEvent;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace marlix {

class NSCompassView;
class NSDataReadyView;

// A two-column grid of caption and value labels owned by `owner`, one pair a row, both columns
// stretching alike. The values are at least `valueWidth` wide so the longest text a panel shows
// does not make the window jump.
class PanelFieldGrid {
public:
    PanelFieldGrid(QWidget* owner, int valueWidth);

    // Adds the caption (text: the localized `key`) and its value on the next row.
    void add(const char* name, const char* key, QLabel*& caption, QLabel*& value);

    QGridLayout* layout() const { return grid_; }

private:
    QWidget* owner_;
    QGridLayout* grid_;
    int valueWidth_;
    int row_ = 0;
};

// Shows the panel see-through (70 % opaque, no shadow) or solid, and keeps its "transparent"
// button in step when the change came from elsewhere (settings, scripting).
void setPanelTransparent(QWidget* panel, QPushButton* button, bool on);

// Whether `event` is a resize of `panel` the user (or the system) made; after one the panel
// takes the shape of its minimum size again at the new width. `resizing` is the panel's own flag
// that keeps this from answering its own resize.
bool keepPanelShape(QWidget* panel, const QEvent* event, bool& resizing);

// Adds the compass strip of a panel to `layout`.
NSCompassView* addPanelCompassView(QBoxLayout* layout, QWidget* owner);

// Adds the 16-point data lamp of a panel to `row`.
NSDataReadyView* addPanelDataReadyView(QBoxLayout* row, QWidget* owner);

} // namespace marlix
