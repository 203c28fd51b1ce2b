#include "ShellBrowser.h"

#include "DravikCommonMessages.h"
#include "WideUtils.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QString standardFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

struct ImageList {
    QFileIconProvider provider;
    QList<QIcon> icons;
    QHash<QString, int> byKey;
};

ImageList& imageList()
{
    static ImageList list;
    return list;
}

// Icons of a theme have a name; others are told apart by their pixels.
QString iconKey(const QIcon& icon)
{
    if (!icon.name().isEmpty())
        return QStringLiteral("name:") + icon.name();
    const QImage image = icon.pixmap(16, 16).toImage();
    const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return QStringLiteral("image:") + QString::fromLatin1(QCryptographicHash::hash(bits, QCryptographicHash::Sha1).toHex());
}

} // namespace

int TShellBrowser::SystemImageIndex(const QString& path)
{
    ImageList& list = imageList();
    const QIcon icon = list.provider.icon(QFileInfo(path));
    if (icon.isNull())
        return -1;
    const QString key = iconKey(icon);
    if (const auto it = list.byKey.constFind(key); it != list.byKey.constEnd())
        return *it;
    list.icons.append(icon);
    list.byKey.insert(key, int(list.icons.size() - 1));
    return int(list.icons.size() - 1);
}

QIcon TShellBrowser::SystemImage(int index)
{
    const ImageList& list = imageList();
    return index >= 0 && index < list.icons.size() ? list.icons.at(index) : QIcon();
}

TShellBrowser::TShellBrowser(QObject* owner) : QObject(owner) {}

QString TShellBrowser::TranslatedTitle(const QString& text)
{
    return TranslateMessage(QStringLiteral("WT-") + UpperCaseAZ(text), text);
}

QString TShellBrowser::DomainRoot(TShellDomain domain)
{
    QString root;
    switch (domain) {
    case sdDesktop:
    case sdDrives:
        root = QStringLiteral("/");
        break;
    case sdMyDocuments:
        root = standardFolder(QStandardPaths::DocumentsLocation);
        break;
    case sdPrograms:
    case sdStartMenu:
        root = standardFolder(QStandardPaths::ApplicationsLocation);
        break;
    case sdFonts:
        root = standardFolder(QStandardPaths::FontsLocation);
        break;
    case sdStartup:
        root = standardFolder(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
        break;
    case sdRecycleBin:
        root = standardFolder(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
        break;
    default:
        break;
    }
    if (root.isEmpty() || !QDir(root).exists())
        root = QDir::homePath();
    return root;
}

bool TShellBrowser::Execute()
{
    folderPath_.clear();
    imageIndex_ = -1;

    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ShellBrowserDialog"));
    dialog.setWindowTitle(TranslatedTitle(WindowTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(TranslatedTitle(LabelTitle), &dialog);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setWordWrap(true);
    // Folder names and titles are shown as they are, never read as markup.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);

    auto* model = new QFileSystemModel(&dialog);
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (Options & BrowseFiles)
        filters |= QDir::Files;
    model->setFilter(filters);
    const QString root = DomainRoot(Domain);
    model->setRootPath(root);

    auto* tree = new QTreeView(&dialog);
    tree->setObjectName(QStringLiteral("tvFolders"));
    tree->setModel(model);
    tree->setRootIndex(model->index(root));
    tree->setHeaderHidden(true);
    for (int column = 1; column < model->columnCount(); ++column)
        tree->hideColumn(column);
    layout->addWidget(tree);

    QLabel* status = nullptr;
    if (Options & IncludeStatusText) {
        status = new QLabel(&dialog);
        status->setObjectName(QStringLiteral("lblStatus"));
        status->setFont(QApplication::font());
        status->setTextFormat(Qt::PlainText);
        layout->addWidget(status);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("ButtonBox"));
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto selectionChanged = [&](const QModelIndex& current) {
        QString newFolder = current.isValid() ? QDir::toNativeSeparators(model->filePath(current)) : QString();
        bool accept = true;
        if (OnSelectionChanged)
            OnSelectionChanged(this, newFolder, accept);
        // The option is the browser's own rule, whatever the handler says.
        if ((Options & FileSystemDirsOnly) && current.isValid() && !model->isDir(current))
            accept = false;
        if (status) {
            // Measured with the program's font, as the label shows it.
            const QFontMetrics metrics(status->font());
            status->setText(metrics.elidedText(newFolder, Qt::ElideMiddle, std::max(status->width(), 1)));
            status->setToolTip(newFolder);
        }
        ok->setEnabled(accept);
    };
    // Until the user picks an item the tree's root is the selection, as the
    // root of the shell's browser was.
    const QModelIndex rootIndex = model->index(root);
    auto chosenIndex = [&] { return tree->currentIndex().isValid() ? tree->currentIndex() : rootIndex; };

    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                     [&](const QModelIndex& current, const QModelIndex&) { selectionChanged(current); });

    dialog.resize(360, 420);
    layout->activate();
    if (Centred) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = dialog.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            dialog.move(frame.topLeft());
        }
    }
    if (!StartDirectory.isEmpty()) {
        const QModelIndex start = model->index(QDir::fromNativeSeparators(StartDirectory));
        if (start.isValid()) {
            for (QModelIndex above = start.parent(); above.isValid(); above = above.parent())
                tree->expand(above);
            tree->setCurrentIndex(start);
            tree->scrollTo(start);
            // The model lists folders on a thread of its own and sorts them
            // after: the rows above the start folder arrive later and push it
            // out of view, so while it is still the one chosen each new row
            // above it, and each sort, scrolls it back.
            const QPersistentModelIndex kept(start);
            const QString startPath = model->filePath(start);
            // The view lays the new rows out after the model's signal: the
            // scroll waits for that.
            auto keepInView = [tree, kept] {
                QTimer::singleShot(0, tree, [tree, kept] {
                    if (kept.isValid() && tree->currentIndex() == QModelIndex(kept))
                        tree->scrollTo(kept);
                });
            };
            QObject::connect(model, &QAbstractItemModel::rowsInserted, tree,
                             [model, startPath, keepInView](const QModelIndex& parent, int, int) {
                                 QString folder = model->filePath(parent);
                                 if (!folder.endsWith(QLatin1Char('/')))
                                     folder += QLatin1Char('/');
                                 if (startPath.startsWith(folder))
                                     keepInView();
                             });
            QObject::connect(model, &QAbstractItemModel::layoutChanged, tree, keepInView);
        }
    }
    // The root is current (though not shown as an item), so that the tree
    // does not pick its first item on its own when it gets the focus.
    if (!tree->currentIndex().isValid())
        tree->setCurrentIndex(rootIndex);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QModelIndex chosen = chosenIndex();
    if (!chosen.isValid())
        return false;
    if ((Options & FileSystemDirsOnly) && !model->isDir(chosen))
        return false;
    folderPath_ = QDir::toNativeSeparators(model->filePath(chosen));
    if (folderPath_.isEmpty())
        return false;
    imageIndex_ = SystemImageIndex(model->filePath(chosen));
    return true;
}
