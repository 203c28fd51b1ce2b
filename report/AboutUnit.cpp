#include "AboutUnit.h"

#include "CommonRoutines.h"
#include "DefaultData.h"
#include "MessageBoxPresenter.h"
#include "OracleCI.h"
#include "OracleSession.h"
#include "ReportCommon.h"
#include "Translations.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QUrl>

namespace {

constexpr int kNoTranslation = 990;
constexpr int kWidth = 460;
constexpr int kHeight = 350;
const QString kTranslationBy = QStringLiteral("Translation by ...");

// The program's artwork: a deep blue field with the program's name.
QPixmap Artwork()
{
    QPixmap pixmap(kWidth, kHeight);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, kHeight);
    gradient.setColorAt(0.0, QColor(0x1C, 0x3F, 0x7A));
    gradient.setColorAt(0.62, QColor(0x2E, 0x6B, 0xB8));
    gradient.setColorAt(1.0, QColor(0xE8, 0xEE, 0xF6));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 40));
    for (int x = -kHeight; x < kWidth; x += 22)
        painter.drawLine(x, kHeight, x + kHeight, 0);
    QFont title(QStringLiteral("Liberation Sans"), 38, QFont::Bold);
    painter.setFont(title);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawText(QRect(20, 62, kWidth - 40, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel"));
    painter.setPen(Qt::white);
    painter.drawText(QRect(18, 60, kWidth - 40, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel"));
    QFont sub(QStringLiteral("Liberation Sans"), 12);
    painter.setFont(sub);
    painter.setPen(QColor(0xDD, 0xE6, 0xF3));
    painter.drawText(QRect(20, 136, kWidth - 40, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("HTML reports from Oracle queries"));
    return pixmap;
}

QLabel* MakeLabel(QWidget* parent, const char* name, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The server's banner comes from the database: shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setProperty("tag", kNoTranslation);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

QLabel* MakeLinkImage(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setPixmap(parent->style()->standardIcon(icon).pixmap(22, 22));
    image->setToolTip(hint);
    image->setCursor(Qt::PointingHandCursor);
    image->setAttribute(Qt::WA_TranslucentBackground);
    image->setFixedSize(22, 22);
    return image;
}

} // namespace

TAboutLinks AboutLinks()
{
    TAboutLinks links;
    links.SupportMail = ReadDefaultValue(QStringLiteral("SupportMail"), QString());
    links.ProductPage = ReadDefaultValue(QStringLiteral("ProductPage"), QString());
    links.MakerPage = ReadDefaultValue(QStringLiteral("MakerPage"), QString());
    return links;
}

QString TInfoForm::PlaceholderAddress()
{
    return QStringLiteral("http://www.example.com/translator");
}

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("About Vantrel"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    InfoImage = new QLabel(this);
    InfoImage->setObjectName(QStringLiteral("InfoImage"));
    InfoImage->setPixmap(Artwork());
    VersionLabel = MakeLabel(this, "VersionLabel", Qt::AlignLeft);
    VersionLabel->setText(QStringLiteral("Version "));
    versionCaption_ = VersionLabel->text();
    OCIVLabel = MakeLabel(this, "OCIVLabel", Qt::AlignRight);
    OCIFLabel = MakeLabel(this, "OCIFLabel", Qt::AlignRight);
    DBLabel = MakeLabel(this, "DBLabel", Qt::AlignRight);
    CopyRightLabel = MakeLabel(this, "CopyRightLabel", Qt::AlignRight);
    CopyRightLabel->setText(QStringLiteral("Copyright \u00A9 Quorvex"));
    QPalette dark = CopyRightLabel->palette();
    dark.setColor(QPalette::WindowText, QColor(0x1C, 0x3F, 0x7A));
    CopyRightLabel->setPalette(dark);
    LinkLabel = new QLabel(kTranslationBy, this);
    LinkLabel->setObjectName(QStringLiteral("LinkLabel"));
    LinkLabel->setToolTip(PlaceholderAddress());
    LinkLabel->setPalette(dark);
    LinkLabel->setCursor(Qt::PointingHandCursor);
    const TAboutLinks links = AboutLinks();
    EmailImage = MakeLinkImage(this, "EmailImage", QStyle::SP_MessageBoxQuestion, QStringLiteral("Mail to support"));
    InternetImage = MakeLinkImage(this, "InternetImage", QStyle::SP_DriveNetIcon, QStringLiteral("Visit the web site"));
    EmailImage->setVisible(!links.SupportMail.isEmpty());
    InternetImage->setVisible(!links.ProductPage.isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{InfoImage, VersionLabel, CopyRightLabel, LinkLabel, EmailImage,
                                                      InternetImage})
        w->installEventFilter(this);
    FormActivate();
}

void TInfoForm::FormActivate()
{
    if (LanguageFile && !LanguageFile->FileName.isEmpty())
        LanguageFile->TranslateForm(this);
    const QSize size = InfoImage->pixmap().size();
    setFixedSize(size);
    InfoImage->setGeometry(0, 0, size.width(), size.height());

    VersionLabel->setText(versionCaption_ + GetProductVersionText());
    OCIVLabel->setText(QStringLiteral("OCI: ") + OracleClientVersionName());
    OCIFLabel->setText(QStringLiteral("DLL: ") + QFileInfo(OCIDLLName).fileName());
    QString server;
    if (TOracleSession* session = GlobalSession(); session && session->Connected()) {
        try {
            server = session->GetServerVersion().trimmed();
        } catch (const std::exception&) {
            server.clear();
        }
    }
    DBLabel->setText(server);

    const int right = size.width() - 8;
    int top = 232;
    for (QLabel* label : {OCIVLabel, OCIFLabel, DBLabel}) {
        label->adjustSize();
        const int w = qMin(label->width(), size.width() - 16);
        label->setGeometry(right - w, top, w, label->height());
        top += label->height() + 2;
    }
    VersionLabel->adjustSize();
    VersionLabel->move(18, 210);
    CopyRightLabel->adjustSize();
    CopyRightLabel->move(size.width() - 16 - CopyRightLabel->width(), 339 - CopyRightLabel->height());
    const bool translated = LinkLabel->text() != kTranslationBy && LinkLabel->toolTip() != PlaceholderAddress();
    LinkLabel->setVisible(translated);
    if (translated) {
        LinkLabel->adjustSize();
        LinkLabel->move(size.width() - 16 - LinkLabel->width(), CopyRightLabel->y() - LinkLabel->height());
    }
    for (QLabel* label : {VersionLabel, OCIVLabel, OCIFLabel, DBLabel})
        AddShadowLabel(label, Qt::black);
    EmailImage->move(16, 339 - EmailImage->height());
    InternetImage->move(EmailImage->x() + 30, EmailImage->y());
    for (QWidget* w : findChildren<QWidget*>())
        if (w != InfoImage && w->parentWidget() == this)
            w->raise();
}

QLabel* TInfoForm::AddShadowLabel(QLabel* label, const QColor& shadowColor)
{
    auto* copy = new QLabel(label->text(), this);
    copy->setObjectName(label->objectName() + QStringLiteral("Shadow"));
    copy->setTextFormat(label->textFormat());
    copy->setProperty("tag", kNoTranslation);
    copy->setAlignment(label->alignment());
    copy->setFont(label->font());
    copy->setPalette(label->palette());
    copy->setAttribute(Qt::WA_TranslucentBackground);
    copy->setGeometry(label->geometry().translated(-1, -1));
    copy->installEventFilter(this);
    copy->show();
    copy->raise();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, shadowColor);
    label->setPalette(palette);
    return copy;
}

bool TInfoForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    const TAboutLinks links = AboutLinks();
    if (watched == EmailImage)
        ShellOpen(QStringLiteral("mailto:") + links.SupportMail);
    else if (watched == InternetImage)
        ShellOpen(links.ProductPage);
    else if (watched == CopyRightLabel)
        ShellOpen(links.MakerPage);
    else if (watched == LinkLabel)
        ShellOpen(LinkLabel->toolTip());
    else
        close();
    return true;
}

void ShellOpen(const QString& target)
{
    // Only addresses: a text from a language file never starts a program.
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}

void ShowAboutWindow()
{
    TInfoForm form;
    if (QWidget* main = QApplication::activeWindow())
        form.move(main->geometry().center() - form.rect().center());
    // Through the presenter, as every modal window: tests answer it and an
    // unattended run never waits on it.
    plat::MessageBoxRequest request;
    request.title = form.windowTitle();
    request.kind = plat::MessageKind::Custom;
    request.buttons = {plat::mrOk};
    request.dialog = &form;
    plat::showMessageBox(request);
}
