// The walk over a form's objects: translating, restoring, harvesting, and
// giving a form a font.
#include "Translations.h"

#include "Ansi.h"
#include "BlendColors.h"
#include "Component.h"
#include "Letters.h"
#include "WideUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

namespace {

constexpr int kTagNeverTranslate = 990;
constexpr int kTagKeepItems = 991;
constexpr int kTagNoCentring = 99;

int tagOf(const QObject* o) { return plat::tagOf(o); }

QByteArray toAnsi(const QString& s) { return plat::ansi::encode(s); }
QString fromAnsi(const QByteArray& s) { return plat::ansi::decode(s); }

// Objects of ours that take part: a name, not "_..." and not one of Qt's
// own inner widgets ("qt_tabwidget_tabbar", "qt_scrollarea_viewport").
bool usableName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('_')) && !name.startsWith(QLatin1String("qt_"));
}

// The lines of an item list as TStrings.Text splits them.
QStringList splitItems(const QByteArray& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n') {
            out.append(fromAnsi(text.mid(start, i - start)));
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        out.append(fromAnsi(text.mid(start)));
    return out;
}

// Every item followed by CR LF, as TStrings.Text joins them.
QByteArray joinItems(const QStringList& items)
{
    QByteArray out;
    for (const QString& s : items)
        out += toAnsi(s) + "\r\n";
    return out;
}

enum class Adaptor { None, Dock, Label, TabSheet, Button, ToolButton, CheckBox, RadioButton, RadioGroup, GroupBox, TabBar, ComboBox };

const char* kindName(Adaptor a)
{
    switch (a) {
    case Adaptor::Dock: return "dxDockPanel";
    case Adaptor::Label: return "Label";
    case Adaptor::TabSheet: return "TabSheet";
    case Adaptor::Button: return "Button";
    case Adaptor::ToolButton: return "SpeedButton";
    case Adaptor::CheckBox: return "CheckBox";
    case Adaptor::RadioButton: return "RadioButton";
    case Adaptor::RadioGroup: return "RadioGroup";
    case Adaptor::GroupBox: return "GroupBox";
    case Adaptor::TabBar: return "TabControl";
    case Adaptor::ComboBox: return "ComboBox";
    case Adaptor::None: break;
    }
    return nullptr;
}

QTabWidget* tabWidgetOfPage(QWidget* w)
{
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

bool isRadioGroup(const QObject* o)
{
    return qobject_cast<const QGroupBox*>(o) && o->property("items").metaType() == QMetaType::fromType<QStringList>();
}

Adaptor adaptorOf(QObject* o)
{
    if (qobject_cast<QDockWidget*>(o))
        return Adaptor::Dock;
    if (qobject_cast<QLabel*>(o))
        return Adaptor::Label;
    if (auto* w = qobject_cast<QWidget*>(o); w && tabWidgetOfPage(w))
        return Adaptor::TabSheet;
    if (qobject_cast<QPushButton*>(o))
        return Adaptor::Button;
    if (qobject_cast<QToolButton*>(o))
        return Adaptor::ToolButton;
    if (qobject_cast<QCheckBox*>(o))
        return Adaptor::CheckBox;
    if (qobject_cast<QRadioButton*>(o))
        return Adaptor::RadioButton;
    if (isRadioGroup(o))
        return Adaptor::RadioGroup;
    if (qobject_cast<QGroupBox*>(o))
        return Adaptor::GroupBox;
    if (qobject_cast<QTabBar*>(o))
        return Adaptor::TabBar;
    if (auto* c = qobject_cast<QComboBox*>(o); c && !c->isEditable() && tagOf(o) != kTagKeepItems)
        return Adaptor::ComboBox;
    return Adaptor::None;
}

QString classNameOf(const QObject* o)
{
    QString name = QString::fromLatin1(o->metaObject()->className());
    const qsizetype p = name.lastIndexOf(QLatin1String("::"));
    return p >= 0 ? name.mid(p + 2) : name;
}

// A menu bar, or a popup menu that is not the submenu of another menu.
bool isTopMenu(QObject* o)
{
    if (qobject_cast<QMenuBar*>(o))
        return true;
    auto* menu = qobject_cast<QMenu*>(o);
    if (!menu)
        return false;
    for (QObject* holder : menu->menuAction()->associatedObjects())
        if (holder != menu && (qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder)))
            return false;
    return true;
}

// Calls f for every item of a menu with its dotted path, the items of
// submenus after their parent item.
using MenuItemFn = std::function<void(QAction*, const QByteArray& path)>;
void forEachMenuItem(QWidget* menu, const QByteArray& prefix, const MenuItemFn& f)
{
    for (QAction* action : menu->actions()) {
        QMenu* sub = action->menu();
        QString own = action->objectName();
        if (own.isEmpty() && sub)
            own = sub->objectName();
        QByteArray path = prefix;
        if (!own.isEmpty())
            path = prefix.isEmpty() ? toAnsi(own) : prefix + "." + toAnsi(own);
        if (!own.isEmpty() && !own.startsWith(QLatin1Char('_')) && tagOf(action) != kTagNeverTranslate)
            f(action, path);
        if (sub)
            forEachMenuItem(sub, path, f);
    }
}

// Every object below Parent, depth first in creation order. Other windows
// parented to the form (its dialogs) are forms of their own and are left
// out; popup menus and dock widgets belong to the form.
void walk(QObject* parent, const std::function<void(QObject*)>& visit)
{
    QList<QPointer<QObject>> kids;
    for (QObject* c : parent->children())
        kids.append(c);
    for (const QPointer<QObject>& c : kids) {
        if (!c)
            continue;
        if (c->isWidgetType()) {
            auto* w = static_cast<QWidget*>(c.data());
            if (w->isWindow() && !qobject_cast<QMenu*>(w) && !qobject_cast<QDockWidget*>(w))
                continue;
        }
        visit(c);
        if (c)
            walk(c, visit);
    }
}

// The item list of a component, by its adaptor.
QStringList itemsOf(QObject* o, Adaptor a)
{
    QStringList items;
    if (a == Adaptor::RadioGroup)
        items = o->property("items").toStringList();
    else if (a == Adaptor::TabBar) {
        auto* bar = static_cast<QTabBar*>(o);
        for (int i = 0; i < bar->count(); ++i)
            items.append(bar->tabText(i));
    } else if (a == Adaptor::ComboBox) {
        auto* combo = static_cast<QComboBox*>(o);
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
    }
    return items;
}

QString captionOf(QObject* o, Adaptor a)
{
    switch (a) {
    case Adaptor::Dock: return static_cast<QDockWidget*>(o)->windowTitle();
    case Adaptor::Label: return static_cast<QLabel*>(o)->text();
    case Adaptor::TabSheet: {
        auto* w = static_cast<QWidget*>(o);
        QTabWidget* tabs = tabWidgetOfPage(w);
        return tabs->tabText(tabs->indexOf(w));
    }
    case Adaptor::Button:
    case Adaptor::ToolButton:
    case Adaptor::CheckBox:
    case Adaptor::RadioButton: return static_cast<QAbstractButton*>(o)->text();
    case Adaptor::RadioGroup:
    case Adaptor::GroupBox: return static_cast<QGroupBox*>(o)->title();
    default: return QString();
    }
}

void setCaption(QObject* o, Adaptor a, const QString& text)
{
    switch (a) {
    case Adaptor::Dock: static_cast<QDockWidget*>(o)->setWindowTitle(text); break;
    case Adaptor::Label: static_cast<QLabel*>(o)->setText(text); break;
    case Adaptor::TabSheet: {
        auto* w = static_cast<QWidget*>(o);
        QTabWidget* tabs = tabWidgetOfPage(w);
        tabs->setTabText(tabs->indexOf(w), text);
        break;
    }
    case Adaptor::Button:
    case Adaptor::ToolButton:
    case Adaptor::CheckBox:
    case Adaptor::RadioButton: static_cast<QAbstractButton*>(o)->setText(text); break;
    case Adaptor::RadioGroup:
    case Adaptor::GroupBox: static_cast<QGroupBox*>(o)->setTitle(text); break;
    default: break;
    }
}

// Replaces an item list in place where the count stays, so that item data
// and the current item survive; no change signal reaches the program, as
// setting a list's items never fired one.
void setItems(QObject* o, Adaptor a, const QStringList& items)
{
    if (a == Adaptor::RadioGroup) {
        o->setProperty("items", items);
    } else if (a == Adaptor::TabBar) {
        auto* bar = static_cast<QTabBar*>(o);
        const QSignalBlocker block(bar);
        for (int i = 0; i < items.size(); ++i) {
            if (i < bar->count())
                bar->setTabText(i, items[i]);
            else
                bar->addTab(items[i]);
        }
        while (bar->count() > items.size())
            bar->removeTab(bar->count() - 1);
    } else if (a == Adaptor::ComboBox) {
        auto* combo = static_cast<QComboBox*>(o);
        const QSignalBlocker block(combo);
        if (combo->count() == items.size()) {
            for (int i = 0; i < items.size(); ++i)
                combo->setItemText(i, items[i]);
        } else {
            const int current = combo->currentIndex();
            combo->clear();
            combo->addItems(items);
            combo->setCurrentIndex(current < items.size() ? current : -1);
        }
    }
}

// The informative parent name: the nearest named ancestor widget; labels
// and tool buttons (graphic controls in the original) have none.
QByteArray parentNameOf(QObject* o, Adaptor a, QWidget* form)
{
    if (a == Adaptor::Label || a == Adaptor::ToolButton || !o->isWidgetType())
        return QByteArray();
    for (QWidget* p = static_cast<QWidget*>(o)->parentWidget(); p; p = p->parentWidget()) {
        if (p == form)
            return toAnsi(form->objectName());
        if (usableName(p->objectName()))
            return toAnsi(p->objectName());
    }
    return QByteArray();
}

bool isCaptionAdaptor(Adaptor a) { return a != Adaptor::None && a != Adaptor::TabBar && a != Adaptor::ComboBox; }
bool isItemsAdaptor(Adaptor a) { return a == Adaptor::RadioGroup || a == Adaptor::TabBar || a == Adaptor::ComboBox; }

} // namespace

QByteArray FormKeyOf(const QWidget* form)
{
    if (!form)
        return QByteArray();
    return toAnsi(plat::formKey(form));
}

bool TLanguageFile::TranslateForm(QWidget* form)
{
    return TranslateComponents(form, form);
}

bool TLanguageFile::TranslateComponents(QWidget* form, QObject* within)
{
    if (!form || !within)
        return false;
    const QByteArray key = FormKeyOf(form);
    const auto translate = [&](QObject* o) {
        if (isTopMenu(o)) {
            forEachMenuItem(static_cast<QWidget*>(o), QByteArray(), [&](QAction* action, const QByteArray& path) {
                if (const TTranslateItem* item = FindItem(key, path))
                    action->setText(fromAnsi(item->GetCaptionText()));
            });
            return;
        }
        if (qobject_cast<QAction*>(o) || !usableName(o->objectName()) || tagOf(o) == kTagNeverTranslate)
            return;
        const TTranslateItem* item = FindItem(key, toAnsi(o->objectName()));
        if (!item)
            return;
        if (o->isWidgetType())
            static_cast<QWidget*>(o)->setToolTip(fromAnsi(item->GetHintText()));
        const Adaptor a = adaptorOf(o);
        if (isCaptionAdaptor(a))
            setCaption(o, a, fromAnsi(item->GetCaptionText()));
        if (isItemsAdaptor(a))
            setItems(o, a, splitItems(item->GetItemsText()));
    };
    try {
        // The form itself keeps its title.
        if (within != form)
            translate(within);
        walk(within, translate);
    } catch (...) {
        return false;
    }
    return true;
}

void TLanguageFile::RestoreOriginalTexts(QWidget* form)
{
    const bool saved = ForceOriginalTexts;
    ForceOriginalTexts = true;
    TranslateForm(form);
    ForceOriginalTexts = saved;
}

bool TLanguageFile::HarvestForm(QWidget* form, bool freeAfterwards)
{
    if (!form)
        return false;
    bool ok = true;
    try {
        const QByteArray key = FormKeyOf(form);
        if (TTranslateItem* formItem = FindItem(key, QByteArray())) {
            formItem->Used = true;
        } else {
            TTranslateItem* item = Add();
            item->FormKey = key;
            item->Kind = "Form";
            item->FormCaption = toAnsi(form->windowTitle());
            item->Used = true;
        }
        auto collect = [&](const QByteArray& name, const QByteArray& parent, const QByteArray& kind,
                           const QByteArray& caption, const QByteArray& hint, const QByteArray& items) {
            if (caption.size() + hint.size() + items.size() < 2)
                return; // a "-" separator, an empty label
            if (TTranslateItem* item = FindItem(key, name)) {
                item->Caption = caption;
                item->Hint = hint;
                item->Items = items;
                item->Used = true;
                return;
            }
            TTranslateItem* item = Add();
            item->FormKey = key;
            item->ParentName = parent == key ? QByteArray() : parent;
            item->Name = name;
            item->Kind = kind;
            item->Caption = caption;
            item->Hint = hint;
            item->Items = items;
            item->Used = true;
        };
        walk(form, [&](QObject* o) {
            if (isTopMenu(o)) {
                const QString menuName = o->objectName();
                const QByteArray parent = menuName.size() >= 2 ? toAnsi(menuName) : QByteArray();
                forEachMenuItem(static_cast<QWidget*>(o), QByteArray(), [&](QAction* action, const QByteArray& path) {
                    collect(path, parent, "MenuItem", toAnsi(action->text()), QByteArray(), QByteArray());
                });
                return;
            }
            if (qobject_cast<QAction*>(o) || !usableName(o->objectName()) || tagOf(o) == kTagNeverTranslate)
                return;
            const Adaptor a = adaptorOf(o);
            const QByteArray hint = o->isWidgetType() ? toAnsi(static_cast<QWidget*>(o)->toolTip()) : QByteArray();
            const QByteArray caption = isCaptionAdaptor(a) ? toAnsi(captionOf(o, a)) : QByteArray();
            const QByteArray items = isItemsAdaptor(a) ? joinItems(itemsOf(o, a)) : QByteArray();
            const QString cls = classNameOf(o);
            QByteArray kind;
            if (cls.startsWith(QLatin1Char('Q')) && kindName(a))
                kind = kindName(a);
            else
                kind = toAnsi(StripClassPrefix(cls));
            collect(toAnsi(o->objectName()), parentNameOf(o, a, form), kind, caption, hint, items);
        });
    } catch (...) {
        ok = false;
    }
    if (freeAfterwards) {
        try {
            delete form;
        } catch (...) {
            // The translation's result is known; freeing the form decides nothing.
        }
    }
    return ok;
}

// ---- fonts ------------------------------------------------------------------

namespace {

bool layoutHolds(QLayout* layout, QWidget* w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        if (item->layout() && layoutHolds(item->layout(), w))
            return true;
    }
    return false;
}

// Placed by its own geometry rather than by a layout.
bool freelyPlaced(QWidget* w)
{
    QWidget* parent = w->parentWidget();
    return parent && !layoutHolds(parent->layout(), w);
}

// Steps shared by both forms of ApplyFormFont up to the form's own font;
// charset < 0 leaves the controls' character sets alone.
void giveFormFont(QWidget* form, const QFont& font, int charset)
{
    if (form->isWindow() && LanguageFile)
        LanguageFile->TranslateForm(form);
    const QFont old = form->font();
    const QList<QWidget*> children = form->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (w->isWindow() || !w->testAttribute(Qt::WA_SetFont) || w->font().family() != old.family())
            continue;
        QFont f = w->font();
        f.setFamily(font.family());
        if (f.pointSizeF() == old.pointSizeF() && font.pointSizeF() > 0)
            f.setPointSizeF(font.pointSizeF());
        w->setFont(f);
        if (charset >= 0)
            w->setProperty(kFontCharsetProperty, charset);
    }
    form->setFont(font);
}

void fitTexts(QWidget* form);

} // namespace

void ApplyFormFont(QWidget* form, const QFont& font)
{
    if (!form)
        return;
    giveFormFont(form, font, -1);
    fitTexts(form);
}

void ApplyFormFont(QWidget* form, const TFontDesc& font)
{
    if (!form)
        return;
    giveFormFont(form, font.toQFont(), font.Charset);
    form->setProperty(kFontCharsetProperty, font.Charset);
    // The window text colour is the theme's own: only another colour is
    // set, on the roles a form's texts are drawn in (controls that keep
    // their parent's palette follow).
    if (font.Color != clWindowText) {
        QPalette palette = form->palette();
        const QColor colour = TColorToQColor(font.Color);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, colour);
        form->setPalette(palette);
    }
    fitTexts(form);
}

namespace {

void fitTexts(QWidget* form)
{
    const QList<QWidget*> children = form->findChildren<QWidget*>();

    for (QWidget* w : children) {
        if (w->isWindow() || !freelyPlaced(w))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->property("autoSize").toBool())
                continue;
            const QFontMetrics fm(label->font());
            const QString text = plat::withoutMnemonics(label->text());
            QRect g = label->geometry();
            if (g.height() < fm.height())
                g.setHeight(fm.height());
            const int width = fm.horizontalAdvance(text);
            const Qt::Alignment align = label->alignment();
            const bool right = align & Qt::AlignRight;
            const bool centred = align & Qt::AlignHCenter;
            if (g.width() < width && !centred) {
                if (right)
                    g.setLeft(g.right() + 1 - width);
                else
                    g.setWidth(width);
            }
            if (right && label->buddy() && tagOf(label) != kTagNoCentring && label->parentWidget()) {
                QWidget* buddy = label->buddy();
                const QPoint top = buddy->mapTo(buddy->window(), QPoint(0, 0))
                                 - label->parentWidget()->mapTo(label->window(), QPoint(0, 0));
                g.moveTop(top.y() + (buddy->height() - g.height()) / 2);
            }
            label->setGeometry(g);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            if (button->text().isEmpty())
                continue;
            const int width = QFontMetrics(button->font()).horizontalAdvance(QLatin1Char(' ') + plat::withoutMnemonics(button->text())) + 17;
            if (button->width() < width)
                button->resize(width, button->height());
        }
    }
}

} // namespace

void ApplyFormFontText(QWidget* form, const QByteArray& fontText)
{
    TFontDesc desc = TFontDesc::fromQFont(QApplication::font());
    TextToFont(desc, fontText);
    ApplyFormFont(form, desc);
}
