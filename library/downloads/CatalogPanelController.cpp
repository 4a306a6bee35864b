/*
 * Runs the modal dialog that adds or edits one chart catalogue source and hands back a new
 * DownloadManagerCatalog, or null when there is nothing to save. The constructor builds the
 * widgets; showModal then fills them, runs the dialog and returns catalogToSave_, which onOK sets
 * and onCancel clears. Picking a predefined catalogue also copies its values into the custom
 * fields, where they can serve as a starting point. Text, tab and selection changes all end in
 * updateOkButtonState. The tree rows hold plain addresses of catalogues kept by
 * predefinedCatalogSections_, so rows and sections have to be replaced together.
 */
#include "library/downloads/CatalogPanelController.h"

#include "core/Alert.h"
#include "core/TableColumn.h"
#include "library/downloads/CatalogSourcesManager.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/PredefinedChartCatalog.h"
#include "library/downloads/PredefinedChartCatalogSection.h"
#include "library/downloads/PredefinedChartCatalogSource.h"
#include "platform/FilePanels.h"

#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace marlix {

namespace {

// The tree row's source (a PredefinedChartCatalog*, owned by the panel's sections); absent on
// a section's row.
constexpr int kCatalogRole = Qt::UserRole + 1;

QString localized(const char* key)
{
    // Read as UTF-8 because a key may hold characters outside ASCII, such as the ellipsis in
    // "Choose…".
    return Alert::localizedStringWithKey(QString::fromUtf8(key));
}

} // namespace

CatalogPanelController::CatalogPanelController(std::shared_ptr<DownloadManagerCatalog> catalog, QString baseChartsPath,
                                               CatalogSourcesManager* sources, QWidget* parent)
    : catalogBeforeEditing_(std::move(catalog))
    , baseChartsPath_(std::move(baseChartsPath))
    , sources_(sources)
{
    buildWindow(parent);
}

CatalogPanelController::~CatalogPanelController()
{
    // Takes the tabs, fields and buttons with it as Qt children. The tree's model is a child of
    // this controller instead, so it goes later, after the view that uses it.
    delete window_.data();
}

void CatalogPanelController::buildWindow(QWidget* parent)
{
    window_ = new QDialog(parent);
    window_->setObjectName(QStringLiteral("catalogPanel"));
    window_->setWindowModality(Qt::ApplicationModal);
    window_->setMinimumSize(460, 380);

    // Widgets created without a parent from here on get one when they are added to a tab or to the
    // window's layout, so none of them is deleted by hand.
    catalogTabView_ = new QTabWidget;
    catalogTabView_->setObjectName(QStringLiteral("catalogTabView"));

    predefinedModel_ = new QStandardItemModel(this);
    predefinedModel_->setColumnCount(1);
    predefinedModel_->setHorizontalHeaderLabels({localized("Name")});
    predefinedModel_->setHeaderData(0, Qt::Horizontal, QStringLiteral("name"), ColumnIdentifierRole);
    predefinedCatalogsOutlineView_ = new QTreeView;
    predefinedCatalogsOutlineView_->setObjectName(QStringLiteral("predefinedCatalogsOutlineView"));
    predefinedCatalogsOutlineView_->setModel(predefinedModel_);
    predefinedCatalogsOutlineView_->setHeaderHidden(true);
    predefinedCatalogsOutlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    predefinedCatalogsOutlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order of the two addTab calls must match PredefinedTab and CustomTab, since selectedTab
    // returns the bare index.
    catalogTabView_->addTab(predefinedCatalogsOutlineView_, localized("Predefined"));

    auto* custom = new QWidget;
    auto* customForm = new QFormLayout(custom);
    customCatalogNameTextField_ = new QLineEdit;
    customCatalogNameTextField_->setObjectName(QStringLiteral("customCatalogNameTextField"));
    customCatalogURLTextField_ = new QLineEdit;
    customCatalogURLTextField_->setObjectName(QStringLiteral("customCatalogURLTextField"));
    customCatalogURLTextField_->setPlaceholderText(QStringLiteral("https://"));
    customForm->addRow(localized("Name:"), customCatalogNameTextField_);
    customForm->addRow(localized("Catalog URL:"), customCatalogURLTextField_);
    catalogTabView_->addTab(custom, localized("Custom"));

    catalogDirectoryTextField_ = new QLineEdit;
    catalogDirectoryTextField_->setObjectName(QStringLiteral("catalogDirectoryTextField"));
    selectFolderButton_ = new QPushButton(localized("Choose…"));
    selectFolderButton_->setObjectName(QStringLiteral("selectFolderButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus
    // would take the Enter key from OK.
    selectFolderButton_->setAutoDefault(false);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(localized("Folder:")));
    folderRow->addWidget(catalogDirectoryTextField_, 1);
    folderRow->addWidget(selectFolderButton_);

    cancelButton_ = new QPushButton(localized("Cancel"));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);
    okButton_ = new QPushButton(localized("OK"));
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);

    auto* layout = new QVBoxLayout(window_);
    layout->addWidget(catalogTabView_, 1);
    layout->addLayout(folderRow);
    layout->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, &CatalogPanelController::onOK);
    connect(cancelButton_, &QPushButton::clicked, this, &CatalogPanelController::onCancel);
    connect(selectFolderButton_, &QPushButton::clicked, this, &CatalogPanelController::onSelectFolder);
    // textChanged also fires for setText, unlike textEdited, so fields filled by code refresh the
    // OK button too.
    for (QLineEdit* field : {customCatalogNameTextField_, customCatalogURLTextField_, catalogDirectoryTextField_})
        connect(field, &QLineEdit::textChanged, this, &CatalogPanelController::updateOkButtonState);
    connect(catalogTabView_, &QTabWidget::currentChanged, this, &CatalogPanelController::updateOkButtonState);
    // Has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(predefinedCatalogsOutlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CatalogPanelController::outlineViewSelectionDidChange);
}

void CatalogPanelController::windowDidLoad()
{
    catalogTabView_->setCurrentIndex(editing() ? CustomTab : PredefinedTab);
    // A source being edited keeps its folder: the field and the chooser are both off, and
    // outlineViewSelectionDidChange leaves the text alone as well.
    catalogDirectoryTextField_->setEnabled(!editing());
    selectFolderButton_->setEnabled(!editing());
    if (editing()) {
        predefinedCatalogsOutlineView_->setEnabled(false);
        customCatalogNameTextField_->setText(catalogBeforeEditing_->name());
        customCatalogURLTextField_->setText(catalogBeforeEditing_->url());
        catalogDirectoryTextField_->setText(catalogBeforeEditing_->directory());
        window_->setWindowTitle(localized("Edit Catalog Source"));
    } else {
        catalogDirectoryTextField_->setText(baseChartsPath_);
        window_->setWindowTitle(localized("Add Catalog Source"));
    }
    reloadPredefinedCatalogs();
    // Called outright because setText emits nothing when the text stays the same, as with an empty
    // base path in a new dialog.
    updateOkButtonState();
    window_->adjustSize();
}

std::shared_ptr<DownloadManagerCatalog> CatalogPanelController::showModal()
{
    windowDidLoad();
    // QDialog centres itself over its parent (or the screen) as it shows.
    window_->exec();
    // Null covers both a cancelled dialog and an edit confirmed without a change, so the caller
    // has nothing to store in either case.
    return catalogToSave_;
}

void CatalogPanelController::reloadPredefinedCatalogs()
{
    CatalogSourcesManager* sources = sources_ ? sources_ : CatalogSourcesManager::sharedManager();
    const auto list = sources->catalogSources();
    // The rows go first, while the catalogues they point to still exist; clearing the sections may
    // destroy those.
    predefinedModel_->removeRows(0, predefinedModel_->rowCount());
    predefinedCatalogSections_.clear();
    // The panel keeps its own copy of the section list, so the addresses in the rows stay valid
    // after the local list is gone. Without a list the tree stays empty.
    if (list)
        predefinedCatalogSections_ = list->sections();
    for (const auto& section : predefinedCatalogSections_)
        addSection(predefinedModel_->invisibleRootItem(), *section);
}

void CatalogPanelController::addSection(QStandardItem* parent, const PredefinedChartCatalogSection& section)
{
    auto* row = new QStandardItem(section.name());
    row->setEditable(false);
    parent->appendRow(row);
    // Recurses depth first, so nested sections appear above the catalogues of the same section. A
    // section's row gets no kCatalogRole, which is how selectedItem tells it from a catalogue.
    for (const auto& nested : section.sections())
        addSection(row, *nested);
    for (const auto& catalog : section.catalogs()) {
        auto* leaf = new QStandardItem(catalog->name());
        leaf->setEditable(false);
        // Stores the address as a number, without ownership; selectedItem casts it back to the
        // same type.
        leaf->setData(QVariant::fromValue(quintptr(catalog.get())), kCatalogRole);
        row->appendRow(leaf);
    }
}

int CatalogPanelController::selectedTab() const
{
    return catalogTabView_->currentIndex();
}

const PredefinedChartCatalog* CatalogPanelController::selectedItem() const
{
    const QModelIndexList rows = predefinedCatalogsOutlineView_->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return nullptr;
    // A section's row has no data under this role, so selecting one gives null just as selecting
    // nothing does.
    const QVariant pointer = rows.front().data(kCatalogRole);
    return pointer.isValid() ? reinterpret_cast<const PredefinedChartCatalog*>(pointer.value<quintptr>()) : nullptr;
}

void CatalogPanelController::outlineViewSelectionDidChange()
{
    // With a section's row or no selection, the fields keep the text of the last pick.
    if (const PredefinedChartCatalog* catalog = selectedItem()) {
        customCatalogNameTextField_->setText(catalog->name());
        customCatalogURLTextField_->setText(catalog->url());
        if (!editing())
            catalogDirectoryTextField_->setText(resolvedDirectory(catalog->directory(), baseChartsPath_));
    }
    // Needed besides the fields' own signals: moving from a catalogue to a section changes no
    // text, yet must turn OK off on the predefined tab.
    updateOkButtonState();
}

QString CatalogPanelController::resolvedDirectory(const QString& directory, const QString& baseChartsPath)
{
    // QString::replace works in place, hence the copy. It swaps every occurrence: the placeholder
    // followed by "/north", with the base "/home/u/charts", becomes "/home/u/charts/north". A
    // directory without the placeholder comes back unchanged.
    QString resolved = directory;
    return resolved.replace(QLatin1String(kUserDataPlaceholder), baseChartsPath);
}

void CatalogPanelController::updateOkButtonState()
{
    const bool hasFolder = !catalogDirectoryTextField_->text().isEmpty();
    bool enabled = false;
    if (selectedTab() == PredefinedTab) {
        // The name and URL of the picked catalogue are not tested here; onOK tests them before it
        // makes a result.
        enabled = selectedItem() != nullptr && hasFolder;
    } else {
        const QUrl url(customCatalogURLTextField_->text(), QUrl::StrictMode);
        // Scheme and host are asked for separately because a URL can be valid without them: a bare
        // file name has no scheme, and a file URL to a local path has no host. Neither enables OK.
        // The scheme is not limited to the https of the placeholder text.
        enabled = hasFolder && !customCatalogNameTextField_->text().isEmpty() && url.isValid() &&
                  !url.scheme().isEmpty() && !url.host().isEmpty();
    }
    okButton_->setEnabled(enabled);
}

void CatalogPanelController::onSelectFolder()
{
    QFileDialog panel(window_);
    panel.setObjectName(QStringLiteral("catalogFolderPanel"));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setFileMode(QFileDialog::Directory);
    panel.setWindowTitle(localized("Choose catalog directory"));
    panel.setLabelText(QFileDialog::Accept, localized("Select folder"));
    setPanelFolder(panel, catalogDirectoryTextField_->text());
    const QStringList chosen = runFilePanel(panel);
    // An empty list means the chooser was dismissed, and the folder text stays as it was.
    if (chosen.isEmpty())
        return;
    catalogDirectoryTextField_->setText(chosen.front());
}

void CatalogPanelController::onOK()
{
    QString name;
    QString url;
    bool picked = false;
    // On the predefined tab the values come from the catalogue itself, not from the custom fields,
    // so text typed there after picking a row does not count.
    if (selectedTab() == CustomTab) {
        name = customCatalogNameTextField_->text();
        url = customCatalogURLTextField_->text();
        picked = true;
    } else if (const PredefinedChartCatalog* catalog = selectedItem()) {
        name = catalog->name();
        url = catalog->url();
        picked = true;
    }
    const QString directory = catalogDirectoryTextField_->text();
    // Repeats the emptiness tests of the button state, and picked covers a predefined tab with no
    // catalogue selected.
    if (picked && !name.isEmpty() && !url.isEmpty() && !directory.isEmpty()) {
        // The editing test comes first so that catalogBeforeEditing_ is read only when there is an
        // entry to compare with. Renaming "A" to "B" makes a new object with the same URL and
        // folder; pressing OK on untouched fields makes none.
        const bool changed = !editing() || name != catalogBeforeEditing_->name() ||
                             url != catalogBeforeEditing_->url() || directory != catalogBeforeEditing_->directory();
        if (changed)
            catalogToSave_ = std::make_shared<DownloadManagerCatalog>(name, url, directory);
    }
    // The dialog closes even when no result was made; the caller learns that from the null
    // pointer.
    window_->accept();
}

void CatalogPanelController::onCancel()
{
    // Drops a result left from an earlier run of the same panel, so that showModal returns null
    // after a cancel.
    catalogToSave_.reset();
    window_->reject();
}

} // namespace marlix
