// The routines of the main window's unit that the program's other windows
// and units call: dialog set-up, session names, shortcuts, the report file
// dialog filter, the help file and the grid look.

#include "VantrelMainUnit.h"

#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonFiles.h"
#include "DravikCommonGrid.h"
#include "DravikCommonMessages.h"
#include "Letters.h"
#include "OracleSession.h"
#include "ReportCommon.h"
#include "Translations.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QWidget>

#include <utility>

TIdePreferences& Preferences()
{
    static TIdePreferences prefs;
    return prefs;
}

void InitDialogForm(QWidget* form, bool keepPosition)
{
    if (!form)
        return;
    const QString caption = form->windowTitle();
    form->setWindowTitle(TranslateMessage(QStringLiteral("WT-") + plat::upperCaseAZ(caption), caption));
    if (!keepPosition)
        CenterForm(form);
}

void DoneDialogForm(QWidget*) {}

QString SessionUserName()
{
    return GlobalSession() && GlobalSession()->Connected() ? GlobalSession()->LogonUsername() : QString();
}

QString SessionDatabaseName()
{
    return GlobalSession() && GlobalSession()->Connected() ? GlobalSession()->LogonDatabase() : QString();
}

bool ShortCutMatches(int key, Qt::KeyboardModifiers shift, int shortCut)
{
    return key == (shortCut & 0xFFF) && shift.testFlag(Qt::ShiftModifier) == bool(shortCut & 0x2000)
        && shift.testFlag(Qt::ControlModifier) == bool(shortCut & 0x4000)
        && shift.testFlag(Qt::AltModifier) == bool(shortCut & 0x8000);
}

QString GetMasterLanguageFileName()
{
    return GetProgramFolder() + QStringLiteral("vl.lang");
}

// ---- report file dialogs ------------------------------------------------------

namespace {

// "rep, .txt" gives "*.rep;*.txt;".
QString ExtensionPatterns(const QString& extensions)
{
    QString patterns;
    for (const QString& part : extensions.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (item.isEmpty())
            continue;
        const qsizetype dot = item.lastIndexOf(QLatin1Char('.'));
        patterns += (dot < 0 ? QStringLiteral("*.") + item : QStringLiteral("*") + item.mid(dot)) + QLatin1Char(';');
    }
    return patterns;
}

QString FilterEntry(const QString& description, const QString& patterns)
{
    return description + QStringLiteral(" (") + patterns.chopped(patterns.endsWith(QLatin1Char(';')) ? 1 : 0)
        + QStringLiteral(")|") + patterns;
}

constexpr const char* kDefaultExtProperty = "reportDefaultExt";

} // namespace

QString DefaultExtensionOf(const QString& extensions)
{
    QString ext = extensions.section(QLatin1Char(','), 0, 0).trimmed();
    const qsizetype dot = ext.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        ext = ext.mid(dot + 1);
    if (ext.endsWith(QLatin1Char(';')))
        ext.chop(1);
    // A pattern from the settings is no extension a file name could end in.
    if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        ext.clear();
    return ext;
}

QString DefaultReportExtension()
{
    return DefaultExtensionOf(Preferences().ReportExtensions);
}

QString ReportFileFilterFor(const QString& extensions, const QString& otherExtensions)
{
    QString list = extensions;
    if (!otherExtensions.trimmed().isEmpty())
        list += QLatin1Char(',') + otherExtensions;
    return FilterEntry(QStringLiteral("Report file"), ExtensionPatterns(list)) + QLatin1Char('|')
        + FilterEntry(QStringLiteral("All files"), QStringLiteral("*.*;"));
}

QString ReportFileFilter()
{
    return ReportFileFilterFor(Preferences().ReportExtensions, Preferences().OtherReportExtensions);
}

void SetDialogDefaultExt(TFileDialog& dialog, const QString& extensions)
{
    dialog.setProperty(kDefaultExtProperty, extensions);
}

QString DialogFileName(const TFileDialog& dialog)
{
    QString fileName = dialog.FileName;
    QString ext;
    const QStringList parts = dialog.Filter.split(QLatin1Char('|'));
    const int item = 2 * dialog.FilterIndex - 1;
    if (item >= 1 && item < parts.size()) {
        const QString pattern = parts.at(item);
        const qsizetype semicolon = pattern.indexOf(QLatin1Char(';'));
        if (semicolon >= 0 && semicolon == pattern.size() - 1) {
            const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0)
                ext = pattern.mid(dot + 1).chopped(1);
        }
    }
    // "All files" has no extension to give (a name must never end in ".*"):
    // the remembered one serves as for a filter of several patterns.
    if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        ext.clear();
    if (ext.isEmpty())
        ext = DefaultExtensionOf(dialog.property(kDefaultExtProperty).toString());
    if (!ext.isEmpty())
        AddDefaultExt(fileName, QLatin1Char('.') + ext);
    return fileName;
}

// ---- help ------------------------------------------------------------------------

QString HelpFileName;

QString FindHelpFile()
{
    const QString programFolder = GetProgramFolder();
    const QString chm = QStringLiteral("Vantrel.chm");
    const QString hlp = QStringLiteral("Vantrel.hlp");
    QString name;
    const QString chmFolder = GetLanguageFolder(chm);
    if (chmFolder == programFolder) {
        const QString hlpFolder = GetLanguageFolder(hlp);
        name = hlpFolder == programFolder ? QString() : hlpFolder + hlp;
    } else {
        name = chmFolder + chm;
    }
    if (name.isEmpty())
        name = GetLanguageFolder(chm) + chm;
    if (!QFileInfo::exists(name)) {
        name = GetLanguageFolder(hlp) + hlp;
        if (!QFileInfo::exists(name))
            name.clear();
    }
    HelpFileName = name;
    return name;
}

// ---- grid look ---------------------------------------------------------------------

namespace {

// The grid look of the preferences as it is when asked for, kept for grids
// that take it later.
struct TGridLook
{
    QFont font;
    QColor background;
    QColor text;
    QColor heading;
};

TGridLook CurrentGridLook()
{
    const TIdePreferences& prefs = Preferences();
    TFontDesc desc;
    desc.Name = prefs.GridFontName;
    desc.Size = prefs.GridFontSize;
    desc.Charset = prefs.GridFontCharset;
    desc.Color = prefs.GridFontColor;
    desc.Bold = prefs.GridFontBold;
    desc.Italic = prefs.GridFontItalic;
    if (LanguageFile && !LanguageFile->GridFont.isEmpty())
        TextToFont(desc, LanguageFile->GridFont);
    return {desc.toQFont(), TColorToQColor(prefs.GridBkg), TColorToQColor(desc.Color), TColorToQColor(clWindowText)};
}

void ApplyLookTo(TtsGrid* grid, const TGridLook& look)
{
    // The font's metrics load the font: the first grid pays for it, the
    // others find it in the font cache.
    const int rowHeight = QFontMetrics(look.font).boundingRect(QStringLiteral("Hj")).height() + 2;
    // The grid component's own menu is off; a menu the window gave the
    // grid (the field-style grid's) stays.
    if (grid->contextMenuPolicy() == Qt::DefaultContextMenu)
        grid->setContextMenuPolicy(Qt::NoContextMenu);
    grid->setFont(look.font);
    grid->horizontalHeader()->setFont(look.font);
    grid->SetDefaultRowHeight(rowHeight);
    grid->horizontalHeader()->setFixedHeight(rowHeight + 4);
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, look.background);
    palette.setColor(QPalette::Text, look.text);
    grid->setPalette(palette);
    QPalette headingPalette = grid->horizontalHeader()->palette();
    headingPalette.setColor(QPalette::ButtonText, look.heading);
    grid->horizontalHeader()->setPalette(headingPalette);
}

// Gives its grid the look it holds when the grid is first shown, then goes.
class TGridLookOnShow : public QObject {
public:
    TGridLookOnShow(TtsGrid* grid, TGridLook look) : QObject(grid), grid_(grid), look_(std::move(look))
    {
        grid->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == grid_ && event->type() == QEvent::Show) {
            grid_->removeEventFilter(this);
            ApplyLookTo(grid_, look_);
            deleteLater();
        }
        return false;
    }

private:
    TtsGrid* grid_;
    TGridLook look_;
};

} // namespace

void ApplyGridLook(QWidget* component)
{
    if (!component)
        return;
    const TGridLook look = CurrentGridLook();
    for (TtsGrid* grid : component->findChildren<TtsGrid*>())
        ApplyLookTo(grid, look);
}

std::function<void(QWidget*)> GridLookForLater()
{
    return [look = CurrentGridLook()](QWidget* component) {
        if (!component)
            return;
        for (TtsGrid* grid : component->findChildren<TtsGrid*>()) {
            if (grid->isVisible())
                ApplyLookTo(grid, look);
            else
                new TGridLookOnShow(grid, look);
        }
    };
}

void ApplyGridLookWhenShown(QWidget* component)
{
    if (!component)
        return;
    GridLookForLater()(component);
}
