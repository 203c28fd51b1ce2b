#include "VornFilePropDialog.h"

#include "DravikCommonMessages.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "OracleSession.h"
#include "Translations.h"
#include "Vorn.h"
#include "VornManager.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool sameText(const QString& a, const QString& b) { return QString::localeAwareCompare(a.toLower(), b.toLower()) == 0; }

QString longDateTime(TDateTime value) { return value == 0 ? QString() : FormatDateTime(QStringLiteral("dddddd, tt"), value); }

QLabel* plainLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Texts from the server are never markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

QString VornPropSizeText(int64_t bytes)
{
    if (bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" bytes");
    const double kb = std::nearbyint(double(bytes) / 1024.0);
    return QString::number(int64_t(kb)) + QStringLiteral(" KB (") + QString::number(bytes) + QStringLiteral(" bytes)");
}

TVornFilePropDialogFrm::TVornFilePropDialogFrm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("VornFilePropDialogFrm"));
    setWindowTitle(TranslateMessage(QStringLiteral("WT-PROPERTIES"), QStringLiteral("Properties")));
    buildForm();
    if (LanguageFile)
        LanguageFile->TranslateForm(this);
}

void TVornFilePropDialogFrm::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* page = new QWidget(PageControl);
    page->setObjectName(QStringLiteral("tsGeneral"));
    PageControl->addTab(page, QStringLiteral("General"));
    outer->addWidget(PageControl);
    auto* grid = new QGridLayout(page);
    int row = 0;
    auto line = [&] {
        auto* f = new QFrame(page);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        grid->addWidget(f, row++, 0, 1, 2);
    };
    auto pair = [&](QLabel*& caption, const char* captionName, const QString& text, QLabel*& value,
                    const char* valueName) {
        caption = new QLabel(text, page);
        caption->setObjectName(QString::fromLatin1(captionName));
        value = plainLabel(page, valueName);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row++, 1);
    };
    imgFile = plainLabel(page, "imgFile");
    imgDir = plainLabel(page, "imgDir");
    imgDir->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    edtName = new QLineEdit(page);
    edtName->setObjectName(QStringLiteral("edtName"));
    auto* icons = new QHBoxLayout;
    icons->addWidget(imgFile);
    icons->addWidget(imgDir);
    grid->addLayout(icons, row, 0);
    grid->addWidget(edtName, row++, 1);
    line();
    pair(TypeLabel, "TypeLabel", QStringLiteral("Type of file:"), lblType, "lblType");
    pair(VORNLabel, "VORNLabel", QStringLiteral("VORN:"), lblLocation, "lblLocation");
    pair(LocationLabel, "LocationLabel", QStringLiteral("Location:"), lblLocalPath, "lblLocalPath");
    pair(SizeLabel, "SizeLabel", QStringLiteral("Size:"), lblSize, "lblSize");
    line();
    pair(CreateByLabel, "CreateByLabel", QStringLiteral("Created by:"), lblCreatedBy, "lblCreatedBy");
    pair(DateCreatedLabel, "DateCreatedLabel", QStringLiteral("Date created:"), lblDateCreated, "lblDateCreated");
    pair(ModifiedByLabel, "ModifiedByLabel", QStringLiteral("Modified by:"), lblModifiedBy, "lblModifiedBy");
    pair(DateModifiedLabel, "DateModifiedLabel", QStringLiteral("Date modified:"), lblDateModified, "lblDateModified");
    line();
    AttributesLabel = new QLabel(QStringLiteral("Attributes:"), page);
    AttributesLabel->setObjectName(QStringLiteral("AttributesLabel"));
    auto* boxes = new QHBoxLayout;
    cbReadOnly = new QCheckBox(QStringLiteral("&Read-only"), page);
    cbReadOnly->setObjectName(QStringLiteral("cbReadOnly"));
    cbCompressed = new QCheckBox(QStringLiteral("&Compressed"), page);
    cbCompressed->setObjectName(QStringLiteral("cbCompressed"));
    cbLocked = new QCheckBox(QStringLiteral("&Locked"), page);
    cbLocked->setObjectName(QStringLiteral("cbLocked"));
    boxes->addWidget(cbReadOnly);
    boxes->addWidget(cbCompressed);
    boxes->addWidget(cbLocked);
    boxes->addStretch();
    grid->addWidget(AttributesLabel, row, 0);
    grid->addLayout(boxes, row++, 1);
    pair(LockedByLabel, "LockedByLabel", QStringLiteral("Locked by:"), lblLockedBy, "lblLockedBy");
    pair(DateLockedLabel, "DateLockedLabel", QStringLiteral("Date locked:"), lblDateLocked, "lblDateLocked");
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnApply = new QPushButton(QStringLiteral("&Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setAutoDefault(false);
    btnApply->setEnabled(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    outer->addLayout(buttons);

    connect(edtName, &QLineEdit::textEdited, this, [this] { changed(); });
    for (QCheckBox* b : {cbReadOnly, cbCompressed, cbLocked})
        connect(b, &QCheckBox::toggled, this, [this] { changed(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { applyClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { okClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TVornFilePropDialogFrm::changed()
{
    if (!loading_)
        btnApply->setEnabled(true);
}

QString TVornFilePropDialogFrm::ShownName() const { return edtName->text(); }

bool TVornFilePropDialogFrm::Execute()
{
    changed_ = false;
    QString prefix, rest, locationName;
    if (!TVORNManager::SplitPath(FullPath, prefix, rest, locationName) || locationName.isEmpty() || rest.isEmpty())
        return false;
    location_ = locationName;
    itemPath_ = rest;
    if (itemPath_.endsWith(QLatin1Char('\\')))
        itemPath_.chop(1);
    if (!Manager)
        Manager = CreateVornManager();
    Load();
    exec();
    return changed_;
}

void TVornFilePropDialogFrm::Load()
{
    loading_ = true;
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done{loading_};
    TVornLocation* l = Manager->LocationByName(location_);
    TVorn* pkg = l->Connect(nullptr);
    const int cut = itemPath_.lastIndexOf(QLatin1Char('\\'));
    const QString folder = cut < 0 ? QString() : itemPath_.left(cut + 1);
    QString folderArg = folder;
    if (folderArg.endsWith(QLatin1Char('\\')))
        folderArg.chop(1);
    const QString name = itemPath_.mid(cut + 1);
    TVornDirList list;
    // The name as the mask must match only itself.
    QString mask = name;
    mask.replace(QLatin1Char('*'), QLatin1Char('?'));
    pkg->GetDir(folderArg, mask, false, list);
    while (!list.Eof() && list.Name().compare(name, Qt::CaseInsensitive) != 0)
        list.Next();
    if (list.Eof())
        throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"), QStringLiteral("Path [%1] at location [%2] not found"),
                                            {Variant(itemPath_), Variant(location_)}));
    name_ = list.Name();
    // The read ends here, so that Apply works on what the server holds then.
    l->Session->Commit();
    edtName->setText(name_);
    const bool file = list.ItemType() == u'F';
    if (file) {
        const int dot = name_.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : name_.mid(dot);
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
        lblType->setText(ext.isEmpty() || mime.isDefault() ? ext.toUpper() + QStringLiteral(" File") : mime.comment());
        QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        imgFile->setPixmap(icon.pixmap(32, 32));
    } else {
        lblType->setText(TranslateMessage(QStringLiteral("S-DIRECTORY"), QStringLiteral("Directory")));
    }
    imgFile->setVisible(file);
    imgDir->setVisible(!file);
    lblLocation->setText(location_);
    lblLocalPath->setText(folder);
    SizeLabel->setVisible(file);
    lblSize->setVisible(file);
    lblSize->setText(file ? VornPropSizeText(list.DataLength()) : QString());
    lblCreatedBy->setText(list.CreatedBy());
    lblDateCreated->setText(longDateTime(list.DateCreated()));
    lblModifiedBy->setText(list.ModifiedBy());
    lblDateModified->setText(longDateTime(list.DateModified()));
    readOnly_ = list.ReadOnly();
    compressed_ = list.Compressed();
    cbReadOnly->setChecked(readOnly_);
    cbCompressed->setChecked(compressed_);
    bool byOther = false;
    for (QWidget* w : {static_cast<QWidget*>(cbLocked), static_cast<QWidget*>(LockedByLabel),
                       static_cast<QWidget*>(lblLockedBy), static_cast<QWidget*>(DateLockedLabel),
                       static_cast<QWidget*>(lblDateLocked)})
        w->setVisible(file);
    if (file) {
        const bool locked = !list.FieldIsNullByName(QStringLiteral("LOCKED_BY"));
        const QString owner = locked ? list.LockedBy() : QString();
        locked_ = locked;
        cbLocked->setChecked(locked);
        const QString notLocked = TranslateMessage(QStringLiteral("S-VORN-NOTLOCKED"), QStringLiteral("<not locked>"));
        lblLockedBy->setText(locked ? owner : notLocked);
        lblDateLocked->setText(locked ? longDateTime(list.DateLocked()) : notLocked);
        byOther = !owner.isEmpty() && !sameText(owner, l->OsUser);
        for (QWidget* w : {static_cast<QWidget*>(cbLocked), static_cast<QWidget*>(LockedByLabel),
                           static_cast<QWidget*>(lblLockedBy), static_cast<QWidget*>(DateLockedLabel),
                           static_cast<QWidget*>(lblDateLocked)})
            w->setEnabled(!byOther);
    } else {
        locked_ = false;
        cbLocked->setChecked(false);
    }
    const bool changeable = !readOnly_ && !byOther;
    edtName->setEnabled(changeable);
    cbCompressed->setEnabled(changeable);
    cbLocked->setEnabled(file && changeable);
    cbReadOnly->setEnabled(true);
    btnApply->setEnabled(false);
}

void TVornFilePropDialogFrm::Apply()
{
    TVornLocation* l = Manager->LocationByName(location_);
    struct Finally {
        TVornLocation* l;
        bool& changed;
        ~Finally()
        {
            changed = true;
            try {
                if (l->Session)
                    l->Session->Commit();
            } catch (...) {
                // A destructor may not throw; the failure shows at the next call on the session.
            }
        }
    } finally{l, changed_};
    TVorn* pkg = l->Connect(nullptr);
    // The lock is the user's to change only when its box is shown and open.
    const bool lockOn = !cbLocked->isHidden() && cbLocked->isEnabled();
    if (readOnly_ && !cbReadOnly->isChecked())
        pkg->SetAttr(itemPath_, QStringLiteral("READ_ONLY"), QStringLiteral("N"));
    if (lockOn && locked_ && !cbLocked->isChecked())
        pkg->UnlockFile(itemPath_);
    const QString newName = edtName->text();
    if (newName != name_) {
        if (!IsSafeVornName(newName))
            throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                                {Variant(newName)}));
        pkg->Rename(itemPath_, newName);
        const int cut = itemPath_.lastIndexOf(QLatin1Char('\\'));
        itemPath_ = (cut < 0 ? QString() : itemPath_.left(cut + 1)) + newName;
        name_ = newName;
    }
    if (cbCompressed->isChecked() != compressed_)
        pkg->SetAttr(itemPath_, QStringLiteral("COMPRESSED"), cbCompressed->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    if (lockOn && !locked_ && cbLocked->isChecked())
        pkg->LockFile(itemPath_);
    if (!readOnly_ && cbReadOnly->isChecked())
        pkg->SetAttr(itemPath_, QStringLiteral("READ_ONLY"), QStringLiteral("Y"));
}

void TVornFilePropDialogFrm::showError(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    ErrorMessageW(QString(), own ? own->message() : QString::fromUtf8(e.what()));
}

void TVornFilePropDialogFrm::applyClick()
{
    try {
        Apply();
    } catch (const EAbort&) {
        // An abort was the user's choice: nothing to say.
    } catch (const std::exception& e) {
        showError(e);
    }
    try {
        Load();
    } catch (const EAbort&) {
        // An abort was the user's choice: nothing to say.
    } catch (const std::exception& e) {
        showError(e);
    }
}

void TVornFilePropDialogFrm::okClick()
{
    if (btnApply->isEnabled()) {
        try {
            Apply();
        } catch (const EAbort&) {
            // An abort was the user's choice: nothing to say.
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    accept();
}
