#include "MRU.h"

#include "Component.h"
#include "Letters.h"
#include "Registry.h"

#include <QAction>

namespace {

// Equal texts when only the letters a to z differ in case, as the class
// library's CompareText compared them; other letters must match exactly.
bool sameTextAscii(const QString& a, const QString& b) { return plat::sameTextAZ(a, b); }

// The stored tag text: empty gives 0, anything that is not a decimal
// integer -1.
int tagFromText(const QString& text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int tag = text.toInt(&ok, 10);
    return ok ? tag : -1;
}

} // namespace

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent)
{
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (OnPopup)
            OnPopup(this);
    });
}

TMRUList::TMRUList(TPopupMenu* menu, const QString& keyPath, int maximum)
    : menu_(menu), maximum_(maximum), key_(keyPath)
{
    if (menu) {
        // The handler is taken as it is now, as the menu items of the class
        // library copied it; a later change of OnPopup does not reach them.
        const TNotifyEvent handler = menu->OnPopup;
        for (int i = 0; i < maximum_; ++i) {
            auto* item = new QAction(menu);
            plat::setTag(item, i);
            item->setVisible(false);
            if (handler)
                QObject::connect(item, &QAction::triggered, item, [handler, item] { handler(item); });
            menu->addAction(item);
            items_.append(item);
        }
    }
    if (!key_.isEmpty())
        Load();
}

TMRUList::~TMRUList()
{
    // Each value is a registry write of its own, under the registry's lock
    // and saved at once: an unchanged list is not written again.
    if (key_.isEmpty() || entries_ == stored_)
        return;
    // A list that cannot be written is lost for the next run, but closing
    // the window must not fail over it.
    try {
        Save();
    } catch (const std::exception&) {
        // The list is lost for the next run; the window closes all the same.
    }
}

void TMRUList::Load()
{
    entries_.clear();
    plat::TRegistry reg(KEY_READ);
    reg.SetRootKey(plat::RegRoot::CurrentUser);
    const bool opened = reg.OpenKeyReadOnly(key_);
    if (opened) {
        for (int n = 0; n < maximum_; ++n) {
            const QString name = QString::number(n);
            if (!reg.ValueExists(name))
                continue;
            // A value of another type than text is read as missing (entry)
            // or as no number (tag), so that a damaged key cannot stop the
            // main window from starting.
            Entry e;
            try {
                e.text = reg.ReadString(name);
            } catch (const ERegistryException&) {
                continue;
            }
            try {
                e.tag = tagFromText(reg.ReadString(QLatin1Char('t') + name));
            } catch (const ERegistryException&) {
                e.tag = -1;
            }
            entries_.append(e);
        }
    }
    // Kept only when the key holds the list just as Save writes it: a key
    // with gaps, stray values or tags that are no numbers is written anew.
    stored_.reset();
    if (opened ? inSavedForm(reg) : entries_.isEmpty())
        stored_ = entries_;
    RefreshMenu();
}

bool TMRUList::inSavedForm(plat::TRegistry& reg) const
{
    try {
        int values = 0;
        for (int n = 0; n < entries_.size(); ++n) {
            const QString name = QString::number(n);
            const QString tag = QLatin1Char('t') + name;
            if (!reg.ValueExists(name) || reg.ReadString(name) != entries_[n].text)
                return false;
            if (entries_[n].tag == 0 ? reg.ValueExists(tag) : reg.ReadString(tag) != QString::number(entries_[n].tag))
                return false;
            values += entries_[n].tag == 0 ? 1 : 2;
        }
        return reg.GetValueNames().size() == values;
    } catch (const ERegistryException&) {
        return false;
    }
}

bool TMRUList::Save() const
{
    plat::TRegistry reg;
    reg.SetRootKey(plat::RegRoot::CurrentUser);
    reg.DeleteKey(key_);
    if (!reg.OpenKey(key_, true))
        return false;
    try {
        for (int n = 0; n < entries_.size(); ++n) {
            const QString name = QString::number(n);
            reg.WriteString(name, entries_[n].text);
            if (entries_[n].tag != 0)
                reg.WriteString(QLatin1Char('t') + name, QString::number(entries_[n].tag));
        }
    } catch (const ERegistryException&) {
        reg.CloseKey();
        return false;
    }
    reg.CloseKey();
    stored_ = entries_;
    return true;
}

void TMRUList::Add(const QString& fileName, const QString& prefix, int tag)
{
    const QString text = prefix.isEmpty() ? fileName : QLatin1Char('[') + prefix + QLatin1Char(']') + fileName;
    const int searched = std::min(int(entries_.size()), std::max(maximum_, 0));
    for (int i = 0; i < searched; ++i) {
        if (sameTextAscii(entries_[i].text, text)) {
            entries_.removeAt(i);
            break;
        }
    }
    entries_.prepend(Entry{text, tag});
    while (entries_.size() > std::max(maximum_, 0))
        entries_.removeLast();
    RefreshMenu();
}

bool TMRUList::GetEntry(int index, QString& prefix, int& tag, QString& fileName) const
{
    prefix.clear();
    fileName.clear();
    if (index < 0 || index == 999)
        return false;
    tag = -1;
    if (index >= entries_.size())
        return false;
    tag = entries_[index].tag;
    SplitEntry(entries_[index].text, &prefix, &fileName);
    return true;
}

bool TMRUList::SplitEntry(const QString& entryText, QString* prefix, QString* fileName)
{
    if (entryText.startsWith(QLatin1Char('['))) {
        int depth = 0;
        for (qsizetype i = 0; i < entryText.size(); ++i) {
            const QChar c = entryText.at(i);
            if (c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(']') && --depth == 0) {
                if (prefix)
                    *prefix = entryText.mid(1, i - 1);
                if (fileName)
                    *fileName = entryText.mid(i + 1);
                return true;
            }
        }
    }
    if (prefix)
        prefix->clear();
    if (fileName)
        *fileName = entryText;
    return false;
}

QString TMRUList::DisplayText(const QString& entryText)
{
    QString prefix, fileName;
    SplitEntry(entryText, &prefix, &fileName);
    const qsizetype colon = prefix.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return fileName;
    return prefix.mid(colon + 1) + QStringLiteral(" - ") + fileName;
}

void TMRUList::RefreshMenu()
{
    for (int i = 0; i < items_.size(); ++i) {
        QAction* item = items_[i];
        if (!item)
            continue;
        const bool used = i < entries_.size();
        item->setVisible(used);
        item->setText(used ? DisplayText(entries_[i].text) : QString());
    }
}
