#include "VornBrowser.h"

#include "AnyFile.h"
#include "DravikCommonMessages.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "OracleSession.h"
#include "Vorn.h"
#include "VornManager.h"

#include <QMimeDatabase>

#include <cmath>
#include <utility>

namespace {

QString extensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString yes(bool on) { return on ? QStringLiteral("Yes") : QString(); }

Exception badPath(const QString& path)
{
    return Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"), {Variant(path)}));
}

Exception notFound(const QString& path, const QString& location)
{
    return Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"),
                                         QStringLiteral("Path [%1] at location [%2] not found"),
                                         {Variant(path), Variant(location)}));
}

} // namespace

const QString VornRoot = QStringLiteral("vorn:\\");

bool SameVornName(const QString& a, const QString& b) { return QString::localeAwareCompare(a.toLower(), b.toLower()) == 0; }

QString VornFolderPart(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString VornNamePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1); }

QString QuoteIfBlank(const QString& name)
{
    return name.contains(QLatin1Char(' ')) ? QLatin1Char('"') + name + QLatin1Char('"') : name;
}

QStringList SplitQuotedNames(const QString& text)
{
    QStringList names;
    QString current;
    bool quoted = false, any = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any || !current.isEmpty())
                names << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        names << current;
    names.removeAll(QString());
    return names;
}

QString VornListSizeText(int64_t bytes)
{
    if (bytes < 512)
        return QString::number(bytes) + QStringLiteral(" b");
    // Tenths of a kilobyte, halves to even (the default rounding mode).
    const double tenths = std::nearbyint(double(bytes) * 10.0 / 1024.0);
    return FloatToStr(tenths / 10.0) + QStringLiteral(" Kb");
}

// ---- the place ----------------------------------------------------------------------------

QString TVornBrowser::CurrentFullPath() const
{
    QString p = VornRoot;
    for (const QString& entry : path_)
        p = JoinVornPath(p, entry);
    return p;
}

QString TVornBrowser::CurrentItemPath() const
{
    QString p;
    for (int i = 1; i < path_.size(); ++i)
        p = JoinVornPath(p, path_[i]);
    return p;
}

QString TVornBrowser::CurrentLocation() const { return path_.isEmpty() ? QString() : path_.first(); }

void TVornBrowser::applyItemPath(const QString& itemPath, const QString& locationName)
{
    const QStringList saved = path_;
    try {
        const QStringList pieces = itemPath.split(QLatin1Char('\\'));
        for (int i = 0; i < pieces.size(); ++i) {
            const QString& piece = pieces[i];
            if ((piece.isEmpty() && i == pieces.size() - 1) || piece == u".")
                continue;
            if (piece == u"..") {
                if (path_.isEmpty())
                    throw notFound(itemPath, locationName);
                path_.removeLast();
                continue;
            }
            if (!IsSafeVornName(piece))
                throw notFound(itemPath, locationName);
            path_ << piece;
        }
    } catch (...) {
        path_ = saved;
        throw;
    }
}

void TVornBrowser::Navigate(const QString& target, bool recordHistory)
{
    const QString remembered = recordHistory ? CurrentFullPath() : QString();
    if (target.compare(QLatin1String("vorn:"), Qt::CaseInsensitive) == 0 ||
        target.compare(QLatin1String("vorn:\\"), Qt::CaseInsensitive) == 0) {
        GoToLocations();
    } else {
        navigateTo(target);
    }
    if (recordHistory && !remembered.isEmpty())
        history_ << remembered;
}

void TVornBrowser::navigateTo(const QString& target)
{
    QString prefix, rest, locationName;
    if (TVORNManager::SplitPath(target, prefix, rest, locationName)) {
        const QStringList saved = path_;
        path_.clear();
        if (!locationName.isEmpty()) {
            if (!IsSafeVornName(locationName)) {
                path_ = saved;
                throw badPath(target);
            }
            path_ << locationName;
        }
        try {
            applyItemPath(rest, locationName);
        } catch (...) {
            path_ = saved;
            throw;
        }
    } else if (!prefix.isEmpty() && target.contains(QLatin1Char(':'))) {
        throw badPath(target);
    } else {
        applyItemPath(target, CurrentLocation());
    }
}

void TVornBrowser::GoToLocations()
{
    path_.clear();
    history_.clear();
}

bool TVornBrowser::GoBack()
{
    if (history_.isEmpty())
        return false;
    const QString last = history_.last();
    struct Pop {
        QStringList& h;
        ~Pop()
        {
            if (!h.isEmpty())
                h.removeLast();
        }
    } pop{history_};
    Navigate(last, false);
    return true;
}

bool TVornBrowser::GoUp()
{
    if (path_.isEmpty())
        return false;
    Navigate(QStringLiteral(".."), true);
    return true;
}

QString TVornBrowser::ItemPath(const QString& name) const
{
    if (!IsSafeVornName(name))
        throw badPath(name);
    return JoinVornPath(CurrentItemPath(), name);
}

void TVornBrowser::Reset()
{
    path_.clear();
    history_.clear();
    clipboard_.clear();
    clipboardLocation_.clear();
}

// ---- the filter ---------------------------------------------------------------------------

void TVornBrowser::SetFilter(const QString& filter, int filterIndex)
{
    filterParts_ = filter.isEmpty() ? QStringList() : filter.split(QLatin1Char('|'));
    const int descriptions = int(filterParts_.size() + 1) / 2;
    if (filterIndex >= 1 && filterIndex <= descriptions && 2 * filterIndex - 1 < filterParts_.size()) {
        mask_ = filterParts_[2 * filterIndex - 1];
        filterType_ = filterIndex - 1;
    } else {
        mask_ = QStringLiteral("*");
        filterType_ = -1;
    }
}

QStringList TVornBrowser::FilterDescriptions() const
{
    QStringList out;
    for (int i = 0; i < filterParts_.size(); i += 2)
        out << filterParts_[i];
    return out;
}

void TVornBrowser::ChooseFilterType(int index)
{
    const int part = 2 * index + 1;
    if (part < filterParts_.size())
        mask_ = filterParts_[part];
    filterType_ = index;
}

// ---- the listing --------------------------------------------------------------------------

TVornLocation* TVornBrowser::Location(const QString& name)
{
    TVornLocation* l = Manager->LocationByName(name);
    l->Connect(Logon);
    return l;
}

int TVornBrowser::FilePicture(const QString& fileName, QString& typeName)
{
    const QString ext = extensionOf(fileName);
    for (int i = 0; i < fileTypes_.size(); ++i) {
        if (fileTypes_[i].Extension.compare(ext, Qt::CaseInsensitive) == 0) {
            typeName = fileTypes_[i].TypeName;
            return 3 + i;
        }
    }
    // By the extension alone: the file is on the server, not here.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    if (ext.isEmpty() || mime.isDefault())
        typeName = ext.toUpper() + QStringLiteral(" File");
    else
        typeName = mime.comment();
    fileTypes_.append({ext, typeName, mime.iconName(), mime.genericIconName()});
    return 3 + int(fileTypes_.size()) - 1;
}

std::vector<TVornListEntry> TVornBrowser::List()
{
    std::vector<TVornListEntry> entries;
    if (path_.isEmpty()) {
        for (int i = 0; i < Manager->Count(); ++i) {
            const TVornLocation* l = Manager->Items(i);
            TVornListEntry e;
            e.Name = l->Name;
            e.Kind = vkLocation;
            e.Picture = 0;
            e.Cells = {QStringLiteral("Location"), l->Database, l->Schema, l->User};
            entries.push_back(std::move(e));
        }
        return entries;
    }
    TVornLocation* location = CurrentLocationObject();
    TVornDirList list;
    location->Package->GetDir(CurrentItemPath(), mask_, true, list);
    for (; !list.Eof(); list.Next()) {
        TVornListEntry e;
        e.Name = list.Name();
        // A name that would lead elsewhere once joined is not offered.
        if (!IsSafeVornName(e.Name))
            continue;
        const bool file = list.ItemType() == u'F';
        e.Kind = file ? vkFile : vkFolder;
        QString type;
        if (file)
            e.Picture = FilePicture(e.Name, type);
        else {
            e.Picture = 1;
            type = TranslateMessage(QStringLiteral("S-DIRECTORY"), QStringLiteral("Directory"));
        }
        const bool locked = file && !list.FieldIsNullByName(QStringLiteral("LOCKED_BY"));
        e.ReadOnly = list.ReadOnly();
        e.LockedBy = locked ? list.LockedBy() : QString();
        e.Cells = {type,
                   list.CreatedBy(),
                   list.DateCreated() == 0 ? QString() : DateTimeToStr(list.DateCreated()),
                   list.ModifiedBy(),
                   list.DateModified() == 0 ? QString() : DateTimeToStr(list.DateModified()),
                   yes(list.ReadOnly()),
                   yes(list.Compressed()),
                   file ? VornListSizeText(list.DataLength()) : QString(),
                   e.LockedBy,
                   locked ? DateTimeToStr(list.DateLocked()) : QString()};
        entries.push_back(std::move(e));
    }
    // The listing ends its read: a refresh or the next command sees the
    // server as it is then, with other users' changes.
    location->Session->Commit();
    return entries;
}

QList<TVornLookInEntry> TVornBrowser::LookIn(int* current) const
{
    QList<TVornLookInEntry> entries;
    entries.append({TranslateMessage(QStringLiteral("S-VORN-MYLOCATIONS"), QStringLiteral("My Locations")), 2, 0});
    int shown = 0;
    for (int i = 0; i < Manager->Count(); ++i) {
        entries.append({Manager->Items(i)->Name, 0, 1});
        if (!path_.isEmpty() && shown == 0 && SameVornName(Manager->Items(i)->Name, path_.first())) {
            shown = int(entries.size()) - 1;
            for (int level = 1; level < path_.size(); ++level) {
                entries.append({path_[level], 1, level + 1});
                shown = int(entries.size()) - 1;
            }
        }
    }
    if (current)
        *current = shown;
    return entries;
}

QString TVornBrowser::LookInTarget(const QList<TVornLookInEntry>& entries, int index)
{
    // Walk back through the entries of smaller indent.
    QStringList names;
    int indent = entries.value(index).Indent;
    if (indent > 0)
        names.prepend(entries[index].Text);
    for (int i = index - 1; i >= 0 && indent > 1; --i) {
        if (entries[i].Indent < indent) {
            names.prepend(entries[i].Text);
            indent = entries[i].Indent;
        }
    }
    QString target = VornRoot;
    for (const QString& n : names)
        target = JoinVornPath(target, n);
    return target;
}

bool TVornBrowser::IsProtected(TVornItemKind kind, bool readOnly, const QString& lockedBy) const
{
    if (kind == vkLocation || readOnly)
        return true;
    if (kind != vkFile || lockedBy.isEmpty())
        return false;
    const TVornLocation* l = Manager ? Manager->FindLocation(CurrentLocation()) : nullptr;
    return !l || !SameVornName(lockedBy, l->OsUser);
}

// ---- the clipboard ------------------------------------------------------------------------

void TVornBrowser::Copy(const QStringList& itemPaths, bool cut)
{
    clipboard_ = itemPaths;
    clipboardLocation_ = CurrentLocation();
    cut_ = cut;
}

bool TVornBrowser::CanPaste() const
{
    return !clipboard_.isEmpty() && CurrentLocation() == clipboardLocation_;
}

void TVornBrowser::Paste()
{
    if (!CanPaste())
        return;
    TVornLocation* l = CurrentLocationObject();
    struct After {
        TVornBrowser* b;
        TVornLocation* l;
        ~After()
        {
            try {
                if (l->Session)
                    l->Session->Commit();
            } catch (...) {
                // The move is done; a failed commit shows at the next call on the session.
            }
            if (b->cut_) {
                b->clipboard_.clear();
                b->clipboardLocation_.clear();
            }
        }
    } after{this, l};
    for (const QString& entry : clipboard_) {
        if (cut_)
            l->Package->Move(entry, CurrentItemPath());
        else
            l->Package->Copy(entry, CurrentItemPath());
    }
}

// ---- names typed in -----------------------------------------------------------------------

QString TVornBrowser::TypedPath(const QString& typed, const QString& defaultExt, QString& location,
                                QString& itemPath) const
{
    // Only the prefix makes a full path: "sub\x.rep" is inside the current folder.
    QString full = IsVornPath(typed) ? typed : JoinVornPath(CurrentFullPath(), typed);
    if (!defaultExt.isEmpty() && extensionOf(VornNamePart(full)).isEmpty())
        full += defaultExt;
    QString prefix;
    if (!TVORNManager::SplitPath(full, prefix, itemPath, location) || location.isEmpty())
        throw badPath(full);
    for (const QString& piece : itemPath.split(QLatin1Char('\\')))
        if (!IsSafeVornName(piece))
            throw badPath(full);
    return full;
}
